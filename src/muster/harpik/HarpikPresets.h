#pragma once
// harpik's constant preset table, 63 rows in category order.
#include "gemeinsam/TabellenPreset.h"

namespace vyxmuster
{

// The table rows; their count in anzahl.
const TabellenPreset* harpikTabelle(int* anzahl);

} // namespace vyxmuster
