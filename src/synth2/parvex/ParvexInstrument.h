#pragma once
// The singing voice: a formant synthesizer that sings typed lyrics, one syllable per
// played note, with up to four voices sharing one articulation.
#include <memory>
#include <string>
#include "host/Instrument.h"
#include "modul/ParamZeile.h"
#include "modul/PresetZugang.h"

namespace vyxquib
{

constexpr int parvexParamZahl = 118;
constexpr int parvexPresetZahl = 76;
constexpr int parvexPresetWerte = 18;
constexpr int parvexTextAnfang = 21;    // tx0
constexpr int parvexTextLaenge = 117;   // txn
constexpr int parvexTextBytes = 288;

class ParvexInstrument : public Instrument, public PresetZugang
{
public:
    // Parses and publishes new lyrics (not on the audio thread).
    virtual void setzeLiedtext(const std::string& text) = 0;
    // The lyrics in use as the parser normalised them; empty until the first set.
    virtual std::string liedtext() = 0;
    // Syllables of the last lyrics set.
    virtual int silbenAnzahl() = 0;
    // 1 when those lyrics had more than 64 syllables.
    virtual int textUeberlauf() = 0;
    // Transposition in semitones (-48..48), from the next block.
    virtual void setzeTransponierung(double halbtoene) = 0;
    // Leader reference pitch; 440 outside 300..600 Hz.
    virtual void setzeKammerton(double hz) = 0;
    // Host play state, once per block.
    virtual void setzeLaeuft(bool laeuft) = 0;
    // The next syllable-starting note sings syllable n (wrapped).
    virtual void springeZuSilbe(int n) = 0;
    // Releases everything at the next block.
    virtual void panik() = 0;
    // Formants, voicing level and articulation phase of the last sample.
    virtual void formantAnzeige(float* f1, float* f2, float* f3, float* pegel, int* phase) = 0;
    // Syllable being sung, -1 none.
    virtual int silbe() = 0;
    // Syllable the next note will sing.
    virtual int naechste() = 0;
    // Held notes.
    virtual int gehalten() = 0;
    // Reference pitch in use (Hz).
    virtual double kammertonAktiv() = 0;
};

// The parameter table (118 rows) and the preset rows (76, 18 values each).
const ParamZeile& parvexParam(int i);
const PresetInfo* parvexPreset(int row);
// Lines of the preset table that could not be read; 0 when all are sound.
int parvexPresetFehler();

std::unique_ptr<ParvexInstrument> parvexErzeugen();

} // namespace vyxquib
