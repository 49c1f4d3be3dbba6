// hunvey: cycle geometry, the step search with its window, direction, density and budget
// rules, scale mapping, page command, state text and presets, driven block by block as
// the host does.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>
#include <string>
#include "MusterHilfe.h"
#include "hunvey/HunveyMotor.h"
#include "hunvey/HunveyPresets.h"
#include "hunvey/K_hunvey.h"

using namespace vyxmuster;
using mustertest::Ereignis;
using mustertest::Lauf;
using mustertest::noteAn;
using mustertest::spielen;

namespace
{
using M = HunveyMotor;

constexpr int64_t beat48 = 24000;   // samples per beat at 48 kHz, 120 bpm

// Voice of a channel: 1..3 voice 0, 4..6 voice 1, ...
int stimme(const Ereignis& e) { return (e.kanal() - 1) / 3; }

// Keeps the events in the order they came, so callers can read the k-th entry as the voice's k-th
// onset.
std::vector<Ereignis> vonStimme(const std::vector<Ereignis>& e, int i)
{
    std::vector<Ereignis> a;
    for (const auto& x : e)
        if (stimme(x) == i)
            a.push_back(x);
    return a;
}

// Leaves a comma after the last value, as in "5,5,"; the line command takes the text in that form,
// so no caller trims it.
std::string linieText(std::initializer_list<int> w)
{
    std::string s;
    for (int v : w)
        s += std::to_string(v) + ",";
    return s;
}

// One voice, straight tempo: step j of voice 0 falls at beat 8 + j / 2 (defaults: rate 1/8,
// ratio 1, a four-bar cycle meeting at its middle).
void eineStimme(M& m) { m.setzeParam(M::pVoices, 1); }
} // namespace

// Halves must round away from zero: 2.5 gives 3 and -2.5 gives -3, where round-half-to-even would
// give 2 and -2. NAN and INFINITY leave the default standing; infinity is not clamped to the upper
// limit.
TEST(HunveyParam, ClampsRoundsHalvesAwayAndIgnoresNonFinite)
{
    struct Fall { int index; float wert, erwartet; };
    const Fall faelle[] = {
        {M::pVoices, 9, 4}, {M::pVoices, 2.5f, 3}, {M::pOff, -2.5f, -3}, {M::pSet, -1, 0},
        {M::pSpread, 33.3f, 33.3f}, {M::pConv, -80, -50}, {M::pCurve, 12.25f, 12.25f},
        {M::pSeed, NAN, 1}, {M::pVel, INFINITY, 90}, {M::pGate, 1, 5}, {M::pMode4, 3.4f, 3},
    };
    for (const auto& f : faelle)
    {
        // A fresh motor for each case means the non-finite cases read back the untouched default
        // and not a value left by the case before.
        M m;
        m.setzeParam(f.index, f.wert);
        EXPECT_FLOAT_EQ(m.param(f.index), f.erwartet) << M::zeilen()[f.index].id << " " << f.wert;
    }
    M m;
    // Both indices lie just outside the 22 parameters. Had -1 been clamped to 0, the voice count
    // would now read 1 instead of its default 3.
    m.setzeParam(22, 1);
    m.setzeParam(-1, 1);
    EXPECT_FLOAT_EQ(m.param(0), 3);
    // The parameters that keep fractions, by index. The loop runs on to 29, past the last
    // parameter, so an index out of range must also answer "whole number".
    const std::set<int> gebrochen = {2, 3, 6, 16, 17, 19, 20};
    for (int i = 0; i < 30; ++i)
        EXPECT_EQ(m.istGanzzahlig(i), gebrochen.count(i) == 0) << i;
}

// Checks the numbers that place each step. Spread scales a ratio's distance from 1: the second row
// halves 2, 4, 8 to 1.5, 2.5, 4.5, and spread 200 in the fifth row doubles the distances of 1.5,
// 2, 3 to give 2, 3, 5.
TEST(HunveyGeometrie, RatiosSpeedsAndCurvatures)
{
    struct Fall
    {
        int voices, set;
        float spread, curve, rate, length;
        // In these rows the curve term is curve/100 * B / (2 * S), positive for the first voice
        // and negated for the last. With curve 60, B 4 and S 16 that is 0.6 * 4 / 32 = 0.075.
        double S, d0, r[4], A0, A1;
    };
    const double wurzel2 = std::sqrt(2.0);
    const Fall faelle[] = {
        {3, 3, 100, 0, 1, 4, 16, 0.5, {1, 1.25, 1.5, 2}, 0, 0},                 // defaults
        {2, 0, 50, 0, 0, 2, 8, 1, {1, 1.5, 2.5, 4.5}, 0, 0},                    // spread halves the distance to 1
        {4, 5, 0, 0, 5, 1, 4, 0.125, {1, 1, 1, 1}, 0, 0},                       // spread 0: one tempo
        {2, 9, 100, 60, 3, 4, 16, 0.25, {1, wurzel2, 2, 2 * wurzel2}, 0.6 * 4 / 32, -0.6 * 4 * wurzel2 / 32},
        {3, 1, 200, -100, 2, 8, 32, 1.0 / 3, {1, 2, 3, 5}, -3.0 / 64, 0},       // the middle voice keeps its tempo
        {1, 0, 100, 100, 1, 4, 16, 0.5, {1, 2, 4, 8}, 0, 0},                    // one voice never bends
    };
    for (const auto& f : faelle)
    {
        SCOPED_TRACE("set " + std::to_string(f.set) + " voices " + std::to_string(f.voices));
        M m;
        m.setzeParam(M::pVoices, (float) f.voices);
        m.setzeParam(M::pSet, (float) f.set);
        m.setzeParam(M::pSpread, f.spread);
        m.setzeParam(M::pCurve, f.curve);
        m.setzeParam(M::pRate, f.rate);
        m.setzeParam(M::pLength, f.length);
        // The argument is the beats in a bar, so a length of 8 bars gives S = 32.
        const auto g = m.zyklus(4.0);
        EXPECT_EQ(g.nv, f.voices);
        EXPECT_DOUBLE_EQ(g.S, f.S);
        EXPECT_DOUBLE_EQ(g.d0, f.d0);
        for (int i = 0; i < 4; ++i)
        {
            EXPECT_NEAR(g.r[i], f.r[i], 1e-12) << i;
            EXPECT_NEAR(g.B[i], f.r[i] / f.d0, 1e-12) << i;
        }
        // Index 1 is the last voice in the two-voice rows but the middle one in the three-voice
        // rows, which is why the fifth row expects 0 there despite its curve of -100.
        EXPECT_NEAR(g.A[0], f.A0, 1e-12);
        EXPECT_NEAR(g.A[1], f.A1, 1e-12);
    }
    // Called directly, the ratio comes without the spread: 10 is the set of golden ratio powers,
    // and voice 3 gets the third power.
    EXPECT_NEAR(M::verhaeltnis(10, 3), std::pow((std::sqrt(5.0) + 1) / 2, 3), 1e-12);
    EXPECT_NEAR(M::verhaeltnis(5, 3), 2.5, 1e-12);
}

