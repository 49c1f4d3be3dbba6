// snarrow: the map and register, the segments and their renewal, the beat grid and the
// free clock, the frozen loop, page command, state text and presets, driven block by
// block as the host does.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include "MusterHilfe.h"
#include "modul/ParamZeile.h"
#include "snarrow/K_snarrow.h"
#include "snarrow/SnarrowBifurkation.h"
#include "snarrow/SnarrowMotor.h"
#include "snarrow/SnarrowPresets.h"

using namespace vyxmuster;
using mustertest::Ereignis;
using mustertest::Lauf;
using mustertest::noteAn;
using mustertest::spielen;

namespace
{
using M = SnarrowMotor;

constexpr int64_t beat48 = 24000;   // samples per beat at 48 kHz, 120 bpm
constexpr int64_t schritt48 = 6000; // a sixteenth

// Fills in what the melody tests vary and leaves the other fields at their defaults. By default
// every segment of 64 steps repeats, as erneuern is 1.
SnarrowEinstellung einstellung(double r, int stufen, int erneuern = 1, int64_t segment = 64)
{
    SnarrowEinstellung e;
    e.r = r;
    e.stufen = stufen;
    e.erneuern = erneuern;
    e.segment = segment;
    return e;
}

// The sequence is passed by reference because schritt keeps a cache in it, so later calls go on
// from what earlier ones walked.
std::vector<int> stufenVon(SnarrowFolge& f, const SnarrowEinstellung& e, int64_t von, int zahl)
{
    std::vector<int> s;
    for (int64_t n = von; n < von + zahl; ++n)
        s.push_back(f.schritt(n, e).stufe);
    return s;
}
} // namespace

TEST(SnarrowParam, ClampsRoundsAndIgnoresNonFinite)
{
    struct Fall { int index; float wert, erwartet; };
    // Values are limited and, for whole-number rows, rounded with halves up: 2.5 becomes 3, and
    // 7.6 ends at the top value 7 instead of 8. Fractional rows keep 3.5678 as it is. NaN and
    // infinity are dropped, so seed stays at 1 and velocity at 90 instead of going to a limit.
    const Fall faelle[] = {
        {M::pRate, 7.6f, 7}, {M::pRate, 2.5f, 3}, {M::pChaos, 3.5678f, 3.5678f}, {M::pChaos, 9, 4},
        {M::pChaos, 1, 2.5f}, {M::pFree, 0.1f, 0.5f}, {M::pFree, 12.25f, 12.25f}, {M::pTaps, 300, 255},
        {M::pSteps, 2, 3}, {M::pOff, -12.4f, -12}, {M::pLoop, 40, 32}, {M::pDens, 33.3f, 33.3f},
        {M::pSeed, std::nanf(""), 1}, {M::pVel, -INFINITY, 90}, {M::pThr, 50.6f, 51},
    };
    for (const auto& f : faelle)
    {
        M m;
        m.setzeParam(f.index, f.wert);
        EXPECT_FLOAT_EQ(m.param(f.index), f.erwartet) << M::zeilen()[f.index].id << " " << f.wert;
    }
    M m;
    // Indices run from 0 to 19, so both 20 and -1 lie just outside. Parameter 0 is read back to
    // show that neither write was redirected to the first row.
    m.setzeParam(20, 1);
    m.setzeParam(-1, 1);
    EXPECT_FLOAT_EQ(m.param(0), 4);
    for (int i = 0; i < M::paramZahl; ++i)
    {
        const std::string id = M::zeilen()[i].id;
        const bool stetig = id == "free" || id == "chaos" || id == "dens" || id == "gate" || id == "acc";
        EXPECT_EQ(m.istGanzzahlig(i), !stetig) << id;
    }
}

TEST(SnarrowEinstellung, SegmentLengthFollowsRateSpanAndBar)
{
    struct Fall { float rate, span, sync; double vpt; int64_t segment; double proBeat; };
    // On the host's grid the segment is steps per beat * beats per bar * bars: 12 * 3 * 2 = 72 for
    // the fourth row, and 1.5 * 4 * 3 = 18 for the third. Results below 8 are raised to 8. On the
    // free clock a bar counts 16 steps whatever the metre, so five bars give 80.
    const Fall faelle[] = {
        {4, 4, 0, 4, 64, 4},      // defaults: 4 bars of sixteenths
        {1, 1, 0, 4, 8, 1.5},     // 1/4T over one bar: llround(6), raised to 8
        {1, 3, 0, 4, 18, 1.5},
        {7, 2, 0, 3, 72, 12},     // 3/4 bars of 1/32T
        {0, 16, 0, 4, 64, 1},
        {4, 5, 1, 4, 80, 4},      // free clock: 16 steps per bar of span
    };
    for (const auto& f : faelle)
    {
        M m;
        m.setzeParam(M::pRate, f.rate);
        m.setzeParam(M::pSpan, f.span);
        m.setzeParam(M::pSync, f.sync);
        const auto d = m.ableiten(f.vpt);
        EXPECT_EQ(d.folge.segment, f.segment) << f.rate << " " << f.span;
        EXPECT_EQ(d.proBeat, f.proBeat);
        EXPECT_EQ(d.synchron, f.sync < 0.5f);
    }
}

