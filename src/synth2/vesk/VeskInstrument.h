#pragma once
// The drone instrument: four swarms of five free-running oscillators, two buzz sources and
// two keyboard tones fed by a key front end (keys, arpeggio, step sequence), a modulation
// matrix, a filter pair, drive and one effect program per channel.
#include <cstdint>
#include <memory>
#include "host/Instrument.h"
#include "modul/ParamZeile.h"
#include "modul/PresetZugang.h"

namespace vyxquib
{

// A parameter row with its one-sentence help text for the editor.
struct VeskParam : ParamZeile
{
    const char* hilfe;
};
static_assert(sizeof(VeskParam) == 64);

// One entry of the key front end's log: a gate or tone input written at a sample.
struct VeskProtokollEintrag
{
    double zeit;      // engine sample counter
    char name[8];     // "gate1".."gate8", "vf7", "vg7", "onc7", "vf8", "vg8", "onc8"
    double wert;
};

class VeskInstrument : public Instrument, public PresetZugang
{
public:
    // Null-terminated list of the preset categories.
    virtual const char* const* presetKategorien() = 0;
    // Help text of a row; "" outside the table.
    virtual const char* paramBeschreibung(int i) = 0;
    // Mod wheel 0..1 (source "Wheel").
    virtual void setzeModRad(double v) = 0;
    // Key pressure 0..1 (source "Press", pressure vibrato).
    virtual void setzeDruck(double v) = 0;
    // Transposition of the two tones, -48..48 semitones.
    virtual void setzeTransponierung(double halbtoene) = 0;
    // Leader reference pitch; outside 300..600 Hz counts as 440.
    virtual void setzeKammerton(double hz) = 0;
    // Leader scale in engine form (steps after 0, period last); a leading 0 is dropped.
    virtual void setzeSkala(int grundton, const float* stufenCent, int stufenZahl) = 0;
    // Host transport; the bar length is not used. Audio thread, before rechne.
    virtual void setzeTransportGenau(bool laeuft, double bpm, double ppq, double viertelProTakt) = 0;
    // The three display words as stored: source bits, bits of the peak and of the filter position.
    virtual void anzeigeRoh(int32_t* quellen, int32_t* spitze, int32_t* filter) = 0;
    // Held keys at the end of the last block.
    virtual int gehalteneTasten() = 0;
    // Reference pitch in use (440 unless following the leader).
    virtual double kammertonAktiv() = 0;
    // Resizes the event log to max(n, 0) zeroed entries and empties it.
    virtual void protokollGroesse(int n) = 0;
    // Copies up to max log entries into ziel; returns their number.
    virtual int protokollLesen(VeskProtokollEintrag* ziel, int max) = 0;
};

constexpr int veskParamZahl = 237;
constexpr int veskPresetZahl = 151;
constexpr int veskPresetWerte = 218;

// The static tables (VeskParameter.cpp, VeskPresets.cpp).
const VeskParam& veskParam(int i);
const char* const* veskKategorien();
// Preset row: its values cover parameters 0..217; designed marks rows chosen for this build.
struct VeskPreset
{
    const char* name;
    const char* kategorie;
    const char* beschreibung;
    const float* werte;
    bool entworfen;
};
const VeskPreset& veskPreset(int row);
// Change words of the preset data that named no preset parameter or held no number (0 when sound).
int veskPresetFehler();

std::unique_ptr<VeskInstrument> veskErzeugen();

} // namespace vyxquib
