#pragma once
// snarrow's constant preset table, 69 rows in category order.
#include "gemeinsam/TabellenPreset.h"

namespace vyxmuster
{

// The table rows; their count in anzahl.
const TabellenPreset* snarrowTabelle(int* anzahl);

} // namespace vyxmuster
