/*
 * Computes discrete Fourier transforms of any length. The constructor factors the length and
 * stores either a twiddle table or, when a prime factor exceeds 64, a chirp and its filter
 * spectrum with an inner power-of-two plan. ausfuehren takes the matching path: schritt recurses
 * through the factors, while the chirp path runs a convolution on the inner plan. Neither
 * direction is scaled, so forward and inverse in turn multiply the values by n.
 */
#include "FftPlan.h"

#include <cmath>

namespace yorvald
{
namespace
{
constexpr double pi = 3.14159265358979323846;
// Also the size of the stack array in schritt, so a larger factor must never get there.
constexpr int groessterDirekterFaktor = 64;

std::vector<int> zerlegen(std::size_t n)
{
    std::vector<int> f;
    std::size_t r = n;
    // Fours go first, leaving at most one 2: 360 gives 4, 2, 3, 3, 5.
    while (r > 1 && r % 4 == 0) { f.push_back(4); r /= 4; }
    if (r > 1 && r % 2 == 0) { f.push_back(2); r /= 2; }
    for (std::size_t p = 3; r > 1; p += 2)
    {
        if (p * p > r) { f.push_back((int) r); break; }
        while (r % p == 0) { f.push_back((int) p); r /= p; }
    }
    return f;
}
} // namespace

FftPlan::FftPlan(std::size_t laenge) : n(laenge)
{
    faktoren = zerlegen(n);
    int groesster = 0;
    for (int f : faktoren) groesster = std::max(groesster, f);
    if (n < 2 || groesster <= groessterDirekterFaktor)
    {
        drehfaktoren.resize(n);
        for (std::size_t k = 0; k < n; ++k)
        {
            const double w = -2.0 * pi * (double) k / (double) n;
            drehfaktoren[k] = Komplex(std::cos(w), std::sin(w));
        }
        return;
    }
    bluestein = true;
    // The convolution needs 2n - 1 places to avoid wrapping around; n = 67 gives 133 and so m =
    // 256. A power of two has just the factors 4 and 2, so the inner plan needs no chirp itself.
    m = 1;
    while (m < 2 * n - 1) m <<= 1;
    innen = std::make_unique<FftPlan>(m);
    chirp.resize(n);
    const unsigned __int128 zweiN = (unsigned __int128) 2 * n;
    for (std::size_t k = 0; k < n; ++k)
    {
        // The chirp repeats when k * k grows by 2n; reducing it first keeps the angle small and
        // accurate, and 128 bits keep the square from overflowing.
        const auto q = (unsigned __int128) k * k % zweiN;
        const double w = -pi * (double) q / (double) n;
        chirp[k] = Komplex(std::cos(w), std::sin(w));
    }
    std::vector<Komplex> b(m, Komplex(0.0, 0.0));
    b[0] = std::conj(chirp[0]);
    // The filter is even in k, so its negative indices sit at the end of the circular buffer.
    for (std::size_t k = 1; k < n; ++k)
        b[k] = b[m - k] = std::conj(chirp[k]);
    filterSpektrum.resize(m);
    innen->ausfuehren(b.data(), filterSpektrum.data(), false);
}

FftPlan::~FftPlan() = default;

void FftPlan::ausfuehren(const Komplex* ein, Komplex* aus, bool invers) const
{
    if (n == 0) return;
    if (n == 1) { aus[0] = ein[0]; return; }
    if (bluestein)
    {
        std::vector<Komplex> a(m, Komplex(0.0, 0.0));
        // The inverse is the conjugate of a forward transform of conjugated input, so one filter
        // serves both directions.
        for (std::size_t k = 0; k < n; ++k)
            a[k] = chirp[k] * (invers ? std::conj(ein[k]) : ein[k]);
        innen->ausfuehren(a.data(), a.data(), false);
        for (std::size_t k = 0; k < m; ++k) a[k] *= filterSpektrum[k];
        innen->ausfuehren(a.data(), a.data(), true);
        const double s = 1.0 / (double) m;
        for (std::size_t k = 0; k < n; ++k)
        {
            const Komplex y = chirp[k] * a[k] * s;
            aus[k] = invers ? std::conj(y) : y;
        }
        return;
    }
    if (ein == aus)
    {
        // schritt writes aus while still reading ein, so the same array needs a copy first.
        std::vector<Komplex> kopie(ein, ein + n);
        schritt(aus, kopie.data(), n, 1, 0, invers);
    }
    else
        schritt(aus, ein, n, 1, 0, invers);
}

void FftPlan::schritt(Komplex* aus, const Komplex* ein, std::size_t l, std::size_t stride, std::size_t index, bool invers) const
{
    if (l == 1) { aus[0] = ein[0]; return; }
    const std::size_t p = (std::size_t) faktoren[index];
    const std::size_t teil = l / p;
    for (std::size_t q = 0; q < p; ++q)
    {
        if (teil == 1) aus[q] = ein[q * stride];
        else schritt(aus + q * teil, ein + q * stride, teil, stride * p, index + 1, invers);
    }
    // Twiddles of a length-l transform sit g apart in the table of length n.
    const std::size_t g = n / l;
    if (p == 2)
    {
        for (std::size_t k = 0; k < teil; ++k)
        {
            const Komplex t = aus[k + teil] * dreh(g * k, invers);
            aus[k + teil] = aus[k] - t;
            aus[k] += t;
        }
    }
    else if (p == 4)
    {
        const Komplex j = invers ? Komplex(0.0, 1.0) : Komplex(0.0, -1.0);
        for (std::size_t k = 0; k < teil; ++k)
        {
            const Komplex a0 = aus[k];
            const Komplex a1 = aus[k + teil] * dreh(g * k, invers);
            const Komplex a2 = aus[k + 2 * teil] * dreh(2 * g * k, invers);
            const Komplex a3 = aus[k + 3 * teil] * dreh(3 * g * k, invers);
            const Komplex s02 = a0 + a2, d02 = a0 - a2, s13 = a1 + a3, d13 = (a1 - a3) * j;
            aus[k] = s02 + s13;
            aus[k + teil] = d02 + d13;
            aus[k + 2 * teil] = s02 - s13;
            aus[k + 3 * teil] = d02 - d13;
        }
    }
    else
    {
        Komplex y[groessterDirekterFaktor];
        const std::size_t np = n / p;
        for (std::size_t k = 0; k < teil; ++k)
        {
            for (std::size_t q = 0; q < p; ++q)
                y[q] = aus[k + q * teil] * dreh((g * q * k) % n, invers);
            for (std::size_t u = 0; u < p; ++u)
            {
                Komplex s(0.0, 0.0);
                for (std::size_t q = 0; q < p; ++q)
                    s += y[q] * dreh(np * ((u * q) % p), invers);
                aus[k + u * teil] = s;
            }
        }
    }
}

std::size_t glatteGroesse(std::size_t n)
{
    if (n <= 6) return n;
    std::size_t best = SIZE_MAX;
    for (std::size_t p5 = 1; p5 < 2 * n; p5 *= 5)
        for (std::size_t p35 = p5; p35 < 2 * n; p35 *= 3)
        {
            // Doubling finds the power of two each odd part needs: for n = 17, 9 becomes 18, which
            // beats 20, 24, 25, 27, 30 and 32.
            std::size_t v = p35;
            while (v < n) v *= 2;
            best = std::min(best, v);
        }
    return best;
}

} // namespace yorvald
