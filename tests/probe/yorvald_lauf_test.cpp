// One spectral run on short synthetic sources: entry checks, the neutral round trip,
// components and their groups, reversed and shuffled order with a seed, solo, the
// descriptive result and cancellation.
#include <gtest/gtest.h>

#include <cmath>

#include "probe/yorvald/SpektralAuftrag.h"

using namespace yorvald;

namespace
{
constexpr double pi = 3.14159265358979323846;
constexpr int rate = 48000;

// Holds the channel data together with the pointer list that spektralLauf expects. The pointers
// are taken from the object's own k after the move, so they stay valid as long as k is not
// changed.
struct Quelle
{
    std::vector<std::vector<float>> k;
    std::vector<const float*> zeiger;
    explicit Quelle(std::vector<std::vector<float>> kanaele) : k(std::move(kanaele))
    {
        for (auto& c : k) zeiger.push_back(c.data());
    }
    int frames() const { return (int) k[0].size(); }
    bool lauf(const SpektralAuftrag& a, SpektralErgebnis& e, const std::atomic<bool>* abbruch = nullptr) const
    {
        return spektralLauf(zeiger.data(), (int) k.size(), frames(), rate, a, e, abbruch);
    }
};

// Tone bursts: (Hz, start s, length s), each with 5 ms ramps, at level 0.4.
std::vector<float> toene(double sek, std::initializer_list<std::array<double, 3>> liste)
{
    std::vector<float> x((std::size_t) (sek * rate), 0.0f);
    for (const auto& [hz, von, dauer] : liste)
    {
        // The ramp length is 48000 / 200 = 240 samples.
        const int a = (int) (von * rate), n = (int) (dauer * rate), r = rate / 200;
        for (int i = 0; i < n && a + i < (int) x.size(); ++i)
        {
            // The smallest of full level, rise and fall: at i = 120 the envelope is 0.5, from 240
            // on it is 1, and the last 240 samples fall again.
            const double huelle = std::min({ 1.0, i / (double) r, (n - i) / (double) r });
            // Added rather than assigned, so bursts that overlap in time sound together.
            x[(std::size_t) (a + i)] += (float) (0.4 * huelle * std::sin(2 * pi * hz * i / rate));
        }
    }
    return x;
}

SpektralAuftrag neutral()
{
    SpektralAuftrag a;
    // With level matching on, the output could be rescaled and a comparison with the source sample
    // by sample would fail.
    a.pegelAngleichen = false;
    return a;
}

// Weighted mean time of the component rows whose frequency lies near hz.
double zeitBei(const SpektralErgebnis& e, double hz, bool neu)
{
    // Takes the first row within 15 Hz; neu chooses between its new and its original time. Without
    // a match the NAN makes any EXPECT_NEAR on it fail.
    for (const auto& z : e.komponenten)
        if (std::fabs(z.hz - hz) < 15.0) return neu ? z.neueZeit : z.zeit;
    return NAN;
}
} // namespace

TEST(SpektralLauf, EntryChecks)
{
    struct Fall { int frames; int kanaele; bool still; bool nan; const char* meldung; };
    // 63 frames is one below the shortest accepted source, which passes at the end of this test. A
    // constant 1e-8 counts as silent, and the NaN sits in the second channel only, so both
    // channels have to be checked.
    const Fall faelle[] = {
        { 63, 1, false, false, "Use a mono or stereo sound of at most 30 seconds" },
        { (int) (rate * 30.1) + 1, 1, false, false, "Use a mono or stereo sound of at most 30 seconds" },
        { 1000, 3, false, false, "Use a mono or stereo sound of at most 30 seconds" },
        { 1000, 1, true, false, "Source is silent or invalid" },
        { 1000, 2, false, true, "Source is silent or invalid" },
    };
    for (const auto& f : faelle)
    {
        std::vector<std::vector<float>> k((std::size_t) f.kanaele, std::vector<float>((std::size_t) f.frames, f.still ? 1e-8f : 0.3f));
        if (f.nan) k[1][500] = NAN;
        SpektralErgebnis e;
        EXPECT_FALSE(Quelle(k).lauf(neutral(), e)) << f.frames;
        EXPECT_EQ(e.meldung, f.meldung);
        EXPECT_TRUE(e.kanaele.empty());
    }
    SpektralErgebnis e;
    std::vector<float> kurz(64);
    for (int i = 0; i < 64; ++i) kurz[(std::size_t) i] = (float) std::sin(i * 0.2) * 0.3f;
    EXPECT_TRUE(Quelle({ kurz }).lauf(neutral(), e)) << e.meldung;
    // The display curves have fixed sizes of 1000 and 64 points, even for a source of 64 samples.
    EXPECT_EQ(e.spektrumDb.size(), 1000u);
    EXPECT_EQ(e.huelle.size(), 64u);
}

