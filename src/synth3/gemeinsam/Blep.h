#pragma once
// Helpers of the engines that run their oscillators at 96 kHz and bring the result back
// to 48 kHz: the band-limited step residual and the 65-tap decimation low-pass.

namespace vyxquib
{

// Residual of a four-point band-limited step for -2 < x <= 0 (integral of the cubic
// B-spline kernel from -2 to x). Inline: the voices call it four times per sub-sample.
inline double blepRest(double x)
{
    if (x <= -1.0)
    {
        const double y = x + 2.0;
        return y * y * y * y / 24.0;
    }
    return (4.0 * x - 2.0 * x * x * x - 0.75 * x * x * x * x) / 6.0 + 0.5;
}

// blepRest for each lane of a GCC vector of doubles, with each lane's arithmetic as above.
// Each lane divides its own arm's numerator by its own arm's divisor, so the two arms take
// one division between them.
template <class V>
inline V blepRestLanen(V x)
{
    const V y = x + 2.0;
    const auto links = x <= -1.0;
    const V zaehler = links ? y * y * y * y : 4.0 * x - 2.0 * x * x * x - 0.75 * x * x * x * x;
    const V q = zaehler / (links ? V{} + 24.0 : V{} + 6.0);
    return links ? q : q + 0.5;
}

// Band-limited sawtooth at phase p (0..1) with increment d per oversampled sample.
inline double blepSaege(double p, double d)
{
    double b = 0.0;
    if (p > 1.0 - 2.0 * d) b = 2.0 * blepRest((p - 1.0) / d);
    else if (p < 2.0 * d) b = -2.0 * blepRest(-p / d);
    return 2.0 * p - 1.0 - b;
}

// Writes the 65 coefficients of the decimation low-pass (cut-off 0.45 of the 96 kHz rate).
void dezimierKernBerechnen(float* ziel);

constexpr int dezimierTaps = 65;

// Zeroth-order modified Bessel function of the first kind, its power series summed
// over the first glieder terms (the Kaiser windows of the decimation filters).
double besselI0(double x, int glieder);

} // namespace vyxquib