TEST(SnarrowFolge, MapReseedsWhenItCollapsesAndRegisterShiftsInTheParity)
{
    // The plain map is r * x * (1 - x), here 3.2 * 0.25 = 0.8.
    EXPECT_DOUBLE_EQ(snarrowKarte(0.5, 3.2, 1, 0, 0), 0.8);
    // At r = 4 the value 0.5 maps to 1, and 0 and 1 both map to 0, where the map would stay for
    // good. The result must therefore be a new start between 0.3 and 0.7.
    for (double x : {0.5, 0.0, 1.0})
    {
        const double y = snarrowKarte(x, 4.0, 7, 12, 3);
        EXPECT_GE(y, 0.3) << x;
        EXPECT_LT(y, 0.7) << x;
        EXPECT_EQ(y, snarrowKarte(x, 4.0, 7, 12, 3)) << "the reseed is a pure function";
    }
    // Changing one argument from 12 to 13 moves the new start, so two collapses don't have to
    // continue alike.
    EXPECT_NE(snarrowKarte(0.5, 4.0, 7, 12, 3), snarrowKarte(0.5, 4.0, 7, 13, 3));

    struct Fall { uint32_t reg, taps; int bit; uint32_t neu; };
    // The register holds 8 bits and shifts left. The new low bit is the incoming bit XOR the
    // parity of reg & taps. For 0x07 with taps 0xFF three bits are set, the parity is 1, and 0x0E
    // becomes 0x0F. For 0x80 with no taps the top bit falls out and leaves 0.
    const Fall faelle[] = {
        {0x00, 0x00, 1, 0x01}, {0x80, 0x00, 0, 0x00}, {0x80, 0x80, 0, 0x01}, {0x80, 0x80, 1, 0x00},
        {0x03, 0x03, 0, 0x06}, {0x07, 0xFF, 0, 0x0F}, {0xFF, 0xFF, 1, 0xFF}, {0x55, 0x01, 0, 0xAB},
    };
    for (const auto& f : faelle)
        EXPECT_EQ(snarrowRegister(f.reg, f.taps, f.bit), f.neu) << f.reg << " " << f.taps << " " << f.bit;
}

// Periodic r settles on its attractor during the warm-up: one degree at 2.8, two at 3.2,
// four at 3.5 (where x = 0.875 lies just under degree 7).
TEST(SnarrowFolge, PeriodicChaosPlaysItsCycle)
{
    struct Fall { double r; int stufen; std::multiset<int> zyklus; };
    // A degree is x times the number of steps, rounded down: 0.643 * 6 = 3.86 gives 3, and 0.799 *
    // 8 = 6.39 gives 6. At 3.5 two of the four values land on degree 6, so a multiset is needed
    // where a set would merge them.
    const Fall faelle[] = {
        {2.8, 6, {3}},            // x* = 1 - 1/r = 0.643
        {3.2, 8, {4, 6}},         // 0.513, 0.799
        {3.5, 8, {3, 6, 4, 6}},   // 0.383, 0.827, 0.501, 0.875
    };
    for (const auto& f : faelle)
    {
        SnarrowFolge folge;
        const auto s = stufenVon(folge, einstellung(f.r, f.stufen), 0, 64);
        const size_t p = f.zyklus.size();
        // The first p steps are compared without order, because the point of the cycle on which
        // the warm-up ends is not fixed here.
        EXPECT_EQ(std::multiset<int>(s.begin(), s.begin() + (long) p), f.zyklus) << "r " << f.r;
        for (size_t n = p; n < s.size(); ++n)
            EXPECT_EQ(s[n], s[n - p]) << "r " << f.r << " step " << n;
    }
}

TEST(SnarrowFolge, AnyStepIsTheSameWhetherWalkedToOrJumpedTo)
{
    // Segments of 40 with renewal 3 make the walk from -80 to 199 cross seven segments, two of
    // them before step 0.
    const auto e = einstellung(3.83, 11, 3, 40);
    SnarrowFolge gelaufen;
    std::vector<SnarrowSchritt> reihe;
    for (int64_t n = -80; n < 200; ++n)
        reihe.push_back(gelaufen.schritt(n, e));
    // The positions sit on both sides of segment borders, such as -1 and 0 or 39 and 40, where a
    // wrong division of negative steps or a missed renewal would show first. The last two, 5 and
    // -7, go backwards.
    for (int64_t n : {-80, -41, -1, 0, 39, 40, 117, 199, 5, -7})
    {
        SnarrowFolge frisch;
        // The walk began at step -80, so step n is at index n + 80.
        const auto a = frisch.schritt(n, e), b = reihe[(size_t) (n + 80)];
        EXPECT_EQ(a.stufe, b.stufe) << n;
        EXPECT_EQ(a.oktave, b.oktave) << n;
        EXPECT_EQ(a.akzent, b.akzent) << n;
        EXPECT_EQ(a.pause, b.pause) << n;
        EXPECT_EQ(a.register_, b.register_) << n;
        EXPECT_DOUBLE_EQ(a.x, b.x) << n;
        // Jumping back inside the walked cache gives the same step as well.
        EXPECT_EQ(gelaufen.schritt(n, e).register_, b.register_) << n;
    }
}

