#pragma once
// vintrel's constant preset table (76 rows in category order) and the builder that turns
// rows into finished presets.
#include <vector>
#include "VintrelMotor.h"
#include "gemeinsam/TabellenPreset.h"

namespace vyxmuster
{

// The table rows; their count in anzahl.
const TabellenPreset* vintrelTabelle(int* anzahl);

// Finished presets over the parameter defaults: values clamped to their rows, an unknown id
// reported on stderr and skipped; the line repeats the row's k values (k held to 2..16)
// over the 16 slots and `len` becomes that length.
std::vector<VintrelPreset> vintrelPresetsBauen(const TabellenPreset* zeilen, int zahl);

} // namespace vyxmuster
