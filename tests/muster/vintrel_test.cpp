// vintrel: the pulse grid under zoom and movement, figures and aim, velocities, pitch
// and channels, rendering across blocks, loops, stops and relocations, line commands,
// state text, presets and the kernel.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include "MusterHilfe.h"
#include "vintrel/K_vintrel.h"
#include "vintrel/VintrelMotor.h"
#include "vintrel/VintrelPresets.h"

using namespace vyxmuster;
using mustertest::Ereignis;
using mustertest::Lauf;
using mustertest::noteAn;
using mustertest::spielen;

namespace
{
using M = VintrelMotor;
constexpr int64_t beat48 = 24000;   // samples per quarter note at 48 kHz, 120 bpm
// The default line has eight steps, written twice to fill the 16 places.
const std::string standardText = "vintrel1;0,2,4,5,4,2,3,1,0,2,4,5,4,2,3,1";

// Holds the engine's values as they were when it was made. A change to the engine needs a new
// snapshot, as the tests below take after setzeParam or transport. Through w a test can also edit
// the copy and leave the engine alone.
struct Werte
{
    std::unique_ptr<VintrelWerte> w = std::make_unique<VintrelWerte>();
    explicit Werte(const M& m) { m.schnappschuss(*w, false); }
    const VintrelWerte& operator*() const { return *w; }
};

// The engine with some parameters set.
std::unique_ptr<M> motor(std::initializer_list<std::pair<int, float>> werte)
{
    auto m = std::make_unique<M>();
    for (const auto& [i, v] : werte)
        m->setzeParam(i, v);
    return m;
}

std::vector<Ereignis> vonTyp(const std::vector<Ereignis>& e, int typ)
{
    std::vector<Ereignis> a;
    for (const auto& x : e)
        if (x.typ() == typ)
            a.push_back(x);
    return a;
}
} // namespace

// At zoom 2 a scaffold tone spans 2^2 = 4 pulses, so pulses 0, 4, 8 and 12 play the line's steps
// 0, 2, 4 and 5. The pulses between walk toward the next tone: from 0 to 2 they read 0, 1, 2, 2.
TEST(VintrelPuls, TheWorkedExampleOfTheDefaults)
{
    M m;
    const Werte w(m);
    EXPECT_EQ(M::teilung(*w, 0), 4);
    // step, layer, length for pulses 0..15.
    const int stufe[16] = {0, 1, 2, 2, 2, 3, 4, 4, 4, 5, 6, 5, 5, 6, 6, 5};
    for (int j = 0; j < 16; ++j)
    {
        const Puls p = M::puls(*w, j);
        // Layer 0 is the scaffold on multiples of four, layer 1 the mid on the other even pulses,
        // layer 2 the fast pulses on the odd ones.
        const int schicht = j % 4 == 0 ? 0 : j % 2 == 0 ? 1 : 2;
        EXPECT_EQ(p.stufe, stufe[j]) << j;
        EXPECT_EQ(p.schicht, schicht) << j;
        EXPECT_EQ(p.laenge, schicht == 0 ? 4 : schicht == 1 ? 2 : 1) << j;
        EXPECT_EQ(p.staerke, schicht == 0 ? 107 : schicht == 1 ? 78 : 67) << j;
        EXPECT_TRUE(p.klingt);
    }
    // There is nothing before pulse 0, so gueltig has to be looked at before the other fields mean
    // anything.
    EXPECT_FALSE(M::puls(*w, -1).gueltig);

    // The first notes: scaffold 48 on channel index 1 for 43200 samples, fast 62 on 8, mid 64 on 5.
    const auto e = spielen(m, beat48 * 2);
    std::map<int, Ereignis> an, aus;   // by channel
    for (const auto& x : e)
    {
        if (x.typ() == 0x90 && !an.count(x.kanal())) an[x.kanal()] = x;
        if (x.typ() == 0x80 && !aus.count(x.kanal())) aus[x.kanal()] = x;
    }
    struct Note { int kanal, note; int64_t zeit; };
    for (const Note& n : {Note{1, 48, 0}, Note{8, 62, 12000}, Note{5, 64, 24000}})
    {
        ASSERT_TRUE(an.count(n.kanal)) << n.kanal;
        EXPECT_EQ(an[n.kanal].daten1, n.note) << n.kanal;
        EXPECT_EQ(an[n.kanal].zeit, n.zeit) << n.kanal;
    }
    // Four pulses of 12000 samples make 48000, and the default gate holds 90 percent of that.
    EXPECT_EQ(aus[1].zeit, 43200);
    // The default scale falls on whole semitones, so the bends stay at the centre, 8192.
    for (const auto& x : vonTyp(e, 0xE0))
        EXPECT_EQ(x.daten1 | (x.daten2 << 7), 8192);
}

