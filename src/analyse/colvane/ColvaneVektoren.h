#pragma once
// The vector types and per-lane steps colvane's voices render with: the eight voices side by
// side as lanes (ColvaneStimmen.cpp) and a voice sounding alone, stage by stage over a piece
// (ColvaneAllein.cpp). Every step works lane by lane, so a value comes out the same to the bit
// whichever vector it sits in. Inline, so that each caller's clone builds them for its own
// instruction set.
#include <cstdint>

#include "ColvaneMotor.h"
#include "modul/Naeherung.h"
#include "modul/VektorKlone.h"

namespace colvane::vektor
{
constexpr int B = stimmenZahl;
// one lane per voice: eight floats and their masks; doubles in two halves of four, which
// AVX2 holds in one register each
using F = float __attribute__((vector_size(4 * B)));
using I = int32_t __attribute__((vector_size(4 * B)));
using H = float __attribute__((vector_size(2 * B)));
using D = double __attribute__((vector_size(4 * B)));
using U = uint32_t __attribute__((vector_size(4 * B)));
// four lanes: a lone voice's four half-band chains (left a, left b, right a, right b) and its
// body's phases
using F4 = float __attribute__((vector_size(16)));
using D4 = double __attribute__((vector_size(32)));
// two lanes: a lone voice's two fed-back body sines
using F2 = float __attribute__((vector_size(8)));
using D2 = double __attribute__((vector_size(16)));

VYX_INLINE D unten(F x) { return __builtin_convertvector(__builtin_shufflevector(x, x, 0, 1, 2, 3), D); }
VYX_INLINE D oben(F x) { return __builtin_convertvector(__builtin_shufflevector(x, x, 4, 5, 6, 7), D); }
VYX_INLINE F zuFloat(D u, D o)
{
    return __builtin_shufflevector(__builtin_convertvector(u, H), __builtin_convertvector(o, H), 0, 1, 2, 3, 4, 5, 6, 7);
}
constexpr double zweiPiD = 6.283185307179586;
constexpr float wurzel2 = 1.41421356f;

constexpr float kettenA[6] = {0.0366815f, 0.27463177f, 0.5610987f, 0.76974183f, 0.89226085f, 0.96209455f};
constexpr float kettenB[6] = {0.13654763f, 0.42313862f, 0.67754006f, 0.83988965f, 0.931542f, 0.9878164f};

// The body's and the folder's sines: the turns taken off in double, the rest in float lanes
// (within about 1e-7 of the library's sine). The body's fed-back sines wait for each other
// from sub-step to sub-step, so their polynomial is the short float one.
VYX_INLINE F sinusEinfach(F x)
{
    using N = vyxquib::Naeherung;
    const F rest = zuFloat(N::drehungsRest(unten(x) * 0.15915494309189535), N::drehungsRest(oben(x) * 0.15915494309189535));
    return N::sinHalbeDrehungEinfach(rest);
}

// The same for four lanes: a lone voice's four chains.
VYX_INLINE F4 sinusEinfach(F4 x)
{
    using N = vyxquib::Naeherung;
    const D4 rest = N::drehungsRest(__builtin_convertvector(x, D4) * 0.15915494309189535);
    return N::sinHalbeDrehungEinfach(__builtin_convertvector(rest, F4));
}

// The same for two lanes: a lone voice's fed-back body sines.
VYX_INLINE F2 sinusEinfach(F2 x)
{
    using N = vyxquib::Naeherung;
    const D2 rest = N::drehungsRest(__builtin_convertvector(x, D2) * 0.15915494309189535);
    return N::sinHalbeDrehungEinfach(__builtin_convertvector(rest, F2));
}

// The polynomial sine of the unison copies: folded into [-pi/2, pi/2], odd terms to x^9.
VYX_INLINE float schnellSinus(double phase)
{
    float x = (float) phase;
    if (x > 3.14159265f) x -= 6.283185307179586f;
    if (x > 1.57079633f) x = 3.14159265f - x;
    else if (x < -1.57079633f) x = -3.14159265f - x;
    const float x2 = x * x;
    return x * (1.0f - x2 / 6.0f * (1.0f - x2 / 20.0f * (1.0f - x2 / 42.0f * (1.0f - x2 / 72.0f))));
}

// exp(x) for x <= 0 in float lanes, within about a unit in the last place (below -87 it gives
// exp(-87)): the envelopes feed nothing back, and eight float lanes take one vector where
// doubles take two.
VYX_INLINE F expNegativ(F x)
{
    x = x < -87.0f ? F {} - 87.0f : x;
    const F n = (x * 1.44269504f + 12582912.0f) - 12582912.0f;   // x / ln 2, rounded
    // ln 2 in two parts, the first with few enough bits that n times it is exact
    const F r = (x - n * 0.693145751953125f) - n * 1.428606765330187e-6f;
    // expm1(r) by its Taylor series to r^7 for |r| <= ln 2 / 2
    F q = F {} + 1.0f / 5040.0f;
    q = q * r + 1.0f / 720.0f;
    q = q * r + 1.0f / 120.0f;
    q = q * r + 1.0f / 24.0f;
    q = q * r + 1.0f / 6.0f;
    q = q * r + 0.5f;
    const F p = r + r * r * q;
    const F s = (F) ((__builtin_convertvector(n, I) + 127) << 23);   // 2^n from its exponent bits
    return s + s * p;
}

// weichBegrenzen lane by lane.
template <class V>
VYX_INLINE V weich(V x)
{
    const V eins = V {} + 1.0f, minus = V {} - 1.0f;
    const V x2 = x * x;
    V y = x * (27.0f + x2) / (27.0f + 9.0f * x2);
    y = y > 1.0f ? eins : (y < -1.0f ? minus : y);
    return x < -4.5f ? minus : (x > 4.5f ? eins : y);
}

// One sample through a lone voice's four allpass chains, the chains as lanes.
VYX_INLINE void ketten4(F4* z, F4& x)
{
    for (int k = 0; k < 6; ++k)
    {
        const F4 ko = {kettenA[k], kettenB[k], kettenA[k], kettenB[k]};
        const F4 y = ko * x + z[k];
        z[k] = x - ko * y;
        x = y;
    }
}

// One sample of a state-variable band-pass per lane (states s, coefficients a): the band-pass.
VYX_INLINE F bandpass(F* s, const F* a, F x)
{
    const F v3 = x - s[1];
    const F v1 = a[0] * s[0] + a[1] * v3;
    const F v2 = s[1] + a[1] * s[0] + a[2] * v3;
    s[0] = 2.0f * v1 - s[0];
    s[1] = 2.0f * v2 - s[1];
    return v1;
}

// One step of a partial's phasor (sine s, cosine c, the step's cosine dr and sine di); gives
// the sine before the step.
VYX_INLINE F drehen(F& s, F& c, F dr, F di)
{
    const F a = s, b = c;
    s = a * dr + b * di;
    c = b * dr - a * di;
    return a;
}

// The partials' sum from its eight slots (slot j holding partials j, j + 8, j + 16), the slots
// added in pairs: a lone voice holds the slots as the lanes of one vector, the voices' lanes
// as eight vectors, and both add them in this order.
VYX_INLINE float teilSumme(F t)
{
    const F4 h = __builtin_shufflevector(t, t, 0, 1, 2, 3) + __builtin_shufflevector(t, t, 4, 5, 6, 7);
    const float u0 = h[0] + h[2], u1 = h[1] + h[3];
    return u0 + u1;
}
VYX_INLINE F teilSumme(const F* t)
{
    return ((t[0] + t[4]) + (t[2] + t[6])) + ((t[1] + t[5]) + (t[3] + t[7]));
}

} // namespace colvane::vektor

namespace colvane
{
VYX_INLINE void ColvaneMotor::unisonKopien(ColvaneStimme& v, float& l, float& r)
{
    const StimmTakt& tk = v.t;
    for (int j = 1; j < unisonZahl; ++j)
        for (int z = 0; z < tk.zahl; ++z)
        {
            const int k = tk.aktiv[z];
            double& ph = v.unisonPhase[j - 1][k];
            const float s = vektor::schnellSinus(ph) * tk.U[k] * tk.uFaktor;
            ph += vektor::zweiPiD * tk.fk[k] * unisonVerh[j] / 48000.0;
            if (ph >= vektor::zweiPiD) ph -= vektor::zweiPiD;
            l += s * panL[k] * unisonGL[j];
            r += s * panR[k] * unisonGR[j];
        }
}
} // namespace colvane
