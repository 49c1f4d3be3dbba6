#pragma once
// hunvey's constant preset table, 72 rows in category order.
#include "gemeinsam/TabellenPreset.h"

namespace vyxmuster
{

// The table rows; their count in anzahl.
const TabellenPreset* hunveyTabelle(int* anzahl);

} // namespace vyxmuster
