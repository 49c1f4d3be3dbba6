#pragma once
// The scanned-synthesis instrument: eight voices, each a chain of 64 masses on springs that
// a note strikes and noise, a pull and a pendulum drive on; the chain's shape, sampled 2000
// times a second, is the single-cycle wave the voice reads at the note's pitch. A pull
// gesture over the loop can be recorded and plays back in time with the song.
#include <memory>
#include <string>
#include "host/Instrument.h"
#include "modul/ParamZeile.h"
#include "modul/PresetZugang.h"

namespace vyxquib
{

// One voice as the note logic holds it.
struct RivoltStimmenBlick
{
    int taste;      // -1 while the voice never played
    double ton;     // MIDI pitch with the offset
    double maske;   // harmonics off the scale, bits 0..15
    bool aktiv;     // the key or the pedal holds it
};

class RivoltInstrument : public Instrument, public PresetZugang
{
public:
    // Play state, tempo, song position in quarters and bar length in quarters.
    virtual void setzeTransportGenau(bool laeuft, double bpm, double ppq, double viertelProTakt) = 0;
    // Continuous excitation of every chain, 0..1.
    virtual void setzeAnregung(double wert) = 0;
    // Channel pressure, 0..1; drives the chains like excitation.
    virtual void setzeDruck(double wert) = 0;
    // Transposition in semitones, -48..48.
    virtual void setzeTransponierung(double halbtoene) = 0;
    // Steps in cents above the root, the last one the period (a leading 0 is dropped).
    virtual void setzeSkala(int grundton, const float* stufenCent, int stufenZahl, float periodeCent, double a4Hz) = 0;
    // Fine tune in cents, -100..100, applied to unsnapped notes while a scale is active.
    virtual void setzeFeinstimmung(double cent) = 0;
    // Kicks every sounding chain once more with its last strike.
    virtual void anstossen() = 0;
    // The recorded gesture as "index:value;" entries.
    virtual std::string zustandText() = 0;
    // Replaces the gesture from such a text; false (gesture kept) when nothing in it reads.
    virtual bool zustandLaden(const std::string& text) = 0;
    // Voices whose key (or the pedal) holds them.
    virtual int aktiveStimmen() = 0;
    // Sustain pedal down or up.
    virtual void setzeHaltepedal(bool unten) = 0;
    // For tests and the page: voice i (0..7) after the last block.
    virtual RivoltStimmenBlick stimme(int i) = 0;
};

namespace rivolt
{
constexpr int paramZahl = 31;
constexpr int presetZahl = 72;
constexpr int presetWerte = 17;
constexpr int anzeigeZahl = 232;

// Parameter indices the engine reads by name.
enum P : int
{
    pSpeed, pFlow, pDamp, pTone, pTilt, pPath, pPos, pWidth, pDrive, pKeep, pAtt, pRel, pSpread,
    pPziel, pPrate, pPmenge, pPdecay, pVol, pFolgen, pKey, pNudge, pSnap, pMts, pGlen, pGamt, pGrec,
    pPinmodus, pPullon, pPullpos, pPullamt, pGclear,
};

// The parameter table, in index order.
extern const ParamZeile parameter[paramZahl];

// The factory preset rows (name, empty category, description, 17 values), read once.
const PresetInfo& preset(int zeile);
// Lines of the preset table that could not be read.
int presetFehler();
} // namespace rivolt

std::unique_ptr<RivoltInstrument> rivoltErzeugen();

} // namespace vyxquib
