#pragma once
// Module interface of the feedback-delay-network reverb: the Effekt operations plus its
// presets, parameter kinds and the scale that "shift" snaps to.
#include <cstdint>
#include "host/Instrument.h"

namespace vyxquib
{

// Parameter row: the host's ParamInfo first, then the module's own fields.
struct LorrowParam
{
    ParamInfo info;
    int32_t dspIndex;            // parameter input of the state block, -1: none
    int32_t art;                 // 1 continuous, 2 choice, 3 toggle
    const char* const* werte;    // null-terminated choice labels, null when continuous
};

struct LorrowPresetPaar
{
    int32_t index;   // parameter row
    float wert;      // in the parameter's own unit
};

struct LorrowPreset
{
    const char* name;
    const char* kategorie;
    const LorrowPresetPaar* paare;
    int32_t anzahl;
};

class LorrowEffekt : public Effekt
{
public:
    virtual int presetAnzahl() = 0;
    virtual const char* presetName(int i) = 0;
    virtual const char* presetKategorie(int i) = 0;
    virtual const LorrowPreset* presetInfo(int i) = 0;
    virtual void presetLaden(int i) = 0;
    virtual int paramIndex(const char* id) = 0;
    virtual int paramArt(int i) = 0;
    virtual const char* const* paramWerte(int i) = 0;
    // Scale for snapping "shift"; cent lists the steps, periode <= 1 takes the last step.
    virtual void setzeSkala(bool an, const float* cent, int anzahl, float periode) = 0;
    // The "shift" value last handed to the DSP, in semitones.
    virtual double quantisiert() = 0;
};

} // namespace vyxquib
