#pragma once
// kraddle's constant preset table, 85 rows in category order.
#include "gemeinsam/TabellenPreset.h"

namespace vyxmuster
{

// The table rows; their count in anzahl.
const TabellenPreset* kraddleTabelle(int* anzahl);

} // namespace vyxmuster
