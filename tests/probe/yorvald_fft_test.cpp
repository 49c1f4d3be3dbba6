// The spectral job's transforms and random numbers: the FFT against a naive DFT over a
// table of lengths (direct and chirp-z plans), the real wrapper, the STFT round trip,
// the smooth sizes and the seeded generator's repeatability.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "probe/yorvald/FftPlan.h"
#include "probe/yorvald/RealFft.h"
#include "probe/yorvald/StftRahmen.h"
#include "probe/yorvald/Zufall.h"

using namespace yorvald;

namespace
{
constexpr double pi = 3.14159265358979323846;

// The generator is seeded with saat alone, so a failing length can be repeated with the same data.
std::vector<Komplex> zufallsSignal(std::size_t n, unsigned saat)
{
    std::mt19937 g(saat);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    std::vector<Komplex> x(n);
    for (auto& v : x) v = Komplex(u(g), u(g));
    return x;
}

// Evaluates the definition of the transform directly with n * n steps. The inverse is left without
// the factor 1/n, as in FftPlan, so both can be compared as they are.
std::vector<Komplex> naiveDft(const std::vector<Komplex>& x, bool invers)
{
    const std::size_t n = x.size();
    std::vector<Komplex> y(n);
    for (std::size_t j = 0; j < n; ++j)
    {
        Komplex s(0.0, 0.0);
        for (std::size_t k = 0; k < n; ++k)
        {
            // Reducing j * k modulo n keeps the angle within one turn, where sine and cosine lose
            // no accuracy to a large argument. For n = 4 and j = k = 3, 9 becomes 1.
            const double w = (invers ? 2.0 : -2.0) * pi * (double) ((j * k) % n) / (double) n;
            s += x[k] * Komplex(std::cos(w), std::sin(w));
        }
        y[j] = s;
    }
    return y;
}

// The largest distance between matching entries. The loop runs over the length of a, so b must be
// at least as long.
double groessterFehler(const std::vector<Komplex>& a, const std::vector<Komplex>& b)
{
    double e = 0.0;
    for (std::size_t i = 0; i < a.size(); ++i) e = std::max(e, std::abs(a[i] - b[i]));
    return e;
}
} // namespace

struct Laenge
{
    std::size_t n;
    // The plan kind expected for the length. In the list below, 61 is still direct while 67, 134 =
    // 2 * 67 and 303 = 3 * 101 need the chirp-z plan, so the largest prime factor decides.
    bool bluestein;
};

class FftGegenDft : public ::testing::TestWithParam<Laenge> {};

TEST_P(FftGegenDft, BothDirectionsMatchTheNaiveSum)
{
    const auto [n, bluestein] = GetParam();
    FftPlan plan(n);
    EXPECT_EQ(plan.istBluestein(), bluestein) << n;
    const auto x = zufallsSignal(n, (unsigned) n);
    for (bool invers : { false, true })
    {
        std::vector<Komplex> y(n);
        plan.ausfuehren(x.data(), y.data(), invers);
        // The bound grows with the root of n, as rounding errors do; for n = 1024 it is 3.2e-7.
        EXPECT_LT(groessterFehler(y, naiveDft(x, invers)), 1e-9 * std::sqrt((double) n) * 10) << "n " << n << " invers " << invers;
    }
    // In place gives the same.
    auto z = x;
    plan.ausfuehren(z.data(), z.data(), false);
    std::vector<Komplex> y(n);
    plan.ausfuehren(x.data(), y.data(), false);
    EXPECT_LT(groessterFehler(y, z), 1e-12);
}

INSTANTIATE_TEST_SUITE_P(Laengen, FftGegenDft,
                         ::testing::Values(Laenge { 1, false }, Laenge { 2, false }, Laenge { 3, false }, Laenge { 4, false },
                                           Laenge { 6, false }, Laenge { 8, false }, Laenge { 12, false }, Laenge { 15, false },
                                           Laenge { 16, false }, Laenge { 30, false }, Laenge { 49, false }, Laenge { 61, false },
                                           Laenge { 64, false }, Laenge { 67, true }, Laenge { 134, true }, Laenge { 360, false },
                                           Laenge { 1000, false }, Laenge { 127, true }, Laenge { 3 * 101, true }, Laenge { 1024, false }));

TEST(FftPlan, FactorsAndPlanKinds)
{
    // Factors of four are split off first: 360 = 4 * 90, then 2, 3, 3 and 5 remain.
    EXPECT_EQ(FftPlan(360).faktorListe(), (std::vector<int> { 4, 2, 3, 3, 5 }));
    EXPECT_EQ(FftPlan(134).faktorListe(), (std::vector<int> { 2, 67 }));
    FftPlan b(67);
    EXPECT_TRUE(b.istBluestein());
    // The chirp-z convolution for 67 points needs at least 2 * 67 - 1 = 133 places, and 256 is the
    // next power of two.
    EXPECT_EQ(b.innenLaenge(), 256u);
    // 3904 is far longer than 67 but has no prime factor above 61, so it stays direct.
    EXPECT_FALSE(FftPlan(64 * 61).istBluestein());
}

