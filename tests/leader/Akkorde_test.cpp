/*
 * Pins the built-in scale table and the chords computed from it. Fixed row numbers are tied to
 * names, sizes and cent values, so inserting or reordering rows fails here. The chord cases
 * address the same rows by index and therefore depend on that order too, as do the expected
 * answers of the microtonal check.
 */
#include <gtest/gtest.h>

#include <string_view>
#include <vector>

#include "leader/Akkorde.h"
#include "skalen/SkalenTabelle.h"

using namespace vyxvst;

TEST(Skalentabelle, RowsAndNames)
{
    EXPECT_STREQ(skalenTabelle[0].name, "Major (Ionian)");
    EXPECT_STREQ(skalenTabelle[408].name, "MOS Pajara 22 (12L 10s)");
    // The literal is split because a hex escape takes in all hex digits that follow: the 3 and the
    // 5 would otherwise become part of the escape.
    EXPECT_STREQ(skalenTabelle[231].name, "Diamond 1\xC2\xB7" "3\xC2\xB7" "5");
    int archiv = 0;
    for (int i = 0; i < skalenAnzahl; ++i)
    {
        const auto& z = skalenTabelle[i];
        EXPECT_GE(z.stufenZahl, 3) << i;
        EXPECT_LE(z.stufenZahl, 72) << i;
        EXPECT_EQ(z.stufenCent[0], 0.0f) << i;
        EXPECT_GT(z.periodeCent, 0.0f) << i;
        if (std::string_view(z.name).substr(0, 7) == "Archiv/")
        {
            ++archiv;
            EXPECT_TRUE((i >= 64 && i <= 87) || i == 114 || i == 115) << i;
            EXPECT_NE(skalenAnzeigeName(i).substr(0, 7), "Archiv/");
        }
    }
    // Rows 64 to 87 are 24, plus 114 and 115 makes 26, so each of these rows must carry the
    // prefix.
    EXPECT_EQ(archiv, 26);
    EXPECT_EQ(skalenTabelle[165].stufenZahl, 72);
    EXPECT_EQ(skalenTabelle[208].stufenZahl, 3);
    EXPECT_FLOAT_EQ(skalenTabelle[69].periodeCent, 1193.0f);
    EXPECT_FLOAT_EQ(skalenTabelle[203].stufenCent[1], -31.0f);
    EXPECT_EQ(&skalenEintrag(-5), &skalenTabelle[0]);
    EXPECT_EQ(&skalenEintrag(999), &skalenTabelle[408]);
}

TEST(Akkorde, NotesAndSteps)
{
    // The step numbers run on past the period instead of wrapping. In C major, degree 6 with four
    // tones gives steps 6, 8, 10, 12; step 8 is D an octave up, note 74.
    struct Fall
    {
        int grundton, skala, stufe, art;
        std::vector<int> noten, stufen;
    };
    const Fall faelle[] = {
        {0, 0, 0, 1, {60, 64, 67}, {0, 2, 4}},
        {0, 0, 6, 2, {71, 74, 77, 81}, {6, 8, 10, 12}},
        {2, 42, 11, 1, {73, 75, 77}, {11, 13, 15}},
        {11, 332, 5, 2, {87, 90, 96, 102}, {5, 7, 9, 11}},
        {0, 203, 1, 1, {60, 64, 65}, {1, 3, 5}},
        {0, 0, 0, 0, {}, {}},
    };
    for (const auto& f : faelle)
    {
        Abschnitt a;
        a.grundton = f.grundton;
        a.skala = f.skala;
        a.stufe = f.stufe;
        a.akkordArt = f.art;
        uint8_t noten[8], stufen[8];
        const int n = akkordNotenBerechnen(a, noten, stufen);
        // Stops on a wrong count before the loop can index past the expected vectors.
        ASSERT_EQ(n, static_cast<int>(f.noten.size())) << f.skala << "/" << f.stufe;
        for (int i = 0; i < n; ++i)
        {
            EXPECT_EQ(noten[i], f.noten[i]) << f.skala << " tone " << i;
            EXPECT_EQ(stufen[i], f.stufen[i]) << f.skala << " tone " << i;
        }
    }
}

TEST(Akkorde, Microtonal)
{
    auto row = [](int i) { return istMikrotonal(skalenTabelle[i].stufenZahl, skalenTabelle[i].periodeCent, skalenTabelle[i].stufenCent); };
    EXPECT_FALSE(row(0));
    EXPECT_TRUE(row(69));
    EXPECT_FALSE(row(73));
    EXPECT_FALSE(row(42));
    EXPECT_TRUE(row(231));
    EXPECT_TRUE(row(318));
}
