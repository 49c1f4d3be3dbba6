// Moment-of-symmetry scales: step tables, valid sizes and the glide.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "leader/MosSkala.h"

using namespace vyxvst;

namespace
{

// One row of the table: generator and period in cents, the number of steps, the mode, and the
// expected pitches in ascending order from 0.
struct SkalenFall
{
    double generator, periode;
    int groesse, modus;
    std::vector<double> stufen;
};

class MosStufen : public ::testing::TestWithParam<SkalenFall>
{
};

} // namespace

TEST_P(MosStufen, StepTable)
{
    const SkalenFall& f = GetParam();
    const MosSkala s = mosSkala(f.generator, f.periode, f.groesse, f.modus);
    ASSERT_EQ(s.stufenZahl, static_cast<int>(f.stufen.size()));
    EXPECT_FLOAT_EQ(s.periodeCent, static_cast<float>(f.periode));
    for (size_t i = 0; i < f.stufen.size(); ++i)
        EXPECT_NEAR(s.stufenCent[i], f.stufen[i], 0.005) << i;
}

// The pitches are multiples of the generator folded into the period and sorted, and the mode says
// how many of them are stacked downwards. Mode 0 of seven fifths uses 0 to 6 upwards, the sixth
// being 4211.76 - 3600 = 611.76. Mode 1 uses -1 to 5, so 1200 - 701.96 = 498.04 takes its place.
// Mode 5 reaches down to -5, which folds to 3600 - 3509.8 = 90.2.
INSTANTIATE_TEST_SUITE_P(
    Faelle, MosStufen,
    ::testing::Values(
        SkalenFall{701.96, 1200, 7, 0, {0, 203.92, 407.84, 611.76, 701.96, 905.88, 1109.8}},
        SkalenFall{701.96, 1200, 7, 1, {0, 203.92, 407.84, 498.04, 701.96, 905.88, 1109.8}},
        SkalenFall{701.96, 1200, 7, 5, {0, 90.2, 294.12, 498.04, 701.96, 792.16, 996.08}},
        // mode 9 of 7 steps is mode 2
        SkalenFall{701.96, 1200, 7, 9, {0, 203.92, 407.84, 498.04, 701.96, 905.88, 996.08}},
        SkalenFall{701.96, 1200, 5, 0, {0, 203.92, 407.84, 701.96, 905.88}},
        // a generator of 300 in an octave folds onto four pitches: published as folded
        SkalenFall{300, 1200, 6, 0, {0, 0, 300, 300, 600, 900}},
        // tritave (Bohlen-Pierce style) period
        SkalenFall{1901.96 - 1200, 1901.96, 3, 0, {0, 701.96, 1403.92}}));

TEST(Mos, ModeNineEqualsModeTwo)
{
    const MosSkala a = mosSkala(701.96, 1200, 7, 9), b = mosSkala(701.96, 1200, 7, 2);
    for (int i = 0; i < 7; ++i)
        EXPECT_FLOAT_EQ(a.stufenCent[i], b.stufenCent[i]);
}

TEST(Mos, ValidSizesOfTheFifth)
{
    std::vector<int> gueltig;
    for (int n = 2; n <= 72; ++n)
        if (istMos(701.96, 1200, n))
            gueltig.push_back(n);
    EXPECT_EQ(gueltig, (std::vector<int>{2, 3, 5, 7, 12, 17, 29, 41, 53}));
    EXPECT_FALSE(istMos(701.96, 1200, 1));
}

TEST(Mos, SizeChoice)
{
    struct
    {
        // 6 is as far from 5 as from 7 and goes to the smaller; 10 goes to 12, two away, and not
        // to 7, three away. Requests above the largest valid size land on 53, and 1 is raised to
        // 2.
        int gewuenscht, erwartet;
    } faelle[] = {{6, 5}, {8, 7}, {10, 12}, {7, 7}, {2, 2}, {72, 53}, {1, 2}, {100, 53}};
    for (const auto& f : faelle)
        EXPECT_EQ(mosGroesseWaehlen(701.96, 1200, f.gewuenscht, 2), f.erwartet) << f.gewuenscht;
    // A generator of exactly 700 is 12-EDO: 12 steps are even, only the exact value works
    // for 12, so nearby counts must be stable under a 0.004-cent nudge.
    EXPECT_EQ(mosGroesseWaehlen(700.0, 1200, 12, 2), 12);
}

TEST(Mos, StepSizes)
{
    double t[72], g[72];
    // stufenGroessen reads the pitches that tonhoehenGetrennt has written to t, so a failure has
    // to stop the test here. Seven fifths leave gaps of 203.92 and 90.2 cents; with six, a gap of
    // 294.12 joins them as a third size.
    ASSERT_TRUE(tonhoehenGetrennt(701.96, 1200, 7, t));
    EXPECT_EQ(stufenGroessen(t, 1200, 7, g), 2);
    ASSERT_TRUE(tonhoehenGetrennt(701.96, 1200, 6, t));
    EXPECT_EQ(stufenGroessen(t, 1200, 6, g), 3);
    // The third pitch, 2 * 600, folds back to 0 and meets the first. A period of 0 and a count
    // beyond the 72 places of t are refused too.
    EXPECT_FALSE(tonhoehenGetrennt(600, 1200, 3, t));
    EXPECT_FALSE(tonhoehenGetrennt(701.96, 0, 3, t));
    EXPECT_FALSE(tonhoehenGetrennt(701.96, 1200, 73, t));
}

