// The drum circle's sound engine headless: which ring slots start voices and when, the
// voice set-up (pan, clap bursts, sweep, stealing), the sample heads, the output stage's
// delay and bounds, and hostile hit records.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "CyrrelTreffer.h"
#include "cyrrel/CyrrelKlang.h"

using cyrreltest::anker;
using cyrreltest::Ring;
using cyrreltest::Treffer;
using vyxquib::CyrrelKlang;

namespace
{
// Test rig around one engine and one hit ring. The tests write hits into the ring after the engine
// has received its view and still expect them to play, so the view must refer to this live ring
// and both must live together.
struct Klang
{
    std::unique_ptr<CyrrelKlang> k{new CyrrelKlang()};
    Ring ring;
    std::vector<double> links, rechts;

    // The view and a first set of inputs are in place before any sample is computed. Tests that
    // measure exact levels pass rev 0, so that no reverb is mixed into them.
    explicit Klang(double pos = 0.0, double run = 1.0, double rev = 0.35)
    {
        k->zuruecksetzen();
        k->ring = ring.sicht();
        k->eingaben(-2.0, rev, run, 120.0, pos, 0.0);
    }
    void schritte(int n)
    {
        for (int i = 0; i < n; ++i)
        {
            double o[2];
            k->schritt(o);
            links.push_back(o[0]);
            rechts.push_back(o[1]);
        }
    }
    // Points into the voice's working state, which changes as samples run. Copy a value out before
    // calling schritte if it is to be compared later.
    double* stimme(int i) { return k->stimmen[i]; }
};

// Largest magnitude in the half-open range from ab to bis, cut at the vector's end; an empty range
// gives 0. A NaN loses the comparison inside std::max and goes unnoticed, so finiteness has to be
// tested separately.
double spitze(const std::vector<double>& v, size_t ab = 0, size_t bis = ~size_t{0})
{
    double p = 0.0;
    for (size_t i = ab; i < v.size() && i < bis; ++i)
        p = std::max(p, std::fabs(v[i]));
    return p;
}
}

TEST(CyrrelKlangRing, SlotsStartVoicesByThePlayhead)
{
    struct Fall
    {
        const char* name;
        std::vector<double> zeiten;
        double run;
        int schritte;
        int stimmen;
        // Counts the slots consumed, whether they started a voice or were skipped. A hit at 0.75
        // is exactly a quarter beat late and is passed over without a voice, while the future hit
        // at 2.0 keeps this at 0, so the due hit at 0.9 behind it is not reached.
        int leseSlot;
    };
    // Playhead at beat 1.
    const Fall faelle[] = {
        {"stamped at the playhead starts at once", {1.0}, 1.0, 1, 1, 1},
        {"a quarter beat late is skipped", {0.75}, 1.0, 1, 0, 1},
        {"just under a quarter beat late plays", {0.76}, 1.0, 1, 1, 1},
        {"a future hit waits and holds the slots behind it", {2.0, 0.9}, 1.0, 10, 0, 0},
        {"with the transport stopped due hits are skipped", {1.0, 1.0}, 0.0, 1, 0, 2},
        {"five due hits: four in the first sample", {1, 1, 1, 1, 1}, 1.0, 1, 4, 4},
        {"five due hits: the fifth in the next sample", {1, 1, 1, 1, 1}, 1.0, 2, 5, 5},
    };
    for (const auto& f : faelle)
    {
        Klang k(1.0, f.run);
        for (double t : f.zeiten)
            k.ring.schreibe(anker(0, t));
        k.schritte(f.schritte);
        EXPECT_EQ(k.k->klingend(), f.stimmen) << f.name;
        EXPECT_EQ(static_cast<int>(k.k->leseSlot), f.leseSlot) << f.name;
    }
}

TEST(CyrrelKlangRing, PlayheadFollowsPosAndRunsAtTheTempo)
{
    Klang k(2.0, 1.0);
    k.schritte(1);
    // At 120 beats per minute and 48000 samples per second, one sample is 120 / (60 * 48000)
    // beats, about 0.0000417. The playhead read after a step already includes that step's advance.
    EXPECT_NEAR(k.k->spielkopf, 2.0 + 120.0 / 2880000.0, 1e-12);
    k.k->eingaben(-2.0, 0.35, 1.0, 120.0, 2.1, 0.0);   // near: glides 15 %
    k.schritte(1);
    // Worked through: the gap to 2.1 is about 0.0999583, 15 % of it is 0.0149938, and with the two
    // sample advances the playhead lands near 2.0150771.
    EXPECT_NEAR(k.k->spielkopf, 2.0 + 120.0 / 2880000.0 + 0.15 * (2.1 - 2.0 - 120.0 / 2880000.0) + 120.0 / 2880000.0, 1e-9);
    k.k->eingaben(-2.0, 0.35, 1.0, 120.0, 8.0, 0.0);   // far: jumps
    k.schritte(1);
    EXPECT_NEAR(k.k->spielkopf, 8.0 + 120.0 / 2880000.0, 1e-12);
    k.k->eingaben(-2.0, 0.35, 0.0, 120.0, 8.0, 0.0);   // stopped: stands
    // Taken after eingaben, so the check covers just the 100 samples that follow.
    const double steht = k.k->spielkopf;
    k.schritte(100);
    EXPECT_EQ(k.k->spielkopf, steht);
}