// A scaffold tone spans two to the power of the zoom: 1 pulse at 0, 16 at 4. Mode 0 rounds the
// zoom first, so 1.4 counts as 1 and gives 2; smooth mode rounds the result, so 1.585 gives 3.
TEST(VintrelPuls, ZoomSpansAndLayers)
{
    struct Fall
    {
        const char* was;
        float zoom, zmode, midsplit;
        int n;
        std::vector<int> schicht, laenge;   // pulses 0..15 of group 0
    };
    // Spans start again with each group of 16 pulses. A span of 3 fits five times and leaves pulse
    // 15 as a scaffold tone of its own, so its length is cut to 1 at the end of the group.
    const Fall faelle[] = {
        {"zoom 0: every pulse a scaffold tone", 0, 0, 0, 1,
         std::vector<int>(16, 0), std::vector<int>(16, 1)},
        {"zoom 4: one tone a group, mid every four", 4, 0, 0, 16,
         {0, 2, 2, 2, 1, 2, 2, 2, 1, 2, 2, 2, 1, 2, 2, 2}, {16, 1, 1, 1, 4, 1, 1, 1, 4, 1, 1, 1, 4, 1, 1, 1}},
        {"zoom 4, mid split 1/2", 4, 0, 1, 16,
         {0, 2, 2, 2, 2, 2, 2, 2, 1, 2, 2, 2, 2, 2, 2, 2}, {16, 1, 1, 1, 1, 1, 1, 1, 8, 1, 1, 1, 1, 1, 1, 1}},
        {"zoom 4, no mid", 4, 0, 2, 16,
         {0, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2}, {16, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}},
        {"smooth 1.585: five tones of three and one of one", 1.585f, 1, 0, 3,
         {0, 2, 1, 0, 2, 1, 0, 2, 1, 0, 2, 1, 0, 2, 1, 0}, {3, 1, 1, 3, 1, 1, 3, 1, 1, 3, 1, 1, 3, 1, 1, 1}},
        {"steps round 1.4 to 1", 1.4f, 0, 0, 2,
         {0, 2, 0, 2, 0, 2, 0, 2, 0, 2, 0, 2, 0, 2, 0, 2}, {2, 1, 2, 1, 2, 1, 2, 1, 2, 1, 2, 1, 2, 1, 2, 1}},
    };
    for (const auto& f : faelle)
    {
        const auto m = motor({{M::pZoom, f.zoom}, {M::pZmode, f.zmode}, {M::pMidsplit, f.midsplit}});
        const Werte w(*m);
        EXPECT_EQ(M::teilung(*w, 0), f.n) << f.was;
        for (int j = 0; j < 16; ++j)
        {
            const Puls p = M::puls(*w, j);
            EXPECT_EQ(p.schicht, f.schicht[(size_t) j]) << f.was << ", pulse " << j;
            EXPECT_EQ(p.laenge, f.laenge[(size_t) j]) << f.was << ", pulse " << j;
        }
    }
    // Smooth zoom: every span 1..16, the nearest to 2^z.
    const auto m = motor({{M::pZmode, 1}});
    // Not const, so the loop can write the zoom straight into the snapshot. It is kept there in
    // thousandths: 2.32 becomes 2320.
    Werte w(*m);
    std::vector<int> n;
    // Pairs sit on both sides of a change: 2^0.584 is just under 1.5 and gives 1, 2^0.585 is just
    // over it and gives 2. From 15 to 16 the change lies at log2(15.5), about 3.954.
    for (double z : {0.0, 0.584, 0.585, 2.32, 2.81, 3.953, 3.954, 4.0})
    {
        w.w->zoom = std::llround(z * 1000);
        n.push_back(M::teilung(*w, 0));
    }
    EXPECT_EQ(n, (std::vector<int>{1, 1, 2, 5, 7, 15, 16, 16}));
}

// With one pulse to a tone no pulse is left between the tones for a figure. The line starts over
// after len places: pulse 17 of a line of five reads place 2, which is step 4.
TEST(VintrelPuls, ZeroZoomPlaysTheLineInOrder)
{
    const auto m = motor({{M::pZoom, 0}, {M::pLen, 5}});
    const Werte w(*m);
    for (int j : {0, 3, 4, 5, 17, 99})
        EXPECT_EQ(M::puls(*w, j).stufe, (*w).linie[j % 5]) << j;
}

// Groups differ in how many tones they hold, so the place in the line does not follow from the
// pulse number alone; tonBasis gives the tones before a group. A group with n pulses a tone adds
// 16 / n: in the rise 16, 8, 4, 2 add 1, 2, 4, 8, so group 4 starts at 15.
TEST(VintrelBewegung, ZoomTravelsOverTheBars)
{
    struct Fall
    {
        const char* was;
        float move, zoom, to, mbars;
        std::vector<int> n;            // groups 0..7
        std::vector<int64_t> basis;    // first tone of groups 0..7
    };
    const Fall faelle[] = {
        // Rise from 4 to 0 over 8 bars of eighths: Q = 4, P = 0, 1, 3, 7, 15.
        {"rise", 3, 4, 0, 3, {16, 8, 4, 2, 1, 1, 1, 1}, {0, 1, 3, 7, 15, 31, 47, 63}},
        // Triangle 4 -> 0 -> 4 over the same four groups.
        {"triangle", 1, 4, 0, 3, {16, 4, 1, 4, 16, 4, 1, 4}, {0, 1, 5, 21, 25, 26, 30, 46}},
        // Saw from 0 to 4: a zoom step a group, 1, 2, 4, 8 pulses, then back to 1.
        {"saw", 2, 0, 4, 3, {1, 2, 4, 8, 1, 2, 4, 8}, {0, 16, 24, 28, 30, 46, 54, 58}},
        {"off", 0, 2, 0, 3, {4, 4, 4, 4, 4, 4, 4, 4}, {0, 4, 8, 12, 16, 20, 24, 28}},
    };
    for (const auto& f : faelle)
    {
        const auto m = motor({{M::pMove, f.move}, {M::pZoom, f.zoom}, {M::pTo, f.to}, {M::pMbars, f.mbars}});
        const Werte w(*m);
        EXPECT_EQ((*w).Q, f.move == 0 ? 0 : 4) << f.was;
        for (int g = 0; g < 8; ++g)
        {
            EXPECT_EQ(M::teilung(*w, g), f.n[(size_t) g]) << f.was << ", group " << g;
            // When a cycle repeats, the tone count runs on: the triangle's four groups hold 1, 4,
            // 16 and 4 tones, 25 in all, so group 4 starts at 25 and group 5 at 26. The rise does
            // not repeat but stays at its goal.
            EXPECT_EQ(M::tonBasis(*w, g), f.basis[(size_t) g]) << f.was << ", group " << g;
        }
    }
    // The cycle length follows the bar: 3/4 over 8 bars of eighths is 24 quarters = 3 groups.
    const auto m = motor({{M::pMove, 1}, {M::pMbars, 3}});
    // The bar length reaches the engine with transport, so the snapshot has to be taken after it;
    // a bar of four quarters would give 4.
    m->transport(false, 120, 0, 3);
    EXPECT_EQ((*Werte(*m)).Q, 3);
}

