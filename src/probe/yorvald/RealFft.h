#pragma once
// Real-input FFT: an even length runs as a complex transform of half the length.
#include "FftPlan.h"

namespace yorvald
{

class RealFft
{
public:
    // Builds the wrapper of length n.
    explicit RealFft(std::size_t n);
    // n samples to n/2 + 1 bins, unnormalised.
    void vorwaerts(const double* x, Komplex* X) const;
    // n/2 + 1 bins to n samples, divided by n (the imaginary parts of DC and Nyquist are ignored).
    void rueckwaerts(const Komplex* X, double* x) const;
    std::size_t laenge() const { return n; }

private:
    std::size_t n;
    bool gerade;
    FftPlan plan;
    std::vector<Komplex> halbDreh;
};

} // namespace yorvald
