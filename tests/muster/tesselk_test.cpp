// tesselk: the tilings, the grid rules, roles and chord steps, pulses at exact samples,
// filler, build, swing, output modes, the emission under little room, state text and
// presets, driven block by block as the host does.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <set>
#include <string>
#include "MusterHilfe.h"
#include "tesselk/K_tesselk.h"
#include "tesselk/TesselkMotor.h"
#include "tesselk/TesselkParkett.h"
#include "tesselk/TesselkPresets.h"

using namespace vyxmuster;
using mustertest::Ereignis;
using mustertest::Lauf;
using mustertest::noteAn;
using mustertest::spielen;

namespace
{
using M = TesselkMotor;

// At 120 bpm a quarter lasts 48000 / 2 = 24000 samples, so a sixteenth is 24000 / 4 = 6000. Tests
// that call spielen without a Lauf of their own count on its defaults matching this rate and
// tempo.
constexpr int64_t puls48 = 6000;   // a sixteenth at 48 kHz, 120 bpm

// The positions come out in ascending order because q counts upwards, so an expected list that
// wraps past the end of the grid has to be sorted before it is compared.
std::vector<int> pulse(const Gitter& g, int v)
{
    std::vector<int> p;
    for (int q = 0; q < g.n; ++q)
        if (g.an[v][q])
            p.push_back(q);
    return p;
}

// Keeps the order of the input, so the first and second note-off of a voice can be picked by index
// afterwards.
std::vector<Ereignis> vonKanal(const std::vector<Ereignis>& e, int kanal)
{
    std::vector<Ereignis> a;
    for (const auto& x : e)
        if (x.kanal() == kanal)
            a.push_back(x);
    return a;
}
} // namespace

TEST(TesselkParkett, EveryRowCoversEachPulseOnceAtFullWeave)
{
    std::set<std::string> namen;
    for (int t = 0; t < parkettZahl; ++t)
    {
        M m;
        m.setzeParam(M::pTiling, (float) t);
        const auto g = m.gitter();
        ASSERT_EQ(g.n, parkett(t).n);
        // Counts how many voices strike each pulse. Demanding exactly 1 catches a hole (0) as well
        // as an overlap (2 or more).
        std::vector<int> deckung((size_t) g.n, 0);
        for (int v = 0; v < g.nv; ++v)
            for (int q : pulse(g, v))
                ++deckung[(size_t) q];
        for (int q = 0; q < g.n; ++q)
            EXPECT_EQ(deckung[(size_t) q], 1) << parkett(t).name << " pulse " << q;
        namen.insert(parkett(t).name);
    }
    // A set drops duplicates, so 100 entries prove 100 distinct names.
    EXPECT_EQ(namen.size(), 100u);
    // An index far past the end still has to yield a row instead of reading outside the table.
    EXPECT_STREQ(parkett(500).name, "Maze 72/6 d");
}

TEST(TesselkGitter, WeaveMirrorTwistAndRotate)
{
    struct Fall
    {
        int tiling, weave, mirror, twist, rot;
        std::vector<std::vector<int>> sets;
    };
    // Weave scales each voice's offset with integer rounding. At 50 the offsets 2 and 4 of tiling
    // 5 become (100 + 50) / 100 = 1 and 250 / 100 = 2. Mirror negates the pattern modulo n: 0, 1,
    // 4, 5 on 8 pulses turns into 0, 7, 4, 3. Twist 5 multiplies by 3, giving 0, 3, 12, 15, which
    // wraps to 0, 3, 4, 7. The last row fits the pattern 0, 2, 3, 5: doubled it is 0, 4, 6, 10,
    // the same moved by 3 wraps to 3, 7, 9, 1, and tripled and moved by 2 it is 2, 8, 11, 17,
    // where 17 wraps to 5.
    const Fall faelle[] = {
        {5, 100, 0, 0, 0, {{0, 1, 6, 7}, {2, 3, 8, 9}, {4, 5, 10, 11}}},
        {5, 0, 0, 0, 0, {{0, 1, 6, 7}, {0, 1, 6, 7}, {0, 1, 6, 7}}},
        {5, 50, 0, 0, 0, {{0, 1, 6, 7}, {1, 2, 7, 8}, {2, 3, 8, 9}}},   // (50 * 4 + 50) / 100 = 2
        {0, 100, 0, 5, 0, {{0, 3, 4, 7}, {1, 2, 5, 6}}},               // units 1, 3, 5, 7: twist 5 takes 3
        {0, 100, 1, 0, 0, {{0, 3, 4, 7}, {2, 5, 6, 1}}},
        {0, 100, 0, 0, 3, {{3, 4, 7, 0}, {5, 6, 1, 2}}},
        {74, 100, 0, 0, 0, {{0, 4, 6, 10}, {3, 7, 9, 1}, {2, 8, 11, 5}}},   // stretched by 2, 2 and 3
    };
    for (const auto& f : faelle)
    {
        SCOPED_TRACE("tiling " + std::to_string(f.tiling) + " weave " + std::to_string(f.weave));
        M m;
        m.setzeParam(M::pTiling, (float) f.tiling);
        m.setzeParam(M::pWeave, (float) f.weave);
        m.setzeParam(M::pMirror, (float) f.mirror);
        m.setzeParam(M::pTwist, (float) f.twist);
        m.setzeParam(M::pRot, (float) f.rot);
        const auto g = m.gitter();
        // Has to stop the test on a mismatch, because the loop below indexes f.sets by voice.
        ASSERT_EQ(g.nv, (int) f.sets.size());
        for (int v = 0; v < g.nv; ++v)
        {
            // The table lists pulses in the order the pattern produces them, so wrapped values
            // such as 2, 5, 6, 1 need sorting to match what pulse returns.
            auto soll = f.sets[(size_t) v];
            std::sort(soll.begin(), soll.end());
            EXPECT_EQ(pulse(g, v), soll) << "voice " << v;
        }
    }
}

