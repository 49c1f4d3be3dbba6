#pragma once
// Note generators render no sound: both channels of a block are silence.
#include <algorithm>

namespace vyxvst
{

// Writes n zeros into both channels.
inline void notenKernStille(float* l, float* r, int n)
{
    std::fill(l, l + n, 0.0f);
    std::fill(r, r + n, 0.0f);
}

} // namespace vyxvst