TEST(CyrrelKlangRing, AScriptRestartRereadsFromSlotZero)
{
    Klang k(0.0, 1.0);
    k.ring.schreibe(anker(0, 0.0));
    k.ring.schreibe(anker(1, 0.0));
    k.schritte(1);
    ASSERT_EQ(static_cast<int>(k.k->leseSlot), 2);
    k.k->stimmenLeeren();
    k.ring.leeren();
    k.ring.schreibe(anker(2, 0.0));
    // The changed last argument, 0 to 1, signals the restart. The read position stood at 2 while
    // the refilled ring holds one record in slot 0, so without going back the snare would not be
    // found.
    k.k->eingaben(-2.0, 0.35, 1.0, 120.0, 0.0, 1.0);
    k.schritte(1);
    EXPECT_EQ(k.k->klingend(), 1);
    EXPECT_EQ(static_cast<int>(k.k->leseSlot), 1);
    EXPECT_FLOAT_EQ(static_cast<float>(k.stimme(0)[11]), 190.0f);   // the snare's body
}

TEST(CyrrelKlangStimme, PanGivesEqualPowerGains)
{
    struct Fall
    {
        float pan;
        double l, r;
    };
    // Squared gains add up to 1, hence 0.7071 on both sides at the centre. The last row shows that
    // an out-of-range pan is clamped to the nearest edge.
    const Fall faelle[] = {{-1.0f, 1.0, 0.0}, {0.0f, 0.70710678, 0.70710678}, {1.0f, 0.0, 1.0}, {-7.0f, 1.0, 0.0}};
    for (const auto& f : faelle)
    {
        Klang k;
        Treffer t = anker(0, 0.0);
        t[30] = f.pan;
        k.ring.schreibe(t);
        k.schritte(1);
        EXPECT_NEAR(k.stimme(0)[110], f.l, 1e-6) << f.pan;
        EXPECT_NEAR(k.stimme(0)[111], f.r, 1e-6) << f.pan;
    }
}

TEST(CyrrelKlangStimme, ClapBurstsAreSpacedByTheSpacingWithinFifteenPercent)
{
    Klang k;
    k.ring.schreibe(anker(1, 0.0));   // cn 4, cs 0.011
    k.schritte(1);
    const double* v = k.stimme(0);
    EXPECT_EQ(v[94], 0.0);
    EXPECT_EQ(v[102], 1.0);
    double vorher = 0.0;
    for (int b = 1; b < 4; ++b)
    {
        // Burst starts are stored in samples. A spacing of 0.011 s is 528 samples, so 15 % allows
        // roughly 449 to 607, plus two samples of slack for rounding.
        const double abstand = (v[94 + b] - vorher) / 48000.0;
        EXPECT_GE(abstand, 0.011 * 0.85 - 2.0 / 48000.0) << b;
        EXPECT_LE(abstand, 0.011 * 1.15 + 2.0 / 48000.0) << b;
        EXPECT_GE(v[102 + b], 0.7) << b;
        EXPECT_LT(v[102 + b], 1.0) << b;
        vorher = v[94 + b];
    }
    EXPECT_EQ(v[83], v[97]);   // the tail starts at the last burst
    EXPECT_EQ(v[95 + 3], 0.0); // no fifth burst
}

TEST(CyrrelKlangStimme, KickBodySweepsFromSweepTimesBaseDownToBase)
{
    Klang k;
    k.ring.schreibe(anker(0, 0.0));
    k.schritte(1);
    const double* v = k.stimme(0);
    // Sample 0 advanced the carrier at fe*sw with the shape term (1 + sf) of a full envelope.
    EXPECT_NEAR(v[70] * 48000.0, 216.0 * 1.08, 1e-6);
    double vor = v[70];
    k.schritte(48 * 300);   // 0.3 s: ten sweep time constants
    vor = k.stimme(0)[70];
    k.schritte(1);
    double d = k.stimme(0)[70] - vor;
    // The phase is kept in cycles and wraps at 1. At 48 Hz it moves 0.001 cycles per sample, so at
    // most one wrap can fall between the two readings.
    if (d < 0.0)
        d += 1.0;
    EXPECT_NEAR(d * 48000.0, 48.0, 0.5);
}

