/*
 * Builds one-cycle wave tables and integrates them exactly. bauen has to run before either
 * integral is read; it joins the samples by straight lines, sums both integrals segment by segment
 * and then packs the same polynomials into paket. vieleck draws a polygon outline, borrows an
 * IntegralTabelle to round its corners by a moving average, and finishes through normiereTabelle.
 */
#include "GlimmetTabellen.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace glimmet
{

void IntegralTabelle::bauen(const double* q)
{
    constexpr double h = 1.0 / tabellenLaenge;
    for (int i = 0; i < tabellenLaenge; ++i) f[i] = q[i];
    // Closing the cycle with the first value lets segment 511 run back to the start.
    f[tabellenLaenge] = f[0];
    F1[0] = F2[0] = 0.0;
    for (int i = 0; i < tabellenLaenge; ++i)
    {
        s[i] = (f[i + 1] - f[i]) * tabellenLaenge;
        F1[i + 1] = F1[i] + (f[i] + f[i + 1]) * h * 0.5;
        F2[i + 1] = F2[i] + F1[i] * h + f[i] * h * h * 0.5 + s[i] * h * h * h / 6.0;
    }
    P2 = F2[tabellenLaenge];
    constexpr double h2 = h * h, h3 = h2 * h;
    for (int i = 0; i < tabellenLaenge; ++i)
    {
        paket[i][0] = s[i] / 6.0 * h3;
        paket[i][1] = f[i] * 0.5 * h2;
        paket[i][2] = F1[i] * h;
        paket[i][3] = F2[i];
    }
    endeSetzen();
}

void IntegralTabelle::endeSetzen()
{
    // The polynomial at u = 1 in the steps of a read, so that the constant is its value to
    // the bit; a zero keeps its sign through the read's sums when all four are that zero.
    const double* p = paket[tabellenLaenge - 1];
    const double u = 1.0;
    const double w = ((u * p[0] + p[1]) * u + p[2]) * u + p[3];
    const double null = w == 0.0 ? w : 0.0;
    paket[tabellenLaenge][0] = paket[tabellenLaenge][1] = paket[tabellenLaenge][2] = null;
    paket[tabellenLaenge][3] = w;
}

double IntegralTabelle::erstesIntegral(double x) const
{
    const double r = (x - std::floor(x)) * tabellenLaenge;
    // For a tiny negative x the fraction can round to 1.0, so r becomes 512; the clamp then reads
    // the end of segment 511 instead of going past s.
    const int j = std::clamp((int) r, 0, tabellenLaenge - 1);
    const double d = (r - j) / tabellenLaenge;
    return F1[j] + f[j] * d + s[j] * d * d * 0.5;
}

double IntegralTabelle::zweitesIntegral(double x) const
{
    const double k = std::floor(x);
    const double r = (x - k) * tabellenLaenge;
    const int j = std::clamp((int) r, 0, tabellenLaenge - 1);
    const double d = (r - j) / tabellenLaenge;
    // With zero mean the first integral comes back to zero after a cycle, so the second grows by
    // P2 per whole cycle.
    return ((d * s[j] / 6.0 + f[j] * 0.5) * d + F1[j]) * d + F2[j] + k * P2;
}

void normiereTabelle(double* t)
{
    double mittel = 0.0;
    for (int i = 0; i < tabellenLaenge; ++i) mittel += t[i];
    mittel /= tabellenLaenge;
    double spitze = 0.0;
    for (int i = 0; i < tabellenLaenge; ++i)
    {
        t[i] -= mittel;
        spitze = std::max(spitze, std::fabs(t[i]));
    }
    // Dividing a flat table's rounding residue by its own peak would raise it to full level.
    if (spitze < 1e-9)
    {
        std::fill(t, t + tabellenLaenge, 0.0);
        return;
    }
    for (int i = 0; i < tabellenLaenge; ++i) t[i] /= spitze;
}

void vieleck(int n, double rund, double* ziel, IntegralTabelle& hilfe)
{
    constexpr double pi = std::numbers::pi;
    // The floor only acts for n = 2, whose true outline would be unbounded.
    const double x0 = std::max(0.35, std::cos(pi / n));
    // w is 1 from three sides up; for two it is about 0.77, so that the outline still reaches 1 at
    // its vertices.
    const double w = std::acos(x0) / (pi / n);
    double mittel = 0.0;
    for (int i = 0; i < tabellenLaenge; ++i)
    {
        const double t = (double) i / tabellenLaenge * n;
        const double phi = t - std::floor(t) - 0.5;
        ziel[i] = x0 / std::cos(phi * (2.0 * pi / n) * w);
        mittel += ziel[i];
    }
    mittel /= tabellenLaenge;
    for (int i = 0; i < tabellenLaenge; ++i) ziel[i] -= mittel;

    // With rund = 1 and n = 4, b is 1/16 cycle: each value averages 1/8 cycle, half a side.
    const double b = rund * 0.25 / n;
    if (b > 1e-6)
    {
        hilfe.bauen(ziel);
        for (int i = 0; i < tabellenLaenge; ++i)
        {
            const double x = (double) i / tabellenLaenge;
            // Zero mean makes the first integral periodic, so wrapping is exact.
            ziel[i] = (hilfe.erstesIntegral(x + b) - hilfe.erstesIntegral(x - b)) / (2.0 * b);
        }
    }
    normiereTabelle(ziel);
}

} // namespace glimmet