TEST(TesselkParam, RoundsClampsIgnoresNonFiniteAndCountsGridChanges)
{
    struct Fall { int index; float wert, erwartet; bool karte; };
    // Halves round away from zero: 2.5 becomes 3 and -1.5 becomes -2. Non-finite values leave the
    // default in place, while 3e38 is still finite and ends at the upper limit 999, so limiting
    // has to come before any conversion to an integer. The flag karte marks changes to the pulse
    // grid: tiling, weave and pull count, whereas rate, octave, lift, velocity and seed do not. A
    // rejected NaN for the tiling must not count either.
    const Fall faelle[] = {
        {M::pTiling, 150, 99, true}, {M::pRate, 2.5f, 3, false}, {M::pOct, -1.5f, -2, false},
        {M::pWeave, 49.4f, 49, true}, {M::pPull1 + 7, 1, 1, true}, {M::pLift1, 120, 100, false},
        {M::pTiling, NAN, 0, false}, {M::pVel, INFINITY, 96, false}, {M::pVel, -INFINITY, 96, false},
        {M::pSeed, 3e38f, 999, false},
    };
    for (const auto& f : faelle)
    {
        M m;
        const int v = m.kartenVersion();
        m.setzeParam(f.index, f.wert);
        EXPECT_FLOAT_EQ(m.param(f.index), f.erwartet) << M::zeilen()[f.index].id << " " << f.wert;
        EXPECT_EQ(m.kartenVersion(), v + (f.karte ? 1 : 0)) << M::zeilen()[f.index].id;
    }
    M m;
    // 43 is one past the last parameter and -1 lies before the first. Both writes have to vanish
    // without landing in a neighbouring value.
    m.setzeParam(43, 1);
    m.setzeParam(-1, 1);
    EXPECT_FLOAT_EQ(m.param(0), 0);
}

TEST(TesselkRollen, ChordTonesAndOctavesPerVoice)
{
    struct Fall { int roles, noten; std::vector<int> ton, okt; };
    // With n chord notes, roles 0 gives voice i the tone i % n and the octave i / n, so voice 5
    // over three notes gets tone 2, octave 1. Roles 1 runs through the tones downwards, roles 2
    // puts all voices on tone 0, and roles 4 does the same as roles 0 with i / 2, so voices 6 and
    // 7 reach tone 0 an octave up.
    const Fall faelle[] = {
        {0, 2, {0, 1, 0, 1, 0, 1, 0, 1}, {0, 0, 1, 1, 2, 2, 3, 3}},
        {1, 2, {1, 0, 1, 0, 1, 0, 1, 0}, {0, 0, 1, 1, 2, 2, 3, 3}},
        {2, 3, {0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0}},
        {4, 3, {0, 0, 1, 1, 2, 2, 0, 0}, {0, 0, 0, 0, 0, 0, 1, 1}},
        {0, 3, {0, 1, 2, 0, 1, 2, 0, 1}, {0, 0, 0, 1, 1, 1, 2, 2}},
    };
    const uint8_t akkord[] = {60, 67, 72};
    for (const auto& f : faelle)
    {
        M m;
        m.setzeParam(M::pRoles, (float) f.roles);
        m.setzeAkkord(akkord, f.noten, 0);
        for (int i = 0; i < 8; ++i)
        {
            // Starting at -1 makes a call that fails to write its results show up as a mismatch.
            int t = -1, o = -1;
            m.rolle(i, t, o);
            EXPECT_EQ(t, f.ton[(size_t) i]) << "roles " << f.roles << " voice " << i;
            EXPECT_EQ(o, f.okt[(size_t) i]) << "roles " << f.roles << " voice " << i;
        }
    }
    // Shuffle permutes the tiling's voices and leaves the rest in place.
    for (int seed : {1, 2, 77})
    {
        M m;
        m.setzeParam(M::pTiling, 5);   // three voices
        m.setzeParam(M::pRoles, 3);
        m.setzeParam(M::pSeed, (float) seed);
        // Eight notes for eight voices keep the octave wrap out of play, so a voice that stays in
        // place has a tone equal to its own index.
        const uint8_t acht[] = {60, 62, 64, 65, 67, 69, 71, 72};
        m.setzeAkkord(acht, 8, 0);
        std::set<int> erste;
        for (int i = 0; i < 8; ++i)
        {
            int t, o;
            m.rolle(i, t, o);
            if (i < 3)
                erste.insert(t);
            else
                EXPECT_EQ(t, i) << "seed " << seed;
        }
        // Comparing as a set accepts any order of the first three tones, but a repeated tone would
        // leave the set too small.
        EXPECT_EQ(erste, (std::set<int>{0, 1, 2})) << "seed " << seed;
    }
}

