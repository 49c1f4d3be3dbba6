#pragma once
// glebra's constant preset table, 64 rows in category order.
#include "gemeinsam/TabellenPreset.h"

namespace vyxmuster
{

// The table rows; their count in anzahl.
const TabellenPreset* glebraTabelle(int* anzahl);

} // namespace vyxmuster