TEST(SnarrowFolge, RenewDecidesWhichSegmentsRepeat)
{
    for (int erneuern : {0, 1, 2, 3})
    {
        SCOPED_TRACE("renew " + std::to_string(erneuern));
        const auto e = einstellung(3.9, 16, erneuern, 32);
        SnarrowFolge f;
        std::vector<std::vector<int>> segmente;
        for (int s = 0; s < 6; ++s)
            segmente.push_back(stufenVon(f, e, s * 32, 32));
        for (int s = 1; s < 6; ++s)
        {
            const bool gleich = segmente[(size_t) s] == segmente[0];
            // Renewal 0 never repeats, 1 repeats every segment, and 2 makes segments 2 and 4 equal
            // to segment 0. The test for at least 1 must come first, as it also keeps the
            // remainder from dividing by zero.
            EXPECT_EQ(gleich, erneuern >= 1 && s % erneuern == 0) << "segment " << s;
        }
    }
}

TEST(SnarrowFolge, OctavesComeFromTheRegisterAndDensityMakesRests)
{
    auto e = einstellung(3.9, 8);
    // With an octave range of 0 the register may hold any bits, but the octave has to stay 0.
    e.oktaven = 0;
    SnarrowFolge f;
    std::set<int> oktaven;
    for (int n = 0; n < 256; ++n)
        oktaven.insert(f.schritt(n, e).oktave);
    EXPECT_EQ(oktaven, std::set<int>{0});
    e.oktaven = 3;
    oktaven.clear();
    int akzente = 0;
    for (int n = 0; n < 256; ++n)
    {
        const auto z = f.schritt(n, e);
        oktaven.insert(z.oktave);
        // The top three bits of the 8-bit register choose the octave, modulo the range plus one:
        // 0xE0 >> 5 = 7, and 7 % 4 = 3. An accent needs bits 3 and 4 both set, so the two choices
        // use separate bits.
        EXPECT_EQ(z.oktave, (z.register_ >> 5) % 4);
        EXPECT_EQ(z.akzent, (z.register_ & 0x18) == 0x18);
        akzente += z.akzent;
    }
    EXPECT_EQ(oktaven.size(), 4u);
    EXPECT_GT(akzente, 0);

    // Density is the share of steps that sound, so 0.25 should leave about 750 rests in 1000
    // steps. The same f serves all three values over the same steps, so a rest kept from an
    // earlier setting would spoil the share.
    for (double dichte : {0.0, 0.25, 1.0})
    {
        e.dichte = dichte;
        int pausen = 0;
        for (int n = 0; n < 1000; ++n)
            pausen += f.schritt(n, e).pause;
        EXPECT_NEAR(pausen / 1000.0, 1.0 - dichte, 0.05) << dichte;
    }
}

// The rendered notes are the steps of the melody, on the sixteenth grid at every rate and
// block size, one channel of four per step, with accents and gate.
TEST(SnarrowRender, NotesSitOnTheGridAtEveryRateAndBlock)
{
    M vorlage;
    const auto e = vorlage.ableiten(4);
    SnarrowFolge f;
    for (double rate : {44100.0, 48000.0, 96000.0})
        for (int block : {32, 100, 512, 2048})
        {
            SCOPED_TRACE(std::to_string(rate) + " Hz, block " + std::to_string(block));
            M m;
            m.setzeParam(M::pDens, 80);
            auto d = e;
            // The parameter is a percentage and the setting a fraction, so 80 corresponds to 0.8.
            d.folge.dichte = 0.8;
            Lauf l;
            l.rate = rate;
            l.block = block;
            // A sixteenth at 44.1 kHz is 5512.5 samples. Each time is rounded from i * proSchritt:
            // step 1 falls on 5513 and step 2 on 11025. Adding up rounded lengths would give
            // 11026.
            const double proSchritt = rate / 2 / 4;
            const auto alle = spielen(m, (int64_t) (rate * 2), l);
            const auto an = noteAn(alle);
            size_t k = 0;
            for (int64_t i = 0; i < 16; ++i)
            {
                const auto z = f.schritt(i, d.folge);
                // A rest leaves k where it is, so k counts notes while i counts steps.
                if (z.pause)
                    continue;
                ASSERT_LT(k, an.size());
                const auto& x = an[k++];
                EXPECT_EQ(x.zeit, std::llround(i * proSchritt)) << i;
                // The channel follows the step number and not the note count, so a rest uses up
                // its channel too.
                EXPECT_EQ(x.kanal(), 1 + i % 4) << i;
                EXPECT_EQ(x.daten1, m.skalaLesen().ton(z.stufe, z.oktave).note) << i;
                EXPECT_EQ(x.daten2, z.akzent ? 112 : 90) << i;   // 90 + 37 * 0.6
            }
            // Each note ends after 80 % of its step.
            int64_t ende = -1;
            // The first note-off on the first note's channel belongs to that note, since the
            // channel comes round again only four steps later.
            for (const auto& x : alle)
                if (x.typ() == 0x80 && x.kanal() == an[0].kanal())
                {
                    ende = x.zeit;
                    break;
                }
            // The step length is rounded before the gate is applied: at 44.1 kHz 5513 * 0.8 =
            // 4410.4 ends the note after 4410 samples.
            EXPECT_EQ(ende, an[0].zeit + std::llround(std::llround(proSchritt) * 0.8));
        }
}

