/*
 * Wraps a new plate engine in the kernel template and finds the eco row by its id.
 */
#include "TavrikKern.h"

#include <cstring>

namespace vyxvst
{

TavrikKern::TavrikKern() : KernInstrumentT(vyxquib::tavrikErzeugen()) {}

bool TavrikKern::istGanzzahlig(int index)
{
    // Needed because paramInfo clamps its index: without this check, 15 and above would be
    // answered as eco, the last row.
    if (index < 0 || index >= dsp->paramAnzahl()) return false;
    const ParamInfo* p = dsp->paramInfo(index);
    return p && std::strcmp(p->id, "eco") == 0;
}

std::unique_ptr<Kern> tavrikKernErzeugen() { return std::make_unique<TavrikKern>(); }

} // namespace vyxvst