TEST(SpektralLauf, NeutralSettingsReturnTheSource)
{
    const auto x = toene(0.5, { { 440, 0.1, 0.3 }, { 660, 0.2, 0.2 } });
    SpektralErgebnis e;
    ASSERT_TRUE(Quelle({ x }).lauf(neutral(), e)) << e.meldung;
    ASSERT_EQ(e.kanaele.size(), 1u);
    EXPECT_EQ(e.rate, rate);
    EXPECT_NEAR(e.quellSek, 0.5, 1e-12);
    EXPECT_NEAR(e.ausgabeSek, (double) e.kanaele[0].size() / rate, 1e-12);
    // The source's own span is always covered, so the output starts at the source's start.
    ASSERT_GE(e.kanaele[0].size(), x.size());
    double fehler = 0.0;
    // Leaves out 600 samples at either end and keeps the worst deviation of the rest.
    for (std::size_t t = 600; t + 600 < x.size(); ++t) fehler = std::max(fehler, (double) std::fabs(e.kanaele[0][t] - x[t]));
    EXPECT_LT(fehler, 1e-4);
    EXPECT_FALSE(e.komponenten.empty());
    // The 440 Hz burst runs from 0.1 to 0.4 s, so its mean time is 0.25 s.
    EXPECT_NEAR(zeitBei(e, 440, false), 0.25, 0.05);
    EXPECT_EQ(e.huelle.size(), 64u);
    EXPECT_FLOAT_EQ(*std::max_element(e.huelle.begin(), e.huelle.end()), 1.0f);
}

TEST(SpektralLauf, GroupsInTimeOrderReversedAndShuffledBySeed)
{
    // The bursts end at 0.25 s and start at 0.8 s, a gap wide enough to make two groups, numbered
    // by time.
    const auto x = toene(1.2, { { 300, 0.05, 0.2 }, { 1500, 0.8, 0.2 } });
    const Quelle q({ x });
    SpektralErgebnis e;
    ASSERT_TRUE(q.lauf(neutral(), e)) << e.meldung;
    ASSERT_EQ(e.gruppenZahl, 2);
    int gTief = -1, gHoch = -1;
    for (const auto& z : e.komponenten)
    {
        if (std::fabs(z.hz - 300) < 15) gTief = z.gruppe;
        if (std::fabs(z.hz - 1500) < 15) gHoch = z.gruppe;
    }
    EXPECT_EQ(gTief, 0);
    EXPECT_EQ(gHoch, 1);
    const double t0 = zeitBei(e, 300, false), t1 = zeitBei(e, 1500, false);

    auto a = neutral();
    a.reihenfolge = 1;
    SpektralErgebnis r;
    ASSERT_TRUE(q.lauf(a, r)) << r.meldung;
    // Reversing swaps the places of the groups: with centres near 0.15 and 0.9 s the low tone
    // moves about 0.75 s later and the high one as much earlier.
    EXPECT_NEAR(zeitBei(r, 300, true) - zeitBei(r, 300, false), t1 - t0, 0.02);
    EXPECT_NEAR(zeitBei(r, 1500, true) - zeitBei(r, 1500, false), t0 - t1, 0.02);

    a.reihenfolge = 2;
    a.saat = 7;
    SpektralErgebnis s1, s2;
    ASSERT_TRUE(q.lauf(a, s1));
    ASSERT_TRUE(q.lauf(a, s2));
    // The same seed has to give identical samples, not just the same order of groups.
    EXPECT_EQ(s1.kanaele, s2.kanaele);

    // Solo of the late group silences the early one.
    a = neutral();
    a.solo = { 1 };
    SpektralErgebnis solo;
    ASSERT_TRUE(q.lauf(a, solo));
    // The window starts near 0.15 s and lasts 2400 samples, or 50 ms, well inside the early burst,
    // which would otherwise reach 0.4.
    const int an = (int) (0.15 * rate);
    double frueh = 0.0;
    for (int i = an; i < an + 2400; ++i) frueh = std::max(frueh, (double) std::fabs(solo.kanaele[0][(std::size_t) i]));
    EXPECT_LT(frueh, 0.01);
}

TEST(SpektralLauf, InvertedStereoIsAnalysedOnTheLouderChannelAndCancelStops)
{
    auto l = toene(0.4, { { 500, 0.05, 0.3 } });
    auto r = l;
    // With the right channel inverted, a sum of both would be zero throughout. Finding the 500 Hz
    // component shows that the analysis does not work on that sum.
    for (auto& v : r) v = -v;
    SpektralErgebnis e;
    ASSERT_TRUE(Quelle({ l, r }).lauf(neutral(), e)) << e.meldung;
    EXPECT_EQ(e.kanaele.size(), 2u);
    EXPECT_FALSE(std::isnan(zeitBei(e, 500, false)));

    // The flag is set before the run starts, so the run has to stop by itself, report it and
    // return no channels.
    std::atomic<bool> abbruch { true };
    SpektralErgebnis c;
    EXPECT_FALSE(Quelle({ l, r }).lauf(neutral(), c, &abbruch));
    EXPECT_EQ(c.meldung, "cancelled");
    EXPECT_TRUE(c.kanaele.empty());
}

TEST(SpektralLauf, TargetLengthAndLevelMatch)
{
    const auto x = toene(0.6, { { 440, 0.05, 0.5 } });
    // Starts from the default settings instead of neutral(), so pegelAngleichen keeps its default.
    auto a = SpektralAuftrag();
    a.tonAn = true;
    a.zielDauerSek = 2.0;
    SpektralErgebnis e;
    ASSERT_TRUE(Quelle({ x }).lauf(a, e)) << e.meldung;
    // The 0.6 s source is stretched to the requested 2 s, which is 96000 frames.
    EXPECT_EQ(e.kanaele[0].size(), (std::size_t) (2 * rate));
    float p = 0;
    for (float v : e.kanaele[0]) { ASSERT_TRUE(std::isfinite(v)); p = std::max(p, std::fabs(v)); }
    EXPECT_LE(p, 0.98f);
    EXPECT_GT(p, 0.15f);
}
