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

TEST(Naeherung, FloatTurnsSineAndCosineStayWithinTheirPrecision)
{
    // Float phases over a few turns either side, the folds of the quarter turns and the range's
    // far end: the sine of the float's own value and the cosine of its rest, against the
    // library's in double.
    using Vier = float __attribute__((vector_size(16)));
    std::vector<float> xs = {0.0f, -0.0f, 0.25f, -0.25f, 0.5f, -0.5f, 0.75f, 1.0f, 4194302.5f, 2097151.25f, -2097150.75f};
    for (int i = -40000; i <= 40000; ++i)
        xs.push_back((float) i / 8000.0f + 1e-4f);
    double sinFehler = 0.0, cosFehler = 0.0;
    for (size_t i = 0; i < xs.size(); i += 4)
    {
        Vier x {};
        for (int l = 0; l < 4; ++l) x[l] = xs[(i + (size_t) l) % xs.size()];
        const Vier s = Naeherung::sinZweiPiEinfachBahnen(x);
        const Vier r = Naeherung::drehungsRestEinfach(x);
        const Vier c = Naeherung::cosHalbeDrehungEinfach(r);
        for (int l = 0; l < 4; ++l)
        {
            const double rest = (double) x[l] - std::round((double) x[l]);
            EXPECT_LE(std::abs((double) r[l]), 0.5) << x[l];
            // exact: the true rest, or (at a half turn) the rest towards the other whole number
            EXPECT_EQ((double) r[l], rest - std::round(rest - (double) r[l])) << x[l];
            sinFehler = std::max(sinFehler, std::abs((double) s[l] - std::sin(2.0 * M_PI * rest)));
            cosFehler = std::max(cosFehler, std::abs((double) c[l] - std::cos(2.0 * M_PI * rest)));
            EXPECT_EQ(s[l], Naeherung::sinZweiPiEinfachBahnen(x[l])) << "a lane gives the single value: " << x[l];
        }
    }
    EXPECT_LT(sinFehler, 2e-7);
    EXPECT_LT(cosFehler, 2e-7);
    // Not a number and the infinities give not a number, never a value that looks sound.
    for (float x : {std::nanf(""), INFINITY, -INFINITY})
    {
        EXPECT_TRUE(std::isnan(Naeherung::sinZweiPiEinfachBahnen(x))) << x;
        EXPECT_TRUE(std::isnan(Naeherung::cosHalbeDrehungEinfach(Naeherung::drehungsRestEinfach(x)))) << x;
    }
}