TEST(FftPlan, ImpulseGivesOnesAndRoundTripScalesByN)
{
    // One length for each plan kind, 67 by chirp-z and 3904 direct.
    for (std::size_t n : { (std::size_t) 67, (std::size_t) 64 * 61 })
    {
        FftPlan plan(n);
        std::vector<Komplex> x(n, Komplex(0.0, 0.0)), y(n), z(n);
        x[0] = 1.0;
        plan.ausfuehren(x.data(), y.data(), false);
        for (const auto& v : y) ASSERT_NEAR(std::abs(v - Komplex(1.0, 0.0)), 0.0, 1e-10) << n;
        const auto s = zufallsSignal(n, 3);
        plan.ausfuehren(s.data(), y.data(), false);
        plan.ausfuehren(y.data(), z.data(), true);
        // Neither direction scales, so forward and back returns n times the input, and the caller
        // has to divide.
        for (std::size_t i = 0; i < n; ++i) ASSERT_NEAR(std::abs(z[i] / (double) n - s[i]), 0.0, 1e-10) << n;
    }
}

TEST(RealFft, AgreesWithTheComplexTransformAndRoundTrips)
{
    for (std::size_t n : { 1, 2, 3, 5, 8, 9, 134, 1000, 4097, 96000 })
    {
        const auto c = zufallsSignal(n, 11);
        std::vector<double> x(n);
        std::vector<Komplex> voll(n);
        for (std::size_t i = 0; i < n; ++i) { x[i] = c[i].real(); voll[i] = Komplex(x[i], 0.0); }
        FftPlan plan(n);
        plan.ausfuehren(voll.data(), voll.data(), false);
        RealFft r(n);
        // A real signal's spectrum is symmetric, so n / 2 + 1 bins describe it: 5 for n = 8 and 3
        // for n = 5.
        std::vector<Komplex> X(n / 2 + 1);
        r.vorwaerts(x.data(), X.data());
        for (std::size_t k = 0; k <= n / 2; ++k) ASSERT_NEAR(std::abs(X[k] - voll[k]), 0.0, 1e-8) << "n " << n << " bin " << k;
        std::vector<double> zurueck(n);
        r.rueckwaerts(X.data(), zurueck.data());
        // No division by n here, because rueckwaerts already scales its result, unlike the inverse
        // of FftPlan.
        for (std::size_t i = 0; i < n; ++i) ASSERT_NEAR(zurueck[i], x[i], 1e-10) << "n " << n;
    }
}

TEST(StftRahmen, ShortSignalStillHasOneFrameAndSynthesisRestoresTheSignal)
{
    StftRahmen kurz(1024, 256);
    EXPECT_EQ(kurz.analysieren(std::vector<double>(100, 0.5)).size(), 1u);

    for (auto [N, hop] : { std::pair { 1024, 256 }, std::pair { 2048, 1024 }, std::pair { 512, 64 } })
    {
        StftRahmen s(N, hop);
        std::vector<double> x(5000);
        for (std::size_t i = 0; i < x.size(); ++i) x[i] = std::sin(0.01 * i) + 0.3 * std::sin(0.37 * i);
        const auto y = s.synthetisieren(s.analysieren(x), (int) x.size());
        ASSERT_EQ(y.size(), x.size());
        // One frame length at either end is left out of the comparison. With N = 2048 the samples
        // 2048 to 2951 of the 5000 are checked.
        for (std::size_t i = (std::size_t) N; i + (std::size_t) N < x.size(); ++i) ASSERT_NEAR(y[i], x[i], 1e-9) << N << "/" << hop << " at " << i;
    }
}

TEST(GlatteGroesse, SmallestFiveSmoothLength)
{
    // Results have no prime factor above 5, for example 1012500 = 4 * 81 * 3125. A length that
    // already qualifies returns unchanged, and 0 stays 0.
    const std::pair<std::size_t, std::size_t> faelle[] = { { 7, 8 }, { 11, 12 }, { 1000001, 1012500 }, { 6, 6 }, { 2414400, 2430000 }, { 1, 1 }, { 0, 0 } };
    for (auto [n, erwartet] : faelle) EXPECT_EQ(glatteGroesse(n), erwartet) << n;
}

TEST(Zufall, SameSeedSameSequenceAndValidPermutations)
{
    Zufall a(1), b(1), c(2);
    bool anders = false;
    for (int i = 0; i < 100; ++i)
    {
        const auto x = a.naechste();
        EXPECT_EQ(x, b.naechste());
        // One difference in 100 draws is enough. Once it is found, the short circuit stops drawing
        // from c, while a and b go on in step.
        anders = anders || x != c.naechste();
    }
    EXPECT_TRUE(anders);
    EXPECT_EQ(Zufall(5).permutation(0), std::vector<int> {});
    EXPECT_EQ(Zufall(5).permutation(1), std::vector<int> { 0 });
    const auto p = Zufall(42).permutation(50);
    EXPECT_EQ(p, Zufall(42).permutation(50));
    auto sortiert = p;
    std::sort(sortiert.begin(), sortiert.end());
    // Sorted, the values must be exactly 0 to 49, which rules out duplicates and gaps. The check
    // after it makes sure that the order was changed at all.
    for (int i = 0; i < 50; ++i) EXPECT_EQ(sortiert[(std::size_t) i], i);
    EXPECT_NE(p, sortiert);
    Zufall g(9);
    for (int i = 0; i < 1000; ++i)
    {
        const double u = g.gleich();
        ASSERT_GE(u, 0.0);
        // The upper end is excluded, so scaling a draw to an index range has no case of exactly 1
        // to handle.
        ASSERT_LT(u, 1.0);
    }
}