// Pulse 0 is the group's scaffold tone. The others add two parts: a straight line toward the next
// tone, scaled by aim, and the figure's offset, scaled by reach. From 0 to 4 with aim 100, pulse 2
// stands at 0.5 and rounds to 1; with aim 50 that happens at pulse 4.
TEST(VintrelFigur, OffsetsOfTheFigures)
{
    struct Fall
    {
        const char* was;
        float fig, reach, aim;
        std::vector<int> stufe;   // pulses 0..15 at zoom 4 over a line of 0, 4
    };
    // The arc's offset grows evenly up to pulse 8 and falls again, so pulse 6 has 1.5, rounded to
    // 2. The spiral changes sides like the zigzag while its size shrinks evenly: 1.5 at pulse 4
    // still rounds to 2, 1.375 at pulse 5 to 1.
    const Fall faelle[] = {
        {"walk, aim 0 stays", 0, 2, 0, std::vector<int>(16, 0)},
        {"pendulum: odd pulses +2", 2, 2, 0, {0, 2, 0, 2, 0, 2, 0, 2, 0, 2, 0, 2, 0, 2, 0, 2}},
        {"zigzag: odd +2, even -2", 3, 2, 0, {0, 2, -2, 2, -2, 2, -2, 2, -2, 2, -2, 2, -2, 2, -2, 2}},
        {"arp: 0, 1, 2, 1 times the reach", 4, 2, 0, {0, 2, 4, 2, 0, 2, 4, 2, 0, 2, 4, 2, 0, 2, 4, 2}},
        {"arc rises to the middle", 1, 2, 0, {0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 2, 1, 1, 1, 1, 0}},
        {"spiral closes in", 5, 2, 0, {0, 2, -2, 2, -2, 1, -1, 1, -1, 1, -1, 1, -1, 0, 0, 0}},
        {"walk, aim 100 walks to the next tone", 0, 0, 100, {0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4}},
        {"reach 0 keeps every figure on the aim line", 3, 0, 50, {0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2}},
    };
    for (const auto& f : faelle)
    {
        const auto m = motor({{M::pZoom, 4}, {M::pFig, f.fig}, {M::pReach, f.reach}, {M::pAim, f.aim},
                              {M::pLen, 2}});
        // In a line of two places the tone after place 0 is place 1, so step 4 is the goal that
        // aim walks to.
        m->seitenBefehl("scaf", "1,4");
        m->seitenBefehl("scaf", "0,0");
        const Werte w(*m);
        std::vector<int> s;
        for (int j = 0; j < 16; ++j)
            s.push_back(M::puls(*w, j).stufe);
        EXPECT_EQ(s, f.stufe) << f.was;
    }
    // Scatter: seeded offsets within ±reach, the same for the same seed.
    const auto m = motor({{M::pZoom, 4}, {M::pFig, 6}, {M::pReach, 3}, {M::pAim, 0}, {M::pLen, 2}});
    // Both places are now 0 and so is aim, which leaves a pulse's step as nothing but its offset.
    m->seitenBefehl("scaf", "1,0");
    const Werte w(*m);
    std::set<int> gesehen;
    // Scaffold pulses are left out because they carry no offset. The 300 others must hit all seven
    // values, so both the limits and the spread are checked.
    for (int j = 0; j < 320; ++j)
        if (j % 16 != 0)
            gesehen.insert(M::puls(*w, j).stufe);
    EXPECT_EQ(gesehen, (std::set<int>{-3, -2, -1, 0, 1, 2, 3}));
    // The root adds scale steps after the figure.
    const auto hoch = motor({{M::pZoom, 0}, {M::pRoot, -12}});
    // 24 is the highest step the line takes, and the root of -12 moves the finished step to 12.
    hoch->seitenBefehl("scaf", "0,24");
    EXPECT_EQ(M::puls(*Werte(*hoch), 0).stufe, 12);
}

// A muted pulse stays in the grid but has klingt false and velocity 0. Of 4000 pulses at zoom 2,
// 1000 are scaffold tones and must sound; about nine in ten of the other 3000 should be silent.
TEST(VintrelPuls, RestsNeverSilenceTheScaffold)
{
    const auto m = motor({{M::pZoom, 2}, {M::pRests, 90}});
    const Werte w(*m);
    int pulse = 0, stumm = 0;
    for (int j = 0; j < 4000; ++j)
    {
        const Puls p = M::puls(*w, j);
        if (p.schicht == 0)
        {
            EXPECT_TRUE(p.klingt) << j;
            continue;
        }
        ++pulse;
        if (!p.klingt)
        {
            ++stumm;
            EXPECT_EQ(p.staerke, 0);
        }
    }
    // Over 3000 draws a chance of 0.9 scatters by about 0.005, so 0.03 leaves ample room and still
    // notices a wrong probability.
    EXPECT_NEAR((double) stumm / pulse, 0.9, 0.03);
}

// The layer's level is raised by the pulse's weight in percent, here with full accent. Scaffold:
// 80 * 1.30 = 104. Mid: half of 80 is 40, and 40 * 1.20 = 48. Fast: 56 * 1.08 = 60.48, cut to 60.
TEST(VintrelPuls, VelocityFromLevelAccentAndJitter)
{
    const auto m = motor({{M::pZoom, 4}, {M::pAccent, 100}, {M::pLvl1, 50}, {M::pVel, 80}});
    const Werte w(*m);
    EXPECT_EQ(M::puls(*w, 0).staerke, 104);   // scaffold 80 with weight 30
    EXPECT_EQ(M::puls(*w, 4).staerke, 48);    // mid 40 on a multiple of four: weight 20
    EXPECT_EQ(M::puls(*w, 2).staerke, 60);    // fast 56, even: weight 8
    EXPECT_EQ(M::puls(*w, 1).staerke, 56);    // fast, odd: no accent
    // 127 * 1.30 would be 165, so this reaches the upper limit of a MIDI velocity.
    m->setzeParam(M::pVel, 127);
    EXPECT_EQ(M::puls(*Werte(*m), 0).staerke, 127);
    // Zoom 0 and accent 0 give the pulses one common level of 96, so the differences are jitter
    // alone: 25 percent of 96 is 24, and offsets from -24 to 23 allow 72 to 119.
    const auto z = motor({{M::pZoom, 0}, {M::pJitter, 25}, {M::pAccent, 0}});
    const Werte wz(*z);
    std::set<int> v;
    for (int j = 0; j < 200; ++j)
    {
        const int s = M::puls(*wz, j).staerke;
        EXPECT_GE(s, 96 - 24);
        EXPECT_LE(s, 96 + 23);
        v.insert(s);
    }
    // The bounds alone would also accept a jitter that stands still; more than 20 of the 48
    // possible values show that it moves.
    EXPECT_GT(v.size(), 20u);
}

