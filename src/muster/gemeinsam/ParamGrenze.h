#pragma once
// How the pattern engines take a parameter value.
#include <algorithm>
#include <cmath>
#include "host/Instrument.h"

namespace vyxmuster
{

// False for a non-finite value; else v clamped to the row's range and, for a
// whole-number parameter, rounded.
inline bool paramBegrenzen(const vyxquib::ParamInfo& zeile, bool ganz, float& v)
{
    if (!std::isfinite(v))
        return false;
    v = std::clamp(v, zeile.min, zeile.max);
    if (ganz)
        v = std::round(v);
    return true;
}

} // namespace vyxmuster
