#pragma once
// The layered instrument's fixed slot table: which of its parameters the host's 48 slot
// parameters show, in order, and under which names.
#include <vector>
#include "host/ModulBeschreibung.h"

namespace vyxvst
{
/// The 48 rows: 31 shared and first-layer parameters, then the second layer's copies.
const std::vector<SlotZeile>& shorrinSlotTabelle();
} // namespace vyxvst
