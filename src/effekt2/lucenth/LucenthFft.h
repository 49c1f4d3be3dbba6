#pragma once
// Real FFT of 1024, 2048 or 4096 points as a complex FFT of half the size plus a split
// step; tables filled once, no allocation per call.
#include <complex>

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

private:
    void komplex(int M, bool invers);
    std::complex<float> dreh[2048];    // e^(-2 pi i k / 2048)
    std::complex<float> teil[2049];    // e^(-2 pi i k / 4096)
    std::complex<float> z[2048];
};

} // namespace lucenth
