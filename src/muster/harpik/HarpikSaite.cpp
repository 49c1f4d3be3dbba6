/*
 * Computes a vibrating ring: harpikForm writes a strike shape, harpikSchritt advances two time
 * levels, and harpikEnergie measures what is left. The caller owns both levels, u for the present
 * and o for the step before, and must pass them as a pair with the same n. Nothing is kept between
 * calls, so equal inputs give equal numbers.
 */
#include "HarpikSaite.h"

#include <algorithm>
#include <cmath>
#include "gemeinsam/MusterHash.h"

namespace vyxmuster
{
namespace
{
// Distance from cell i to x around a ring of n cells, folded into -n/2..n/2.
double ringAbstand(double i, double x, int n)
{
    // On a ring of 16, cell 0 and x = 15 give -15, which folds to 1. The cap of eight turns keeps
    // a huge x from holding the loops.
    double d = i - x;
    for (int k = 0; k < 8 && d > n / 2.0; ++k)
        d -= n;
    for (int k = 0; k < 8 && d < -n / 2.0; ++k)
        d += n;
    return d;
}

double dreieck(double d, double w) { return std::max(0.0, 1.0 - std::fabs(d) / w); }
} // namespace

uint64_t harpikMischen(uint64_t x)
{
    x = hashMischen(x);
    return x ^ (x >> 33);
}

double harpikEinheit(uint64_t h) { return (double) (h % 20001u) / 10000.0 - 1.0; }

void harpikForm(int form, int n, double mitte, double breite, uint64_t saat, double* aus)
{
    n = std::clamp(n, 4, saitenPlatz);
    const double w = std::max(breite, 0.5);
    std::fill(aus, aus + saitenPlatz, 0.0);
    if (form == 4)
    {
        double r[saitenPlatz], t[saitenPlatz];
        for (int i = 0; i < n; ++i)
            r[i] = harpikEinheit(harpikMischen(saat ^ ((uint64_t) (i + 1) * 0x9E3779B97F4A7C15ull)));
        for (int pass = 0; pass < 2; ++pass)
        {
            // A 1-2-1 average around the ring, written to t so that each cell sees its neighbours'
            // old values.
            for (int i = 0; i < n; ++i)
                t[i] = 0.25 * r[(i + n - 1) % n] + 0.5 * r[i] + 0.25 * r[(i + 1) % n];
            std::copy(t, t + n, r);
        }
        std::copy(r, r + n, aus);
    }
    else
        for (int i = 0; i < n; ++i)
        {
            const double d = ringAbstand(i, mitte, n);
            switch (form)
            {
                // At least half a cell each way, so a centre between two cells still hits one.
                case 1: aus[i] = std::fabs(d) <= std::max(0.5 * w, 0.5) ? 1.0 : 0.0; break;
                case 2: aus[i] = std::fabs(d) <= w ? d / w : 0.0; break;
                case 3:
                {
                    const double q = d / (0.5 * w);
                    aus[i] = std::fabs(q) < 1.0 ? std::pow(1.0 - q * q, 3) : 0.0;
                    break;
                }
                case 5: aus[i] = dreieck(d, w) - dreieck(ringAbstand(i, mitte + n / 2.0, n), w); break;
                default: aus[i] = dreieck(d, w); break;
            }
        }
    double mittel = 0.0;
    for (int i = 0; i < n; ++i)
        mittel += aus[i];
    mittel /= n;
    double gipfel = 0.0;
    for (int i = 0; i < n; ++i)
    {
        aus[i] -= mittel;
        gipfel = std::max(gipfel, std::fabs(aus[i]));
    }
    // A pulse as wide as the ring is flat, so nothing remains after the mean; it yields zeros, not
    // a division by zero.
    for (int i = 0; i < n; ++i)
        aus[i] = gipfel < 1e-12 ? 0.0 : aus[i] / gipfel;
}

int harpikTeile(double c)
{
    c = std::clamp(c, 0.0, 4.0);
    int teile = 1;
    // For c = 2 the tries are 2, 1 and 0.667, so three sub-steps.
    while (c / teile > 0.8)
        ++teile;
    return teile;
}

void harpikSchritt(double* u, double* o, int n, double c, double verlust, double glaettung)
{
    n = std::clamp(n, 1, saitenPlatz);
    c = std::clamp(c, 0.0, 4.0);
    const int teile = harpikTeile(c);
    const double l = c / teile, l2 = l * l;
    // At b = 0.25 a pattern alternating from cell to cell is wiped out; more would flip its sign.
    const double b = std::clamp(glaettung / teile, 0.0, 0.25), g = std::clamp(1.0 - verlust / teile, 0.0, 1.0);
    double v[saitenPlatz];
    for (int s = 0; s < teile; ++s)
    {
        for (int i = 0; i < n; ++i)
        {
            const int li = (i + n - 1) % n, ri = (i + 1) % n;
            v[i] = l2 * (u[li] + u[ri]) + (2.0 - 2.0 * l2) * u[i] - o[i];
        }
        for (int i = 0; i < n; ++i)
        {
            const int li = (i + n - 1) % n, ri = (i + 1) % n;
            // o takes the present before u is overwritten, and both get the same loss and
            // smoothing, so speed is damped along with displacement.
            o[i] = g * (u[i] + b * (u[li] - 2.0 * u[i] + u[ri]));
        }
        for (int i = 0; i < n; ++i)
        {
            const int li = (i + n - 1) % n, ri = (i + 1) % n;
            u[i] = g * (v[i] + b * (v[li] - 2.0 * v[i] + v[ri]));
        }
    }
}

double harpikEnergie(const double* u, const double* o, int n, double lambda)
{
    n = std::clamp(n, 1, saitenPlatz);
    double kinetisch = 0.0, potentiell = 0.0;
    for (int i = 0; i < n; ++i)
    {
        const int r = (i + 1) % n;
        kinetisch += (u[i] - o[i]) * (u[i] - o[i]);
        // Mixing both time levels gives the energy that the loss-free step keeps constant when
        // lambda is its l; the product can turn negative, hence the floor below.
        potentiell += (u[r] - u[i]) * (o[r] - o[i]);
    }
    const double e = 0.5 * kinetisch + 0.5 * lambda * lambda * potentiell;
    return std::isfinite(e) ? std::max(e, 0.0) : 0.0;
}

} // namespace vyxmuster
