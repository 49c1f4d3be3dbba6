#pragma once
// Catmull-Rom reads from the rhythmic echo's stereo rings (frames of two floats, indexes
// masked to the power-of-two size): by a delay from now, or at an absolute position with
// the neighbours kept inside a window.
#include <algorithm>
#include <cmath>
#include <cstdint>

namespace bondray
{

inline float catmullRom(float p0, float p1, float p2, float p3, float t)
{
    return p1 + 0.5f * t * ((p2 - p0) + t * ((2.0f * p0 - 5.0f * p1 + 4.0f * p2 - p3) + t * (3.0f * (p1 - p2) + p3 - p0)));
}

// Both channels d samples before jetzt (d >= 2).
inline void verzoegert(const float* ring, int64_t maske, int64_t jetzt, float d, float* aus)
{
    const int64_t di = (int64_t) d;
    const float t = d - (float) di;
    const int64_t b = jetzt - di;
    const float* p0 = ring + 2 * ((b + 1) & maske);
    const float* p1 = ring + 2 * (b & maske);
    const float* p2 = ring + 2 * ((b - 1) & maske);
    const float* p3 = ring + 2 * ((b - 2) & maske);
    for (int c = 0; c < 2; ++c) aus[c] = catmullRom(p0[c], p1[c], p2[c], p3[c], t);
}

// Both channels at absolute position pos, the four neighbours clamped into [lo, hi].
inline void anStelle(const float* ring, int64_t maske, double pos, int64_t lo, int64_t hi, float* aus)
{
    const double fl = std::floor(pos);
    const int64_t i = (int64_t) fl;
    const float t = (float) (pos - fl);
    auto at = [&](int64_t k) { return ring + 2 * (std::clamp(k, lo, std::max(lo, hi)) & maske); };
    const float *p0 = at(i - 1), *p1 = at(i), *p2 = at(i + 1), *p3 = at(i + 2);
    for (int c = 0; c < 2; ++c) aus[c] = catmullRom(p0[c], p1[c], p2[c], p3[c], t);
}

} // namespace bondray