TEST(CyrrelKlangStimme, AllVoicesBusyStealsInTurn)
{
    Klang k;
    for (int i = 0; i < 10; ++i)
        k.ring.schreibe(anker(i % 3, 0.0));
    // Ten hits at four per sample need three samples: 4, 4 and 2. The first eight fill the voices,
    // and the last two take over voices 0 and 1, leaving the steal index at 2.
    k.schritte(3);
    EXPECT_EQ(k.k->klingend(), 8);
    EXPECT_EQ(static_cast<int>(k.k->raubIndex), 2);
    EXPECT_FLOAT_EQ(static_cast<float>(k.stimme(0)[11]), 190.0f);   // hit 8 (a snare) took the kick's voice
    EXPECT_FLOAT_EQ(static_cast<float>(k.stimme(1)[11]), 48.0f);    // hit 9 (a kick) took the clap's
}

TEST(CyrrelKlangStimme, AVoiceEndsAtItsLengthAndShortOnesFadeFromTheStart)
{
    // A sample head over a buffer of ones isolates the end fade q.
    std::vector<float> eins(48000, 1.0f);
    auto ersteAusgabe = [&](float sekunden) {
        Klang k(0.0, 1.0, 0.0);
        k.k->puffer[4] = {eins.data(), static_cast<int32_t>(eins.size())};
        Treffer t{};
        t[34] = sekunden;
        t[35] = 4.0f;       // head 0 on buffer 4
        t[36] = 0.1f;       // level
        t[40] = 48000.0f;   // rate
        t[44] = 40000.0f;   // end frame
        k.ring.schreibe(t);
        // The output lags by the look-ahead, so one sample more makes the last value the voice's
        // very first sample.
        k.schritte(CyrrelKlang::vorlauf + 1);
        return std::make_pair(k.links.back(), k.k->klingend());
    };
    const auto lang = ersteAusgabe(0.5f);
    const auto kurz = ersteAusgabe(0.005f);   // 240 samples
    ASSERT_GT(lang.first, 0.0);
    // The end fade spans 480 samples. A 240-sample voice has 239 left after its first one and so
    // starts at 239/480, about half level. Dividing by the long voice cancels the gains both
    // share.
    EXPECT_NEAR(kurz.first / lang.first, 239.0 / 480.0, 1e-6);
    EXPECT_EQ(lang.second, 1);
    EXPECT_EQ(kurz.second, 0);
}

TEST(CyrrelKlangKopf, HeadsReadTheirOwnBufferUpToTheEnd)
{
    std::vector<float> eins(2000, 0.5f);
    struct Fall
    {
        const char* name;
        int puffer;
        // Packs the buffer numbers in base 16, head 0 in the lowest digit: 4 puts head 0 on buffer
        // 4, and 12 * 16 = 192 puts head 1 on buffer 12.
        float code;
        bool hoerbar;
    };
    const Fall faelle[] = {{"head 0 on buffer 4", 4, 4.0f, true},
                           {"head 0 on buffer 4, buffer 0 loaded", 0, 4.0f, false},
                           {"head 1 on buffer 12", 12, 12.0f * 16.0f, true}};
    for (const auto& f : faelle)
    {
        Klang k(0.0, 1.0, 0.0);
        k.k->puffer[f.puffer] = {eins.data(), static_cast<int32_t>(eins.size())};
        Treffer t{};
        t[34] = 1.0f;
        t[35] = f.code;
        const int h = f.code >= 16.0f ? 1 : 0;
        t[36 + h] = 0.5f;
        t[40 + h] = 48000.0f;
        t[44 + h] = 1000.0f;
        // Length of the release zone in frames. With the end at frame 1000 the fade begins at 900,
        // so the window up to 800 measured below lies before it.
        t[48 + h] = 100.0f;
        k.ring.schreibe(t);
        k.schritte(CyrrelKlang::vorlauf + 1400);
        const double mitte = spitze(k.links, CyrrelKlang::vorlauf + 100, CyrrelKlang::vorlauf + 800);
        EXPECT_EQ(mitte > 0.05, f.hoerbar) << f.name;
        // The head stops at its end frame, after fading over the release zone.
        EXPECT_EQ(spitze(k.links, CyrrelKlang::vorlauf + 1002), 0.0) << f.name;
        EXPECT_LT(std::fabs(k.links[CyrrelKlang::vorlauf + 995]), 0.02) << f.name;
    }
}