// Step 1 lies 50 cents above 60, rounds up to note 61, and the bend takes half a semitone back.
// With a bend range of 48 semitones that is 0.5 / 48 * 8192, about 85, so 8192 - 85 = 8107. Step 3
// at 150 cents rounds to 62 with the same bend.
TEST(VintrelTon, PitchAndChannelsByOutput)
{
    // The leader's quarter-tone step in MPE: the note rounds, the bend carries the rest.
    const float viertel[] = {50, 100, 150};
    struct Fall { float out; int stufe, note, bend; };
    const Fall faelle[] = {{0, 1, 61, 8107}, {0, 3, 62, 8107}, {1, 1, 61, 8192}};
    for (const auto& f : faelle)
    {
        const auto m = motor({{M::pOut, f.out}});
        m->setzeSkala(60, viertel, 3, 200, 440);
        const Werte w(*m);
        int note = 0, bend = 0;
        m->tonhoehe(*w, f.stufe, 1, &note, &bend);
        EXPECT_EQ(note, f.note) << f.stufe;
        if (f.out == 0) { EXPECT_EQ(bend, f.bend) << f.stufe; }
    }
    // Channels: MPE layers on 1..3, 4..6, 7..9; Layers on 0, 1, 2; Single on 0.
    for (float out : {0.0f, 1.0f, 2.0f})
    {
        const auto m = motor({{M::pOut, out}});
        std::set<int> kanal[3];
        const Werte w(*m);
        // Eight beats are 16 pulses: four scaffold, four mid and eight fast ones, enough for each
        // layer to go through its three channels.
        for (const auto& x : noteAn(spielen(*m, 8 * beat48)))
        {
            // The layer of the pulse on that sample.
            const int j = (int) (x.zeit / 12000);
            kanal[M::puls(*w, j).schicht].insert(x.kanal());
        }
        // Read as soll[out][layer]: row 0 is MPE, row 1 puts all layers on channel index 0, row 2
        // gives each layer one channel.
        const std::set<int> soll[3][3] = {{{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}, {{0}, {0}, {0}}, {{0}, {1}, {2}}};
        for (int e = 0; e < 3; ++e)
            EXPECT_EQ(kanal[e], soll[(int) out][e]) << "out " << out << " layer " << e;
    }
}

TEST(VintrelRender, TheSameNotesForEveryBlockSizeAndRate)
{
    for (double rate : {44100.0, 48000.0, 96000.0})
    {
        std::vector<Ereignis> erste;
        for (int block : {32, 100, 512, 2048})
        {
            SCOPED_TRACE(std::to_string(rate) + " Hz, block " + std::to_string(block));
            M m;
            Lauf l;
            l.rate = rate;
            l.block = block;
            auto e = spielen(m, (int64_t) (rate * 4), l);
            // Sorting by time, status and data takes the order of events on the same sample out of
            // the comparison; what must agree is which events fall on which sample.
            std::sort(e.begin(), e.end(), [](const Ereignis& a, const Ereignis& b)
                      { return std::tie(a.zeit, a.status, a.daten1, a.daten2) < std::tie(b.zeit, b.status, b.daten1, b.daten2); });
            const auto an = noteAn(e);
            ASSERT_EQ(an.size(), 16u);   // every eighth of 8 beats sounds
            for (const auto& x : an)
            {
                // At 120 bpm four eighths pass in a second. An onset may lie one sample off the
                // nearest eighth, which leaves room for rounding.
                const double achtel = rate / 4;
                EXPECT_LE(std::fabs(x.zeit - std::round(x.zeit / achtel) * achtel), 1.0) << x.zeit;
            }
            if (erste.empty())
                erste = e;
            else
                mustertest::gleicheEreignisse(e, erste);
        }
    }
}

// The bend range set-up goes out whole or not at all: a block with room for 10 events gets none of
// it, and it follows in a later block with room for 64. After playing through an output without
// bends it is due again.
TEST(VintrelRender, BendRangeOnceAndAgainAfterSingleOutput)
{
    M m;
    std::vector<vyxvst::KernEreignis> aus(2048);
    m.setzeRate(48000);
    m.transport(true, 120, 0, 4);
    EXPECT_EQ(m.renderEreignisse(aus.data(), 10, 0, 512) <= 10, true);
    for (int i = 0; i < 10; ++i)
        EXPECT_NE(aus[(size_t) i].status & 0xF0, 0xB0) << "no room for the set-up below 64 events";
    m.transport(true, 120, 512 / 24000.0, 4);
    ASSERT_GE(m.renderEreignisse(aus.data(), 64, 512, 512), 45);
    // Fifteen channels, indices 1 to 15, get three controllers each. In MIDI 101 and 100 select
    // the registered parameter and 6 then sets its value, so the order matters.
    for (int k = 0; k < 45; ++k)
    {
        const int cc[] = {101, 100, 6};
        EXPECT_EQ(aus[(size_t) k].status, 0xB0 | (1 + k / 3));
        EXPECT_EQ(aus[(size_t) k].daten1, cc[k % 3]);
    }
    m.setzeParam(M::pOut, 1);
    const auto einzeln = spielen(m, 4 * beat48, {}, 1024);
    ASSERT_FALSE(noteAn(einzeln).empty());
    for (const auto& x : einzeln)
        EXPECT_TRUE(x.typ() == 0x90 || x.typ() == 0x80) << std::hex << x.status;
    m.setzeParam(M::pOut, 0);
    Lauf l;
    l.startBeat = (1024 + 4 * beat48) / (double) beat48;
    const auto wieder = spielen(m, 512, l, 1024 + 4 * beat48);
    EXPECT_EQ(vonTyp(wieder, 0xB0).size(), 45u);
}

// Three breaks in the song position are tried: transport stopped, restart asked for, and a jump of
// three beats. The held note must end on the block's first sample, 6000, long before its planned
// end at 43200.
TEST(VintrelRender, StopRestartAndRelocationEndHeldNotesAtTheBlockStart)
{
    enum Art { stopp, neustart, sprung };
    for (Art art : {stopp, neustart, sprung})
    {
        M m;
        spielen(m, 6000);   // the scaffold note of pulse 0 sounds on
        Lauf l;
        l.startBeat = 6000.0 / beat48;
        if (art == stopp) l.spielt = false;
        if (art == neustart) m.neustartAnfordern();
        if (art == sprung) l.startBeat += 3.0;
        const auto e = spielen(m, 512, l, 6000);
        const auto aus = vonTyp(e, 0x80);
        ASSERT_EQ(aus.size(), 1u) << art;
        EXPECT_EQ(aus[0].zeit, 6000) << art;
        EXPECT_EQ(aus[0].daten1, 48) << art;
        if (art == stopp) { EXPECT_TRUE(noteAn(e).empty()); }
    }
    // A contiguous block carries the note on.
    M m;
    spielen(m, 6000);
    Lauf l;
    // The counter-check: 6000 samples are a quarter of a beat, so the position joins on exactly
    // and no note-off may appear.
    l.startBeat = 6000.0 / beat48;
    EXPECT_TRUE(vonTyp(spielen(m, 512, l, 6000), 0x80).empty());
}

// Movement, scatter and rests must follow from the song position and not from what was played
// before. A fresh engine starting at beat 24 therefore has to give the same note-ons as beats 24
// to 40 of a full run.
TEST(VintrelRender, AJumpPlaysWhatTheSongPlaysThere)
{
    const auto m = motor({{M::pMove, 1}, {M::pMbars, 3}, {M::pFig, 6}, {M::pRests, 30}});
    const auto ganz = noteAn(spielen(*m, 40 * beat48));
    const auto n = motor({{M::pMove, 1}, {M::pMbars, 3}, {M::pFig, 6}, {M::pRests, 30}});
    Lauf l;
    l.startBeat = 24.0;
    const auto ab = noteAn(spielen(*n, 16 * beat48, l, 24 * beat48));
    std::vector<Ereignis> soll;
    // Note-ons alone are compared, because the full run may also end notes begun before beat 24,
    // which the late start did not play.
    for (const auto& x : ganz)
        if (x.zeit >= 24 * beat48)
            soll.push_back(x);
    mustertest::gleicheEreignisse(ab, soll);
}

// Gate 200 holds the first scaffold tone for 96000 samples, past the loop end at 48000, so the
// wrap has to end it. The second block starts 300 samples before that end, which puts the wrap at
// offset 300 inside it.
TEST(VintrelRender, LoopWrapEndsNotesAndPlaysTheLoopStart)
{
    M m;
    m.setzeParam(M::pGate0, 200);
    m.setzeSchleife(true, 0.0, 2.0);
    m.setzeRate(48000);
    std::vector<vyxvst::KernEreignis> aus(2048);
    m.transport(true, 120, 0, 4);
    m.renderEreignisse(aus.data(), 256, 0, 2 * beat48 - 300);
    m.transport(true, 120, (2 * beat48 - 300) / (double) beat48, 4);
    const int k = m.renderEreignisse(aus.data(), 256, 2 * beat48 - 300, 1000);
    bool aus300 = false, scaffold300 = false;
    for (int i = 0; i < k; ++i)
    {
        const auto& x = aus[(size_t) i];
        if ((x.status & 0xF0) == 0x80 && x.versatz == 300) aus300 = true;
        // Note 48 tells the wrap from plain running on: without a loop the scaffold tone due at
        // beat 2 is pulse 4, which plays step 2 and so note 52.
        if ((x.status & 0xF0) == 0x90 && x.versatz == 300 && x.daten1 == 48 && (x.status & 15) == 1)
            scaffold300 = true;
    }
    EXPECT_TRUE(aus300);
    EXPECT_TRUE(scaffold300) << "the scaffold tone of ppq 0 right after the wrap";
}

// With the line cleared the pulses share one pitch, and gate 200 lets a note reach beyond the next
// pulse. The earlier note has to end ahead of the new note-on, in the list as well as in time, or
// its late note-off would cut the new note short.
TEST(VintrelRender, ARepeatedPitchEndsTheEarlierNoteFirst)
{
    // One channel, one pitch on every pulse, each note two pulses long.
    const auto m = motor({{M::pZoom, 0}, {M::pOut, 1}, {M::pGate0, 200}});
    m->seitenBefehl("scaf_clear", "");
    std::map<int, int> offen;
    int noten = 0;
    for (const auto& x : spielen(*m, 8 * beat48, Lauf{48000, 120, 4, 0, 300}))
    {
        if (x.typ() == 0x90)
        {
            EXPECT_EQ(offen[x.daten1], 0) << "note-on at " << x.zeit << " over a sounding one";
            ++offen[x.daten1];
            ++noten;
        }
        if (x.typ() == 0x80)
            --offen[x.daten1];
    }
    EXPECT_EQ(noten, 16);
}

// With room for just three events a block, a note may be left out, but one that has started must
// still get its note-off, and a dropped one must not send any. The balance of each pitch is
// therefore 0 in the end.
TEST(VintrelRender, ATightBudgetDropsWholeNotes)
{
    const auto m = motor({{M::pRate, 5}, {M::pZoom, 0}, {M::pGate0, 200}, {M::pOut, 1}});
    std::map<std::pair<int, int>, int> offen;
    std::vector<vyxvst::KernEreignis> aus(16);
    m->setzeRate(48000);
    for (int64_t s = 0; s < 4 * beat48; s += 4000)
    {
        m->transport(true, 120, s / (double) beat48, 4);
        const int k = m->renderEreignisse(aus.data(), 3, s, 4000);
        ASSERT_LE(k, 3);
        for (int i = 0; i < k; ++i)
        {
            const auto& x = aus[(size_t) i];
            // This output sends neither bends nor controllers, so an event that is not a note-on
            // can be counted as a note-off.
            offen[{x.status & 15, x.daten1}] += (x.status & 0xF0) == 0x90 ? 1 : -1;
        }
    }
    // The stop releases what still sounds, and room for 16 events lets the outstanding note-offs
    // leave.
    m->transport(false, 120, 4, 4);
    const int k = m->renderEreignisse(aus.data(), 16, 4 * beat48, 512);
    for (int i = 0; i < k; ++i)
        offen[{aus[(size_t) i].status & 15, aus[(size_t) i].daten1}] -= 1;
    for (const auto& [note, zahl] : offen)
        EXPECT_EQ(zahl, 0) << note.second;
}

TEST(VintrelRender, HostileTransportsAndValues)
{
    mustertest::feindlicheTransporte<M>(512, [](M& m)
    {
        const float cent[] = {1e30f, -1e30f, NAN, 0.6f};
        m.setzeSkala(1000000, cent, 4, 1e30f, 1e300);
        m.setzeSchleife(true, -1e300, 1e300);
        m.setzeParam(M::pRate, 5);
        m.setzeParam(M::pMove, 1);
        m.setzeParam(M::pMbars, 5);
    });
    M m;
    // NAN and the infinities leave a parameter as it was; an infinity is not taken for the end of
    // the range. A huge finite value is: 1e9 for the reach becomes 6 below.
    for (int i = 0; i < M::paramZahl; ++i)
    {
        const float vorher = m.param(i);
        for (float v : {NAN, INFINITY, -INFINITY})
            m.setzeParam(i, v);
        EXPECT_EQ(m.param(i), vorher) << i;
    }
    m.setzeParam(M::pReach, 1e9f);
    EXPECT_EQ(m.param(M::pReach), 6);
    // Indices run from 0 to 29. No expectation follows these two calls; they just have to return.
    m.setzeParam(-1, 3);
    m.setzeParam(30, 3);
}

TEST(VintrelSeite, LineCommands)
{
    struct Fall { const char* name; const char* wert; std::string text; };
    // A value out of range is limited to -24 or 24, and a blank before the number is accepted. An
    // index outside 0 to 15, a missing value, text that is no number or an unknown command leaves
    // the line untouched.
    const Fall faelle[] = {
        {"scaf", "3,30", "vintrel1;0,2,4,24,4,2,3,1,0,2,4,5,4,2,3,1"},
        {"scaf", "15,-30", "vintrel1;0,2,4,5,4,2,3,1,0,2,4,5,4,2,3,-24"},
        {"scaf", "0, 7", "vintrel1;7,2,4,5,4,2,3,1,0,2,4,5,4,2,3,1"},
        {"scaf", "16,1", standardText},
        {"scaf", "-1,1", standardText},
        {"scaf", "5", standardText},
        {"scaf", "x,1", standardText},
        {"scaf_clear", "", "vintrel1;0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0"},
        {"other", "3,3", standardText},
    };
    for (const auto& f : faelle)
    {
        M m;
        m.seitenBefehl(f.name, f.wert);
        EXPECT_EQ(m.zustandText(), f.text) << f.name << " " << f.wert;
    }
    std::set<std::string> linien;
    // A rolled line starts on step 0, stays within 7 steps of it and moves by at most 2 from place
    // to place. Each roll has an engine of its own, so the two equal lines for 17 come from the
    // number and not from earlier rolls.
    for (const char* wert : {"0", "17", "17", "999", "abc"})
    {
        M m;
        m.seitenBefehl("roll", wert);
        EXPECT_EQ(m.linie(0), 0) << wert;
        for (int i = 0; i < 16; ++i)
        {
            EXPECT_GE(m.linie(i), -7) << wert;
            EXPECT_LE(m.linie(i), 7) << wert;
            if (i) { EXPECT_LE(std::abs(m.linie(i) - m.linie(i - 1)), 2) << wert; }
        }
        linien.insert(m.zustandText());
    }
    EXPECT_EQ(linien.size(), 3u) << "the same value rolls the same line; \"abc\" reads as 0";
}

TEST(VintrelZustand, RoundTripAndMalformedTextsRefusedWhole)
{
    M m;
    EXPECT_EQ(m.zustandText(), standardText);
    // Reading stops after the sixteenth value, so text behind a blank is accepted and is gone when
    // the state is written again.
    ASSERT_TRUE(m.zustandLaden("vintrel1;-24,24,0,1,2,3,4,5,6,7,8,9,10,11,12,13 and more"));
    EXPECT_EQ(m.zustandText(), "vintrel1;-24,24,0,1,2,3,4,5,6,7,8,9,10,11,12,13");
    M b;
    ASSERT_TRUE(b.zustandLaden(m.zustandText()));
    EXPECT_EQ(b.zustandText(), m.zustandText());
    // The first text is a valid state unlike the default. The others have 15 values, 25 or -25 one
    // beyond the limits, a number too large for 32 bits, a letter between the values, semicolons
    // for commas, a wrong version, capitals or another module's tag.
    mustertest::zustaendeAbgelehnt<M>("vintrel1;1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16", {
        "",
        "vintrel1;",
        "vintrel1;1,2,3,4,5,6,7,8,9,10,11,12,13,14,15",
        "vintrel1;1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,25",
        "vintrel1;-25,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16",
        "vintrel1;1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,99999999999",
        "vintrel1;1,2,3,4,5,6,7,8,x,10,11,12,13,14,15,16",
        "vintrel1;1;2;3;4;5;6;7;8;9;10;11;12;13;14;15;16",
        "vintrel2;1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16",
        "VINTREL1;1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16",
        "fronwy1;1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16",
    });
}

TEST(VintrelAnzeige, StatusAtTheSongStartAndWhilePlaying)
{
    M m;
    const auto s = m.anzeigeJson();
    // rfind from position 0 tests the beginning only, so the long list of pulses need not be
    // written out; the two checks below cover its end and its length.
    EXPECT_EQ(s.rfind("{\"play\":0,\"pos\":0.0000,\"pq\":0.500000,\"n\":4,\"z\":2.000,\"L\":8,\"ti\":0,\"g0\":-24,"
                      "\"line\":[0,2,4,5,4,2,3,1,0,2,4,5,4,2,3,1],\"mv\":0,\"on\":[1,1,1],\"hit\":[0,0,0],"
                      "\"ev\":[[0,0,0,107,4,900],[1,2,1,67,1,600],[2,1,2,78,2,750],",
                      0),
              0u)
        << s;
    EXPECT_EQ(s.substr(s.size() - 2), "]}");
    // Four brackets open the lists line, on, hit and ev; each further one opens a pulse. The view
    // reaches from 24 pulses before the current one to 71 after it, and those before the song are
    // left out.
    EXPECT_EQ(std::count(s.begin(), s.end(), '[') - 4, 72) << "pulses 0..71 of the window";

    const auto r = motor({{M::pMove, 3}, {M::pZoom, 4}, {M::pTo, 0}, {M::pMbars, 3}});
    spielen(*r, 13 * beat48);
    r->transport(true, 120, 13.0, 4);   // pulse 26 in group 1 (8 pulses a tone): tone 1 + 1
    const auto t = r->anzeigeJson();
    // The list of pulses starts with 2, again 24 before the current pulse 26.
    for (const char* k : {"\"play\":1,\"pos\":13.0000", "\"n\":8,\"z\":3.000", "\"ti\":2,\"g0\":2,", "\"mv\":3",
                          "\"ev\":[[2,"})
        EXPECT_NE(t.find(k), std::string::npos) << k << "\n" << t;
    EXPECT_EQ(t.find("\"hit\":[0,"), std::string::npos) << "the scaffold hits are counted";
}

TEST(VintrelPresets, SeventySixRowsInTenCategoriesWithTheReferenceRows)
{
    const auto& l = M::presets();
    ASSERT_EQ(l.size(), 76u);
    const std::pair<const char*, int> kategorien[] = {{"Levels", 10}, {"Rise", 8},    {"Breathe", 8}, {"Figures", 10},
                                                      {"Aim", 6},     {"Scaffolds", 10}, {"Layers", 8}, {"Channels", 3},
                                                      {"Smooth", 5},  {"Wild", 8}};
    // i runs on across the categories, so their order and sizes are checked together. The sizes
    // add up to 76, which keeps l[i] inside the list.
    size_t i = 0;
    for (const auto& [name, zahl] : kategorien)
        for (int k = 0; k < zahl; ++k, ++i)
        {
            EXPECT_EQ(l[i].kategorie, name) << l[i].name;
            EXPECT_EQ(l[i].anzeige, l[i].kategorie + " \xC2\xB7 " + l[i].name);
        }
    std::set<std::string> namen;
    for (const auto& p : l)
        namen.insert(p.name);
    EXPECT_EQ(namen.size(), 76u);

    // A missing name is noted as a failure and the first row is returned, so the checks behind it
    // still have a valid reference.
    const auto finde = [&l](const std::string& name) -> const VintrelPreset&
    {
        for (const auto& p : l)
            if (p.name == name) return p;
        ADD_FAILURE() << name;
        return l[0];
    };
    const auto linie = [](const VintrelPreset& p) { return std::vector<int>(p.linie, p.linie + 16); };
    const auto& zwei = finde("Two Poles");
    EXPECT_EQ(linie(zwei), (std::vector<int>{0, 4, 0, 4, 0, 4, 0, 4, 0, 4, 0, 4, 0, 4, 0, 4}));
    EXPECT_EQ(zwei.werte[M::pLen], 2);
    const auto& schlange = finde("Snake Spine");
    // A stored line fills all 16 places by starting over after len values: with 12, place 12
    // repeats place 0; with 2, as above, the pair 0, 4 stands there eight times.
    EXPECT_EQ(schlange.werte[M::pLen], 12);
    for (int k = 12; k < 16; ++k)
        EXPECT_EQ(schlange.linie[k], schlange.linie[k - 12]);
    struct Wert { const char* preset; int param; float wert; };
    const Wert werte[] = {
        {"Bare Frame", M::pZoom, 4}, {"Bare Frame", M::pAim, 100}, {"Bare Frame", M::pRate, 1},
        {"Stone Steps", M::pRate, 0}, {"Stone Steps", M::pOct0, 0},
        {"Overgrown", M::pZmode, 1}, {"Overgrown", M::pRests, 10}, {"Overgrown", M::pMbars, 4},
        {"Odd Fives", M::pZoom, 2.32f}, {"Split Rack", M::pOut, 2}, {"Split Rack", M::pOct0, -2},
        {"Crowded Room", M::pSeed, 17}, {"Loose Thread", M::pJitter, 25}, {"Loose Thread", M::pLen, 12},
        {"Final Approach", M::pMbars, 3}, {"Scaffold Only", M::pOn1, 0}, {"Scaffold Only", M::pGate0, 100},
    };
    for (const auto& w : werte)
        EXPECT_FLOAT_EQ(finde(w.preset).werte[(size_t) w.param], w.wert) << w.preset << " " << w.param;
    EXPECT_EQ(linie(finde("Low Anchor")), (std::vector<int>{-3, 0, 2, 0, -1, 2, 4, 2, -3, 0, 2, 0, -1, 2, 4, 2}));

    // The categories' rules.
    for (const auto& p : l)
    {
        const auto v = [&p](int k) { return p.werte[(size_t) k]; };
        if (p.kategorie == "Levels") { EXPECT_EQ(v(M::pMove), 0) << p.name; }
        // A rise goes from wide spans to narrow ones: a start of at least 3 is 8 pulses a tone or
        // more, a goal of at most 2 is 4 or fewer.
        if (p.kategorie == "Rise") { EXPECT_TRUE(v(M::pMove) == 3 && v(M::pZoom) >= 3 && v(M::pTo) <= 2) << p.name; }
        if (p.kategorie == "Breathe") { EXPECT_TRUE(v(M::pMove) == 1 || v(M::pMove) == 2) << p.name; }
        if (p.kategorie == "Aim") { EXPECT_EQ(v(M::pZoom), 4) << p.name; }
        if (p.kategorie == "Channels") { EXPECT_NE(v(M::pOut), 0) << p.name; }
        if (p.kategorie == "Smooth") { EXPECT_EQ(v(M::pZmode), 1) << p.name; }
    }

    int n = 0;
    const auto* t = vintrelTabelle(&n);
    EXPECT_EQ(mustertest::presetMeldungen("Vintrel", t, n, M::zeilen(), M::paramZahl), "");
    // The row breaks two rules at once: 9 is above the zoom's limit of 4, and nope is no
    // parameter. The first is limited, the second reported, and the row still gets built.
    static const TabellenWert falsch[] = {{"zoom", 9}, {"nope", 3}};
    // One value alone is too short for a line: len comes out as 2 and the missing place as 0. With
    // 30 limited to 24, the 16 places repeat 24, 0.
    static const int32_t eins[] = {30};
    const TabellenPreset zeile{"Test Row", "Levels", falsch, falsch + 2, eins, eins + 1};
    // Capturing has to begin before the rows are built, because the message is written during the
    // build.
    testing::internal::CaptureStderr();
    const auto gebaut = vintrelPresetsBauen(&zeile, 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Vintrel-Preset Test Row: Parameter nope fehlt\n");
    EXPECT_EQ(gebaut[0].werte[M::pZoom], 4) << "clamped to its row";
    EXPECT_EQ(gebaut[0].werte[M::pLen], 2);
    EXPECT_EQ(linie(gebaut[0]), (std::vector<int>{24, 0, 24, 0, 24, 0, 24, 0, 24, 0, 24, 0, 24, 0, 24, 0}));
}

TEST(VintrelKern, DirectFormAnswersAndPresetSelection)
{
    vyxvst::K_vintrel k;
    EXPECT_EQ(k.paramAnzahl(), 30);
    // An index outside the list goes to its nearest end: 99 gives the last parameter, -1 the
    // first, and preset 500 below the last name.
    EXPECT_STREQ(k.paramInfo(99)->id, "out");
    EXPECT_STREQ(k.paramInfo(-1)->id, "rate");
    EXPECT_EQ(k.presetZahl(), 76);
    EXPECT_STREQ(k.presetName(0), "Levels \xC2\xB7 Bare Frame");
    EXPECT_STREQ(k.presetName(64), "Smooth \xC2\xB7 Odd Fives");
    EXPECT_STREQ(k.presetName(500), "Wild \xC2\xB7 Final Approach");
    EXPECT_STREQ(k.presetKategorie(75), "Wild");
    int n = 0;
    EXPECT_FLOAT_EQ(k.presetWerte(0, &n)[M::pZoom], 4);
    EXPECT_EQ(n, 30);
    EXPECT_TRUE(k.istNotengeber());
    EXPECT_FALSE(k.nimmtMidi());
    EXPECT_TRUE(k.hatLeiterParameter());
    EXPECT_TRUE(k.sendetMpe());
    // The answer follows the output parameter. It is set back to 0 afterwards because the note-off
    // expected further down is on channel index 1, where MPE puts the scaffold.
    k.setzeParam(M::pOut, 2);
    EXPECT_FALSE(k.sendetMpe());
    k.setzeParam(M::pOut, 0);
    // These twelve indices keep fractions; the other 18 must report whole numbers.
    const std::set<int> bruch = {1, 3, 10, 11, 16, 17, 18, 22, 23, 24, 25, 28};
    for (int i = 0; i < 30; ++i)
        EXPECT_EQ(k.istGanzzahlig(i), bruch.count(i) == 0) << i;

    // Selection: the row's line, a restart; the parameters are the host's to set.
    std::vector<vyxvst::KernEreignis> aus(1000);
    k.setzeRate(48000);
    k.vorbereiten(1024);
    k.transport(true, 120, 0, 4);
    k.noten(aus.data(), 256, 0, 6000, false);
    k.presetGewaehlt(42);   // "Two Poles"
    EXPECT_EQ(k.zustand(), "vintrel1;0,4,0,4,0,4,0,4,0,4,0,4,0,4,0,4");
    // The row itself asks for a length of 2, yet 8 remains until the host sends the new value.
    EXPECT_FLOAT_EQ(k.motor.param(M::pLen), 8);
    // 0.25 beats are the 6000 samples just played, so the position runs on without a gap. The
    // note-off at offset 0 can then only come from the restart that the selection asks for.
    k.transport(true, 120, 0.25, 4);
    const int m = k.noten(aus.data(), 256, 6000, 512, false);
    ASSERT_GT(m, 0);
    EXPECT_EQ(aus[0].status, 0x81);
    EXPECT_EQ(aus[0].versatz, 0);
    // A selection outside 0 to 75 is ignored, unlike the lookup of names, which goes to the
    // nearest row.
    k.presetGewaehlt(76);
    k.presetGewaehlt(-1);
    EXPECT_EQ(k.zustand(), "vintrel1;0,4,0,4,0,4,0,4,0,4,0,4,0,4,0,4");

    k.transport(true, 120, 0, 4);
    // The caller offers room for 1000 events, but one call gives out at most 256.
    EXPECT_LE(k.noten(aus.data(), 1000, 0, 192000, false), 256);
    k.transport(true, 0, 4, 0);   // no tempo or bar length: 120 and 4
    EXPECT_GE(k.noten(aus.data(), 1000, 192000, 24000, false), 0);
    EXPECT_EQ(k.motor.anzeigeJson().find("\"play\":1,\"pos\":4.0000"), 1u);
}

// With following off the leader's four-step scale has no effect. The steps come from the major
// scale on pitch class 2: step 0 is 62, step 2 is 66, step 7 is an octave up at 74 and step -1 is
// 61.
TEST(VintrelKern, FollowOffPlaysMajorOnTheRootPitchClass)
{
    vyxvst::K_vintrel k;
    const float vier[] = {100, 200, 300};
    k.setzeSkala(60, vier, 3, 400, 440);
    k.setzeFolgeGrundton(false, 2);
    Werte w(k.motor);
    // The scaffold layer plays an octave lower by default; 0 lets the expected notes be read
    // straight from the scale.
    w.w->oct[0] = 0;
    int note = 0, bend = 0;
    for (auto [stufe, soll] : {std::pair{0, 62}, {2, 66}, {7, 74}, {-1, 61}})
    {
        k.motor.tonhoehe(*w, stufe, 0, &note, &bend);
        EXPECT_EQ(note, soll) << stufe;
    }
    k.setzeFolgeGrundton(true, -3);
    k.motor.tonhoehe(*w, 0, 0, &note, &bend);
    // Counted round the octave, -3 is pitch class 9, so step 0 lands on 69 and not on 57.
    EXPECT_EQ(note, 69);
}
