#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "modul/Naeherung.h"

using vyxquib::Naeherung;

// The single-precision sine against the library's, over whole and fractional turns, both
// signs and phases far from zero (a voice's phase after hours, a harmonic's multiple).
TEST(Naeherung, SingleSineStaysWithinItsPrecisionEverywhere)
{
    const double basis[] = {0.0, 1.0, -3.0, 12345.0, -98765.0, 1099511627776.0};
    double schlechteste = 0.0;
    for (double b : basis)
        for (int i = 0; i <= 4000; ++i)
        {
            const double phase = b + (i / 4000.0 - 0.5);
            const double wahr = std::sin(2.0 * M_PI * (phase - std::round(phase)));
            const double fehler = std::abs((double) Naeherung::sinZweiPiEinfach(phase) - wahr);
            schlechteste = std::max(schlechteste, fehler);
        }
    EXPECT_LT(schlechteste, 2e-7);
    // Quarter turns land on the extremes and the zeros.
    EXPECT_NEAR(Naeherung::sinZweiPiEinfach(0.25), 1.0f, 1e-7f);
    EXPECT_NEAR(Naeherung::sinZweiPiEinfach(-0.25), -1.0f, 1e-7f);
    EXPECT_EQ(Naeherung::sinZweiPiEinfach(7.0), 0.0f);
    EXPECT_NEAR(Naeherung::sinZweiPiEinfach(0.5), 0.0f, 1e-7f);
}

namespace
{
// two lanes: the width every x86-64 machine holds in one register
using Zwei = double __attribute__((vector_size(16)));

// Phases at the folds of the quarter turns, around zero, negative and far from zero.
const std::vector<double> phasen = {0.0,   -0.0,    0.25,   -0.25,  0.5,        -0.5,        0.75,    0.2500000001,
                                    0.125, 0.3333, 1e-12,   -1e-12, 0.999999999, 1.0,         7.125,   -13.375,
                                    1e6,   -1e6 - 0.3, 2.5e9 + 0.1, 0.15915494309189535, 0.49999999999, -0.7499999999};
} // namespace

TEST(Naeherung, SinusInLanesGleichtDemEinzelnen)
{
    for (size_t i = 0; i < phasen.size(); i += 2)
    {
        Zwei x {};
        for (int l = 0; l < 2; ++l) x[l] = phasen[(i + (size_t) l) % phasen.size()];
        const Zwei y = Naeherung::sinZweiPiBahnen(x);
        for (int l = 0; l < 2; ++l)
        {
            const double einzeln = Naeherung::sinZweiPi(x[l]);
            const double bahn = y[l];
            EXPECT_EQ(std::memcmp(&einzeln, &bahn, sizeof bahn), 0) << "phase " << x[l] << ": " << bahn << " vs " << einzeln;
        }
    }
}

TEST(Naeherung, SinusNaheAmBibliothekssinus)
{
    // Within a few units in the last place of full scale for phases of a few turns.
    for (double p : phasen)
    {
        if (std::abs(p) > 16.0) continue;
        const double r = p - std::round(p);
        EXPECT_NEAR(Naeherung::sinZweiPi(p), std::sin(6.283185307179586476925286766559 * r), 1e-15) << "phase " << p;
    }
}

TEST(Naeherung, ExpInLanesGleichtDemEinzelnen)
{
    // Zero, values around the rounding of x / ln 2, deep tails and the clamp at -700.
    const std::vector<double> xs = {0.0,   -0.0,   -1e-300, -1e-9,  -0.34657359027997264, -0.3465735902799727, -0.5,
                                    -1.0,  -2.5,   -10.0,   -87.3,  -103.97,              -699.9,              -700.0,
                                    -701.0, -1e9};
    for (size_t i = 0; i < xs.size(); i += 2)
    {
        Zwei x {xs[i], xs[(i + 1) % xs.size()]};
        const Zwei y = Naeherung::expNegativBahnen(x);
        for (int l = 0; l < 2; ++l)
        {
            const double einzeln = Naeherung::expNegativ(x[l]);
            const double bahn = y[l];
            EXPECT_EQ(std::memcmp(&einzeln, &bahn, sizeof bahn), 0) << "x " << x[l] << ": " << bahn << " vs " << einzeln;
            if (x[l] >= -700.0)
            {
                EXPECT_NEAR(einzeln, std::exp(x[l]), 4e-16 * std::exp(x[l])) << "x " << x[l];
            }
        }
    }
}

TEST(Naeherung, EinfacherSinusInLanesGleichtDemEinzelnen)
{
    // The turns taken off in double lanes, the rest in float lanes: the single-precision sine
    // of every phase to the bit.
    using Vier = float __attribute__((vector_size(16)));
    for (size_t i = 0; i < phasen.size(); i += 4)
    {
        Zwei a {}, b {};
        for (int l = 0; l < 2; ++l)
        {
            a[l] = phasen[(i + (size_t) l) % phasen.size()];
            b[l] = phasen[(i + 2 + (size_t) l) % phasen.size()];
        }
        const Zwei ra = Naeherung::drehungsRest(a), rb = Naeherung::drehungsRest(b);
        const Vier rest = {(float) ra[0], (float) ra[1], (float) rb[0], (float) rb[1]};
        const Vier y = Naeherung::sinHalbeDrehungEinfach(rest);
        const double ein[4] = {a[0], a[1], b[0], b[1]};
        for (int l = 0; l < 4; ++l)
        {
            const float einzeln = Naeherung::sinZweiPiEinfach(ein[l]);
            const float bahn = y[l];
            EXPECT_EQ(std::memcmp(&einzeln, &bahn, sizeof bahn), 0) << "phase " << ein[l] << ": " << bahn << " vs " << einzeln;
        }
    }
}
