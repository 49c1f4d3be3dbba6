#pragma once
// Stateless signal helpers of the voices and the small filters they keep per voice: value
// noise, a windowed-sinc sample reader, the triangle fold and its integral, a Lagrange ring
// read, the morphing band-limited wave, two half-band decimators and a state-variable filter.
// The per-sample ones are inline, so a voice's render (built for several instruction sets)
// takes them into each of its builds.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include "modul/VektorKlone.h"

namespace wuln
{

/// Smooth random value in -1..1 between integer points of x.
float noise1D(uint32_t seed, double x, uint32_t stream);

struct SincReader
{
    int last = 0;          ///< last valid frame index
    double halfWidth = 8;  ///< in frames
    float scale = 1;       ///< 1 / widening
    /// How the reads take this reader, worked out once by sincReaderFor from halfWidth and
    /// scale (0: not worked out, each read then works it out).
    uint8_t art = 0;
};

/// Reader widened for a playback speed (1 = the sample's own speed).
SincReader sincReaderFor(double speed, int last);

/// Windowed-sinc read of a stereo (or mono: the same array twice) sample at a frame position.
void sincRead(const SincReader& k, const float* left, const float* right, double position,
              float& outLeft, float& outRight);

/// One read of sincReadLanes: its reader and position.
struct SincLesung
{
    const SincReader* reader = nullptr;
    double position = 0;
};

/// n sincReads of one sample, each giving the values sincRead gives. With right equal to left
/// (mono) the right outputs are the left ones. It writes outLeft and outRight at 0..n-1 only:
/// the sample players hand it their own outputs, which may end there.
void sincReadLanes(const SincLesung* reads, int n, const float* left, const float* right, float* outLeft,
                   float* outRight);

/// Whether the machine has AVX2: the readers then take steps built for it (the same values).
extern const bool mitAvx2;

/// Sinc kernel K(x) (|x| < 8, linear between the 256 entries per unit, 0 beyond).
float sincKernel(double x);
/// The kernel's 2049 entries and a 0 past them, for readers that take K inline.
const float* sincTableData();

/// std::min, std::max and std::clamp by value, the same choices (NaN included): lane loops with
/// them stay free of branches where the reference-returning ones leave some.
VYX_INLINE float minWert(float a, float b)
{
    return b < a ? b : a;
}
VYX_INLINE float maxWert(float a, float b)
{
    return a < b ? b : a;
}
VYX_INLINE float klemme(float v, float lo, float hi)
{
    return v < lo ? lo : (hi < v ? hi : v);
}

/// fmod(x, 4) to the bit: for |x| < 2^23 the quotient's whole part and the rest are exact in float.
VYX_INLINE float rest4(float x)
{
    if (!(std::fabs(x) < 8388608.0f))
        return std::fmod(x, 4.0f);
    return x - 4.0f * (float) (int32_t) (x * 0.25f);
}

/// rest4 for |x| < 2^23 only, without a branch (for lane loops).
VYX_INLINE float rest4Nah(float x)
{
    return x - 4.0f * (float) (int32_t) (x * 0.25f);
}

namespace detail
{
VYX_INLINE float foldIntegralAus(float a)
{
    a = a < 0 ? a + 4.0f : a;
    const float unten = (a - 1.0f) * (a - 1.0f) * 0.5f - 0.5f, oben = 0.5f - (a - 3.0f) * (a - 3.0f) * 0.5f;
    return a < 2.0f ? unten : oben;
}
VYX_INLINE float foldTriangleAus(float a)
{
    a = a < 0 ? a + 4.0f : a;
    return 1.0f - std::fabs(a - 2.0f);
}
} // namespace detail

/// Integral of the triangle fold.
VYX_INLINE float foldIntegral(float x)
{
    return detail::foldIntegralAus(rest4(x + 1.0f));
}
/// The triangle fold T (period 4, T(1) = 1).
VYX_INLINE float foldTriangle(float x)
{
    return detail::foldTriangleAus(rest4(x + 1.0f));
}
/// foldIntegral and foldTriangle for |x + 1| < 2^23 only (rest4Nah).
VYX_INLINE float foldIntegralNah(float x)
{
    return detail::foldIntegralAus(rest4Nah(x + 1.0f));
}
VYX_INLINE float foldTriangleNah(float x)
{
    return detail::foldTriangleAus(rest4Nah(x + 1.0f));
}

constexpr int ringSize = 32768;
/// Third-order Lagrange read `delay` writes back; taps not yet written read 0.
float ringRead(const float* ring, uint32_t write, int filled, float delay);
/// ringRead of eight rings side by side, as the physical model's lanes read them: lane j's ring
/// at base + offset[j]; used marks the lanes read (all bits set; null: all), the others give
/// anything finite.
void ringReadLanes(const float* base, const int32_t* offset, const int32_t* write, const int32_t* filled,
                   const float* delay, float* out, const int32_t* used = nullptr);

namespace detail
{
VYX_INLINE void residuen(float p, float d, float& S, float& R)
{
    if (p < d)
    {
        const float r = p / d;
        S = 2 * r - r * r - 1;
        R = (1 - r) * (1 - r) * (1 - r) / 6.0f;
    }
    else if (p > 1 - d)
    {
        const float r = (p - 1) / d;
        S = r * r + 2 * r + 1;
        R = (r + 1) * (r + 1) * (r + 1) / 6.0f;
    }
    else
        S = R = 0;
}
} // namespace detail

/// Sine, triangle, saw and pulse blended by morph, with band-limiting corrections.
VYX_INLINE float morphWave(float phase, float morph, float symmetry, float step)
{
    const float d = std::clamp(step, 1e-6f, 0.45f);
    const float w = std::clamp(0.8f * symmetry + 0.1f, std::max(1.05f * d, 0.1f), std::min(1 - 1.05f * d, 0.9f));
    const float g = phase < w ? phase * 0.5f / w : 0.5f + (phase - w) * 0.5f / (1 - w);
    float e = phase + 1 - w;
    e -= std::floor(e);
    float S0, R0, S1, R1;
    detail::residuen(phase, d, S0, R0);
    detail::residuen(e, d, S1, R1);
    const float k = (1 / w - 1 / (1 - w)) * d;
    const float m = 3.0f * std::clamp(morph, 0.0f, 1.0f);
    const int j = std::min((int) m, 2);
    auto form = [&](int i) -> float
    {
        switch (i)
        {
            case 0: return std::sin(2.0f * (float) M_PI * g) + (float) M_PI * k * (R0 + R1);
            case 1: return 1 - 4 * std::fabs(g - 0.5f) + 2 * d * (R0 - R1) / ((1 - w) * w);
            case 2: return 2 * g - 1 - S0 + k * (R0 - R1);
            default: return (phase < w ? 1.0f : -1.0f) + S0 - S1;
        }
    };
    const float a = form(j);
    return a + (form(j + 1) - a) * (m - (float) j);
}

struct DecimatorLong
{
    float first[16] = {};
    // The second samples twice over, so the taps read without wrapping (the same values).
    float second[64] = {};
    uint32_t n = 0;
    using Terme = float __attribute__((vector_size(32)));
    /// The first part of process: takes two samples at the higher rate and gives the terms of
    /// the output's sum, which adds erster, then t0[0..7], then t1[2..7], one by one in order
    /// (the taps' products as two vectors: taps 0..7 and 6..13).
    VYX_INLINE void terme(float x0, float x1, float& erster, Terme& t0, Terme& t1)
    {
        static constexpr float c[14] = {0.31698388f, -0.1021109f, 0.05719041f, -0.03679577f, 0.02483448f,
                                        -0.01694642f, 0.01145569f, -0.00756226f, 0.0048134f, -0.00291344f,
                                        0.00164678f, -0.00084512f, 0.0003735f, -0.00012422f};
        first[n & 15] = x0;
        const uint32_t b = (n & 31) + 32;
        second[b - 32] = second[b] = x1;
        const float* s = second + b;
        using F8u = float __attribute__((vector_size(32), aligned(4)));
        using I8 = int32_t __attribute__((vector_size(32)));
        static constexpr Terme c0 = {c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7]};
        static constexpr Terme c1 = {c[6], c[7], c[8], c[9], c[10], c[11], c[12], c[13]};
        const I8 rueck = {7, 6, 5, 4, 3, 2, 1, 0};
        // The newest tap comes from x1 itself, not from a load over the store just made (which
        // the store cannot forward to).
        const Terme neu = {x1, 0, 0, 0, 0, 0, 0, 0};
        const Terme jung = __builtin_shufflevector(*(const F8u*) (s - 8), neu, 1, 2, 3, 4, 5, 6, 7, 8);
        t0 = c0 * (__builtin_shuffle(*(const F8u*) (s - 21), rueck) + *(const F8u*) (s - 13));
        t1 = c1 * (__builtin_shuffle(*(const F8u*) (s - 27), rueck) + jung);
        erster = 0.5f * first[(n - 13) & 15];
        ++n;
    }
    /// The first term (erster) of the sum of the step terme took last.
    VYX_INLINE float ersterTerm() const { return 0.5f * first[(n - 14) & 15]; }
    /// Two samples at the higher rate in, one out.
    VYX_INLINE float process(float x0, float x1)
    {
        Terme t0, t1;
        float y;
        terme(x0, x1, y, t0, t1);
        for (int j = 0; j < 8; ++j)
            y += t0[j];
        for (int j = 2; j < 8; ++j)
            y += t1[j];
        return y;
    }
};

