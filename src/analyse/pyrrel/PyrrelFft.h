#pragma once
// The engine's FFTs: a complex radix-2 transform of up to 4096 points over one twiddle
// table, and a real transform of up to 8192 samples built on it (magnitude and phase of
// bins 0..n/2), with its exact inverse. All tables exist from construction; no call allocates.
#include <complex>
#include <vector>

namespace vyxpyrrel
{

class PyrrelFft
{
public:
    using C = std::complex<float>;
    static constexpr int komplexMax = 4096;
    static constexpr int reellMax = 8192;

    PyrrelFft();
    // In place over n (a power of two, at most 4096) complex values; the inverse divides by n.
    void komplex(C* d, int n, bool invers) const;
    // n real samples (a power of two, at most 8192) to magnitude and phase of bins 0..n/2;
    // either may be null when it is not needed.
    void reell(const float* x, int n, float* betrag, float* phase);
    // n real samples to the magnitudes and the complex values of bins 0..n/2, for a caller
    // that scales bins and leaves their phases as they are.
    void reellBins(const float* x, int n, float* betrag, C* X);
    // Magnitude and phase of bins 0..n/2 back to n real samples.
    void reellInvers(const float* betrag, const float* phase, int n, float* x);
    // The complex values of bins 0..n/2 (bins 0 and n/2 real) back to n real samples.
    void reellInversBins(const C* X, int n, float* x);
    // The periodic Hann window of n = 512 .. 8192 points.
    const float* hann(int n) const;

private:
    // The bins 1..n/2-1 of n real samples into bins; z[0] keeps the sum and difference of bins 0 and n/2.
    void vorwaerts(const float* x, int n);
    // n real samples from bins 1..n/2-1 of p and the real bins x0 and xh.
    void rueckwaerts(const C* p, float x0, float xh, int n, float* x);
    std::vector<C> dreh;        // e^(-2 pi i k / 4096), k = 0..4095
    std::vector<C> stufenDreh;  // each stage's twiddles in a row: length L from index L/2 - 1
    std::vector<C> teil;        // e^(-2 pi i k / 8192), k = 0..4096
    std::vector<C> arbeit;      // 4096 complex values
    std::vector<C> bins;        // the inverse's bins as complex values, 0..4096
    std::vector<int> umkehr;    // k with its 12 bits reversed, k = 0..4095
    // For each size 2^b: the pairs (i, j) with i < j that the bit reversal swaps, from
    // tauschAb[b] to tauschAb[b + 1].
    std::vector<int> tausch;
    int tauschAb[14] = {};
    // stufenDreh's real parts and imaginary parts, each twice (for the lanes of a complex
    // value), the imaginary parts for the forward and for the inverse transform.
    std::vector<float> drehRe, drehImVor, drehImRueck;
    std::vector<float> fenster[5];
};

} // namespace vyxpyrrel
