/*
 * Serves the preset rows of an included table by unchecked index, 0 to 73.
 */
#include "StoquinInstrument.h"

namespace vyxquib
{
namespace
{
const StoquinPreset presets[stoquinPresetZahl] = {
#include "StoquinPresetTabelle.inc"
};
} // namespace

const StoquinPreset& stoquinPreset(int row) { return presets[row]; }

} // namespace vyxquib
