/*
 * Runs a table of orders, spreads, weights and limits through kettenplanBauen and compares the
 * resulting mode and the six layer offsets, which count quarter beats. Rows that end switched off
 * must also pack to 0. A second test checks how many loop passes schleifenDurchlaeufe finds room
 * for and how many entries it sets aside as history.
 */
#include <gtest/gtest.h>

#include "leader/Kettenplan.h"

using namespace vyxvst;

TEST(Kettenplan, OrdersSpreadsAndLimits)
{
    struct Fall
    {
        int order;
        double spread;
        double gewichte[6];
        KettenGrenzen grenzen;
        KettenModus modus;
        uint8_t versatz[6];
    };
    const KettenGrenzen frei;
    KettenGrenzen eng;
    eng.minAbstand = 2.0;
    KettenGrenzen schleife;
    schleife.schleifenLaenge = 4.0;
    schleife.durchlaeufe = 16;
    KettenGrenzen kurz = schleife;
    kurz.durchlaeufe = 3;
    KettenGrenzen gekappt = schleife;
    gekappt.historieGekappt = true;
    // In order 0 the layers take 0, 2/5, 4/5, 1/5, 3/5 and 5/5 of b, rounded: b = 8 gives 3.2,
    // 6.4, 1.6 and 4.8, hence 3, 6, 2 and 5. b is the limited spread in quarter beats with its
    // fraction dropped, so 0.3 gives 1 and 0.2 gives 0. Order 4 clamps its weights to 0..1: with b
    // = 4, a weight of 2 gives 4, -1 gives 0, and 0.125 gives 0.5, rounded up to 1.
    const Fall faelle[] = {
        {0, 0.3, {}, frei, KettenModus::ebenen, {0, 0, 1, 0, 1, 1}},
        {1, 1.0, {}, frei, KettenModus::ebenen, {3, 2, 0, 2, 1, 4}},
        {0, 16.0, {}, eng, KettenModus::ebenen, {0, 3, 6, 2, 5, 8}},      // b = 8
        {2, 2.0, {}, frei, KettenModus::aufwaerts, {8, 0, 0, 0, 0, 0}},
        {3, 2.0, {}, frei, KettenModus::abwaerts, {8, 0, 0, 0, 0, 0}},
        {4, 1.0, {0, 0, 0, 0, 0, 0}, frei, KettenModus::aus, {}},
        {4, 1.0, {1, 0.5, 0.125, 2, -1, 0}, frei, KettenModus::ebenen, {4, 2, 1, 4, 0, 0}},
        {0, 100.0, {}, frei, KettenModus::ebenen, {0, 102, 204, 51, 153, 255}}, // capped at 63.75 beats
        {0, 16.0, {}, schleife, KettenModus::ebenen, {0, 6, 13, 3, 10, 16}},   // the loop length limits
        {0, 1.0, {}, kurz, KettenModus::aus, {}},
        {0, 1.0, {}, gekappt, KettenModus::aus, {}},
        {0, 0.0, {}, frei, KettenModus::aus, {}},
        {0, 0.2, {}, frei, KettenModus::aus, {}}, // b = 0
    };
    for (const auto& f : faelle)
    {
        const Kettenplan k = kettenplanBauen(f.order, f.spread, f.gewichte, f.grenzen);
        EXPECT_EQ(k.modus, f.modus) << f.order << " " << f.spread;
        for (int e = 0; e < 6; ++e)
            EXPECT_EQ(k.versatz[e], f.versatz[e]) << f.order << " " << f.spread << " layer " << e;
        if (f.modus == KettenModus::aus)
            EXPECT_EQ(k.packen(), 0u);
    }
}

TEST(Kettenplan, LoopPasses)
{
    // Sections at bars 1, 5 and 9, loop bars 5..8 in 4/4.
    Abschnitt liste[3];
    liste[0].takt = 1;
    liste[1].takt = 5;
    liste[2].takt = 9;
    int32_t historie = -1;
    // Bar 5 opens the loop at quarter note 16 and bar 9 starts at 32, where it ends, so each pass
    // holds one section. 63 passes and one history entry make 64; without history all 64 are
    // passes.
    EXPECT_EQ(schleifenDurchlaeufe(liste, 3, 4.0, 16.0, 16.0, true, &historie), 63);
    EXPECT_EQ(historie, 1);
    EXPECT_EQ(schleifenDurchlaeufe(liste, 3, 4.0, 16.0, 16.0, false, &historie), 64);
    EXPECT_EQ(historie, 0);
    Abschnitt viele[40];
    for (int i = 0; i < 40; ++i)
        viele[i].takt = 1 + i;
    EXPECT_EQ(schleifenDurchlaeufe(viele, 40, 4.0, 0.0, 4.0 * 40, true, &historie), 0) << "more than 32 inside";
}