TEST(SnarrowRender, OffsetAndRegisterMoveEveryNote)
{
    M a, b;
    b.setzeParam(M::pOff, 2);
    b.setzeParam(M::pReg, -1);
    // Both motors get octave range 0, so the register shift of -1 is the only source of octave
    // movement in the comparison.
    b.setzeParam(M::pOcts, 0);
    a.setzeParam(M::pOcts, 0);
    const auto x = noteAn(spielen(a, 4 * beat48)), y = noteAn(spielen(b, 4 * beat48));
    ASSERT_EQ(x.size(), y.size());
    ASSERT_FALSE(x.empty());
    SnarrowFolge f;
    const auto e = a.ableiten(4).folge;
    for (size_t i = 0; i < x.size(); ++i)
    {
        // The sample time divided by the sixteenth gives back the step number, which schritt turns
        // into the degree expected before the offset of 2.
        const int stufe = f.schritt((int64_t) (x[i].zeit / schritt48), e).stufe;
        EXPECT_EQ(y[i].daten1, a.skalaLesen().ton(stufe + 2, -1).note) << i;
    }
}

TEST(SnarrowRender, FreeClockIgnoresTheTempoAndRestartsAfterAStop)
{
    for (double bpm : {60.0, 175.0})
    {
        M m;
        m.setzeParam(M::pSync, 1);
        m.setzeParam(M::pFree, 32);
        Lauf l;
        l.bpm = bpm;
        // Beat 7.3 is off the grid, so the first note at sample 1000 shows that the free clock
        // starts with playback and takes no account of the beat.
        l.startBeat = 7.3;
        const auto an = noteAn(spielen(m, 48000, l, 1000));
        ASSERT_EQ(an.size(), 32u) << bpm;
        // 32 steps per second at 48 kHz are 1500 samples apart, at 60 bpm as at 175.
        for (size_t i = 0; i < an.size(); ++i)
            EXPECT_EQ(an[i].zeit, 1000 + (int64_t) i * 1500) << i;

        Lauf halt = l;
        halt.spielt = false;
        spielen(m, 512, halt, 49000);
        // Sample 50001 is not a multiple of 1500 after the first start at 1000. A clock that had
        // kept running through the stop would place its next note later.
        const auto wieder = noteAn(spielen(m, 3000, l, 50001));
        ASSERT_FALSE(wieder.empty());
        EXPECT_EQ(wieder[0].zeit, 50001) << "a stop resets the free clock's start";
    }
}

TEST(SnarrowRender, HostLoopWrapsTheGridOnlyWhenSynced)
{
    M m;
    m.setzeParam(M::pRate, 0);
    m.setzeParam(M::pDens, 100);
    m.setzeSchleife(true, 0.0, 2.0);
    std::vector<vyxvst::KernEreignis> puffer(2048);
    std::vector<int64_t> zeiten;
    // Blocks of 700 don't divide the loop of 48000 samples, so the wrap falls inside a block: the
    // one from 47600 reaches the loop end after 400 samples. transport gives only the position at
    // the block start, so the motor has to find the return to beat 0 itself.
    for (int64_t s = 0; s < 3 * 2 * beat48; s += 700)
    {
        m.transport(true, 120, std::fmod((double) s / beat48, 2.0), 4);
        const int k = m.renderEreignisse(puffer.data(), 2048, s, 700);
        for (int i = 0; i < k; ++i)
            if ((puffer[(size_t) i].status & 0xF0) == 0x90)
                zeiten.push_back(s + puffer[(size_t) i].versatz);
    }
    std::vector<int64_t> erwartet;
    // The last block starts at 143500 and runs past 144000, so the onset of a seventh beat still
    // belongs to the list.
    for (int k = 0; k <= 6; ++k)
        erwartet.push_back(k * beat48);
    EXPECT_EQ(zeiten, erwartet);
}