struct DecimatorShort
{
    float first[4] = {};
    float second[16] = {};   // twice over, as in DecimatorLong
    uint32_t n = 0;
    /// The first term (erster) of the sum of the step terme took last.
    VYX_INLINE float ersterTerm() const { return 0.5f * first[(n - 14) & 15]; }
    /// Two samples at the higher rate in, one out.
    VYX_INLINE float process(float x0, float x1)
    {
        first[n & 3] = x0;
        const uint32_t b = (n & 7) + 8;
        second[b - 8] = second[b] = x1;
        const float* s = second + b;
        const float y = 0.5f * first[(n - 2) & 3] + 0.30086032f * (s[-3] + s[-2]) - 0.06271465f * (s[-4] + s[-1])
                        + 0.01185434f * (s[-5] + s[0]);
        ++n;
        return y;
    }
};

struct Svf
{
    float ic1 = 0, ic2 = 0, gTarget = 0.1f, gNow = -1, smoothing = 0.05f, k = 1;
    /// Coefficients for a cutoff and resonance 0..1 at a rate.
    void setup(float cutoffHz, float resonance, double outputRate);
    /// setup but for gTarget, the tangent of what this returns (its argument, in radians), for
    /// callers that take several filters' tangents side by side.
    float setupBesideTangent(float cutoffHz, float resonance, double outputRate);
    /// One sample: type 0 low-pass, 1 band-pass, 2 high-pass, any other low plus high.
    VYX_INLINE float process(float x, int type)
    {
        const float g = (gNow < 0 || (ic1 == 0 && ic2 == 0)) ? gTarget : gNow + (gTarget - gNow) * smoothing;
        gNow = g;
        const float band = (g * (x - ic2) + ic1) / (1 + g * (g + k));
        ic1 = 2 * band - ic1;
        const float low = ic2 + g * band;
        ic2 = 2 * low - ic2;
        const float high = x - k * band - low;
        switch (type)
        {
            case 0: return low;
            case 1: return band;
            case 2: return high;
            default: return low + high;
        }
    }
};

/// xorshift32 step.
inline uint32_t xorshift(uint32_t& x)
{
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return x;
}
/// Next uniform value in [0, 1).
inline float uniform(uint32_t& x)
{
    return (float) (xorshift(x) >> 8) * (1.0f / 16777216.0f);
}
/// The integer hash of the LFO random shapes and the step draws, in 0..1.
inline float hashUnit(uint32_t x)
{
    x = (x ^ (x >> 16)) * 0x7FEB352Du;
    x = (x ^ (x >> 15)) * 0x846CA68Bu;
    return (float) ((x ^ (x >> 16)) >> 8) * (1.0f / 16777216.0f);
}

} // namespace wuln