// tauVon must solve B tau + A tau² = j for tau. For B 4, A 0.05, j 13 the roots are about 3.13 and
// -83.1, and the one nearer zero is wanted. Rows with A = 0 matter because the plain quadratic
// formula would divide by zero there.
TEST(HunveyGeometrie, StepTimesInvertTheStepFunction)
{
    struct Fall { double B, A, j; };
    const Fall faelle[] = {{2, 0, 5}, {2, 0, -7}, {4, 0.05, 13}, {4, 0.05, -20}, {3, -0.1, 9}, {3, -0.1, -4}, {8, 0.2, 0}};
    for (const auto& f : faelle)
    {
        const double tau = M::tauVon(f.B, f.A, f.j);
        EXPECT_NEAR(f.B * tau + f.A * tau * tau, f.j, 1e-9) << f.B << " " << f.A << " " << f.j;
        // The derivative B + 2 A tau is the voice's momentary speed. A negative value would mean
        // the other root was taken, where steps run backwards in time.
        EXPECT_GE(f.B + 2 * f.A * tau, 0.0) << "not on the rising branch";
    }
}

// Two voices at 1:2 meet on their step 0 in the middle of the cycle with the accent; the
// faster voice plays twice as many notes. The same list comes out at every rate and block.
TEST(HunveyRender, TwoVoicesMeetMidCycleAtEveryRateAndBlock)
{
    for (double rate : {44100.0, 48000.0, 96000.0})
    {
        // Half a second is one beat at 120 bpm: 22050 samples at 44.1 kHz, 48000 at 96 kHz.
        const int64_t proBeat = (int64_t) (rate / 2);
        std::vector<Ereignis> erste;
        for (int block : {32, 100, 512, 2048})
        {
            SCOPED_TRACE(std::to_string(rate) + " Hz, block " + std::to_string(block));
            M m;
            m.setzeParam(M::pVoices, 2);
            m.setzeParam(M::pSet, 0);
            Lauf l;
            l.rate = rate;
            l.block = block;
            const auto e = spielen(m, 16 * proBeat, l);
            const auto an = noteAn(e);
            const auto a = vonStimme(an, 0), b = vonStimme(an, 1);
            // Sixteen beats at two steps a beat hold steps -16 to 15, so 32 notes; the ratio of 2
            // doubles that to 64. The step that would fall on beat 16 belongs to the next cycle.
            EXPECT_EQ(a.size(), 32u);
            EXPECT_EQ(b.size(), 64u);
            std::vector<Ereignis> treffen;
            for (const auto& x : an)
                if (x.zeit == 8 * proBeat)
                    treffen.push_back(x);
            // An ASSERT, since the lines below index both entries. They also rely on voice 0
            // coming before voice 1 when both start on one sample.
            ASSERT_EQ(treffen.size(), 2u);
            EXPECT_EQ(treffen[0].kanal(), 1);
            EXPECT_EQ(treffen[1].kanal(), 4);
            EXPECT_EQ(treffen[0].daten1, 60);
            EXPECT_EQ(treffen[0].daten2, 112);   // 90 + 37 * 0.6
            // The accent adds a share of the room left up to 127, not a fixed amount: 86.25 +
            // 40.75 * 0.6 = 110.7, rounded to 111.
            EXPECT_EQ(treffen[1].daten2, 111);   // tilted base 86.25, accented
            for (size_t k = 0; k < a.size(); ++k)
                EXPECT_EQ(a[k].zeit, (int64_t) k * proBeat / 2) << k;
            // The first block size supplies the reference for the others at this rate, with bends
            // and note-offs included. It starts empty again for each rate because the sample times
            // differ.
            if (erste.empty())
                erste = e;
            else
                mustertest::gleicheEreignisse(e, erste);
        }
    }
}

TEST(HunveyRender, CurvedTempiSpeedUpAndSlowDownTowardsTheMeeting)
{
    M m;
    m.setzeParam(M::pVoices, 2);
    m.setzeParam(M::pSet, 0);
    m.setzeParam(M::pCurve, 60);
    const auto g = m.zyklus(4.0);
    const auto an = noteAn(spielen(m, 16 * beat48));
    for (int i = 0; i < 2; ++i)
    {
        SCOPED_TRACE("voice " + std::to_string(i));
        const auto v = vonStimme(an, i);
        // Guards the indices below, which read the first two and the last two onsets.
        ASSERT_GT(v.size(), 10u);
        // Each onset is the rounded time of a whole step of j(tau) = B tau + A tau².
        for (const auto& x : v)
        {
            const double tau = (double) x.zeit / beat48 - 8.0;
            const double j = g.B[i] * tau + g.A[i] * tau * tau;
            // An onset rounded to a sample is off by up to half a sample, which moves j by that
            // much times the speed. The limit of two samples at speed B leaves room for the bent
            // speed, here at most 1.3 B.
            EXPECT_NEAR(j, std::round(j), g.B[i] * 2.0 / beat48) << x.zeit;
        }
        // The first and last gaps between onsets stand for the speed at either end of the cycle; a
        // shorter gap means a faster voice.
        const int64_t erst = v[1].zeit - v[0].zeit, letzt = v[v.size() - 1].zeit - v[v.size() - 2].zeit;
        if (i == 0)
        {
            EXPECT_GT(erst, letzt) << "the first voice speeds up";
        }
        else
        {
            EXPECT_LT(erst, letzt) << "the last voice slows down";
        }
    }
}