TEST(SnarrowLock, FreezesTheLastStepsAndRepeatsThem)
{
    M m;
    m.setzeParam(M::pChaos, 3.9f);
    m.setzeParam(M::pSteps, 16);
    m.setzeParam(M::pLoop, 5);
    spielen(m, 10 * schritt48);
    m.setzeParam(M::pLock, 1);
    Lauf l;
    // Beat 2.5 is step 10, right behind the ten steps played, so the lock takes hold there without
    // a jump.
    l.startBeat = 2.5;
    const auto an = noteAn(spielen(m, 20 * schritt48, l, 10 * schritt48));
    ASSERT_TRUE(m.eingefroren());
    ASSERT_EQ(m.schleifenLaenge(), 5);
    EXPECT_EQ(m.schleifenStart(), 10);
    SnarrowFolge f;
    const auto e = m.ableiten(4).folge;
    // The five steps before the lock are 5 to 9, and place j of the loop holds step 5 + j in
    // packed form.
    for (int j = 0; j < 5; ++j)
        EXPECT_EQ(m.code(j), M::packen(f.schritt(5 + j, e))) << j;
    // Steps 10, 15, 20, 25 all play the loop's first code.
    std::vector<int> noten;
    // Times that are multiples of five sixteenths pick out every fifth step, the places where the
    // loop begins again.
    for (const auto& x : an)
        if (x.zeit % (5 * schritt48) == 0)
            noten.push_back(x.daten1);
    ASSERT_EQ(noten.size(), 4u);
    EXPECT_EQ(std::set<int>(noten.begin(), noten.end()).size(), 1u);
    EXPECT_NE(m.anzeigeJson().find("\"lock\":1,\"L\":5"), std::string::npos) << m.anzeigeJson();

    m.setzeParam(M::pLock, 0);
    // Switching Lock off takes effect with the next render, which also discards the captured
    // steps.
    spielen(m, 512, l, 30 * schritt48);
    EXPECT_FALSE(m.eingefroren());
    EXPECT_EQ(m.schleifenLaenge(), 0);
}

TEST(SnarrowLock, ALockBeforeTheLoopHasPlayedTakesStepsThatNeverSounded)
{
    M m;
    m.setzeParam(M::pLock, 1);
    m.setzeParam(M::pLoop, 8);
    spielen(m, 512);
    ASSERT_EQ(m.schleifenLaenge(), 8);
    EXPECT_EQ(m.schleifenStart(), 0);
    SnarrowFolge f;
    const auto e = m.ableiten(4).folge;
    // The lock comes at step 0, so the eight steps before it are -8 to -1. They can be worked out
    // because a step depends only on its number and the settings, with no need for it to have been
    // played.
    for (int j = 0; j < 8; ++j)
        EXPECT_EQ(m.code(j), M::packen(f.schritt(j - 8, e))) << j;
}

TEST(SnarrowLock, UnlockPresetAndStateLoadClearTheFrozenLoop)
{
    // The lambdas capture nothing and so convert to the plain function pointer. gespeichert marks
    // the case that leaves a loop of its own behind.
    struct Fall { const char* was; void (*tun)(M&); bool gespeichert; };
    const Fall faelle[] = {
        {"unlock", [](M& m) { m.seitenBefehl("unlock", ""); }, false},
        {"preset", [](M& m) { m.presetAnwenden(63); }, false},
        {"state", [](M& m) { ASSERT_TRUE(m.zustandLaden("snarrow1;3;100;33,65,97")); }, true},
    };
    for (const auto& f : faelle)
    {
        SCOPED_TRACE(f.was);
        M m;
        m.setzeParam(M::pLock, 1);
        spielen(m, 512);
        ASSERT_TRUE(m.eingefroren());
        f.tun(m);
        // All three actions end the frozen condition at once, before another render. Only the
        // loaded state keeps a length, the 3 codes from its text.
        EXPECT_FALSE(m.eingefroren());
        EXPECT_EQ(m.schleifenLaenge(), f.gespeichert ? 3 : 0);
        // Lock is set again for every case, since a preset writes its own value to it and the
        // three cases should start the next render alike.
        m.setzeParam(M::pLock, 1);
        spielen(m, 512, {}, 512);
        EXPECT_TRUE(m.eingefroren()) << "the next render with Lock on freezes again";
        if (f.gespeichert)
        {
            EXPECT_EQ(m.zustandText(), "snarrow1;3;100;33,65,97") << "a stored loop is adopted as it is";
        }
    }
    M m;
    m.seitenBefehl("unlocked", "");
    m.seitenBefehl("glebra", "");
    // Neither word is a command, so the text stays that of a fresh motor: length 0, start 0 and no
    // codes.
    EXPECT_EQ(m.zustandText(), "snarrow1;0;0;");
}

