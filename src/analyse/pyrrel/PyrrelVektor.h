#pragma once
// Vectors of floats for the render's files, whose vector values stay inside them: reads and
// writes at any alignment, and both channels side by side (left, right) as the lanes of one
// vector, each lane the arithmetic of its channel on its own.
#include <cstring>

#include "modul/VektorKlone.h"

// The files that include it keep their vector values inside them; no vector crosses an ABI.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace vyxpyrrel
{
template <class V>
VYX_INLINE V vektorLaden(const float* p)
{
    V v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
template <class V>
VYX_INLINE void vektorAblegen(float* p, V v)
{
    std::memcpy(p, &v, sizeof v);
}

typedef float F2 __attribute__((vector_size(8)));
VYX_INLINE F2 paar(const float* p) { return vektorLaden<F2>(p); }
VYX_INLINE void paarAblegen(float* p, F2 v) { vektorAblegen(p, v); }

} // namespace vyxpyrrel
