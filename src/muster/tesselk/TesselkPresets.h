#pragma once
// tesselk's constant preset table, 76 rows in the page's category order.
#include "gemeinsam/TabellenPreset.h"

namespace vyxmuster
{

// The table rows; their count in anzahl.
const TabellenPreset* tesselkTabelle(int* anzahl);

} // namespace vyxmuster