TEST(SnarrowZustand, RoundTripsTheFrozenLoop)
{
    M m;
    m.setzeParam(M::pLock, 1);
    m.setzeParam(M::pLoop, 12);
    spielen(m, 20 * schritt48);
    const std::string text = m.zustandText();
    // The fields are the loop's length, its start step and the codes. Lock was on from the first
    // block, so the start is 0.
    EXPECT_EQ(text.rfind("snarrow1;12;0;", 0), 0u) << text;
    M b;
    ASSERT_TRUE(b.zustandLaden(text));
    EXPECT_EQ(b.zustandText(), text);
    b.setzeParam(M::pLock, 1);
    const auto x = noteAn(spielen(m, 24 * schritt48, {}, 20 * schritt48));
    Lauf l;
    // Sample 20 * 6000 = 120000 is beat 5 at 24000 samples per beat, so position and sample time
    // agree for b.
    l.startBeat = 5;
    const auto y = noteAn(spielen(b, 24 * schritt48, l, 20 * schritt48));
    ASSERT_EQ(x.size(), y.size());
    for (size_t i = 0; i < x.size(); ++i)
        EXPECT_EQ(x[i].daten1, y[i].daten1) << i;
}

TEST(SnarrowZustand, MalformedTextsAreRefusedWholeAndTheLoopKept)
{
    const std::string gut = "snarrow1;2;-7;100,2000";
    // The good text has a negative start, which is allowed. The refused ones include a code count
    // below or above the stated length, a length over 32, codes outside their range, a fraction, a
    // start too large for an integer and a wrong name or version.
    const char* schlecht[] = {
        "",
        "snarrow1;",
        "snarrow1;2;",
        "snarrow1;2;5;1",
        "snarrow1;2;5;1,2,3",
        "snarrow1;40;0;",
        "snarrow1;-1;0;",
        "snarrow1;1;0;100001",
        "snarrow1;1;0;-1",
        "snarrow1;1;0;x",
        "snarrow1;1.5;0;1",
        "snarrow1;1,0;1",
        "snarrow1;1;99999999999999999999;1",
        "snarrow2;1;0;1",
        "glebra1;1;0;1",
    };
    for (const char* s : schlecht)
    {
        M m;
        // The good loop is loaded first, so a refused text that had already changed the length or
        // some codes would be seen below.
        ASSERT_TRUE(m.zustandLaden(gut));
        EXPECT_FALSE(m.zustandLaden(s)) << s;
        EXPECT_EQ(m.zustandText(), gut) << s;
    }
    M m;
    EXPECT_TRUE(m.zustandLaden("snarrow1;0;0;"));
    // One comma after the last code is tolerated, while a missing or extra code is not.
    EXPECT_TRUE(m.zustandLaden("snarrow1;2;0;1,2,"));
}

TEST(SnarrowAnzeige, StatusCarriesTheStepsAndTheScale)
{
    M m;
    m.setzeParam(M::pDens, 100);
    // Ten samples past step 40 bring that step in as well, so steps 0 to 40 have run and n reads
    // 41.
    spielen(m, 40 * schritt48 + 10);
    const std::string j = m.anzeigeJson();
    for (const char* feld : {"{\"x\":", ",\"reg\":", ",\"r\":3.2000", ",\"n\":41", ",\"idx\":-1", ",\"hist\":[",
                             ",\"lock\":0,\"L\":0,\"cap\":[]", ",\"sc\":[0.00,200.00", ",\"per\":1200.00",
                             ",\"bpm\":120.00", ",\"vpt\":4.00}"})
        EXPECT_NE(j.find(feld), std::string::npos) << feld << " in " << j;
    const auto hist = j.substr(j.find("\"hist\":["));
    // The count stops at the first closing bracket after hist, so commas of later fields don't
    // enter. 31 commas separate 32 entries.
    EXPECT_EQ(std::count(hist.begin(), hist.begin() + (long) hist.find(']'), ','), 31) << "the last 32 steps";
}

