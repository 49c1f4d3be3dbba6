// Hit scheduling: the timeline, the host loop, order and de-duplication, and the expansion
// of events with per-hit values.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>
#include "drums/moffra/PatternJson.h"
#include "drums/moffra/Planer.h"

using namespace moffra;
using namespace moffraseq;

namespace
{
// One recorded hit. `versatz` is relative to the block that produced it, `zeit` to the whole run,
// so hits from different blocks can be compared.
struct Treffer
{
    int spur, versatz;
    float staerke;
    int64_t zeit;   // samples since the first block
};

// Records hits in the order the planner reports them, without sorting, so the tests can check that
// order too. The caller must set `blockAnfang` before each block: at 120 bpm, beat 1 falls in the
// block starting at 23552 with offset 448, giving 24000.
struct Sammler : PlanerZiel
{
    std::vector<Treffer> treffer;
    int64_t blockAnfang = 0;
    void planerSchlag(int spur, int versatz, float staerke, float, uint32_t, const TrefferWerte*) override
    {
        treffer.push_back({ spur, versatz, staerke, blockAnfang + versatz });
    }
};

// A pattern of five tracks of loop length `laenge`; track events as "t:track[:x]" entries.
std::string muster(const std::vector<std::pair<int, std::string>>& ereignisse, double globalLen = 0, double laenge = 4)
{
    // `t` indexes this array unchecked, so it must be 0 to 4. Tracks without events are still
    // written, with an empty list.
    std::string spuren[5];
    int id = 1;
    for (const auto& [t, felder] : ereignisse)
    {
        if (!spuren[t].empty())
            spuren[t] += ",";
        // `felder` is pasted in raw, so it must be valid JSON members without outer braces. The
        // fixed velocity 0.8 is the base for the strengths expected below.
        spuren[t] += "{\"id\":" + std::to_string(id++) + ",\"vel\":0.8,\"place\":0.5,\"seed\":3," + felder + "}";
    }
    std::string s = "{\"format\":\"vyx-moffra-seq\",\"globalLen\":" + kurzZahl(globalLen) + ",\"nextId\":" + std::to_string(id)
                    + ",\"tracks\":[";
    for (int t = 0; t < 5; ++t)
        s += (t ? "," : "") + std::string("{\"loopLen\":") + kurzZahl(laenge) + ",\"events\":[" + spuren[t] + "]}";
    return s + "]}";
}

struct PlanerFall : ::testing::Test
{
    PatternHolder holder;
    // Holds a pointer to `holder`, which therefore has to be declared first and outlive it.
    Planer planer { &holder };
    Sammler ziel;

    void laden(const std::string& text)
    {
        std::string f;
        // A failed ASSERT leaves only this helper; the calling test carries on.
        ASSERT_TRUE(leseJson(holder, text, &f)) << f;
    }
    // Plays from beat `von` at a steady tempo in blocks of n for `bloecke` blocks.
    void spielen(double von, int bloecke, int n = 1024, double bpm = 120)
    {
        for (int b = 0; b < bloecke; ++b)
        {
            ziel.blockAnfang = (int64_t) b * n;
            // The beat is computed afresh from the block index, so rounding does not add up over
            // blocks. 2880000 is 48000 samples times 60 seconds. Equal start and end tempos mean
            // no ramp, and the two zeros mean no host loop.
            planer.planeBlock(von + (double) b * n * bpm / 2880000.0, bpm, bpm, n, 48000, true, 0, 0, ziel);
        }
    }
};
} // namespace

TEST_F(PlanerFall, SameTimeHitsInTrackOrder)
{
    // Track 3 is listed first and gets the lower id, so neither input order nor id order would
    // give the expected result.
    laden(muster({ { 3, "\"t\":1" }, { 1, "\"t\":1" } }));
    spielen(0, 30);
    ASSERT_EQ(ziel.treffer.size(), 2u);
    EXPECT_EQ(ziel.treffer[0].spur, 1);
    EXPECT_EQ(ziel.treffer[1].spur, 3);
    for (const auto& t : ziel.treffer)
        EXPECT_EQ(t.zeit, 24000) << "beat 1 at 120 bpm";
}