TEST(CyrrelKlangAusgang, DryMixIsDelayedByTheLookAheadAndReverbAddsATail)
{
    struct Fall
    {
        double rev;
        bool schwanz;
    };
    for (const Fall f : {Fall{0.0, false}, Fall{1.0, true}})
    {
        Klang k(0.0, 1.0, f.rev);
        Treffer t = anker(3, 0.0);   // hi-hat, 30 ms body, 100 ms noise
        t[34] = 0.2f;
        k.ring.schreibe(t);
        k.schritte(48000);
        EXPECT_EQ(spitze(k.links, 0, CyrrelKlang::vorlauf), 0.0) << f.rev;
        EXPECT_GT(spitze(k.links, CyrrelKlang::vorlauf, CyrrelKlang::vorlauf + 200), 0.01) << f.rev;
        // The voice lasts 0.2 s, or 9600 samples, and leaves the delay a look-ahead later.
        // Whatever still sounds after that is reverb.
        const double nach = spitze(k.links, 9600 + CyrrelKlang::vorlauf + 10);
        EXPECT_EQ(nach > 1e-5, f.schwanz) << f.rev;
    }
}

TEST(CyrrelKlangAusgang, ClearSilencesVoicesWhileTheReverbRingsOut)
{
    Klang k(0.0, 1.0, 1.0);
    for (int z = 0; z < 4; ++z)
        k.ring.schreibe(anker(z, 0.0));
    k.schritte(2400);
    ASSERT_EQ(k.k->klingend(), 4);
    k.k->stimmenLeeren();
    EXPECT_EQ(k.k->klingend(), 0);
    k.schritte(9600);
    EXPECT_GT(spitze(k.links, 2400 + 2000), 1e-4);
}

TEST(CyrrelKlangAusgang, LoudAndHostileRecordsStayFiniteAndWithinOne)
{
    // The fixed seed repeats the same records on each run, so a failing sample index can be
    // reproduced.
    std::mt19937 zufall(7);
    std::uniform_real_distribution<float> breit(-1e7f, 1e7f);
    const float boese[] = {NAN, INFINITY, -INFINITY, 1e30f, -1e30f, 0.0f, -1.0f, 1e-30f};
    Klang k(0.0, 1.0, 1.0);
    std::vector<float> eins(100, 1.0f);
    k.k->puffer[0] = {eins.data(), 100};
    for (int runde = 0; runde < 40; ++runde)
    {
        Treffer t = anker(runde % 4, k.k->spielkopf);
        // Field 0 keeps what anker wrote for the current playhead. Of the others, about a quarter
        // become special values, a quarter random ones up to 1e7 in size, and half stay ordinary,
        // so that bad values also meet plausible ones.
        for (int f = 1; f < CyrrelKlang::slotWerte; ++f)
        {
            const unsigned wahl = zufall() % 4;
            if (wahl == 0)
                t[static_cast<size_t>(f)] = boese[zufall() % 8];
            else if (wahl == 1)
                t[static_cast<size_t>(f)] = breit(zufall);
        }
        t[29] = 1000.0f;   // full-scale output gain
        k.ring.schreibe(t);
        k.schritte(1200);
    }
    for (size_t i = 0; i < k.links.size(); ++i)
    {
        ASSERT_TRUE(std::isfinite(k.links[i]) && std::isfinite(k.rechts[i])) << i;
        ASSERT_LE(std::fabs(k.links[i]), 1.0) << i;
        ASSERT_LE(std::fabs(k.rechts[i]), 1.0) << i;
    }
    // Still plays ordinary hits afterwards.
    k.k->stimmenLeeren();
    k.ring.schreibe(anker(0, k.k->spielkopf));
    // Marks where the new hit's output begins, so earlier loud samples cannot satisfy the check.
    const size_t ab = k.links.size();
    k.schritte(4800);
    EXPECT_GT(spitze(k.links, ab), 0.01);
}

TEST(CyrrelKlangAusgang, NonFiniteInputsKeepThePreviousValues)
{
    // The starting position is not 0, so an input that fell back to zero instead of being kept
    // would show.
    Klang k(3.0, 1.0);
    k.k->eingaben(NAN, INFINITY, NAN, -INFINITY, NAN, NAN);
    EXPECT_EQ(k.k->vol, -2.0);
    EXPECT_EQ(k.k->rev, 0.35);
    EXPECT_EQ(k.k->run, 1.0);
    EXPECT_EQ(k.k->tempo, 120.0);
    EXPECT_EQ(k.k->pos, 3.0);
}
