/*
 * Checks the vectorised sine and cosine of BibliothekSinus against std::sin and std::cos, bit for
 * bit. The helpers walk ranges of float bit patterns in blocks of eight lanes and count the
 * differences, and the tests expect none. Further tests cover infinities, NaN, signed zeros and
 * subnormals, and the function that gives sine and cosine together. The variant with or without
 * FMA is a template argument picked by mitFma(), so one run exercises one of the two.
 */
#include <gtest/gtest.h>
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include "modul/BibliothekSinus.h"

using vyxquib::BibliothekSinus;

namespace
{
// Compares eight lanes at a time with the library, the float bit patterns walked by a stride
// from `von` to `bis` (both positive patterns; each value is tried with both signs).
template <bool Fma>
int64_t abweichungen(uint32_t von, uint32_t bis, uint32_t schritt, bool cosinus)
{
    int64_t falsch = 0;
    float x[8], s[8];
    // Positive floats sort like their bit patterns, so stepping the pattern covers small and large
    // numbers equally densely relative to their size.
    uint32_t b = von;
    while (b < bis)
    {
        // The inner loop advances b. When a block runs past the end, its remaining lanes are
        // filled with the end value, so no argument leaves the range.
        for (int i = 0; i < 8; ++i, b += schritt)
            x[i] = std::bit_cast<float>(b < bis ? b : bis) * (i % 2 ? -1.0f : 1.0f);
        if (cosinus)
            BibliothekSinus::lanes<Fma, true, 8>(x, s);
        else
            BibliothekSinus::lanes<Fma, false, 8>(x, s);
        for (int i = 0; i < 8; ++i)
        {
            const float r = cosinus ? std::cos(x[i]) : std::sin(x[i]);
            // Comparing bits also tells -0 from +0, which == would not. NaN is the exception: two
            // NaNs count as equal whatever their bits.
            if (std::bit_cast<uint32_t>(r) != std::bit_cast<uint32_t>(s[i]) && !(std::isnan(r) && std::isnan(s[i])))
                ++falsch;
        }
    }
    return falsch;
}

int64_t abweichungen(uint32_t von, uint32_t bis, uint32_t schritt, bool cosinus)
{
    return BibliothekSinus::mitFma() ? abweichungen<true>(von, bis, schritt, cosinus)
                                     : abweichungen<false>(von, bis, schritt, cosinus);
}
} // namespace

TEST(BibliothekSinus, GibtDieWerteDerBibliothek)
{
    struct Bereich
    {
        const char* was;
        float von, bis;
        uint32_t schritt;
    };
    // Each range starts where the previous one ends. The stride is smallest, 13, over the turn
    // where the phases lie, and largest beyond 120.
    const Bereich bereiche[] = {
        {"zero and the tiny arguments returned as they are", 0.0f, 0x1p-11f, 4099},
        {"the first quarter turn, without reduction", 0x1p-11f, 0.8f, 97},
        {"one turn, where the voices' phases lie", 0.8f, 6.3f, 13},
        {"the quadrant edges up to 120", 6.3f, 120.0f, 61},
        {"beyond 120 the library itself", 120.0f, 1e30f, 100003},
    };
    for (const Bereich& b : bereiche)
        for (bool cosinus : {false, true})
            EXPECT_EQ(abweichungen(std::bit_cast<uint32_t>(b.von), std::bit_cast<uint32_t>(b.bis), b.schritt, cosinus), 0)
                << b.was << (cosinus ? " (cosine)" : " (sine)");
}

TEST(BibliothekSinus, NichtEndlichWieDieBibliothek)
{
    // Special and ordinary arguments share one block, so a lane that needs separate treatment must
    // not disturb its neighbours.
    const float x[8] = {INFINITY, -INFINITY, NAN, 0.0f, -0.0f, 1e-40f, -1e-40f, 3.14159265f};
    float s[8], c[8];
    if (BibliothekSinus::mitFma())
    {
        BibliothekSinus::lanes<true, false, 8>(x, s);
        BibliothekSinus::lanes<true, true, 8>(x, c);
    }
    else
    {
        BibliothekSinus::lanes<false, false, 8>(x, s);
        BibliothekSinus::lanes<false, true, 8>(x, c);
    }
    for (int i = 0; i < 8; ++i)
    {
        const float rs = std::sin(x[i]), rc = std::cos(x[i]);
        EXPECT_TRUE(std::bit_cast<uint32_t>(rs) == std::bit_cast<uint32_t>(s[i]) || (std::isnan(rs) && std::isnan(s[i])))
            << "sin of lane " << i;
        EXPECT_TRUE(std::bit_cast<uint32_t>(rc) == std::bit_cast<uint32_t>(c[i]) || (std::isnan(rc) && std::isnan(c[i])))
            << "cos of lane " << i;
    }
}

// The sine and cosine of one reduction are the library's, both of them, below 120.
TEST(BibliothekSinus, BeideZugleichGebenDieWerteDerBibliothek)
{
    int64_t falsch = 0, gezaehlt = 0;
    float x[8], s[8], c[8];
    for (uint32_t b = 0; b < std::bit_cast<uint32_t>(120.0f);)
    {
        // Patterns past the end are held at 119.99, which keeps the last block below 120, the
        // limit for lanesNahBeide.
        for (int i = 0; i < 8; ++i, b += 211)
            x[i] = std::bit_cast<float>(std::min(b, std::bit_cast<uint32_t>(119.99f))) * (i % 2 ? -1.0f : 1.0f);
        if (BibliothekSinus::mitFma())
            BibliothekSinus::lanesNahBeide<true, 8>(x, s, c);
        else
            BibliothekSinus::lanesNahBeide<false, 8>(x, s, c);
        for (int i = 0; i < 8; ++i, ++gezaehlt)
            falsch += std::bit_cast<uint32_t>(s[i]) != std::bit_cast<uint32_t>(std::sin(x[i]))
                      || std::bit_cast<uint32_t>(c[i]) != std::bit_cast<uint32_t>(std::cos(x[i]));
    }
    // 120.0f has the pattern 1123024896, and steps of 211 give about 5.32 million arguments. The
    // bound makes sure that the zero differences come from a full walk.
    EXPECT_GT(gezaehlt, 5000000);
    EXPECT_EQ(falsch, 0);
}