TEST(TesselkAkkord, NearestStepsStepModeOctaveAndFallback)
{
    const float dur[] = {0, 200, 400, 500, 700, 900, 1100};
    struct Fall { const char* was; std::vector<uint8_t> noten; int okt; bool stufen; std::vector<int> soll; };
    // Steps count on through the octaves, seven to each. Note 66 is 600 cents above the root,
    // midway between 500 and 700, and takes step 3. Note 127 raised by three octaves is held at
    // 127, which is 67 semitones above 60: five octaves and a fifth, so 5 * 7 + 4 = 39. In step
    // mode the distance from the root is itself the step: 62 gives 2, plus 7 for the octave makes
    // 9, and the order of the notes is kept.
    const Fall faelle[] = {
        {"triad", {60, 64, 67}, 0, false, {0, 2, 4}},
        {"between two steps the lower wins", {61, 66}, 0, false, {0, 3}},
        {"octave up", {60, 64}, 1, false, {7, 9}},
        {"beyond the keyboard the target is held", {127}, 3, false, {39}},
        {"step mode", {62, 64, 60}, 1, true, {9, 11, 7}},
        {"top bit cleared", {192}, 0, false, {2}},   // 192 & 0x7F = 64
    };
    for (const auto& f : faelle)
    {
        M m;
        m.setzeSkala(60, dur, 7, 1200, 440);
        m.setzeStufenAkkord(f.stufen);
        m.setzeAkkord(f.noten.data(), (int) f.noten.size(), f.okt);
        ASSERT_EQ(m.akkordZahl(), (int) f.noten.size()) << f.was;
        for (size_t i = 0; i < f.soll.size(); ++i)
            EXPECT_EQ(m.akkordStufe((int) i), f.soll[i]) << f.was << " " << i;
    }
    M m;
    m.setzeSkala(60, dur, 7, 1200, 440);
    m.setzeStufenAkkord(true);
    // An empty chord must switch to the fallback and drop both the step mode and the octave passed
    // with it. Two octaves kept by mistake would add 14 steps to the result checked below.
    m.setzeAkkord(nullptr, 0, 2);
    EXPECT_EQ(m.akkordZahl(), 3);
    EXPECT_EQ(m.akkordStufe(1), 2) << "the fallback chord is looked up as notes, an octave 0";
}

// Two voices of "Canon 8/2" share each sixteenth; every rate and block size gives the
// same list.
TEST(TesselkRender, PulsesAtExactSamplesAcrossBlocksAndRates)
{
    for (double rate : {44100.0, 48000.0, 96000.0})
    {
        // At 120 bpm eight sixteenths pass per second. 44100 / 8 = 5512.5 is not a whole number,
        // which is why this rate reveals rounding that drifts or depends on the block size.
        const double proPuls = rate / 8;
        std::vector<Ereignis> erste;
        for (int block : {32, 100, 512, 2048})
        {
            SCOPED_TRACE(std::to_string(rate) + " Hz, block " + std::to_string(block));
            M m;
            Lauf l;
            l.rate = rate;
            l.block = block;
            const auto e = spielen(m, (int64_t) (16 * proPuls), l);
            const auto an = noteAn(e);
            ASSERT_EQ(an.size(), 16u);
            const int stimme[8] = {0, 0, 1, 1, 0, 0, 1, 1};
            for (size_t k = 0; k < an.size(); ++k)
            {
                // The expected time is rounded from the pulse number and not summed up, so errors
                // cannot grow: at 44100 Hz pulse 1 falls on 5513 and pulse 3, at 16537.5, on
                // 16538.
                EXPECT_EQ(an[k].zeit, (int64_t) std::floor(0.5 + k * proPuls)) << k;
                EXPECT_EQ(an[k].kanal(), 1 + stimme[k % 8]) << k;
                EXPECT_EQ(an[k].daten1, stimme[k % 8] == 0 ? 60 : 64) << k;
                EXPECT_EQ(an[k].daten2, 96) << k;
            }
            // The first block size supplies the reference list for its sample rate, and the other
            // sizes must reproduce it event for event, controllers and note-offs included.
            if (erste.empty())
                erste = e;
            else
                mustertest::gleicheEreignisse(e, erste);
        }
    }
}

