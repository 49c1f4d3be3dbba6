#pragma once
// Stateless signal helpers of the voices and the small filters they keep per voice: value
// noise, a windowed-sinc sample reader, the triangle fold and its integral, a Lagrange ring
// read, the morphing band-limited wave, two half-band decimators and a state-variable filter.
#include <cstdint>

namespace wuln
{

/// Smooth random value in -1..1 between integer points of x.
float noise1D(uint32_t seed, double x, uint32_t stream);

struct SincReader
{
    int last = 0;          ///< last valid frame index
    double halfWidth = 8;  ///< in frames
    float scale = 1;       ///< 1 / widening
};

/// Reader widened for a playback speed (1 = the sample's own speed).
SincReader sincReaderFor(double speed, int last);

/// Windowed-sinc read of a stereo (or mono: the same array twice) sample at a frame position.
void sincRead(const SincReader& k, const float* left, const float* right, double position,
              float& outLeft, float& outRight);

/// Sinc kernel K(x) (|x| < 8, linear between the 256 entries per unit, 0 beyond).
float sincKernel(double x);

/// Integral of the triangle fold.
float foldIntegral(float x);
/// The triangle fold T (period 4, T(1) = 1).
float foldTriangle(float x);

constexpr int ringSize = 32768;
/// Third-order Lagrange read `delay` writes back; taps not yet written read 0.
float ringRead(const float* ring, uint32_t write, int filled, float delay);

/// Sine, triangle, saw and pulse blended by morph, with band-limiting corrections.
float morphWave(float phase, float morph, float symmetry, float step);

struct DecimatorLong
{
    float first[16] = {};
    float second[32] = {};
    uint32_t n = 0;
    /// Two samples at the higher rate in, one out.
    float process(float x0, float x1);
};

struct DecimatorShort
{
    float first[4] = {};
    float second[8] = {};
    uint32_t n = 0;
    /// Two samples at the higher rate in, one out.
    float process(float x0, float x1);
};

struct Svf
{
    float ic1 = 0, ic2 = 0, gTarget = 0.1f, gNow = -1, smoothing = 0.05f, k = 1;
    /// Coefficients for a cutoff and resonance 0..1 at a rate.
    void setup(float cutoffHz, float resonance, double outputRate);
    /// One sample: type 0 low-pass, 1 band-pass, 2 high-pass, any other low plus high.
    float process(float x, int type);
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
