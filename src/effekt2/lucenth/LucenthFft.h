#pragma once
// Real FFT of 1024, 2048 or 4096 points as a complex FFT of half the size plus a split
// step; tables filled once, no allocation per call.
#include <complex>
#include <cstdint>

namespace lucenth
{

class LucenthFft
{
public:
    LucenthFft();
    // Forward transform of x (N samples) into magnitudes and phases of bins 0..N/2.
    void vorwaerts(const float* x, int N, float* betrag, float* phase);
    // Inverse: N samples from magnitudes and phases, so that vorwaerts then rueckwaerts is identity.
    void rueckwaerts(const float* betrag, const float* phase, int N, float* x);
    // Magnitudes and phases of n cartesian bins, each within a float ulp of hypot and atan2.
    static void polar(const float* re, const float* im, float* betrag, float* phase, int n);

private:
    template <bool invers> void komplex(int M);
    float teilRe[2049], teilIm[2049];       // e^(-2 pi i k / 4096)
    float spaltRe[2048], spaltIm[2048];     // bins of the split step in cartesian form
    alignas(32) float re[2048];             // the half-size complex transform's data
    alignas(32) float im[2048];
    float stufeRe[2047];                    // the stages' twiddles in order (see komplex)
    float stufeIm[2047];
    float stufeImRueck[2047];               // and the inverse's imaginary parts
    uint16_t umkehr[2048] = {};             // bit-reversed partners for umkehrM points
    int umkehrM = 0;
};

} // namespace lucenth