TEST(TesselkRender, BendRangeOnNineChannelsThenABendBeforeEveryNote)
{
    M m;
    const auto e = spielen(m, 8 * puls48);
    ASSERT_GE(e.size(), 27u);
    // Nine channels with three messages each make 27. Controllers 101 and 100 select the
    // registered parameter and 6 writes its value, so a different order would set the value before
    // the target is chosen.
    for (int k = 0; k < 27; ++k)
    {
        EXPECT_EQ(e[(size_t) k].typ(), 0xB0);
        EXPECT_EQ(e[(size_t) k].kanal(), 1 + k / 3);
        const int cc[] = {101, 100, 6};
        EXPECT_EQ(e[(size_t) k].daten1, cc[k % 3]);
    }
    for (size_t i = 27; i < e.size(); ++i)
        if (e[i].typ() == 0x90)
        {
            // The bend has to come directly before its note on the same channel, otherwise the
            // note would start at the pitch left by an earlier bend. The low seven bits travel
            // first, and 8192 is the centre because the default chord needs no retuning here.
            ASSERT_EQ(e[i - 1].typ(), 0xE0);
            EXPECT_EQ(e[i - 1].kanal(), e[i].kanal());
            EXPECT_EQ(e[i - 1].daten1 | (e[i - 1].daten2 << 7), 8192);
        }
}

TEST(TesselkRender, LengthRunsToTheVoicesNextOnset)
{
    struct Fall { int laenge; int64_t puls0, puls1; };
    // Length is a percentage of the distance to the voice's own next onset. Voice 0 plays pulses
    // 0, 1, 4 and 5, so its first note has one pulse of room and its second has three: at 80
    // percent that is 4800 of 6000 and 14400 of 18000 samples.
    const Fall faelle[] = {{80, 4800, 14400}, {100, 6000, 18000}, {5, 300, 900}};
    for (const auto& f : faelle)
    {
        M m;
        m.setzeParam(M::pLength, (float) f.laenge);
        const auto e = vonKanal(spielen(m, 8 * puls48), 1);
        std::vector<int64_t> aus;
        for (const auto& x : e)
            if (x.typ() == 0x80)
                aus.push_back(x.zeit);
        ASSERT_GE(aus.size(), 2u) << f.laenge;
        EXPECT_EQ(aus[0], f.puls0) << f.laenge;                // pulse 0, next own onset 1
        EXPECT_EQ(aus[1], puls48 + f.puls1) << f.laenge;       // pulse 1, next own onset 4
    }
}

TEST(TesselkRender, FillerTakesOnlyUncoveredPulses)
{
    struct Fall { const char* was; int weave; int pull; bool hoch; int fuellNoten; };
    // Pulling voice 1 frees pulses 2, 3, 6 and 7. Weave 0 stacks both voices on 0, 1, 4 and 5 and
    // leaves the same four open. A pull of -1 means that no voice is pulled.
    const Fall faelle[] = {
        {"full tiling", 100, -1, false, 0},
        {"a pulled voice", 100, 1, false, 4},
        {"unison", 0, -1, false, 4},
        {"a voice beyond the keyboard still covers its pulses", 100, -1, true, 0},
    };
    for (const auto& f : faelle)
    {
        SCOPED_TRACE(f.was);
        M m;
        m.setzeParam(M::pFill, 50);
        m.setzeParam(M::pWeave, (float) f.weave);
        if (f.pull >= 0)
            m.setzeParam(M::pPull1 + f.pull, 1);
        if (f.hoch)
        {
            // A chord octave cannot push notes out of range, since its target is held at 127. The
            // register of both voices has to lift them further, and then nothing sounds while
            // their pulses still count as taken.
            const uint8_t hoch[] = {127, 126};
            m.setzeAkkord(hoch, 2, 3);
            m.setzeParam(M::pReg1, 2);
            m.setzeParam(M::pReg1 + 1, 2);
        }
        const auto an = noteAn(spielen(m, 8 * puls48));
        const auto fueller = vonKanal(an, 9);
        EXPECT_EQ((int) fueller.size(), f.fuellNoten);
        for (const auto& x : fueller)
            EXPECT_EQ(x.daten2, 48);   // half of 96
        if (f.hoch)
        {
            EXPECT_TRUE(an.empty());
        }
    }
}

TEST(TesselkRender, BuildBringsVoicesInBarByBarAndShowsThemActive)
{
    M m;
    m.setzeParam(M::pTiling, 5);
    m.setzeParam(M::pBuild, 2);
    // With build 2, voice v enters at bar 2 * v, so the third voice of tiling 5 joins in bar 4.
    const int64_t takt = 16 * puls48;
    std::vector<vyxvst::KernEreignis> aus(256);
    std::set<int> kanaele[6];
    // A bar of 96000 samples is a whole number of 500-sample blocks, so no block straddles a bar
    // line and the index into kanaele stays below 6.
    for (int64_t s = 0; s < 6 * takt; s += 500)
    {
        m.transport(true, 120, s / 24000.0, 4);
        const int k = m.renderEreignisse(aus.data(), 256, s, 500);
        for (int i = 0; i < k; ++i)
            if ((aus[(size_t) i].status & 0xF0) == 0x90)
                kanaele[(s + aus[(size_t) i].versatz) / takt].insert(aus[(size_t) i].status & 15);
        // The mask has one bit per voice: 3 stands for two voices, 7 for three. It is read after
        // the second block of the bar, once the block on the bar line has been rendered.
        if (s == 3 * takt + 500)
        {
            EXPECT_EQ(m.aktivMaske(), 3u);
        }
        if (s == 4 * takt + 500)
        {
            EXPECT_EQ(m.aktivMaske(), 7u);
        }
    }
    EXPECT_EQ(kanaele[0], (std::set<int>{1}));
    EXPECT_EQ(kanaele[1], (std::set<int>{1}));
    EXPECT_EQ(kanaele[2], (std::set<int>{1, 2}));
    EXPECT_EQ(kanaele[3], (std::set<int>{1, 2}));
    EXPECT_EQ(kanaele[4], (std::set<int>{1, 2, 3}));
}

