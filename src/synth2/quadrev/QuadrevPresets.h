#pragma once
// Factory presets of the Walsh synth, kept as a readable text table (QuadrevPresets.inc)
// and expanded once into full value rows for rows 0-868.
#include "host/Instrument.h"

namespace vyxquib
{

int quadrevPresetZahl();
// Row with 869 values; null outside the list.
const PresetInfo* quadrevPreset(int row);
// Lines of the table that could not be read (for the tests); 0 when all are sound.
int quadrevPresetFehler();

} // namespace vyxquib
