#pragma once
// A leader scale (steps from 0, period apart) turned into the form the drawn-wave and
// pattern engines take: ascending steps above 0, the period last, and the reference pitch
// as a detune in cents.
#include <cmath>

namespace vyxquib
{

struct WeitergabeSkala
{
    float stufen[128];   // kept steps, then the period
    int anzahl = 0;      // kept steps + 1; 0 when the call had no steps
    double verstimmungCent = 0.0;
};

// Builds the list; anzahl stays 0 for a call without steps.
inline WeitergabeSkala skalaWeitergabe(const float* stufenCent, int stufenZahl, float periodeCent, double a4Hz)
{
    WeitergabeSkala s;
    if (!stufenCent || stufenZahl <= 0) return s;
    const float periode = (std::isfinite(periodeCent) && periodeCent > 1.0f) ? periodeCent : 1200.0f;
    int n = 0;
    float letzte = 0.0f;
    for (int i = 0; i < stufenZahl && n < 127; ++i)
    {
        const float x = stufenCent[i];
        if (!(x > 0.0f && x < periode - 0.5f && x > letzte)) continue;
        s.stufen[n++] = x;
        letzte = x;
    }
    s.stufen[n++] = periode;
    s.anzahl = n;
    if (std::isfinite(a4Hz) && a4Hz > 100.0 && std::fabs(a4Hz - 440.0) > 0.000001)
        s.verstimmungCent = 1200.0 * std::log2(a4Hz / 440.0);
    return s;
}

// The major scale a following module plays on its own root without a leader.
inline constexpr float durStufen[7] = {0, 200, 400, 500, 700, 900, 1100};

} // namespace vyxquib
