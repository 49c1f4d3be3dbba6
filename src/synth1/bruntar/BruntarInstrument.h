#pragma once
// The strummed modal instrument "bruntar": interface, parameter rows, factory presets.
#include <cstdint>
#include <memory>
#include "host/Instrument.h"

namespace vyxquib
{

// One parameter row: the common 40 bytes, then the kind (0 continuous, 1 whole, 2 choice)
// and the choice labels (null-terminated, null for the other kinds).
struct BruntarParamInfo : ParamInfo
{
    int32_t art;
    const char* const* auswahl;
};

class BruntarInstrument : public Instrument
{
public:
    virtual int presetAnzahl() = 0;
    virtual const char* presetName(int zeile) = 0;
    virtual const PresetInfo* presetInfo(int zeile) = 0;
    // Safe from any thread: the row is handed to the audio thread and applied at its next block.
    virtual void presetLaden(int zeile) = 0;
    virtual int paramIndex(const char* id) = 0;
    virtual int paramArt(int i) = 0;
    virtual const char* const* paramWerte(int i) = 0;
};

constexpr int bruntarParamZahl = 21;
constexpr int bruntarPresetZahl = 74;
constexpr int bruntarPresetWerte = 16;   // presets carry parameters 0..15 only

extern const BruntarParamInfo bruntarParameter[bruntarParamZahl];
extern const PresetInfo* const bruntarPresets;   // bruntarPresetZahl rows

std::unique_ptr<BruntarInstrument> bruntarErzeugen();

} // namespace vyxquib
