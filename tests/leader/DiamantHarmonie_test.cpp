// Scale and chord of tonality-diamond cells.
#include <gtest/gtest.h>

#include <vector>

#include "leader/DiamantHarmonie.h"

using namespace vyxvst;

namespace
{

// The scale is expected in full, the chord only by its leading notes: a longer chord still passes.
struct Fall
{
    const char* name;
    int limit, row, col, axis, span, voicing, grundton;
    std::vector<double> skala;
    std::vector<int> noten;
};

class Raute : public ::testing::TestWithParam<Fall>
{
};

} // namespace

TEST_P(Raute, ScaleAndChord)
{
    // Scale cents are relative to the root, so grundton moves only the notes: KreuzAufD keeps the
    // cents of KreuzFokus while 64, 67, 72 become 66, 69, 74.
    const Fall& f = GetParam();
    DiamantEinstellung e;
    e.on = true;
    e.limit = f.limit;
    e.span = f.span;
    e.voicing = f.voicing;
    diamantNormieren(e);
    const DiamantZelle z{static_cast<uint8_t>(f.row), static_cast<uint8_t>(f.col), static_cast<uint8_t>(f.axis)};
    const DiamantHarmonie h = diamantHarmonie(e, z, f.grundton);
    ASSERT_EQ(h.stufenZahl, static_cast<int>(f.skala.size()));
    EXPECT_FLOAT_EQ(h.periodeCent, 1200.0f);
    for (size_t i = 0; i < f.skala.size(); ++i)
        EXPECT_NEAR(h.stufenCent[i], f.skala[i], 0.01) << i;
    ASSERT_GE(h.akkordZahl, static_cast<int>(f.noten.size()));
    for (size_t i = 0; i < f.noten.size(); ++i)
        EXPECT_EQ(h.noten[i], f.noten[i]) << i;
}

INSTANTIATE_TEST_SUITE_P(
    Faelle, Raute,
    ::testing::Values(
        Fall{"KreuzFokus", 5, 0, 2, 0, 0, 0, 0, {0, 386.31, 701.96, 884.36}, {64, 67, 72}},
        Fall{"VollGegruendet", 5, 0, 2, 0, 2, 1, 0, {0, 315.64, 386.31, 498.04, 701.96, 813.69, 884.36}, {60, 64, 67}},
        Fall{"UtonalAkkord", 7, 0, 0, 1, 1, 1, 0, {0, 231.17, 498.04, 813.69}, {62, 65, 68, 72}},
        Fall{"KreuzAufD", 5, 0, 2, 0, 0, 0, 2, {0, 386.31, 701.96, 884.36}, {66, 69, 74}},
        // Out-of-range cells are clamped into the limit's identities.
        Fall{"ZelleGeklemmt", 5, 9, 9, 7, 1, 2, 0, {0, 386.31, 884.36}, {60, 64, 69}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Raute, FullDiamondSizes)
{
    // The counts follow from pairing the odd numbers up to the limit: 1, 3, 5 give 3 * 2 ratios
    // plus 1/1, so 7. For 9 the five numbers give 21, but 9/3 equals 3/1 and 3/9 equals 1/3, which
    // leaves 19. The 11 call has to come last, as the order check reads the 29 entries it left in
    // v.
    Verhaeltnis v[diamantVerhaeltnisseMax];
    EXPECT_EQ(diamantVoll(5, v), 7);
    EXPECT_EQ(diamantVoll(7, v), 13);
    EXPECT_EQ(diamantVoll(9, v), 19);
    EXPECT_EQ(diamantVoll(11, v), 29);
    for (int i = 1; i < 29; ++i)
        EXPECT_TRUE(kleiner(v[i - 1], v[i])) << i;
}

TEST(Raute, RatioFolding)
{
    // Folding multiplies or divides by 2 until the ratio lies from 1 up to but below 2, in lowest
    // terms: 10/4 is 5/2, then 5/4; 1/11 rises to 16/11.
    struct
    {
        int z, n, ez, en;
    } faelle[] = {{3, 1, 3, 2}, {1, 3, 4, 3}, {9, 9, 1, 1}, {11, 1, 11, 8}, {1, 11, 16, 11}, {10, 4, 5, 4}};
    for (const auto& f : faelle)
        EXPECT_EQ(verhaeltnisFalten(f.z, f.n), (Verhaeltnis{f.ez, f.en})) << f.z << "/" << f.n;
    // A zero numerator could never be doubled into the octave; the answer is 1/1.
    EXPECT_EQ(verhaeltnisFalten(0, 3), (Verhaeltnis{1, 1}));
}

TEST(Raute, ElevenLimitChordHasSixTonesAscending)
{
    DiamantEinstellung e;
    e.on = true;
    e.limit = 11;
    e.span = 2;
    const DiamantHarmonie h = diamantHarmonie(e, {0, 0, 0}, 11);
    EXPECT_EQ(h.akkordZahl, 6);
    for (int i = 1; i < h.akkordZahl; ++i)
        EXPECT_GT(h.noten[i], h.noten[i - 1]);
    // With the notes ascending, the last one bounds them all to the MIDI range.
    EXPECT_LE(h.noten[5], 127);
}
