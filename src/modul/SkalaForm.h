#pragma once
// Leader scales reach kernels as steps from the root starting at 0 with the period apart;
// several engines want the steps after 0 in ascending order with the period as the last
// entry. This turns the first form into the second.
#include <algorithm>
#include <cmath>

namespace vyxquib
{

// The period as the engines take it: periodeCent when above 1 and below a million cents
// (NaN and infinity fail both tests), else 1200.
inline float periodeOderOktave(float periodeCent)
{
    return periodeCent > 1.0f && periodeCent < 1e6f ? periodeCent : 1200.0f;
}

// Writes the steps x with 0 < x < period - 0.5, each above the last kept one, then the
// period (periodeOderOktave) into ziel; at most kapazitaet entries in
// all, so the period always stays last. Returns the entry count, 0 when no steps came.
inline int skalaMitPeriode(const float* stufenCent, int stufenZahl, float periodeCent, float* ziel, int kapazitaet)
{
    if (!stufenCent || stufenZahl <= 0 || !ziel || kapazitaet < 1) return 0;
    const float periode = periodeOderOktave(periodeCent);
    int n = 0;
    for (int i = 0; i < stufenZahl && n < kapazitaet - 1; ++i)
    {
        const float x = stufenCent[i];
        if (x > 0.0f && x < periode - 0.5f && (n == 0 || x > ziel[n - 1])) ziel[n++] = x;
    }
    ziel[n++] = periode;
    return n;
}

// The leader form as the effect kernels hand it on: a first step at the root (|x| < 1e-4)
// is dropped, the rest taken as skalaMitPeriode takes it; only the period when nothing is left.
inline int leiterStufenOhneGrund(const float* stufenCent, int stufenZahl, float periodeCent, float* ziel, int kapazitaet)
{
    if (!stufenCent || stufenZahl <= 0) return 0;
    if (std::fabs(stufenCent[0]) < 1e-4f) { ++stufenCent; --stufenZahl; }
    if (stufenZahl <= 0)
    {
        if (!ziel || kapazitaet < 1) return 0;
        ziel[0] = periodeOderOktave(periodeCent);
        return 1;
    }
    return skalaMitPeriode(stufenCent, stufenZahl, periodeCent, ziel, kapazitaet);
}

// The offset in cents of a reference pitch from A4 = 440 Hz; 0 for an unusable one.
inline double a4VersatzCent(double a4Hz)
{
    if (!std::isfinite(a4Hz) || a4Hz <= 100.0 || std::fabs(a4Hz - 440.0) <= 1e-6) return 0.0;
    return 1200.0 * std::log2(a4Hz / 440.0);
}

} // namespace vyxquib
