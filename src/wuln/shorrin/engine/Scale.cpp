/*
 * Turns scale degrees and free pitches into pitches of the scale, using at most 72 steps.
 */
#include "Scale.h"

#include <cmath>

namespace wuln
{

float Scale::degreePitch(int degree) const
{
    if (count <= 0)
        return (float) degree;
    const int c = count > 72 ? 72 : count;
    int k = degree % c;
    if (k < 0)
        k += c;
    // With 7 steps, degree -1 gives k = 6 and (-1 - 6) / 7 = -1, the top step one period down.
    return (float) ((degree - k) / c) * period + steps[k];
}

float Scale::quantise(float pitch, float previous) const
{
    if (count <= 0)
        return pitch;
    const int c = count > 72 ? 72 : count;
    const float R = (float) root + 60.0f;
    const float d = pitch - R;
    const float p = period > 0.0f ? period : 12.0f;
    const int m = (int) std::floor(d / p) - 1;
    float bester = 0.0f, abstand = 1e30f;
    bool vorigerTrifft = false;
    // The neighbouring periods count too: a pitch just under the root's octave is nearest to that
    // octave.
    for (int q = m; q <= m + 2; ++q)
        for (int k = 0; k < c; ++k)
        {
            const float kand = (float) q * p + steps[k];
            const float a = std::fabs(kand - d);
            if (a < abstand)
            {
                abstand = a;
                bester = kand;
            }
            if (std::fabs(kand + R - previous) <= 0.0001f)
                vorigerTrifft = true;
        }
    // With semitone steps and previous 60, pitch 60.53 stays, as 0.47 + 0.075 exceeds 0.53; 60.54
    // moves to 61.
    if (vorigerTrifft && abstand + 0.075f > std::fabs(pitch - previous))
        return previous;
    return bester + R;
}

bool Scale::same(const Scale& o) const
{
    if (count != o.count || root != o.root || period != o.period)
        return false;
    const int c = count < 0 ? 0 : count > 72 ? 72 : count;
    for (int i = 0; i < c; ++i)
        if (steps[i] != o.steps[i])
            return false;
    return true;
}

} // namespace wuln
