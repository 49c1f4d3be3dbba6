#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "modul/KosinusSinus.h"

namespace
{
uint32_t bits(float f)
{
    uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return u;
}

// Angles whose factor times cosine lies within a few units in the last place of double of
// the midpoint between two floats: there the polynomial may round to the other float.
void randFaelle(std::vector<double>& w, std::vector<double>& g)
{
    const float ziele[] = {0.7f, 0.123456f, -0.5f, 0.999f, 0.001f, -0.31f};
    for (float z : ziele)
        for (double faktor : {1.0, 0.9997, 0.5})
        {
            const float naechster = std::nextafter(z, 2.0f);
            const double mitte = 0.5 * ((double) z + (double) naechster);
            const double winkel = std::acos(mitte / faktor);
            for (int d = -3; d <= 3; ++d)
            {
                w.push_back(winkel + d * 1e-16);
                g.push_back(faktor);
            }
        }
}
} // namespace

// The rounded products must be the library's to the bit, over ordinary angles and at the
// rounding boundaries, for every count (the last group of four partly filled).
TEST(KosinusSinus, RoundsAsTheLibraryToTheBit)
{
    std::vector<double> w, g;
    std::mt19937 zufall(7);
    std::uniform_real_distribution<double> winkel(0.0, 2.2), faktor(0.98, 1.0);
    for (int i = 0; i < 4000; ++i)
    {
        w.push_back(winkel(zufall));
        g.push_back(faktor(zufall));
    }
    randFaelle(w, g);
    for (int n : {1, 3, 4, 5, (int) w.size()})
    {
        std::vector<float> k(w.size()), s(w.size()), k1(w.size()), s1(w.size());
        vyxquib::kosinusSinusMal(w.data(), g.data(), n, k.data(), s.data());
        vyxquib::kosinusSinusMal(w.data(), nullptr, n, k1.data(), s1.data());
        for (int j = 0; j < n; ++j)
        {
            ASSERT_EQ(bits(k[j]), bits((float) (g[j] * std::cos(w[j])))) << "w " << w[j] << " factor " << g[j];
            ASSERT_EQ(bits(s[j]), bits((float) (g[j] * std::sin(w[j])))) << "w " << w[j] << " factor " << g[j];
            ASSERT_EQ(bits(k1[j]), bits((float) std::cos(w[j]))) << "w " << w[j];
            ASSERT_EQ(bits(s1[j]), bits((float) std::sin(w[j]))) << "w " << w[j];
        }
    }
}
