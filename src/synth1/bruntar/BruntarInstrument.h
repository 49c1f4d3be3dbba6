#pragma once
// The strummed modal instrument "bruntar": interface, parameter rows, factory presets.
#include <cstdint>
#include <memory>
#include "host/Instrument.h"
#include "modul/ParamZeile.h"
#include "modul/PresetZugang.h"

namespace vyxquib
{

using BruntarParamInfo = ParamZeile;

// presetInfo hands out the static row itself; presetLaden is safe from any thread (the
// row is handed to the audio thread and applied at its next block).
class BruntarInstrument : public Instrument, public PresetZugang
{
};

constexpr int bruntarParamZahl = 21;
constexpr int bruntarPresetZahl = 74;
constexpr int bruntarPresetWerte = 16;   // presets carry parameters 0..15 only

extern const BruntarParamInfo bruntarParameter[bruntarParamZahl];
extern const PresetInfo* const bruntarPresets;   // bruntarPresetZahl rows

std::unique_ptr<BruntarInstrument> bruntarErzeugen();

} // namespace vyxquib
