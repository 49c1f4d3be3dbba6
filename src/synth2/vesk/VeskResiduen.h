#pragma once
// Band-limiting residuals shared by the sources and the effect chain: every edge of a
// computed wave is smoothed by a polynomial over one increment on either side of it; and the
// phase wrap and rounding they run on, kept off the slow floor for the common ranges.
#include <cmath>

namespace vyxquib::vesk
{

// Step residual at phase v in [0, 1) with increment u.
inline double blep(double v, double u)
{
    if (v < u) { const double t = v / u; return 2 * t - t * t - 1; }
    if (v > 1 - u) { const double t = (v - 1) / u; return t * t + 2 * t + 1; }
    return 0;
}
// Ramp residual at phase v with increment u.
inline double blamp(double v, double u)
{
    if (v < u) { const double t = 1 - v / u; return t * t * t / 3; }
    if (v > 1 - u) { const double t = (v - 1) / u + 1; return t * t * t / 3; }
    return 0;
}
// v - floor(v): a phase wrapped into [0, 1), exactly as floor gives it.
inline double wickel(double v)
{
    if (v >= 0 && v < 1) return v;
    if (v >= 1 && v < 2) return v - 1;
    if (v < 0 && v >= -1) return v + 1;
    return v - std::floor(v);
}
// floor(v + 0.5) as an integer.
inline int rund(double v)
{
    const double x = v + 0.5;
    if (x > -2e9 && x < 2e9)
    {
        const int i = (int) x;
        return x < i ? i - 1 : i;
    }
    return (int) std::floor(x);
}
// Phase v seen from breakpoint w, for the residuals of an edge at w.
inline double bei(double v, double w) { return v < w ? v - w + 1 : v - w; }
// Phase warped so that breakpoint w falls on one half.
inline double verzerrt(double v, double w) { return v < w ? 0.5 * v / w : 0.5 + 0.5 * (v - w) / (1 - w); }

} // namespace vyxquib::vesk