// Convergence is a percentage of the cycle and may lie outside it: -50 puts the meeting at beat
// -8, 150 at beat 24. Side 1 plays up to the meeting and side 2 from it on, so side 1 with -50 and
// side 2 with 150 leave the cycle silent.
TEST(HunveyRender, WindowAndConvergenceOutsideTheCycle)
{
    struct Fall { float conv; int side; bool vorher, nachher; };
    const Fall faelle[] = {
        {50, 0, true, true}, {50, 1, true, false}, {50, 2, false, true},
        {-50, 0, false, true}, {-50, 1, false, false}, {150, 0, true, false}, {150, 2, false, false},
    };
    for (const auto& f : faelle)
    {
        SCOPED_TRACE("conv " + std::to_string(f.conv) + " side " + std::to_string(f.side));
        M m;
        eineStimme(m);
        m.setzeParam(M::pConv, f.conv);
        m.setzeParam(M::pSide, (float) f.side);
        const auto an = noteAn(spielen(m, 16 * beat48));
        // The meeting's sample time: 0.5 * 16 beats is sample 192000, while -50 gives -192000, so
        // each note played counts as after it.
        const int64_t tc = std::llround((double) (f.conv / 100.0f) * 16 * beat48);
        bool vor = false, nach = false, treffen = false;
        for (const auto& x : an)
        {
            vor |= x.zeit < tc;
            nach |= x.zeit > tc;
            treffen |= x.zeit == tc;
        }
        EXPECT_EQ(vor, f.vorher);
        EXPECT_EQ(nach, f.nachher);
        // Of the three convergence values, 50 alone puts the meeting within the 16 beats played,
        // so the others cannot show a note there.
        if (f.conv == 50)
        {
            EXPECT_TRUE(treffen) << "the meeting note plays on either side";
        }
    }
}

