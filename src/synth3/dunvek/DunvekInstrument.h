#pragma once
// The dunvek sound engine: one monophonic low-register voice (last-note priority, legato
// glide) of a morphing phase-modulated oscillator, a sub sine, filtered noise and a click
// through a 12/24 dB state-variable low-pass, drive, console saturation, six LFOs and a
// width stage. Notes are queued per block and applied at their offsets.
#include <cstdint>
#include <memory>
#include "host/Instrument.h"

namespace vyxquib
{

// One parameter row: the host's row first, then what the engine and its page need.
struct DunvekParamInfo
{
    ParamInfo info;
    int32_t dspIndex;
    bool prozent;                // the voice receives value / 100
    int32_t art;                 // 0 percent or semitones, 1 ms/Hz/dB/ratio, 2 choice, 3 switch
    const char* const* werte;    // null-terminated choice labels, or null
};

// One value of a sound preset, in the parameter's own unit.
struct DunvekWert
{
    int32_t index;
    float wert;
};

// A factory sound: only the values that differ from the defaults.
struct DunvekPreset
{
    const char* name;
    const char* kategorie;
    const DunvekWert* werte;
    int32_t anzahl;
};

class DunvekInstrument : public Instrument
{
public:
    static constexpr int parameterZahl = 85;
    static constexpr int klangZahl = 136;

    // Tempo of the tempo-synced LFOs; ignored unless bpm > 0.
    virtual void setzeTempo(double bpm) = 0;
    // Number of factory sounds (136).
    virtual int presetAnzahl() = 0;
    // Factory sound row; null outside 0..135.
    virtual const DunvekPreset* presetInfo(int row) = 0;
    // Sets every parameter to its default, then the row's values (rows outside are ignored).
    virtual void presetLaden(int row) = 0;
    // Row of the parameter with that id, -1 when none.
    virtual int paramIndex(const char* id) = 0;
    // Kind of row i (0 when out of range).
    virtual int paramArt(int i) = 0;
    // Choice labels of row i, or null.
    virtual const char* const* paramWerte(int i) = 0;
    // Renders like rechne and writes per sample the low-pass cutoff in Hz, its damping and
    // the 24 dB flag; any array may be null.
    virtual void rechneMitFilter(float* links, float* rechts, int n, float* cutoffHz, float* daempfung, float* steil) = 0;
};

// The parameter table (85 rows, row order).
extern const DunvekParamInfo dunvekParameter[DunvekInstrument::parameterZahl];
// The factory sounds (136 rows), built once on first use.
const DunvekPreset* dunvekKlaenge();

// A new engine: defaults, tempo 120, the voice initialised.
std::unique_ptr<DunvekInstrument> dunvekErzeugen();

} // namespace vyxquib
