#pragma once
// Harlune's 83 factory presets: a readable table of formula families (HarlunePresets.inc)
// and the measured "Resynth" rows (HarluneResynth.inc), expanded once into full rows.
#include <string>
#include <vector>
#include "HarluneInstrument.h"

namespace vyxquib
{

int harlunePresetZahl();
// Row with 38 visible values and 960 table values; null outside the list.
const PresetInfoZusatz* harlunePreset(int row);
// True for a row designed for this build (every row but the three whose values were given).
bool harlunePresetEntworfen(int row);
// Lines or settings of the tables that could not be read; empty when all are sound.
const std::vector<std::string>& harlunePresetFehler();

} // namespace vyxquib
