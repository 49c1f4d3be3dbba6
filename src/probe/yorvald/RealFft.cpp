/*
 * Turns real samples into their bins from DC to half the sample rate, and back. For even lengths,
 * neighbouring samples become the real and imaginary parts of half as many complex values, and the
 * factors in halbDreh, computed once by the constructor, separate or rejoin the even and odd
 * samples' spectra. Odd lengths go through a full-length complex transform instead.
 */
#include "RealFft.h"

#include <cmath>

namespace yorvald
{

RealFft::RealFft(std::size_t laenge) : n(laenge), gerade(laenge % 2 == 0), plan(gerade ? laenge / 2 : laenge)
{
    if (gerade && n > 1)
    {
        halbDreh.resize(n / 2 + 1);
        for (std::size_t k = 0; k <= n / 2; ++k)
        {
            const double w = -2.0 * 3.14159265358979323846 * (double) k / (double) n;
            halbDreh[k] = Komplex(std::cos(w), std::sin(w));
        }
    }
}

void RealFft::vorwaerts(const double* x, Komplex* X) const
{
    if (n == 0) return;
    if (!gerade || n < 2)
    {
        std::vector<Komplex> z(n);
        for (std::size_t k = 0; k < n; ++k) z[k] = Komplex(x[k], 0.0);
        plan.ausfuehren(z.data(), z.data(), false);
        for (std::size_t k = 0; k <= n / 2; ++k) X[k] = z[k];
        return;
    }
    const std::size_t h = n / 2;
    std::vector<Komplex> z(h);
    for (std::size_t k = 0; k < h; ++k) z[k] = Komplex(x[2 * k], x[2 * k + 1]);
    plan.ausfuehren(z.data(), z.data(), false);
    const Komplex i(0.0, 1.0);
    for (std::size_t k = 0; k <= h; ++k)
    {
        const Komplex a = z[k % h];
        const Komplex b = std::conj(z[(h - k) % h]);
        // a + b yields the even samples' spectrum and a - b the odd samples', which halbDreh[k]
        // delays by one sample. The wrap by h makes k = 0 and k = h both read z[0].
        X[k] = 0.5 * (a + b) - 0.5 * i * halbDreh[k] * (a - b);
    }
}

void RealFft::rueckwaerts(const Komplex* X, double* x) const
{
    if (n == 0) return;
    if (!gerade || n < 2)
    {
        std::vector<Komplex> z(n);
        for (std::size_t k = 0; k <= n / 2; ++k) z[k] = X[k];
        for (std::size_t k = n / 2 + 1; k < n; ++k) z[k] = std::conj(X[n - k]);
        z[0] = Komplex(z[0].real(), 0.0);
        plan.ausfuehren(z.data(), z.data(), true);
        for (std::size_t k = 0; k < n; ++k) x[k] = z[k].real() / (double) n;
        return;
    }
    const std::size_t h = n / 2;
    std::vector<Komplex> z(h);
    const Komplex i(0.0, 1.0);
    for (std::size_t j = 0; j < h; ++j)
    {
        Komplex a, b;
        // X[0] and X[h] are the sum and difference of the two halves' DC values, which are both
        // real, so together they fill z[0].
        if (j == 0) { a = Komplex(X[0].real(), 0.0); b = Komplex(X[h].real(), 0.0); }
        else { a = X[j]; b = std::conj(X[h - j]); }
        z[j] = 0.5 * (a + b) + i * std::conj(halbDreh[j]) * 0.5 * (a - b);
    }
    plan.ausfuehren(z.data(), z.data(), true);
    for (std::size_t k = 0; k < h; ++k)
    {
        // The inverse ran over h points, so the divisor is h rather than n.
        x[2 * k] = z[k].real() / (double) h;
        x[2 * k + 1] = z[k].imag() / (double) h;
    }
}

} // namespace yorvald