TEST_F(PlanerFall, HostLoopSplitsTheBlockAtItsEnd)
{
    laden(muster({ { 0, "\"t\":0" } }));
    ziel.blockAnfang = 0;
    // The block starts 0.01 beat before the loop end, which is 240 samples at 24000 per beat. A
    // single hit also shows that beat 4 and beat 0 do not both fire.
    planer.planeBlock(3.99, 120, 120, 1024, 48000, true, 0, 4, ziel);
    ASSERT_EQ(ziel.treffer.size(), 1u);
    EXPECT_EQ(ziel.treffer[0].versatz, 240);
}

TEST_F(PlanerFall, SmallDriftKeepsTheAnchorAndAJumpMovesIt)
{
    laden(muster({ { 0, "\"t\":2" } }));
    ziel.blockAnfang = 0;
    planer.planeBlock(0, 120, 120, 1024, 48000, true, 0, 0, ziel);
    const int64_t anker = planer.ankerSample;
    // 0.3 samples away from where the anchor predicts this block.
    planer.planeBlock(1024 / 24000.0 + 0.3 / 24000.0, 120, 120, 1024, 48000, true, 0, 0, ziel);
    EXPECT_EQ(planer.ankerSample, anker);
    // A whole beat too far: the anchor moves to this block's first sample and its reported beat.
    planer.planeBlock(2048 / 24000.0 + 1.0, 120, 120, 1024, 48000, true, 0, 0, ziel);
    EXPECT_EQ(planer.ankerSample, 2048);
    EXPECT_DOUBLE_EQ(planer.ankerPpq, 2048 / 24000.0 + 1.0);
}

TEST_F(PlanerFall, ConversionLagKeepsTheTimelineAndThreeMillisecondsMoveIt)
{
    // The slot's rate conversion renders up to a 32-sample step ahead of the host.
    laden(muster({ { 0, "\"t\":2" } }));
    planer.planeBlock(0, 120, 120, 1024, 48000, true, 0, 0, ziel);
    for (const double zurueck : { 32.0, 7.0, 0.0, 31.0 })
    {
        // Read before the call, because `gesamt` grows with each block. Every lag is thus measured
        // against the unchanged anchor at 0, not against the previous block.
        const int64_t k = planer.gesamt;
        planer.planeBlock((k - zurueck) / 24000.0, 120, 120, 1024, 48000, true, 0, 0, ziel);
        EXPECT_EQ(planer.ankerSample, 0) << zurueck;
    }
    const int64_t k = planer.gesamt;
    planer.planeBlock((k - 144) / 24000.0, 120, 120, 1024, 48000, true, 0, 0, ziel);
    EXPECT_EQ(planer.ankerSample, k) << "144 samples back is a jump";
}

TEST_F(PlanerFall, StoppedOrInvalidTransportPlaysNothing)
{
    laden(muster({ { 0, "\"t\":0" } }));
    planer.planeBlock(0, 120, 120, 1024, 48000, false, 0, 0, ziel);
    planer.planeBlock(0, 0, 0, 1024, 48000, true, 0, 0, ziel);
    planer.planeBlock(NAN, 120, 120, 1024, 48000, true, 0, 0, ziel);
    // No hits, yet all three blocks still count towards `gesamt`: 3 * 1024 = 3072.
    EXPECT_TRUE(ziel.treffer.empty());
    EXPECT_FALSE(planer.laeuft);
    EXPECT_EQ(planer.gesamt, 3072);
}