TEST(TesselkRender, SwingDelaysTheOddPulses)
{
    M m;
    m.setzeParam(M::pSwing, 60);   // 240 * 60 / 150 = 96 ticks, 2400 samples
    const auto an = noteAn(spielen(m, 8 * puls48));
    ASSERT_EQ(an.size(), 8u);
    // A sixteenth is 240 ticks here, so 96 ticks are 96 / 240 * 6000 = 2400 samples. Even pulses
    // stay on the grid, which keeps the delay from adding up.
    for (size_t k = 0; k < an.size(); ++k)
        EXPECT_EQ(an[k].zeit, (int64_t) k * puls48 + (k % 2 ? 2400 : 0)) << k;
}

TEST(TesselkRender, OutputModesChannelsBendsAndSameNoteCuts)
{
    struct Fall { int modus; int kanal0, kanal1; bool bend; };
    const Fall faelle[] = {{0, 1, 2, true}, {1, 0, 1, false}, {2, 0, 0, false}};
    for (const auto& f : faelle)
    {
        M m;
        m.setzeParam(M::pOut, (float) f.modus);
        const auto e = spielen(m, 8 * puls48);
        bool bend = false, regler = false;
        for (const auto& x : e)
        {
            bend |= x.typ() == 0xE0;
            regler |= x.typ() == 0xB0;
        }
        EXPECT_EQ(bend, f.bend) << f.modus;
        // The controllers exist to set the bend range, so they must appear in the same mode as the
        // bends and in no other.
        EXPECT_EQ(regler, f.bend) << f.modus;
        const auto an = noteAn(e);
        ASSERT_EQ(an.size(), 8u);
        EXPECT_EQ(an[0].kanal(), f.kanal0) << f.modus;
        // The third note belongs to pulse 2, the first one voice 1 plays, and so shows that
        // voice's channel.
        EXPECT_EQ(an[2].kanal(), f.kanal1) << f.modus;
    }
    // Single channel with unison roles: a voice's note ends the other voice's same note.
    M m;
    m.setzeParam(M::pOut, 2);
    m.setzeParam(M::pRoles, 2);
    // At full length the note voice 0 starts on pulse 1 would last until pulse 4 and overlap voice
    // 1 on pulse 2 at the same pitch. The running count follows the order of the list, so the cut
    // has to stand before the new note even when both share a sample.
    m.setzeParam(M::pLength, 100);
    int offen = 0;
    for (const auto& x : spielen(m, 16 * puls48))
    {
        if (x.typ() == 0x90)
            ++offen;
        else if (x.typ() == 0x80)
            --offen;
        EXPECT_LE(offen, 1) << "two notes 60 on channel 1 at " << x.zeit;
    }
}

TEST(TesselkRender, LittleRoomLeavesPlaceForNoteOffs)
{
    M m;
    m.setzeRate(48000);
    std::vector<vyxvst::KernEreignis> aus(256);
    m.transport(true, 120, 0, 4);
    const int k = m.renderEreignisse(aus.data(), 12, 0, 512);
    // Of the 12 places nine are held back, as many as there are channels in this mode, which
    // leaves 12 - 9 = 3 for other events.
    ASSERT_EQ(k, 3) << "three events of any kind, then only note-offs";
    for (int i = 0; i < k; ++i)
        EXPECT_EQ(aus[(size_t) i].status & 0xF0, 0xB0);
    m.setzeParam(M::pLength, 5);
    m.transport(true, 120, 512 / 24000.0, 4);
    // This block reaches to sample 6512. Pulse 1 starts at 6000 and, at 5 percent of three pulses,
    // lasts 900 samples to 6900, so its own note-off does not belong to the count.
    EXPECT_EQ(m.renderEreignisse(aus.data(), 256, 512, 6000), 3) << "the note-off of pulse 0, then pulse 1's bend and note";
}