TEST(SnarrowPresets, SixtyNineRowsInNineCategoriesWithTheReferenceValues)
{
    const auto& l = M::presets();
    ASSERT_EQ(l.size(), 69u);
    const std::pair<const char*, int> kategorien[] = {{"Loop", 9}, {"Edge", 8}, {"Wander", 8}, {"Shift", 8}, {"Beat", 8},
                                                      {"Bass", 8}, {"Lead", 8}, {"Sparse", 6}, {"Locked", 6}};
    size_t z = 0;
    for (const auto& [k, zahl] : kategorien)
        for (int i = 0; i < zahl; ++i, ++z)
            EXPECT_EQ(l[z].kategorie, k) << l[z].name;
    std::set<std::string> namen;
    std::set<float> seeds;
    for (const auto& p : l)
    {
        namen.insert(p.name);
        seeds.insert(p.werte[M::pSeed]);
    }
    EXPECT_EQ(namen.size(), 69u);
    EXPECT_EQ(seeds.size(), 69u) << "every row but Init has a seed of its own";
    for (int i = 0; i < M::paramZahl; ++i)
        EXPECT_FLOAT_EQ(l[0].werte[(size_t) i], M::zeilen()[i].standard) << "Init";
    // The display name is the category, a middle dot in UTF-8 and the name.
    EXPECT_EQ(l[0].anzeige, "Loop \xC2\xB7 Init");

    struct Wert { const char* id; float wert; };
    struct Zeile { const char* name; std::vector<Wert> werte; };
    const Zeile zeilen[] = {
        {"Ping Pong", {{"chaos", 3.2f}, {"steps", 8}, {"seed", 5}, {"rate", 4}}},
        {"Sixteen", {{"chaos", 3.568f}, {"steps", 12}, {"seed", 31}}},
        {"Long Memory", {{"chaos", 3.7f}, {"seed", 89}, {"span", 16}, {"renew", 0}}},
        {"Full Loop", {{"taps", 255}, {"steps", 11}, {"seed", 131}, {"octs", 3}}},
        {"Three Against Two", {{"beat", 9}, {"seed", 139}, {"octs", 2}}},
        {"Sub Loop", {{"steps", 5}, {"seed", 179}, {"rate", 2}, {"reg", -3}, {"octs", 0}, {"gate", 70}}},
        {"Held Tone", {{"seed", 263}, {"rate", 0}, {"reg", 1}, {"gate", 150}}},
        {"Dust", {{"chaos", 3.99f}, {"steps", 14}, {"seed", 277}, {"rate", 6}, {"dens", 20}, {"gate", 30}}},
        {"Taped Drift", {{"chaos", 3.95f}, {"seed", 337}, {"lock", 1}, {"loop", 24}, {"taps", 3}, {"octs", 2}}},
        {"One Note", {{"chaos", 2.8f}, {"steps", 6}, {"seed", 3}, {"rate", 4}}},   // rate left at its default
        {"Frozen Walk", {{"chaos", 3.9f}, {"seed", 307}, {"lock", 1}, {"loop", 8}}},
    };
    for (const auto& zeile : zeilen)
    {
        // The search starts from row 0, so a name that isn't found leaves Init in p and the
        // assertion on the name stops the test.
        const auto* p = &l[0];
        for (const auto& q : l)
            if (q.name == zeile.name)
                p = &q;
        ASSERT_EQ(p->name, zeile.name);
        for (const auto& w : zeile.werte)
            EXPECT_FLOAT_EQ(p->werte[(size_t) vyxquib::paramSuchen(w.id, M::zeilen(), M::paramZahl)], w.wert)
                << zeile.name << " " << w.id;
    }

    int n = 0;
    const auto* t = snarrowTabelle(&n);
    EXPECT_EQ(mustertest::presetMeldungen("Snarrow", t, n, M::zeilen(), M::paramZahl), "") << "the factory table names an unknown id";
    // One known and one unknown id make sure that the check reports something when it should. The
    // array is static, and the row below only points to its begin and end.
    static const TabellenWert fremd[] = {{"chaos", 3}, {"ground", 3}};
    const TabellenPreset zeile{"Odd Row", "Loop", fremd, fremd + 2};
    EXPECT_EQ(mustertest::presetMeldungen("Snarrow", &zeile, 1, M::zeilen(), M::paramZahl), "Snarrow-Preset Odd Row: Parameter ground fehlt\n");
}

TEST(SnarrowPresets, ChoosingAPresetWritesItsValues)
{
    M m;
    m.setzeParam(M::pVel, 10);
    // The row names no velocity, yet 10 goes back to the default 90: a preset writes every
    // parameter, so nothing of the former sound remains.
    m.presetAnwenden(41);   // "Sub Loop"
    EXPECT_FLOAT_EQ(m.param(M::pReg), -3);
    EXPECT_FLOAT_EQ(m.param(M::pVel), 90);
    // The last row is 68, so 69 is the first index outside. It changes nothing, unlike the name
    // lookup of the kernel, which answers with the last row.
    m.presetAnwenden(69);   // out of range: ignored
    EXPECT_FLOAT_EQ(m.param(M::pReg), -3);
}

TEST(SnarrowKern, ListedFormAnswers)
{
    vyxvst::K_snarrow k;
    k.vorbereiten(512);   // as a host does: the kernel makes its event buffer
    EXPECT_EQ(k.paramAnzahl(), 20);
    // Indices outside the table go to the nearest end: 99 gives the last row and -5 the first.
    EXPECT_STREQ(k.paramInfo(99)->id, "acc");
    EXPECT_STREQ(k.paramInfo(-5)->id, "rate");
    EXPECT_EQ(k.presetZahl(), 69);
    EXPECT_STREQ(k.presetName(34), "Beat \xC2\xB7 Three Against Two");
    EXPECT_STREQ(k.presetName(500), "Locked \xC2\xB7 Taped Drift");
    int n = 0;
    EXPECT_EQ(k.presetWerte(2, &n)[M::pSeed], 5.0f);
    EXPECT_EQ(n, 20);
    EXPECT_TRUE(k.istNotengeber());
    EXPECT_FALSE(k.nimmtMidi());
    EXPECT_TRUE(k.sendetMpe());
    EXPECT_TRUE(k.hatLeiterParameter());
    EXPECT_FALSE(k.istGanzzahlig(M::pChaos));
    EXPECT_TRUE(k.istGanzzahlig(M::pTaps));

    k.setzeParam(M::pLock, 1);
    // Rate and position are set before noten, which works out the notes of the block from them.
    k.setzeRate(48000);
    k.transport(true, 120, 0, 4);
    vyxvst::KernEreignis aus[256];
    EXPECT_GT(k.noten(aus, 256, 0, 512, false), 36);
    EXPECT_TRUE(k.motor.eingefroren());
    k.extra("unlock", "");
    EXPECT_FALSE(k.motor.eingefroren());
    k.setzeFolgeGrundton(true, 14);
    // The offset is taken within one octave: 14 counts as 2, so the root is 62 and not 74.
    EXPECT_EQ(k.motor.skalaLesen().aktiv().grundton, 62);
}

