#pragma once
// Both channels side by side (left, right) as the lanes of one vector, each lane the
// arithmetic of its channel on its own; for the post chain's files, whose vector values
// stay inside them.
#include <cstring>

#include "modul/VektorKlone.h"

namespace vyxpyrrel
{
typedef float F2 __attribute__((vector_size(8)));
VYX_INLINE F2 paar(const float* p)
{
    F2 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
VYX_INLINE void paarAblegen(float* p, F2 v) { std::memcpy(p, &v, sizeof v); }

} // namespace vyxpyrrel