TEST(TesselkRender, StopJumpAndResetEndNotesAsTheyShould)
{
    M m;
    m.setzeParam(M::pLength, 100);
    spielen(m, 2 * puls48 + 600);
    EXPECT_NE(m.anzeigeJson().find("\"pos\":2"), std::string::npos) << m.anzeigeJson();
    Lauf halt;
    halt.spielt = false;
    const auto e = spielen(m, 512, halt, 2 * puls48 + 600);
    // Pulse 1 of voice 0 holds until pulse 4 and pulse 2 of voice 1 until pulse 3, so both are
    // open when the transport stops. Their ends must fall on the first sample of the stopped
    // block.
    ASSERT_EQ(e.size(), 2u) << "the notes of pulses 1 and 2 still sound";
    for (const auto& x : e)
    {
        EXPECT_EQ(x.typ(), 0x80);
        EXPECT_EQ(x.zeit, 2 * puls48 + 600);
    }
    EXPECT_NE(m.anzeigeJson().find("\"pos\":-1"), std::string::npos);

    // A jump ends the sounding note and sends the bend range again.
    M s;
    s.setzeParam(M::pLength, 100);
    spielen(s, 2 * puls48 + 100);
    Lauf sprung;
    // The sample counter runs on while the song position leaps from about beat 0.5 to beat 10, and
    // that difference is what has to be recognised as a jump. Note-offs come before the new bend
    // range, so no open note is bent by it.
    sprung.startBeat = 10.0;
    const auto j = spielen(s, 512, sprung, 2 * puls48 + 100);
    ASSERT_FALSE(j.empty());
    ASSERT_GE(j.size(), 3u);
    EXPECT_EQ(j[0].typ(), 0x80);
    EXPECT_EQ(j[1].typ(), 0x80);
    EXPECT_EQ(j[2].typ(), 0xB0);

    // A reset forgets sounding notes without note-offs.
    M r;
    r.setzeParam(M::pLength, 100);
    spielen(r, 2 * puls48 + 100);
    // After a reset the stopped block that follows must stay silent, although notes were open
    // before it.
    r.zuruecksetzen();
    const auto nach = spielen(r, 512, halt, 2 * puls48 + 100);
    EXPECT_TRUE(nach.empty());
}

TEST(TesselkRender, ALeaderScaleAndReferencePitchTuneEveryNote)
{
    struct Fall { double a4; std::vector<float> stufen; };
    const Fall faelle[] = {{432.0, {0, 100, 200, 300, 400, 500, 600, 700, 800, 900, 1000, 1100}},
                           {440.0, {0, 150, 350, 550, 700, 850, 1050}}};
    for (const auto& f : faelle)
    {
        M m;
        m.setzeSkala(62, f.stufen.data(), (int) f.stufen.size(), 1200, f.a4);
        const uint8_t akkord[] = {62, 66};
        m.setzeAkkord(akkord, 2, 0);
        // Pitches are whole thousandths of a cent, so a semitone is 100000. The reference pitch is
        // rounded to a tenth of a cent: 432 Hz lies about 31.77 cents below 440 and becomes
        // -31800.
        const int64_t stimmung = std::llround(std::log2(f.a4 / 440.0) * 1200000.0 / 100.0) * 100;
        const auto e = spielen(m, 8 * puls48);
        int geprueft = 0;
        for (size_t i = 1; i < e.size(); ++i)
            if (e[i].typ() == 0x90)
            {
                // Channels start at 1 for voice 0, and with two voices on two chord notes the
                // voice number is also the chord index.
                const int stufe = m.akkordStufe(e[i].kanal() - 1);
                const int n = (int) f.stufen.size();
                const int64_t hoehe = std::llround(f.stufen[(size_t) (stufe % n)] * 1000.0) + 6200000 + stimmung
                                    + (stufe / n) * 1200000;
                // Rounds to the nearest key, a half going up, and leaves the rest to the bend. In
                // the second scale note 66 takes the step at 350 cents: 6200000 + 350000 = 6550000
                // gives key 66, and the remaining -50000 over a range of 48 semitones is -85, so
                // the bend is 8107.
                const int64_t note = (hoehe + 50000) / 100000;
                EXPECT_EQ(e[i].daten1, note) << i;
                ASSERT_EQ(e[i - 1].typ(), 0xE0);
                EXPECT_EQ(e[i - 1].daten1 | (e[i - 1].daten2 << 7),
                          8192 + (int) std::round((hoehe - note * 100000) * 8192.0 / 4800000.0)) << i;
                ++geprueft;
            }
        // Guards against a loop that finds no notes and therefore compares nothing.
        EXPECT_EQ(geprueft, 8);
    }
}

TEST(TesselkRender, HostileTransportScaleAndRateStayBounded)
{
    mustertest::feindlicheTransporte<M>(2048, [](M& m)
    {
        // Values like 1e30 overflow an integer pitch unless they are limited first, and NaN slips
        // through plain range comparisons because each of them is false. The ordinary 0.6 checks
        // that a usable step may stand among them.
        const float cent[] = {1e30f, -1e30f, NAN, 0.6f};
        const uint8_t akkord[] = {255, 0, 127};
        m.setzeSkala(1000000, cent, 4, 1e30f, 1e300);
        m.setzeAkkord(akkord, 3, 99);
        m.setzeParam(M::pRate, 0);
        m.setzeParam(M::pFill, 100);
        m.setzeParam(M::pTiling, 96);
    });
}