TEST(SnarrowBifurkation, RowsHoldTheValuesTheMapSettlesOn)
{
    struct Fall { double r; std::vector<double> werte; };
    const Fall faelle[] = {
        {2.5, {0.6}},
        {2.8, {0.643}},
        {3.2, {0.513, 0.799}},
        {3.5, {0.383, 0.501, 0.827, 0.875}},
        {3.83, {0.156, 0.505, 0.957}},   // the period-3 window
    };
    // The comparison of doubles is exact, so the values must come back sorted, without repeats and
    // already rounded to three decimals.
    for (const auto& f : faelle)
        EXPECT_EQ(snarrowAttraktor(f.r), f.werte) << f.r;
    EXPECT_GT(snarrowAttraktor(3.9).size(), 100u) << "chaos visits much of the interval";

    const std::string t = snarrowBifurkationJson();
    EXPECT_EQ(t.rfind("[\n[2.5,0.6],\n[2.51,", 0), 0u) << t.substr(0, 40);
    // From 2.5 to 4 in steps of 0.01 there are 151 rows, each begun by a line break, and one more
    // break makes 152.
    EXPECT_EQ(std::count(t.begin(), t.end(), '\n'), 152);
    EXPECT_NE(t.find("\n[4,"), std::string::npos);
}

TEST(SnarrowRender, ALeaderScaleRetunesEveryNoteThroughItsBend)
{
    M m;
    // Degrees such as 150 and 350 cents lie between two keys, so the key alone can't give the
    // pitch and the bend has to supply the rest.
    const float stufen[] = {150, 350, 550, 700, 850, 1050};
    m.setzeSkala(62, stufen, 6, 1200, 432.0);
    const auto e = spielen(m, 4 * beat48);
    SnarrowFolge f;
    const auto d = m.ableiten(4).folge;
    int geprueft = 0;
    // The loop starts at 1 because each note-on is checked against the event before it. The bend
    // must come first, or the note would begin at the wrong pitch.
    for (size_t i = 1; i < e.size(); ++i)
        if (e[i].typ() == 0x90)
        {
            const auto z = f.schritt(e[i].zeit / schritt48, d);
            const auto t = m.skalaLesen().ton(z.stufe, z.oktave);
            EXPECT_EQ(e[i].daten1, t.note) << i;
            ASSERT_EQ(e[i - 1].typ(), 0xE0);
            // A bend has 14 bits, the low seven in the first data byte and the high seven in the
            // second.
            EXPECT_EQ(e[i - 1].daten1 | (e[i - 1].daten2 << 7), t.bend) << i;
            EXPECT_NE(t.bend, 8192);
            ++geprueft;
        }
    // Four beats hold 16 sixteenths; the count keeps the test from passing when no note was found.
    EXPECT_EQ(geprueft, 16);
}

TEST(SnarrowRender, ARelocationEndsHeldNotesAndPlaysTheStepsOfTheNewPosition)
{
    M m;
    // A gate of two steps keeps the last notes sounding past the end of the first run.
    m.setzeParam(M::pGate, 200);
    spielen(m, 2 * beat48);
    Lauf sprung;
    sprung.startBeat = 10.25;
    const auto e = spielen(m, beat48, sprung, 2 * beat48);
    ASSERT_FALSE(e.empty());
    EXPECT_EQ(e[0].typ(), 0x80);
    EXPECT_EQ(e[0].zeit, 2 * beat48) << "held notes end where the host jumped";
    const auto an = noteAn(e);
    ASSERT_EQ(an.size(), 4u);
    SnarrowFolge f;
    const auto d = m.ableiten(4).folge;
    for (size_t i = 0; i < an.size(); ++i)
    {
        const int64_t schritt = 41 + (int64_t) i;   // beat 10.25 is step 41
        EXPECT_EQ(an[i].zeit, 2 * beat48 + (int64_t) i * schritt48) << i;
        // The channel comes from the step number at the new position, so the first note after the
        // jump uses 1 + 41 % 4 = 2 and doesn't continue the old rotation.
        EXPECT_EQ(an[i].kanal(), 1 + schritt % 4) << i;
        const auto z = f.schritt(schritt, d);
        EXPECT_EQ(an[i].daten1, m.skalaLesen().ton(z.stufe, z.oktave).note) << i;
    }
}
