#pragma once
// The reverb's parameter table (31 rows) and its factory presets (75 rows).
#include "LorrowEffekt.h"

namespace vyxquib
{

constexpr int lorrowParamZahl = 31;
constexpr int lorrowPresetZahl = 75;
constexpr int lorrowPresetPaare = 29;   // every parameter except "limit" and "follow"

const LorrowParam* lorrowParameter();   // lorrowParamZahl rows

// Built once on first use from the readable preset table.
const LorrowPreset* lorrowPresets();    // lorrowPresetZahl rows

} // namespace vyxquib

namespace vyxquib
{
// Number of entries of the preset table that could not be read (0 for a sound table).
int lorrowPresetFehler();
} // namespace vyxquib