TEST(TesselkAnzeige, FreshStatusAndHitsAfterPlaying)
{
    M m;
    EXPECT_EQ(m.anzeigeJson(),
              "{\"mv\":1,\"n\":8,\"nv\":2,\"art\":1,\"pos\":-1,\"act\":0,\"hit\":[0,0,0,0,0,0,0,0,0],"
              "\"sets\":[[0,1,4,5],[2,3,6,7]]}");
    // The extra sample lets pulse 24 start, making 25 onsets: three rounds of four for each voice,
    // plus one more for voice 0, hence 13 and 12. The position still reads 7, which is 23 % 8.
    spielen(m, 24 * puls48 + 1);
    EXPECT_EQ(m.anzeigeJson(),
              "{\"mv\":1,\"n\":8,\"nv\":2,\"art\":1,\"pos\":7,\"act\":3,\"hit\":[13,12,0,0,0,0,0,0,0],"
              "\"sets\":[[0,1,4,5],[2,3,6,7]]}");
}

TEST(TesselkZustand, RoundTripsEveryParameterAsItsFloatPattern)
{
    M m;
    m.setzeParam(M::pTiling, 51);
    m.setzeParam(M::pOct, -2);
    m.setzeParam(M::pReg1 + 7, 2);
    const auto t = m.zustandText();
    // The head takes 9 characters, and each of the 43 fields takes 8 hex digits and a comma, less
    // the comma after the last: 395 in total. The pattern 424c0000 is the float 51.
    ASSERT_EQ(t.size(), 9u + 43 * 9 - 1);
    EXPECT_EQ(t.substr(0, 27), "tesselk1;424c0000,40000000,");
    M b;
    EXPECT_TRUE(b.zustandLaden(t));
    EXPECT_EQ(b.zustandText(), t);
}

TEST(TesselkZustand, OtherHeadsAndNonNumbersLeaveParametersAsTheyAre)
{
    auto feld = [](float v)
    {
        // Eight digits and the closing zero. The padding in the format matters, because a shorter
        // field would not be read.
        char s[9];
        std::snprintf(s, sizeof s, "%08x", std::bit_cast<uint32_t>(v));
        return std::string(s);
    };
    struct Fall { std::string text; bool angenommen; float tiling, rate; };
    // Acceptance depends on the head alone, so a text may be accepted and still change nothing. In
    // the last row the bad digits make the first field 0, yet the second is still read from its
    // own place.
    const Fall faelle[] = {
        {"", false, 7, 4},
        {"tesselk2;" + feld(3) + "," + feld(1), false, 7, 4},
        {"TESSELK1;" + feld(3), false, 7, 4},
        {"tesselk1;" + feld(NAN) + "," + feld(INFINITY), true, 7, 4},   // no number, no change
        {"tesselk1;" + feld(3) + "," + feld(-INFINITY), true, 3, 4},
        {"tesselk1;" + feld(3) + ",4000", true, 3, 4},                   // a field needs 8 characters
        {"tesselk1;" + feld(12), true, 12, 4},                           // only the fields it holds
        {"tesselk1;zz" + feld(1).substr(2) + "," + feld(1), true, 0, 1},  // reading stops at a non-digit
    };
    for (const auto& f : faelle)
    {
        M m;
        // Start values that differ from those in the texts tell a skipped field from one that was
        // written.
        m.setzeParam(M::pTiling, 7);
        m.setzeParam(M::pRate, 4);
        EXPECT_EQ(m.zustandLaden(f.text), f.angenommen) << f.text;
        EXPECT_FLOAT_EQ(m.param(M::pTiling), f.tiling) << f.text;
        EXPECT_FLOAT_EQ(m.param(M::pRate), f.rate) << f.text;
        EXPECT_FLOAT_EQ(m.param(M::pVel), 96) << f.text;
    }
}