TEST(Mos, NonFiniteGeneratorYieldsAHarmlessScale)
{
    const MosSkala s = mosSkala(std::nan(""), 1200, 7, 0);
    EXPECT_EQ(s.stufenZahl, 7);
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(s.stufenCent[i], 0.0f);
}

TEST(Mos, GlideMovesAFractionAndSnaps)
{
    MosParameter p;
    MosZustand z;
    mosAktivieren(z, p);
    EXPECT_DOUBLE_EQ(z.aktuell, 701.96);
    p.generator = 711.96;
    EXPECT_TRUE(mosGleiten(z, p, 0.010, false, true));
    // A call closes the share 1 - exp(-dt / 150 ms) of the remaining distance: 10 ms into a 10
    // cent change, that is about 0.645 cents.
    EXPECT_NEAR(z.aktuell - 701.96, 10.0 * (1.0 - std::exp(-1.0 / 15.0)), 1e-9);
    // With 0.00005 cents left the value jumps onto the target. That call still reports a change,
    // the next one no longer does.
    z.aktuell = 711.96 - 0.00005;
    EXPECT_TRUE(mosGleiten(z, p, 0.010, false, true));
    EXPECT_DOUBLE_EQ(z.aktuell, 711.96);
    EXPECT_FALSE(mosGleiten(z, p, 0.010, false, true));
    p.gleitenMs = 0;
    p.bend = -0.004; // target is rounded to 0.01 cent
    mosGleiten(z, p, 0.010, false, true);
    EXPECT_DOUBLE_EQ(z.aktuell, 711.96);
}

TEST(Mos, SizeChangeWaitsForStabilityAndABarWhilePlaying)
{
    MosParameter p;
    MosZustand z;
    mosAktivieren(z, p);
    p.groesse = 5;
    const double dt = 0.1;
    // Five calls make 0.5 s, longer than the 0.3 s a size must hold, so what is still missing here
    // is the bar line.
    for (int i = 0; i < 5; ++i)
        EXPECT_FALSE(mosGleiten(z, p, dt, false, false)) << i;
    EXPECT_EQ(z.skala.stufenZahl, 7);
    EXPECT_TRUE(mosGleiten(z, p, dt, true, false));
    EXPECT_EQ(z.skala.stufenZahl, 5);

    // Stopped: after 0.3 s without a bar line.
    p.groesse = 12;
    // The 0.3 s run from the call that first sees the new size: three calls of 0.1 s wait and the
    // fourth applies it.
    EXPECT_FALSE(mosGleiten(z, p, dt, false, true));
    EXPECT_FALSE(mosGleiten(z, p, dt, false, true));
    EXPECT_FALSE(mosGleiten(z, p, dt, false, true));
    EXPECT_TRUE(mosGleiten(z, p, dt, false, true));
    EXPECT_EQ(z.skala.stufenZahl, 12);
}

TEST(Mos, KeyFollowsScaleAtTwentiethsOfACent)
{
    MosZustand a, b;
    MosParameter p;
    mosAktivieren(a, p);
    mosAktivieren(b, p);
    EXPECT_EQ(mosSchluessel(a), mosSchluessel(b));
    EXPECT_NE(mosSchluessel(a), 0);
    b.aktuell += 0.001;
    // The key is taken from the computed scale, so after a change to aktuell by hand the scale has
    // to be rebuilt before keys are compared.
    mosNeuBerechnen(b);
    EXPECT_EQ(mosSchluessel(a), mosSchluessel(b));
    b.aktuell += 0.2;
    mosNeuBerechnen(b);
    EXPECT_NE(mosSchluessel(a), mosSchluessel(b));
}

TEST(Mos, EveryParameterCornerGivesAnAscendingScaleInsideThePeriod)
{
    for (double g : {100.0, 317.3, 498.04, 701.96, 1100.0})
        for (double p : {600.0, 1200.0, 2400.0})
            for (int n : {2, 7, 31, 72})
            {
                const int s = mosGroesseWaehlen(g, p, n, 2);
                ASSERT_GE(s, 2);
                ASSERT_LE(s, 72);
                // Mode 71 wraps to fit the size, for example to 71 - 70 = 1 with seven steps. The
                // corners also include generators larger than the period, such as 1100 in 600.
                const MosSkala m = mosSkala(g, p, s, 71);
                ASSERT_EQ(m.stufenZahl, s);
                EXPECT_EQ(m.stufenCent[0], 0.0f);
                for (int i = 1; i < s; ++i)
                    EXPECT_GE(m.stufenCent[i], m.stufenCent[i - 1]);
                EXPECT_LT(m.stufenCent[s - 1], p);
            }
}