// Steps wrap into the line also below zero: with 8 steps, step -5 reads entry 3, degree 4, which
// is note 67. Reversing reads entry -j instead, so step 5 lands on that same entry. Inverting
// negates the degree, so 4 becomes -4, note 53.
TEST(HunveyRender, LineStepsDirectionsRestsAndRegister)
{
    struct Fall
    {
        const char* was;
        std::string linie;
        int steps, modus, reg;
        std::map<int, int> noten;   // step j -> note (-1: silent)
    };
    const std::string standard = linieText({0, 1, 2, 4, 2, 1, 0, -1, 0, 0, 0, 0, 0, 0, 0, 0});
    // Entry 0 is a rest, so it cannot serve as the pivot. Inversion then mirrors around degree 0:
    // the 2 becomes -2, note 57.
    const std::string restAmAnfang = linieText({99, 2, 4, 99, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    const Fall faelle[] = {
        {"forward", standard, 8, 0, 0, {{0, 60}, {1, 62}, {3, 67}, {7, 59}, {-1, 59}, {-5, 67}}},
        {"three steps", standard, 3, 0, 0, {{0, 60}, {1, 62}, {2, 64}, {3, 60}, {-1, 64}}},
        {"inverted", standard, 8, 1, 0, {{0, 60}, {1, 59}, {3, 53}, {7, 62}}},
        {"reversed", standard, 8, 2, 0, {{0, 60}, {1, 59}, {-1, 62}, {5, 67}}},
        {"reversed and inverted", standard, 8, 3, 0, {{1, 62}, {-1, 59}}},
        {"rests, inverted around 0", restAmAnfang, 4, 1, 0, {{0, -1}, {1, 57}, {2, 53}, {3, -1}, {4, -1}}},
        {"register", standard, 8, 0, -2, {{0, 36}, {3, 43}}},
    };
    for (const auto& f : faelle)
    {
        SCOPED_TRACE(f.was);
        M m;
        eineStimme(m);
        m.seitenBefehl("line", f.linie);
        m.setzeParam(M::pSteps, (float) f.steps);
        m.setzeParam(M::pMode1, (float) f.modus);
        m.setzeParam(M::pReg, (float) f.reg);
        // Time alone is enough as a key because one voice starts at most one note on a sample.
        std::map<int64_t, int> beiZeit;
        for (const auto& x : noteAn(spielen(m, 16 * beat48)))
            beiZeit[x.zeit] = x.daten1;
        for (const auto& [j, note] : f.noten)
        {
            // Half a beat is 12000 samples, so step 0 is at 192000 and step -5 at 192000 - 60000 =
            // 132000.
            const int64_t t = 8 * beat48 + j * beat48 / 2;
            const auto it = beiZeit.find(t);
            if (note < 0)
                EXPECT_EQ(it, beiZeit.end()) << "step " << j;
            else
            {
                ASSERT_NE(it, beiZeit.end()) << "step " << j;
                EXPECT_EQ(it->second, note) << "step " << j;
            }
        }
    }
}

TEST(HunveyRender, OffsetAndVoiceOctaveMoveLaterVoicesAndFoldingKeepsTheRange)
{
    {
        M m;
        // The offset counts scale degrees added to the line entry, not steps along the line. At
        // the meeting the entry is 0, so voice 2 plays degree 4, note 67, and two octaves of voice
        // register lift it to 91.
        m.setzeParam(M::pOff, 2);
        m.setzeParam(M::pVreg, 1);
        std::map<int, int> treffen;
        for (const auto& x : noteAn(spielen(m, 16 * beat48)))
            if (x.zeit == 8 * beat48)
                treffen[stimme(x)] = x.daten1;
        EXPECT_EQ(treffen, (std::map<int, int>{{0, 60}, {1, 76}, {2, 91}}));   // steps 0, 2, 4 an octave apart
    }
    // These settings push far past the MIDI range: voice 3 would be moved by 3 + 3 * 2 = 9
    // octaves, from 60 to 168 or down to -48. The notes must be folded back into 8 to 115.
    for (int reg : {3, -3})
    {
        M m;
        m.setzeParam(M::pVoices, 4);
        m.setzeParam(M::pReg, (float) reg);
        m.setzeParam(M::pVreg, (float) (reg > 0 ? 2 : -2));
        const auto an = noteAn(spielen(m, 16 * beat48));
        // Without this, a silent run would pass the range checks below.
        ASSERT_FALSE(an.empty());
        for (const auto& x : an)
        {
            EXPECT_GE(x.daten1, 8) << reg;
            EXPECT_LE(x.daten1, 115) << reg;
        }
    }
}

// Full tilt takes a sixth of the base from each further voice: 100, 83.3, 66.7, 50. A full accent
// lifts step 0 to 127 whatever the base. Elsewhere the line's first entry gets a quarter of the
// room to 127: 50 + 77 / 4 = 69.25 gives 69 for voice 3.
TEST(HunveyRender, VelocityTiltAndAccents)
{
    M m;
    m.setzeParam(M::pVoices, 4);
    m.setzeParam(M::pSet, 0);
    m.setzeParam(M::pRate, 0);
    m.setzeParam(M::pVel, 100);
    m.setzeParam(M::pVtilt, 100);
    m.setzeParam(M::pAcc, 100);
    const auto an = noteAn(spielen(m, 16 * beat48));
    struct Fall { int stimme, j, staerke; };
    const Fall faelle[] = {
        {0, 0, 127}, {3, 0, 127}, {0, 1, 100}, {1, 1, 83}, {2, 1, 67}, {3, 1, 50},
        {0, -8, 107}, {1, 8, 94}, {2, 8, 82}, {3, -8, 69},   // line entry 0: a quarter of the accent
    };
    for (const auto& f : faelle)
    {
        // At rate 0 a step of voice 0 lasts one beat, so the ratio is also the steps per beat.
        // Voice 3 has ratio 8, and its step 1 falls at beat 8.125, sample 195000.
        const double B = M::verhaeltnis(0, f.stimme);
        const int64_t t = std::llround((8.0 + f.j / B) * beat48);
        // No velocity is negative, so a missing note fails the comparison below and shows up as
        // -1.
        int gefunden = -1;
        for (const auto& x : an)
            if (x.zeit == t && stimme(x) == f.stimme)
                gefunden = x.daten2;
        EXPECT_EQ(gefunden, f.staerke) << "voice " << f.stimme << " step " << f.j;
    }
}

TEST(HunveyRender, DensityKeepsTheMeetingAndFollowsTheSeed)
{
    {
        M m;
        // Density 0 drops each step but the meeting: three default voices over two cycles of 16
        // beats leave six notes, at beats 8 and 24.
        m.setzeParam(M::pDens, 0);
        const auto an = noteAn(spielen(m, 32 * beat48));
        ASSERT_EQ(an.size(), 6u) << "one meeting per voice and cycle";
        for (const auto& x : an)
            EXPECT_EQ(x.zeit % (16 * beat48), 8 * beat48);
    }
    auto zeiten = [](float seed)
    {
        M m;
        m.setzeParam(M::pDens, 50);
        m.setzeParam(M::pSeed, seed);
        std::vector<int64_t> z;
        // Packs time and channel into one number. Channels stay below 16, so two different notes
        // cannot share a value.
        for (const auto& x : noteAn(spielen(m, 16 * beat48)))
            z.push_back(x.zeit * 16 + x.kanal());
        return z;
    };
    const auto a = zeiten(1), b = zeiten(1), c = zeiten(2);
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
    M voll;
    const size_t alle = noteAn(spielen(voll, 16 * beat48)).size();
    // The bounds are wide on purpose: the seed decides which steps stay, so density 50 gives about
    // half of them and not an exact count.
    EXPECT_GT(a.size(), alle / 4);
    EXPECT_LT(a.size(), alle * 3 / 4);
}

// Gate is a percentage of the step, which is 12000 samples here: 80 gives 9600 and 5 gives 600. At
// 200 a note overlaps the next step and still lasts its full 24000, which works because a voice
// spreads its notes over three channels.
TEST(HunveyRender, GateSetsTheLengthAndTheChannelsNextNoteCutsIt)
{
    struct Fall { float gate; int64_t laenge; };
    const Fall faelle[] = {{80, 9600}, {200, 24000}, {5, 600}};
    for (const auto& f : faelle)
    {
        M m;
        eineStimme(m);
        m.setzeParam(M::pGate, f.gate);
        const auto e = spielen(m, 16 * beat48);
        // Step 0 at beat 8 on channel 1; its note-off is the first one after it there.
        int64_t aus = -1;
        // The strict comparison skips a note-off exactly at beat 8, which would belong to an
        // earlier note on the channel.
        for (const auto& x : e)
            if (x.typ() == 0x80 && x.kanal() == 1 && x.zeit > 8 * beat48 && aus < 0)
                aus = x.zeit;
        EXPECT_EQ(aus - 8 * beat48, f.laenge) << f.gate;
    }
    // However the tempi bend, each channel alternates note-on and note-off.
    M m;
    m.setzeParam(M::pVoices, 4);
    m.setzeParam(M::pSet, 5);
    m.setzeParam(M::pSpread, 200);
    m.setzeParam(M::pCurve, 100);
    m.setzeParam(M::pGate, 200);
    // Counts sounding notes per channel. The checks below compare the value from before the
    // increment or decrement, so a second note-on finds 1 and a stray note-off finds 0, and both
    // fail.
    int offen[16] = {};
    for (const auto& x : spielen(m, 32 * beat48))
    {
        if (x.typ() == 0x90)
        {
            EXPECT_EQ(offen[x.kanal()]++, 0) << "channel " << x.kanal() << " at " << x.zeit;
        }
        else if (x.typ() == 0x80)
        {
            EXPECT_EQ(offen[x.kanal()]--, 1) << "channel " << x.kanal() << " at " << x.zeit;
        }
    }
}

// The first 36 events are three controllers on each of 12 channels. Controllers 101 and 100 select
// the registered parameter and 6 sets its value, so they must go out in that order, and before the
// first bend.
TEST(HunveyRender, BendRangeFirstAndEveryNoteOnAfterItsBend)
{
    M m;
    const auto e = spielen(m, 4 * beat48);
    ASSERT_GE(e.size(), 36u);
    for (int k = 0; k < 36; ++k)
    {
        EXPECT_EQ(e[(size_t) k].zeit, 0);
        EXPECT_EQ(e[(size_t) k].typ(), 0xB0);
        const int cc[] = {101, 100, 6};
        // Each controller goes to all 12 channels before the next one starts, hence k / 12 for the
        // controller and k % 12 for the channel.
        EXPECT_EQ(e[(size_t) k].daten1, cc[k / 12]);
        EXPECT_EQ(e[(size_t) k].kanal(), 1 + k % 12);
    }
    // At one sample every bend comes before every note-on.
    for (size_t i = 36; i < e.size(); ++i)
        if (e[i].typ() == 0x90)
        {
            bool gebogen = false;
            // Walks back from the note-on through the events on the same sample and stops at the
            // 36 opening controllers. Other voices' events may lie between a note and its bend, so
            // looking at the previous event alone would not do.
            for (size_t k = i; k-- > 36 && e[k].zeit == e[i].zeit;)
                gebogen |= e[k].typ() == 0xE0 && e[k].kanal() == e[i].kanal();
            EXPECT_TRUE(gebogen) << "note-on without its bend at " << e[i].zeit;
        }
    m.zuruecksetzen();
    const auto nochmal = spielen(m, 512, {}, 4 * beat48);
    ASSERT_FALSE(nochmal.empty());
    EXPECT_EQ(nochmal[0].typ(), 0xB0) << "a reset announces the range again";
}

// Four events of room are kept for each note, besides 32 held back and, in the first block, 36 for
// the bend range: (256 - 36 - 32) / 4 = 47 notes. The second block needs no announcement and fits
// 56.
TEST(HunveyRender, BudgetLimitsTheNotesOfABlock)
{
    M m;
    m.setzeParam(M::pVoices, 4);
    m.setzeParam(M::pSet, 0);
    m.setzeParam(M::pRate, 5);
    m.setzeParam(M::pSpread, 200);
    // The load has to exceed the budget. The voices run at 8, 24, 56 and 120 steps a beat, 208
    // together, and 2048 samples at 999 bpm are about 0.71 beats, so some 148 notes want to start.
    m.setzeRate(48000);
    std::vector<vyxvst::KernEreignis> aus(2048);
    auto noteOns = [&](int k)
    {
        int n = 0;
        for (int i = 0; i < k; ++i)
            n += (aus[(size_t) i].status & 0xF0) == 0x90;
        return n;
    };
    m.transport(true, 999, 0, 4);
    EXPECT_EQ(noteOns(m.renderEreignisse(aus.data(), 256, 0, 2048)), (256 - 36 - 32) / 4);
    // The position moves on by exactly one block's worth of beats, so the motor sees playback
    // continue and not a jump.
    m.transport(true, 999, 2048 * 999.0 / 60 / 48000, 4);
    const int k = m.renderEreignisse(aus.data(), 256, 2048, 2048);
    EXPECT_LE(k, 256);
    EXPECT_EQ(noteOns(k), (256 - 32) / 4);
}

TEST(HunveyRender, StopEndsNotesAndThePositionShowsStopped)
{
    M m;
    // A gate of 200 keeps notes sounding at the stop, so there is something to end.
    m.setzeParam(M::pGate, 200);
    spielen(m, 5 * beat48 + 100);
    // The display shows where the last block began, not where it ended: 119808 samples, or 234
    // blocks of 512, are 4.992 beats, and divided by 16 that is 0.312.
    EXPECT_NE(m.anzeigeJson().find("\"pos\":0.31200"), std::string::npos) << m.anzeigeJson();
    Lauf halt;
    halt.spielt = false;
    const auto e = spielen(m, 512, halt, 5 * beat48 + 100);
    ASSERT_FALSE(e.empty());
    for (const auto& x : e)
    {
        EXPECT_EQ(x.typ(), 0x80);
        EXPECT_EQ(x.zeit, 5 * beat48 + 100);
    }
    EXPECT_NE(m.anzeigeJson().find("\"pos\":-1.00000"), std::string::npos);
}

// The loop lasts 96000 samples, which 700 does not divide, so the wrap falls inside a block and
// the motor has to carry on from the loop start in mid-block.
TEST(HunveyRender, LoopWrapInsideABlockRepeatsTheLoopsNotes)
{
    M m;
    m.setzeSchleife(true, 0.0, 4.0);
    std::vector<vyxvst::KernEreignis> puffer(2048);
    std::vector<std::pair<int64_t, int>> an;
    for (int64_t s = 0; s < 3 * 4 * beat48; s += 700)
    {
        // The host reports the position already wrapped at each block start; the sample count s
        // keeps rising.
        m.transport(true, 120, std::fmod((double) s / beat48, 4.0), 4);
        const int k = m.renderEreignisse(puffer.data(), 2048, s, 700);
        for (int i = 0; i < k; ++i)
            if ((puffer[(size_t) i].status & 0xF0) == 0x90)
                an.emplace_back(s + puffer[(size_t) i].versatz, puffer[(size_t) i].daten1);
    }
    std::vector<std::pair<int64_t, int>> erster;
    for (const auto& x : an)
        if (x.first < 4 * beat48)
            erster.push_back(x);
    ASSERT_FALSE(erster.empty());
    // At least, not exactly, three passes: the last block runs 400 samples beyond the third pass
    // and may add notes of a fourth.
    ASSERT_GE(an.size(), 3 * erster.size());
    for (size_t k = 0; k < 3 * erster.size(); ++k)
    {
        const auto& soll = erster[k % erster.size()];
        // The quotient k / size is the pass number, so each later pass must repeat the first one
        // shifted by 96000 samples.
        EXPECT_EQ(an[k].first, soll.first + (int64_t) (k / erster.size()) * 4 * beat48) << k;
        EXPECT_EQ(an[k].second, soll.second) << k;
    }
}

TEST(HunveyRender, ARelocationEndsHeldNotesAndPlaysWhatTheNewPositionHolds)
{
    M m;
    m.setzeParam(M::pGate, 200);
    spielen(m, 2 * beat48);
    Lauf sprung;
    // The beat jumps from 2 to 21 while the sample count runs on without a gap, as when a user
    // moves the playhead during playback.
    sprung.startBeat = 21.0;
    const auto e = spielen(m, 2 * beat48, sprung, 2 * beat48);
    ASSERT_FALSE(e.empty());
    EXPECT_EQ(e[0].typ(), 0x80);
    EXPECT_EQ(e[0].zeit, 2 * beat48);

    // A motor that starts at beat 21 with no past gives the expected notes. Note-ons alone are
    // compared, since the jumped motor also ends held notes and the fresh one announces its bend
    // range.
    M frisch;
    frisch.setzeParam(M::pGate, 200);
    const auto soll = noteAn(spielen(frisch, 2 * beat48, sprung, 2 * beat48));
    ASSERT_FALSE(soll.empty());
    mustertest::gleicheEreignisse(noteAn(e), soll);
}

TEST(HunveyRender, ALeaderScaleRetunesEveryNoteThroughItsBend)
{
    M m;
    eineStimme(m);
    const float stufen[] = {150, 350, 550, 700, 850, 1050};
    m.setzeSkala(62, stufen, 6, 1200, 432.0);
    const auto e = spielen(m, 16 * beat48);
    const int linie[8] = {0, 1, 2, 4, 2, 1, 0, -1};
    int geprueft = 0;
    // Starts at 1 because the body reads the event before the note-on.
    for (size_t i = 1; i < e.size(); ++i)
        if (e[i].typ() == 0x90)
        {
            // Turns the onset back into its step: sample 0 is step -16. The remainder of a
            // negative number is negative in C++, so 8 is added before the second modulo to get a
            // valid entry.
            const int64_t j = e[i].zeit / (beat48 / 2) - 16;
            const auto t = m.skalaLesen().ton(linie[((j % 8) + 8) % 8], 0);
            EXPECT_EQ(e[i].daten1, t.note) << i;
            ASSERT_EQ(e[i - 1].typ(), 0xE0);
            // A bend is 14 bits wide, with the low seven in the first data byte. 8192 is its
            // centre, so a note there would have gone out without retuning.
            EXPECT_EQ(e[i - 1].daten1 | (e[i - 1].daten2 << 7), t.bend) << i;
            EXPECT_NE(t.bend, 8192);
            ++geprueft;
        }
    EXPECT_EQ(geprueft, 32);
}

TEST(HunveySkala, AFirstLeaderStepWithinAHairOfZeroIsTheRoot)
{
    mustertest::leiterStufenMitGrundNaheNull<M>();
}

TEST(HunveyRender, HostileTransportScaleAndRateStayBounded)
{
    // Combines the densest settings, four voices at the fastest rate used here with doubled
    // spread, with a scale holding NAN and huge cents and a loop of enormous length.
    mustertest::feindlicheTransporte<M>(512, [](M& m)
    {
        const float cent[] = {1e30f, -1e30f, NAN, 0.6f};
        m.setzeSkala(1000000, cent, 4, 1e30f, 1e300);
        m.setzeSchleife(true, -1e300, 1e300);
        m.setzeParam(M::pVoices, 4);
        m.setzeParam(M::pRate, 5);
        m.setzeParam(M::pSpread, 200);
        m.setzeParam(M::pCurve, -100);
    });
}

TEST(HunveyAnzeige, FreshStatusAndVoicesAfterPlaying)
{
    M m;
    EXPECT_EQ(m.anzeigeJson(),
              "{\"lv\":1,\"pos\":-1.00000,\"S\":16.000,\"v\":[[-1,0,0],[-1,0,0],[-1,0,0]],"
              "\"line\":[0,1,2,4,2,1,0,-1,0,0,0,0,0,0,0,0],"
              "\"sc\":[0.00,200.00,400.00,500.00,700.00,900.00,1100.00],\"per\":1200.00,\"bpm\":120.00,\"vpt\":4.00}");
    // Ten samples past beat 8 let step 0 sound as well, which makes 17 steps and leaves the voice
    // on line entry 0.
    spielen(m, 8 * beat48 + 10);
    const auto s = m.anzeigeJson();
    EXPECT_NE(s.find("\"v\":[[0,17,0],"), std::string::npos) << s;   // steps -16 .. 0 of the first voice
    m.zuruecksetzen();
    EXPECT_NE(m.anzeigeJson().find("\"v\":[[-1,17,0],"), std::string::npos) << "a reset forgets the line index only";
}

// A list shorter than sixteen changes nothing and leaves the version alone. Otherwise values are
// limited to -24 to 24, so 30 becomes 24, while 99 stays a rest and 150 turns into one. The name
// must match in full: "lines" has no effect.
TEST(HunveyBefehl, LineNeedsSixteenAndClampsToRestAndRange)
{
    M m;
    const uint32_t v = m.linienVersion();
    m.seitenBefehl("line", "0,1,2");
    EXPECT_EQ(m.linienVersion(), v);
    m.seitenBefehl("line", "30,-99,99,150,4,5,6,7,8,9,10,11,12,13,14,-25");
    EXPECT_EQ(m.linienVersion(), v + 1);
    EXPECT_EQ(m.zustandText(), "hunvey1;24,-24,99,99,4,5,6,7,8,9,10,11,12,13,14,-24");
    m.seitenBefehl("lines", "0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0");
    EXPECT_EQ(m.linienVersion(), v + 1);
}

TEST(HunveyZustand, RoundTripsTheLine)
{
    M m;
    EXPECT_EQ(m.zustandText(), "hunvey1;0,1,2,4,2,1,0,-1,0,0,0,0,0,0,0,0");
    m.seitenBefehl("line", "7 -3 99 12 0 1 2 3 4 5 6 7 8 9 10 -24");
    M b;
    ASSERT_TRUE(b.zustandLaden(m.zustandText()));
    EXPECT_EQ(b.zustandText(), m.zustandText());
    // Values up to 99 in size are accepted and then limited to 24, so 40 loads as 24. By the
    // refused texts in the next test, 100 and -100 reject the whole state, although the line
    // command turns 150 into a rest.
    EXPECT_TRUE(b.zustandLaden("hunvey1;40,0,0,0,0,0,0,0,0,0,0,0,0,0,0,-40"));
    EXPECT_EQ(b.linie(0), 24);
    EXPECT_EQ(b.linie(15), -24);
}

// The tag must match in case and number, and exactly sixteen whole numbers separated by commas
// must follow. A single bad entry at the end refuses the text, so no part of it may be stored
// before all of it has been read.
TEST(HunveyZustand, MalformedTextsAreRefusedWholeAndTheLineKept)
{
    mustertest::zustaendeAbgelehnt<M>("hunvey1;1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1", {
        "",
        "hunvey1;",
        "hunvey1;0,2,4",
        "hunvey2;0,2,4,2,0,0,0,0,0,0,0,0,0,0,0,0",
        "HUNVEY1;0,2,4,2,0,0,0,0,0,0,0,0,0,0,0,0",
        "hunvey1;0,2,4,2,0,0,0,0,0,0,0,0,0,0,0,100",
        "hunvey1;0,2,4,2,0,0,0,0,0,0,0,0,0,0,0,-100",
        "hunvey1;0,2,4,2,0,0,0,0,0,0,0,0,0,0,0,x",
        "hunvey1;0,2,4,2,0,0,0,0,0,0,0,0,0,0,0,0,0",
        "hunvey1;0.5,2,4,2,0,0,0,0,0,0,0,0,0,0,0,0",
        "hunvey1;0;2,4,2,0,0,0,0,0,0,0,0,0,0,0,0",
        "glebra1;0,2,4,2,0,0,0,0,0,0,0,0,0,0,0,0",
    });
    M m;
    const uint32_t v = m.linienVersion();
    EXPECT_FALSE(m.zustandLaden("hunvey1;0,2"));
    EXPECT_EQ(m.linienVersion(), v) << "a refused text does not tell the page the line changed";
}

TEST(HunveyPresets, SeventyTwoRowsInNineCategoriesWithTheReferenceValues)
{
    const auto& l = M::presets();
    ASSERT_EQ(l.size(), 72u);
    const char* kategorien[] = {"Drift", "Canon", "Cross", "Rush", "Scatter", "Mirror", "Sparse", "Wide", "Wild"};
    std::set<std::string> namen;
    for (size_t i = 0; i < l.size(); ++i)
    {
        // Categories are runs of eight rows, so a row's position fixes its category; inserting a
        // preset anywhere but at its group's end shifts the reference indices below.
        EXPECT_EQ(l[i].kategorie, kategorien[i / 8]) << l[i].name;
        namen.insert(l[i].name);
    }
    EXPECT_EQ(namen.size(), 72u);

    struct Referenz
    {
        int index;
        const char* name;
        std::map<int, float> werte;
        std::vector<int> linie;
    };
    const Referenz referenzen[] = {
        {0, "Slow Slip", {{M::pVoices, 2}, {M::pSet, 14}, {M::pRate, 1}, {M::pLength, 8}, {M::pConv, 50}, {M::pSteps, 8}},
         {0, 1, 2, 3, 4, 3, 2, 1}},
        {2, "Four Close", {{M::pVoices, 4}, {M::pSet, 14}, {M::pRate, 3}, {M::pSteps, 12}, {M::pVel, 80}},
         {0, 2, 4, 2, 5, 4, 2, 0, -1, 1, 3, 1}},
        {4, "Breathing", {{M::pSet, 15}, {M::pSpread, 160}, {M::pConv, 30}, {M::pRate, 0}, {M::pSteps, 3}, {M::pGate, 150}},
         {0, 2, 1}},
        {14, "Meet At Last", {{M::pConv, 100}, {M::pSide, 1}}, {7, 6, 5, 4, 3, 2, 1, 0}},
        {24, "Run To One", {{M::pSide, 1}, {M::pRate, 3}, {M::pSteps, 16}, {M::pAcc, 100}},
         {0, 1, 2, 3, 4, 5, 6, 7, 6, 5, 4, 3, 2, 1, 0, -1}},
        {44, "Reflect Four", {{M::pMode1, 0}, {M::pMode2, 1}, {M::pMode3, 2}, {M::pMode4, 3}, {M::pSet, 7}},
         {0, 2, 4, 2, 5, 4, 2, 0, -1, 1, 3, 1}},
        {53, "Pause Pattern", {{M::pVoices, 3}, {M::pSet, 2}, {M::pGate, 50}, {M::pVel, 90}}, {0, 99, 2, 99, 4, 99, 2, 99}},
        {60, "Bell Tower", {{M::pReg, 1}, {M::pVreg, 1}, {M::pLength, 16}, {M::pGate, 200}, {M::pVel, 70}}, {0, 2, 1}},
        {68, "Before The Fact", {{M::pConv, -50}}, {0, 4, 2, 4, 7, 4, 2, 0}},
        {71, "Runaway", {{M::pSet, 12}, {M::pCurve, -100}, {M::pSide, 2}, {M::pConv, 0}, {M::pSeed, 3}},
         {0, 1, 2, 3, 4, 5, 6, 7, 6, 5, 4, 3, 2, 1, 0, -1}},
    };
    for (const auto& r : referenzen)
    {
        const auto& p = l[(size_t) r.index];
        EXPECT_EQ(p.name, r.name);
        for (const auto& [i, w] : r.werte)
            EXPECT_FLOAT_EQ(p.werte[(size_t) i], w) << r.name << " " << M::zeilen()[i].id;
        // Comparing whole vectors checks the line's length together with its entries.
        EXPECT_EQ(std::vector<int>(p.muster, p.muster + p.musterZahl), r.linie) << r.name;
    }
    EXPECT_EQ(l[51].name, "Bare Bones");
    EXPECT_EQ(l[0].anzeige, "Drift \xC2\xB7 Slow Slip");
}

// The designed rows keep the table's rules: values in their parameters' ranges, lines as
// long as the steps they play, and each category doing what its name says.
TEST(HunveyPresets, EveryRowKeepsTheTablesRules)
{
    for (const auto& p : M::presets())
    {
        SCOPED_TRACE(p.name);
        for (int i = 0; i < M::paramZahl; ++i)
        {
            EXPECT_GE(p.werte[(size_t) i], M::zeilen()[i].min) << M::zeilen()[i].id;
            EXPECT_LE(p.werte[(size_t) i], M::zeilen()[i].max) << M::zeilen()[i].id;
        }
        // Steps beyond the stored entries would play the zeros that fill up the line, so the two
        // counts must agree.
        EXPECT_EQ(p.musterZahl, (int) p.werte[M::pSteps]);
        for (int k = 0; k < p.musterZahl; ++k)
            EXPECT_TRUE(p.muster[k] == 99 || (p.muster[k] >= -7 && p.muster[k] <= 11)) << (int) p.muster[k];
        EXPECT_GE(p.werte[M::pVoices], 2);
        // Rush plays towards a meeting in the last tenth of the cycle or at its end and stops
        // there; Scatter is the opposite, meeting at the cycle's start and drifting apart.
        if (p.kategorie == "Rush")
        {
            EXPECT_EQ(p.werte[M::pSide], 1);
            EXPECT_GE(p.werte[M::pConv], 90);
        }
        if (p.kategorie == "Scatter")
        {
            EXPECT_EQ(p.werte[M::pSide], 2);
            EXPECT_EQ(p.werte[M::pConv], 0);
        }
        if (p.kategorie == "Mirror")
        {
            EXPECT_GT(p.werte[M::pMode1] + p.werte[M::pMode2] + p.werte[M::pMode3] + p.werte[M::pMode4], 0);
        }
        if (p.kategorie == "Sparse")
        {
            // Gaps can come from either source: density below 100 drops steps by seed, and a 99 in
            // the line is a fixed rest.
            EXPECT_TRUE(p.werte[M::pDens] < 100 || std::count(p.muster, p.muster + p.musterZahl, 99) > 0);
        }
    }
}

TEST(HunveyPresets, UnknownIdsAreReportedAndChoosingOneReplacesTheLine)
{
    static const TabellenWert werte[] = {{"gate", 20}, {"nope", 3}};
    static const int32_t muster[] = {1, 2};
    // The row holds begin and end pointers into the two arrays above, which therefore have to
    // outlive it.
    const TabellenPreset zeile{"Test Row", "Drift", werte, werte + 2, muster, muster + 2};
    EXPECT_EQ(mustertest::presetMeldungen("Hunvey", &zeile, 1, M::zeilen(), M::paramZahl),
              "Hunvey-Preset Test Row: Parameter nope fehlt\n");
    int n = 0;
    const auto* t = hunveyTabelle(&n);
    EXPECT_EQ(n, 72);
    EXPECT_EQ(mustertest::presetMeldungen("Hunvey", t, n, M::zeilen(), M::paramZahl), "")
        << "the factory table names an unknown id";

    M m;
    const uint32_t v = m.linienVersion();
    m.presetAnwenden(53);
    // The preset brings eight entries and the remaining eight become 0, so nothing of the former
    // line survives.
    EXPECT_EQ(m.zustandText(), "hunvey1;0,99,2,99,4,99,2,99,0,0,0,0,0,0,0,0");
    EXPECT_EQ(m.linienVersion(), v + 1);
    // Numbers just outside 0 to 71 are ignored and not clamped, so the version stays as it was.
    m.presetAnwenden(72);
    m.presetAnwenden(-1);
    EXPECT_EQ(m.linienVersion(), v + 1);
}

// Checks the motor through its kernel. Unlike presetAnwenden, the lookups here clamp: parameter 99
// answers with the last one and preset -3 with the first, so a host gets a usable entry for a
// wrong index.
TEST(HunveyKern, ListedFormAnswers)
{
    vyxvst::K_hunvey k;
    k.vorbereiten(512);   // as a host does: the kernel makes its event buffer
    EXPECT_EQ(k.paramAnzahl(), 22);
    EXPECT_STREQ(k.paramInfo(99)->id, "seed");
    EXPECT_STREQ(k.paramInfo(-4)->id, "voices");
    EXPECT_EQ(k.presetZahl(), 72);
    EXPECT_STREQ(k.presetName(4), "Drift \xC2\xB7 Breathing");
    EXPECT_STREQ(k.presetName(-3), "Drift \xC2\xB7 Slow Slip");
    EXPECT_STREQ(k.presetName(500), "Wild \xC2\xB7 Runaway");
    int n = 0;
    EXPECT_EQ(k.presetWerte(4, &n)[M::pSpread], 160.0f);
    EXPECT_EQ(n, 22);
    EXPECT_TRUE(k.istNotengeber());
    EXPECT_FALSE(k.nimmtMidi()) << "played notes pass to the instrument after it";
    EXPECT_TRUE(k.sendetMpe());
    EXPECT_TRUE(k.hatLeiterParameter());
    EXPECT_FALSE(k.istGanzzahlig(M::pGate));
    EXPECT_TRUE(k.istGanzzahlig(M::pSeed));

    k.presetGewaehlt(53);
    EXPECT_EQ(k.motor.linie(1), 99);
    k.extra("line", linieText({5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5}));
    EXPECT_EQ(k.zustand(), "hunvey1;5,5,5,5,5,5,5,5,5,5,5,5,5,5,5,5");
    // A refused state leaves the line of fives in place.
    k.ladeZustand("hunvey1;junk");
    EXPECT_EQ(k.motor.linie(0), 5);

    vyxvst::KernEreignis aus[8];
    k.setzeRate(48000);
    k.transport(true, 120, 0, 4);
    // The bend range alone needs 36 events, so a room of 8 must be filled exactly and not overrun.
    EXPECT_EQ(k.noten(aus, 8, 0, 512, false), 8);   // never more than the caller's room
    // The root is taken modulo 12 and placed from note 60 up: -3 becomes 9, hence 69. Once
    // following is off, the 5 is disregarded and the root is the default 60 again.
    k.setzeFolgeGrundton(true, -3);
    EXPECT_EQ(k.motor.skalaLesen().aktiv().grundton, 69);
    k.setzeFolgeGrundton(false, 5);
    EXPECT_EQ(k.motor.skalaLesen().aktiv().grundton, 60);
}