TEST_F(PlanerFall, ExpandedEvents)
{
    // The event sits on beat 2, sample 48000. Ratchets follow 100 ms (4800 samples) apart, each at
    // half the previous strength. The flam adds a softer hit 20 ms (960 samples) before the beat,
    // at 0.55 * 0.8 = 0.44.
    const struct { const char* name; std::string x; std::vector<std::pair<int64_t, float>> erwartet; } faelle[] = {
        { "ratchets", "\"ra\":3,\"rt\":100,\"rd\":0.5", { { 48000, 0.8f }, { 52800, 0.4f }, { 57600, 0.2f } } },
        { "flam", "\"fl\":20", { { 48000 - 960, 0.44f }, { 48000, 0.8f } } },
        { "never", "\"ch\":0", {} },
        { "always", "\"ch\":1,\"sk\":2", { { 48000, 0.8f } } },
    };
    for (const auto& f : faelle)
    {
        SCOPED_TRACE(f.name);
        PatternHolder h;
        ASSERT_TRUE(leseJson(h, muster({ { 2, "\"t\":2,\"x\":{" + f.x + "}" } }, 0, 8)));
        Planer p(&h);
        Sammler z;
        // 80 blocks cover about 3.4 beats of the 8-beat loop, enough for the last ratchet but too
        // short for the event to come round again.
        for (int b = 0; b < 80; ++b)
        {
            z.blockAnfang = (int64_t) b * 1024;
            p.planeBlock(b * 1024 / 24000.0, 120, 120, 1024, 48000, true, 0, 0, z);
        }
        ASSERT_EQ(z.treffer.size(), f.erwartet.size());
        for (size_t i = 0; i < f.erwartet.size(); ++i)
        {
            EXPECT_EQ(z.treffer[i].zeit, f.erwartet[i].first) << i;
            EXPECT_NEAR(z.treffer[i].staerke, f.erwartet[i].second, 1e-6) << i;
        }
    }
}

TEST_F(PlanerFall, GlobalLengthCutsLongerTracks)
{
    laden(muster({ { 0, "\"t\":2.5" }, { 0, "\"t\":3.5" } }, 3, 4));
    // 282 * 1024 = 288768 samples, just past beat 12, so the hits fall on 2.5, 5.5, 8.5 and 11.5.
    spielen(0, 282);   // 12 beats
    ASSERT_EQ(ziel.treffer.size(), 4u) << "once per 3 beats, and never at 3.5";
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(ziel.treffer[(size_t) i].zeit, (int64_t) ((2.5 + 3 * i) * 24000));
}

TEST_F(PlanerFall, FreeTracksRealignAfterTheirCommonLength)
{
    PatternHolder h;
    std::string text = muster({ { 0, "\"t\":0" }, { 1, "\"t\":0" } }, 0, 4);
    // Replaces only the first match, so track 0 loops over 3 beats while track 1 keeps 4. With a
    // global length of 0 nothing cuts them to a common length.
    text.replace(text.find("\"loopLen\":4"), 11, "\"loopLen\":3");
    ASSERT_TRUE(leseJson(h, text));
    Planer p(&h);
    Sammler z;
    for (int b = 0; b < 282; ++b)
    {
        z.blockAnfang = (int64_t) b * 1024;
        p.planeBlock(b * 1024 / 24000.0, 120, 120, 1024, 48000, true, 0, 0, z);
    }
    std::vector<int64_t> beide;
    // Comparing neighbours is enough as long as hits arrive in time order. Track 0 plays at 0, 3,
    // 6, 9, 12 and track 1 at 0, 4, 8, 12, so they meet only at 0 and 12.
    for (size_t i = 1; i < z.treffer.size(); ++i)
        if (z.treffer[i].zeit == z.treffer[i - 1].zeit)
            beide.push_back(z.treffer[i].zeit);
    EXPECT_EQ(beide, (std::vector<int64_t> { 0, 12 * 24000 }));
}

TEST_F(PlanerFall, TempoRampMeetsTheBeatAtItsEnd)
{
    // 120 -> 240 bpm across one 48000-sample block: the beat reached is the ramp's integral.
    laden(muster({ { 0, "\"t\":1" } }, 0, 8));
    ziel.blockAnfang = 0;
    planer.planeBlock(0, 120, 240, 48000, 48000, true, 0, 0, ziel);
    ASSERT_EQ(ziel.treffer.size(), 1u);
    // beats(n) = (k n^2 + 120 n) / 2880000 with k = 120 / 96000: beat 1 at n = 16000 * (sqrt(3) - 1) * 1.5
    const double k = 120.0 / 96000.0;
    // Positive root of k n^2 + 120 n = 2880000, about 19882.25, so the hit is expected at 19883,
    // the first whole sample not before the beat. Subtracting 1e-6 keeps rounding noise just above
    // a whole number from pushing it one sample later.
    const double n = (-120 + std::sqrt(120.0 * 120 + 4 * k * 2880000)) / (2 * k);
    EXPECT_EQ(ziel.treffer[0].versatz, (int) std::ceil(n - 1e-6));
}