TEST(TesselkPresets, SeventySixRowsWithTheReferenceValues)
{
    const auto& l = M::presets();
    ASSERT_EQ(l.size(), 76u);
    std::set<std::string> namen;
    for (const auto& p : l)
    {
        namen.insert(p.name);
        for (int i = 0; i < M::paramZahl; ++i)
        {
            EXPECT_GE(p.werte[(size_t) i], M::zeilen()[i].min) << p.name;
            EXPECT_LE(p.werte[(size_t) i], M::zeilen()[i].max) << p.name;
        }
    }
    EXPECT_EQ(namen.size(), 76u);
    struct Kategorie { int von; const char* name; };
    // Each number is the index of a row that must carry this category, so inserting or moving a
    // preset shifts these and the indices in the reference table below.
    const Kategorie kat[] = {{0, "Clean"}, {12, "Hocket"}, {19, "Gaps"}, {27, "Filler"}, {33, "Build"},
                             {41, "Augment"}, {52, "Maze"}, {58, "Wide"}, {66, "Drift"}};
    for (const auto& k : kat)
        EXPECT_EQ(l[(size_t) k.von].kategorie, k.name) << k.von;
    struct Referenz { int index; const char* name; std::vector<std::pair<int, float>> werte; };
    const Referenz referenzen[] = {
        {0, "Round Three", {{M::pTiling, 6}, {M::pRate, 2}, {M::pLength, 80}}},
        {12, "Block Unison", {{M::pTiling, 5}, {M::pWeave, 0}, {M::pLength, 60}}},
        {23, "One Thread", {{M::pTiling, 51}, {M::pPull1, 1}, {M::pPull1 + 4, 1}, {M::pPull1 + 5, 0}}},
        {29, "Echo Holes", {{M::pFill, 85}, {M::pFillreg, 2}, {M::pSeed, 5}, {M::pPull1 + 2, 1}}},
        {54, "Seventy Two C", {{M::pTiling, 98}, {M::pRate, 4}, {M::pRoles, 3}}},
        {60, "Octave Ladder", {{M::pReg1, 2}, {M::pReg1 + 3, -1}, {M::pReg1 + 5, -2}}},
        {64, "Quiet Weave", {{M::pVel, 52}, {M::pAccent, 20}, {M::pLength, 100}}},
        {75, "Slow Fifteen", {{M::pTiling, 80}, {M::pRate, 0}, {M::pRot, 4}, {M::pMirror, 1}}},
    };
    for (const auto& r : referenzen)
    {
        EXPECT_EQ(l[(size_t) r.index].name, r.name);
        for (const auto& [i, w] : r.werte)
            EXPECT_FLOAT_EQ(l[(size_t) r.index].werte[(size_t) i], w) << r.name << " " << M::zeilen()[i].id;
    }

    // The value 300 is beyond the tiling range but draws no message. The check reports the unknown
    // id, and the row passes its values as a begin and end pointer.
    static const TabellenWert werte[] = {{"tiling", 300}, {"nope", 3}};
    const TabellenPreset zeile{"Test Row", "Clean", werte, werte + 2};
    EXPECT_EQ(mustertest::presetMeldungen("Tesselk", &zeile, 1, M::zeilen(), M::paramZahl),
              "Tesselk-Preset Test Row: Parameter nope fehlt\n");
    int n = 0;
    const auto* t = tesselkTabelle(&n);
    EXPECT_EQ(mustertest::presetMeldungen("Tesselk", t, n, M::zeilen(), M::paramZahl), "");
}

TEST(TesselkPresets, ChoosingOneWritesItsValuesAndCountsTheGridChange)
{
    M m;
    // Velocity is moved off its default first, to show that a preset also writes back values it
    // shares with the defaults.
    m.setzeParam(M::pVel, 30);
    const int v = m.kartenVersion();
    m.presetAnwenden(23);
    EXPECT_FLOAT_EQ(m.param(M::pTiling), 51);
    EXPECT_FLOAT_EQ(m.param(M::pVel), 96);
    EXPECT_FLOAT_EQ(m.param(M::pPull1 + 3), 1);
    // Asks for a higher count and not for exactly one more, since a preset may change several grid
    // parameters.
    EXPECT_GT(m.kartenVersion(), v);
    m.presetAnwenden(900);   // clamped to the last row
    EXPECT_FLOAT_EQ(m.param(M::pTiling), 80);
}

TEST(TesselkKern, OwnMakeAnswers)
{
    vyxvst::K_tesselk k;
    EXPECT_EQ(k.paramAnzahl(), 43);
    // Indices outside the range answer with the last or the first entry, so the returned pointer
    // can be read without a check.
    EXPECT_STREQ(k.paramInfo(99)->id, "reg8");
    EXPECT_STREQ(k.paramInfo(-1)->id, "tiling");
    EXPECT_EQ(k.presetZahl(), 76);
    EXPECT_STREQ(k.presetName(41), "Two Speeds");
    EXPECT_STREQ(k.presetName(900), "Slow Fifteen");
    int n = 0;
    EXPECT_EQ(k.presetWerte(41, &n)[M::pTiling], 74.0f);
    EXPECT_EQ(n, 43);
    for (int i = 0; i < 43; ++i)
        EXPECT_TRUE(k.istGanzzahlig(i));
    EXPECT_TRUE(k.istNotengeber());
    EXPECT_FALSE(k.nimmtMidi()) << "played notes pass to the instrument after it";
    EXPECT_TRUE(k.hatLeiterParameter());
    EXPECT_TRUE(k.sendetMpe());
    k.setzeParam(M::pOut, 1);
    EXPECT_FALSE(k.sendetMpe());
    k.setzeParam(M::pOut, 0);

    const uint8_t akkord[] = {62, 65};
    k.setzeAkkord(akkord, 2, 0);
    // Note 65 lies five semitones above the root 60, and without a scale set the steps are
    // semitones.
    EXPECT_EQ(k.motor.akkordStufe(1), 5);
    k.setzeFolgeGrundton(true, 5);   // no fallback scale: the chord stays where it was
    EXPECT_EQ(k.motor.akkordStufe(1), 5);
    k.extra("line", "1");
    k.presetGewaehlt(12);
    EXPECT_FLOAT_EQ(k.motor.param(M::pWeave), 0);

    vyxvst::KernEreignis aus[300];
    k.setzeRate(48000);
    k.transport(true, 120, 0, 4);
    // The caller claims room for 1000 events while the array holds 300. The core's own limit of
    // 256 per block is what keeps the writes inside it.
    EXPECT_LE(k.noten(aus, 1000, 0, 512, false), 256);
    // Loading its own saved text must leave the tiling of preset 12 as it was.
    k.ladeZustand(k.zustand());
    EXPECT_FLOAT_EQ(k.motor.param(M::pTiling), 5);
}
