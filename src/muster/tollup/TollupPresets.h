#pragma once
// tollup's constant preset table, 70 rows in category order.
#include "gemeinsam/TabellenPreset.h"

namespace vyxmuster
{

// The table rows; their count in anzahl.
const TabellenPreset* tollupTabelle(int* anzahl);

} // namespace vyxmuster
