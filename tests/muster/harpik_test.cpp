// harpik: the string (shapes, sub-steps, energy), strikes from the cycle, from played
// notes and from the page, the pickups' thinning and repeats, presets and kernel,
// driven block by block as the host does.
#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <set>
#include <string>
#include "MusterHilfe.h"
#include "harpik/HarpikMotor.h"
#include "harpik/HarpikPresets.h"
#include "harpik/K_harpik.h"
#include "modul/ParamZeile.h"

using namespace vyxmuster;
using mustertest::Ereignis;
using mustertest::Lauf;
using mustertest::noteAn;
using mustertest::spielen;

namespace
{
using M = HarpikMotor;

constexpr int64_t beat48 = 24000;
constexpr int64_t tick48 = 12000;   // an eighth at 48 kHz, 120 bpm

// A run that continues the timeline at sample s (48 kHz, 120 bpm).
Lauf ab(int64_t s)
{
    Lauf l;
    // Gives the beat that matches the sample position. If the two disagreed, the motor would see a
    // jump and drop its stored strikes.
    l.startBeat = (double) s / beat48;
    return l;
}

// The start value 0.0 makes the sum run in double; an integer 0 would cut off each partial sum.
double summe(const double* v, int n) { return std::accumulate(v, v + n, 0.0); }
// Largest absolute value, so a trough counts like a crest. An empty range gives 0.
double gipfel(const double* v, int n)
{
    double g = 0.0;
    for (int i = 0; i < n; ++i)
        g = std::max(g, std::fabs(v[i]));
    return g;
}
} // namespace

TEST(HarpikParam, ClampsRoundsAndIgnoresNonFinite)
{
    struct Fall { int index; float wert, erwartet; };
    // Whole-number parameters are rounded and kept in range: 5.5 becomes 6, and -12.6 ends at the
    // limit -12. Position 33.3 passes unchanged because it is continuous. NaN and infinity keep
    // the defaults 1 and 90.
    const Fall faelle[] = {
        {M::pEvery, 2.6f, 3}, {M::pPos, 33.3f, 33.3f}, {M::pPos, 120, 100}, {M::pTension, 1, 5},
        {M::pCells, 40, 32}, {M::pCells, 5.5f, 6}, {M::pRest, -12.6f, -12}, {M::pFloor, 70, 50},
        {M::pVreg, 1.4f, 1}, {M::pSeed, std::nanf(""), 1}, {M::pVel, INFINITY, 90}, {M::pIn, 0.4f, 0},
    };
    for (const auto& f : faelle)
    {
        M m;
        m.setzeParam(f.index, f.wert);
        EXPECT_FLOAT_EQ(m.param(f.index), f.erwartet) << M::zeilen()[f.index].id << " " << f.wert;
    }
    M m;
    // The 27 parameters end at index 26, so neither write may reach a stored value.
    m.setzeParam(27, 3);
    m.setzeParam(-1, 3);
    EXPECT_FLOAT_EQ(m.param(0), 2);
    // Indices of the whole-number parameters. The loop also checks that each index not listed here
    // reports itself as continuous.
    const std::set<int> ganz = {0, 3, 9, 11, 12, 13, 14, 15, 19, 21, 24, 25, 26};
    for (int i = 0; i < M::paramZahl; ++i)
        EXPECT_EQ(m.istGanzzahlig(i), ganz.count(i) == 1) << M::zeilen()[i].id;
}

TEST(HarpikSaite, ShapesAreMeanFreeWithAPeakOfOne)
{
    struct Fall { int form, n; double mitte, breite; };
    // Several rows reach over the seam of the ring: centre 31.5 of 32 cells, and centre 3.9 of 4
    // cells, whose nearest cell is 0 at a distance of 0.1. That last triangle is only 0.1 wide and
    // must still come out with a full peak.
    const Fall faelle[] = {
        {0, 16, 4.8, 3.2}, {1, 16, 8, 2}, {2, 12, 3, 4}, {3, 32, 31.5, 6}, {4, 16, 0, 1}, {5, 8, 1, 1.5}, {0, 4, 3.9, 0.1},
    };
    for (const auto& f : faelle)
    {
        SCOPED_TRACE("shape " + std::to_string(f.form));
        double a[saitenPlatz];
        harpikForm(f.form, f.n, f.mitte, f.breite, 99, a);
        EXPECT_NEAR(summe(a, f.n), 0.0, 1e-12);
        EXPECT_NEAR(gipfel(a, f.n), 1.0, 1e-12);
        // The array was not initialised, so this also shows that the shape function clears the
        // places past the last cell.
        for (int i = f.n; i < saitenPlatz; ++i)
            EXPECT_EQ(a[i], 0.0);
    }
    double a[saitenPlatz], b[saitenPlatz];
    // A triangle peaks on the cell nearest its centre, across the ring's seam as well.
    harpikForm(0, 16, 15.8, 3, 0, a);
    // Centre 15.8 is 0.2 away from cell 0 across the seam but 0.8 from cell 15, so the crest
    // belongs to cell 0.
    EXPECT_EQ(std::max_element(a, a + 16) - a, 0);
    // A ramp is odd around its centre; a dipole's two halves mirror each other.
    harpikForm(2, 16, 8, 4, 0, a);
    // Taking out the mean shifts all cells by the same amount, so the symmetry is measured against
    // the centre cell and not against zero.
    for (int d = 1; d < 4; ++d)
        EXPECT_NEAR(a[8 + d] - a[8], -(a[8 - d] - a[8]), 1e-12);
    harpikForm(5, 16, 4, 3, 0, a);
    // Half of the 16 cells is 8, so each cell is compared with the one opposite it on the ring.
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(a[i], -a[(i + 8) % 16], 1e-12);
    // A pulse wider than the ring is flat, so nothing is left after the mean.
    harpikForm(1, 8, 4, 40, 0, a);
    // The peak is zero here, so scaling to a peak of one must be left out; dividing by it would
    // give NaN.
    EXPECT_EQ(gipfel(a, 8), 0.0);
    // Random shapes depend on the seed only.
    harpikForm(4, 16, 3, 2, 5, a);
    // Centre and width differ from the call before while the seed is the same, and the result must
    // still be identical.
    harpikForm(4, 16, 9, 7, 5, b);
    EXPECT_TRUE(std::equal(a, a + 16, b));
    harpikForm(4, 16, 3, 2, 6, b);
    EXPECT_FALSE(std::equal(a, a + 16, b));
}

TEST(HarpikSaite, SubStepsKeepTheCourantNumberAtMostPointEight)
{
    struct Fall { double c; int teile; };
    // The count is c / 0.8 rounded up, at least 1 and at most 5: 0.81 needs 2, 2.5 / 0.8 = 3.125
    // needs 4, and 9 stays at the limit of 5.
    const Fall faelle[] = {{0, 1}, {0.05, 1}, {0.8, 1}, {0.81, 2}, {1.6, 2}, {2.5, 4}, {4, 5}, {9, 5}};
    for (const auto& f : faelle)
        EXPECT_EQ(harpikTeile(f.c), f.teile) << f.c;
}

// Without loss and smoothing the scheme keeps its energy exactly; loss and smoothing take
// it away.
TEST(HarpikSaite, EnergyIsKeptWithoutLossAndDrainedWithIt)
{
    // These four values take 1, 2, 4 and 5 sub-steps, so the energy is checked with and without
    // splitting.
    for (double c : {0.3, 1.0, 2.5, 4.0})
    {
        SCOPED_TRACE("c " + std::to_string(c));
        double u[saitenPlatz], o[saitenPlatz];
        harpikForm(0, 16, 5, 3, 0, u);
        // u is the current state and o the one before it. Equal copies mean that the string starts
        // at rest, with all its energy in the shape.
        std::copy(u, u + saitenPlatz, o);
        // The energy belongs to one sub-step, so it takes the Courant number of a sub-step: 2.5 /
        // 4 = 0.625. With the undivided c the sum would not stay constant.
        const double l = c / harpikTeile(c);
        const double e0 = harpikEnergie(u, o, 16, l);
        EXPECT_GT(e0, 0.0);
        for (int s = 0; s < 200; ++s)
            harpikSchritt(u, o, 16, c, 0.0, 0.0);
        // The allowance grows with the starting energy, since rounding errors over 200 steps do so
        // too.
        EXPECT_NEAR(harpikEnergie(u, o, 16, l), e0, 1e-9 * std::max(1.0, e0));

        double a = harpikEnergie(u, o, 16, l);
        for (int s = 0; s < 20; ++s)
        {
            harpikSchritt(u, o, 16, c, 0.02, 0.01);
            const double b = harpikEnergie(u, o, 16, l);
            // The energy may not rise at any single step; the 1e-12 only covers rounding. The
            // check after the loop asks for a real loss of more than a tenth over the 20 steps.
            EXPECT_LE(b, a + 1e-12) << s;
            a = b;
        }
        EXPECT_LT(a, e0 * 0.9);
    }
}

TEST(HarpikRender, DefaultsStrikeEveryTwoBarsWithAnAccentOnTheStrikeTick)
{
    for (double rate : {44100.0, 48000.0, 96000.0})
    {
        std::vector<Ereignis> erste;
        for (int block : {32, 333, 2048})
        {
            SCOPED_TRACE(std::to_string(rate) + " Hz, block " + std::to_string(block));
            M m;
            Lauf l;
            l.rate = rate;
            l.block = block;
            // 8.5 seconds at 120 bpm are 17 beats or 34 ticks, enough to pass the second strike at
            // tick 16.
            const auto e = spielen(m, (int64_t) (rate * 8.5), l);   // 17 beats
            // Two bars of 4 beats at two ticks a beat make 16 ticks.
            EXPECT_EQ(m.periode(4), 16);
            const auto an = noteAn(e);
            ASSERT_FALSE(an.empty());
            // An eighth lasts a quarter of a second here, which is a whole number of samples at
            // all three rates, for example 11025 at 44.1 kHz.
            const int64_t tick = (int64_t) (rate / 4);
            for (const auto& x : an)
                EXPECT_EQ(x.zeit % tick, 0) << "a note off the eighth grid at " << x.zeit;
            EXPECT_EQ(an[0].zeit, 0);
            EXPECT_EQ(an[0].kanal(), 1);
            // Strength 0.8 and full energy: 90 * 1 * 0.92, raised by half the way to 127.
            EXPECT_EQ(an[0].daten2, std::llround(82.8 + (127 - 82.8) * 0.5));
            const Ereignis* zweiter = nullptr;
            for (const auto& x : an)
                if (x.zeit == 16 * tick)
                    zweiter = &x;
            // The pointer stays null if no note starts on that tick, so the test has to stop
            // before the next line reads through it.
            ASSERT_NE(zweiter, nullptr) << "the second strike plays on its tick";
            EXPECT_EQ(zweiter->daten2, an[0].daten2) << "every automatic strike has the same strength";
            // The run with the first block size is the reference for the other sizes at the same
            // rate.
            if (erste.empty())
                erste = e;
            else
            {
                ASSERT_EQ(e.size(), erste.size());
                for (size_t i = 0; i < e.size(); ++i)
                    EXPECT_EQ(e[i].zeit, erste[i].zeit) << i;
            }
        }
    }
}

TEST(HarpikRender, WithoutCycleAndNotesOnlyThePageStrikes)
{
    M m;
    m.setzeParam(M::pEvery, 0);
    m.setzeParam(M::pIn, 0);
    // With the cycle and the note input both off, this note must leave the string at rest, and a
    // string at rest plays nothing.
    m.midiEin(0, 0x90, 60, 100);
    EXPECT_TRUE(noteAn(spielen(m, 4 * beat48)).empty());
    // Position and strength in percent: the middle of the string at full force.
    m.seitenBefehl("harpik", "50,100");
    Lauf l;
    // The song position jumps to 4.2 while samples go on from beat 4. The strike waits for the
    // next tick, 0.3 beats or 7200 samples into the run.
    l.startBeat = 4.2;
    const auto an = noteAn(spielen(m, 2 * beat48, l, 4 * beat48));
    ASSERT_FALSE(an.empty());
    EXPECT_EQ(an[0].zeit, 4 * beat48 + 7200);   // tick 9 = beat 4.5, the first tick after 4.2
    // Asks for the strike in force at tick 9, which is the page's strike placed on that same tick.
    EXPECT_EQ(m.letzterSchlag(9).tick, 9);
    EXPECT_DOUBLE_EQ(m.letzterSchlag(9).position, 0.5);
    EXPECT_DOUBLE_EQ(m.letzterSchlag(9).staerke, 1.0);
}

TEST(HarpikRender, PlayedNotesStrikeWherePitchClassAndVelocitySay)
{
    struct Fall { int note, staerke; float str; double position, kraft; };
    // The position is the note modulo 24, divided by 24: 61 gives 13 / 24, and 24 starts again at
    // 0. The strength is (0.3 + 0.7 * velocity / 127) times the strength parameter, so the softest
    // note still strikes with about 0.3, and full velocity at 50 percent gives 0.5.
    const Fall faelle[] = {
        {61, 127, 100, 13.0 / 24.0, 1.0},
        {24, 127, 100, 0.0, 1.0},
        {47, 1, 100, 23.0 / 24.0, 0.7 / 127.0 + 0.3},
        {60, 127, 50, 12.0 / 24.0, 0.5},
    };
    for (const auto& f : faelle)
    {
        SCOPED_TRACE("note " + std::to_string(f.note));
        M m;
        m.setzeParam(M::pEvery, 0);
        m.setzeParam(M::pStr, f.str);
        // A first short block starts the timeline, so the note arrives in a run that is already
        // going.
        spielen(m, 512);
        // Status 0x91 is a note-on on the second MIDI channel; it must strike just as one on the
        // first does.
        m.midiEin(1000, 0x91, f.note, f.staerke);
        const auto an = noteAn(spielen(m, 3 * tick48, ab(512), 512));
        ASSERT_FALSE(an.empty());
        EXPECT_EQ(an[0].zeit, tick48) << "the next tick after the note";
        const auto s = m.letzterSchlag(1);
        ASSERT_TRUE(s.gefunden);
        EXPECT_EQ(s.tick, 1);
        EXPECT_EQ(s.note, f.note);
        EXPECT_NEAR(s.position, f.position, 1e-12);
        EXPECT_NEAR(s.staerke, f.kraft, 1e-12);
    }
    // Note-offs, zero velocities and Note Harpik off strike nothing; at most 32 wait.
    M m;
    m.setzeParam(M::pEvery, 0);
    m.midiEin(0, 0x80, 60, 100);
    m.midiEin(0, 0x90, 60, 0);
    spielen(m, 512);
    EXPECT_EQ(m.gespeicherteSchlaege(), 0);
    // Forty notes fall into one block, all ahead of the next tick. The store takes 32 and the
    // other eight are dropped.
    for (int i = 0; i < 40; ++i)
        m.midiEin(512 + i, 0x90, 30 + i, 100);
    spielen(m, 512, ab(512), 512);
    EXPECT_EQ(m.gespeicherteSchlaege(), 32);
    m.setzeParam(M::pIn, 0);
    m.midiEin(1024, 0x90, 60, 100);
    spielen(m, 512, ab(1024), 1024);
    // The count stays at 32 for the notes already stored. Turning the input off blocks new strikes
    // but does not clear old ones.
    EXPECT_EQ(m.gespeicherteSchlaege(), 32);
}

TEST(HarpikRender, StopAndJumpsDropStoredStrikesButATempoChangeKeepsThem)
{
    struct Fall { const char* was; double bpm, beat; bool spielt; int bleiben; };
    // Each row describes the third block. Beat 1024 / 24000 continues the two blocks before it, so
    // a new tempo at that beat is no jump, while beat 9 is one. The last number is how many
    // strikes must be left.
    const Fall faelle[] = {
        {"on", 120, 1024.0 / beat48, true, 1},
        {"tempo", 140, 1024.0 / beat48, true, 1},
        {"jump", 120, 9.0, true, 0},
        {"stop", 120, 1024.0 / beat48, false, 0},
    };
    for (const auto& f : faelle)
    {
        SCOPED_TRACE(f.was);
        M m;
        m.setzeParam(M::pEvery, 0);
        spielen(m, 512);
        // A position without a strength is enough for a strike.
        m.seitenBefehl("harpik", "20");
        spielen(m, 512, ab(512), 512);
        ASSERT_EQ(m.gespeicherteSchlaege(), 1);
        Lauf l;
        l.bpm = f.bpm;
        l.startBeat = f.beat;
        l.spielt = f.spielt;
        spielen(m, 512, l, 1024);
        EXPECT_EQ(m.gespeicherteSchlaege(), f.bleiben);
    }
}

TEST(HarpikPickup, ThinningKeepsStrongTicksAsTheEnergyFades)
{
    struct Fall { float thin, floor; double e; std::vector<int> ticks; };
    // Floor is a percentage of full energy: at 20 an energy of 0.1 lies below 0.2 and nothing
    // plays. As the energy falls, stronger ticks remain: with thinning at 60, every second tick at
    // 0.5 but every fourth at 0.2.
    const Fall faelle[] = {
        {100, 4, 0.3, {0, 8}},
        {100, 4, 0.1, {0}},
        {100, 20, 0.1, {}},
        {0, 4, 0.5, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}},
        {60, 4, 0.5, {2, 4, 6, 8, 10, 12, 14, 16}},
        {60, 4, 0.2, {4, 8, 12, 16}},
    };
    for (const auto& f : faelle)
    {
        M m;
        m.setzeParam(M::pThin, f.thin);
        m.setzeParam(M::pFloor, f.floor);
        // The picture is filled by hand, so the pickup rule is tested alone, without a running
        // string.
        HarpikBild b;
        b.stumm = false;
        b.e = f.e;
        // Lies outside the ticks 1 to 16 scanned below, so none of them gets the special treatment
        // of a strike tick.
        b.schlagTick = -3;
        std::vector<int> ticks;
        for (int t = 1; t <= 16; ++t)
            if (m.abnehmer(b, t, 0).spielt)
                ticks.push_back(t);
        if (f.thin == 100 && !f.ticks.empty() && f.ticks[0] == 0)
        {
            // Tick 0 of the cycle is tick 16 here.
            std::vector<int> erwartet;
            for (int t : f.ticks)
                erwartet.push_back(t == 0 ? 16 : t);
            // Replacing 0 by 16 puts it ahead of 8, while the scan collected the ticks in rising
            // order.
            std::sort(erwartet.begin(), erwartet.end());
            EXPECT_EQ(ticks, erwartet) << f.thin << " " << f.e;
        }
        else
            EXPECT_EQ(ticks, f.ticks) << f.thin << " " << f.e;
        // Energy zero is below each floor in the table, yet the strike tick must still play. Only
        // a mute string silences it.
        b.e = 0.0;
        EXPECT_TRUE(m.abnehmer(b, -3, 0).spielt) << "the strike tick always sounds";
        b.stumm = true;
        EXPECT_FALSE(m.abnehmer(b, -3, 0).spielt);
    }
}

// A slow, lossless string holds its degrees for several ticks: Hit strikes every tick,
// Skip only where the degree changes, Tie the same onsets held over the run (at most 9).
TEST(HarpikPickup, RepeatModesHitSkipAndTie)
{
    // One setup serves the probe and the three runs, so that they move alike and differ only in
    // the repeat mode. Thinning and floor at 0 let each tick through, and a strike every 4 bars,
    // or 32 ticks, means that the run sees a single strike.
    const auto einrichten = [](M& m, int wiederholen)
    {
        m.setzeParam(M::pTension, 50);
        m.setzeParam(M::pDamp, 0);
        m.setzeParam(M::pSmooth, 0);
        m.setzeParam(M::pThin, 0);
        m.setzeParam(M::pFloor, 0);
        m.setzeParam(M::pRange, 3);
        m.setzeParam(M::pEvery, 4);
        m.setzeParam(M::pRepeat, (float) wiederholen);
    };
    M probe;
    einrichten(probe, 0);
    spielen(probe, 512);
    std::vector<int> stufen;
    // Reads the degree at each tick straight from the motor. The expected onsets are built from
    // this list and not from the notes under test.
    for (int64_t t = 0; t < 32; ++t)
        stufen.push_back(probe.abnehmer(probe.bild(t), t, 0).stufe);
    // If the degree stayed the same, there would be a single onset and the comparison of Skip and
    // Tie would prove little.
    ASSERT_GT(std::set<int>(stufen.begin(), stufen.end()).size(), 1u) << "the string must move";

    std::vector<std::vector<Ereignis>> laeufe;
    for (int w = 0; w < 3; ++w)
    {
        M m;
        einrichten(m, w);
        laeufe.push_back(spielen(m, 32 * tick48));
    }
    const auto hit = noteAn(laeufe[0]), skip = noteAn(laeufe[1]), tie = noteAn(laeufe[2]);
    EXPECT_EQ(hit.size(), 32u);
    // Onset times where the degree differs from the tick before. Tick 0 counts as a change because
    // nothing sounds yet.
    std::vector<int64_t> wechsel;
    for (int t = 0; t < 32; ++t)
        if (t == 0 || stufen[(size_t) t] != stufen[(size_t) t - 1])
            wechsel.push_back(t * tick48);
    std::vector<int64_t> s, z;
    for (const auto& x : skip) s.push_back(x.zeit);
    for (const auto& x : tie) z.push_back(x.zeit);
    EXPECT_EQ(s, wechsel);
    EXPECT_EQ(z, wechsel);
    // Each tied note ends gate past the last tick of its run.
    for (size_t i = 0; i + 1 < wechsel.size(); ++i)
    {
        // Length of the run in ticks, limited to the longest tie of 9.
        const int64_t lauf = std::min<int64_t>((wechsel[i + 1] - wechsel[i]) / tick48, 9);
        int64_t aus = -1;
        // Finds the first note-off after the onset on the same channel, which is the one that ends
        // this note.
        for (const auto& x : laeufe[2])
            if (x.typ() == 0x80 && x.kanal() == tie[i].kanal() && x.zeit > tie[i].zeit)
            {
                aus = x.zeit;
                break;
            }
        // A note-off after the last tick is left out of the check, because the run is over at tick
        // 32 and may not contain it.
        if (aus >= 0 && aus <= 31 * tick48)
        {
            // A run of three ticks with the gate at 0.8 ends 2 * 12000 + 9600 = 33600 samples
            // after its onset, and not later than the next onset.
            EXPECT_EQ(aus, std::min<int64_t>(tie[i].zeit + (lauf - 1) * tick48 + std::llround(0.8 * tick48), tie[i + 1].zeit))
                << i;
        }
    }
}

TEST(HarpikPickup, SpreadPlacesPickupsAQuarterApartAndVoiceOctaveShiftsThem)
{
    M m;
    m.setzeParam(M::pVoices, 4);
    m.setzeParam(M::pSpread, 100);
    m.setzeParam(M::pPick, 10);
    m.setzeParam(M::pCells, 16);
    spielen(m, 512);
    const auto& b = m.bild(3);
    for (int v = 0; v < 4; ++v)
    {
        // The pickups sit at cells 1.6, 5.6, 9.6 and 13.6. Each reads between its two neighbours:
        // the first takes 0.4 of cell 1 and 0.6 of cell 2. The remainder by 16 closes the ring
        // after cell 15.
        const double x = (0.1 + v * 0.25) * 16;
        const int i0 = (int) std::floor(x);
        const double f = x - i0;
        EXPECT_NEAR(b.lesung[v], (1 - f) * b.u[i0] + f * b.u[(i0 + 1) % 16], 1e-6) << v;
    }
    M eng;
    eng.setzeParam(M::pVoices, 2);
    // With no spread both pickups read the same point, so their degrees agree and the octave shift
    // is the only difference in pitch.
    eng.setzeParam(M::pSpread, 0);
    eng.setzeParam(M::pVreg, 1);
    eng.setzeParam(M::pThin, 0);
    const auto an = noteAn(spielen(eng, 4 * tick48));
    ASSERT_GE(an.size(), 8u);
    // Thinning is off, so both voices play at each of the four ticks. The notes come in pairs,
    // first voice first, which is why the loop goes in twos.
    for (size_t i = 0; i + 1 < an.size(); i += 2)
    {
        EXPECT_EQ(an[i].zeit, an[i + 1].zeit);
        EXPECT_EQ(std::abs(an[i + 1].daten1 - an[i].daten1), 12) << "one octave apart";
        // The second voice uses a channel three above the first, so their bends do not touch each
        // other.
        EXPECT_EQ(an[i + 1].kanal(), an[i].kanal() + 3);
        // The added voice is softer than the first at the same tick.
        EXPECT_LT(an[i + 1].daten2, an[i].daten2);
    }
}

TEST(HarpikPickup, SnapZeroGlidesBetweenDegreesThroughTheBend)
{
    std::set<int> gerastet, frei;
    for (float snap : {100.0f, 0.0f})
    {
        M m;
        m.setzeParam(M::pSnap, snap);
        m.setzeParam(M::pThin, 0);
        const auto e = spielen(m, 16 * tick48);
        for (const auto& x : e)
            if (x.typ() == 0xE0)
                (snap > 50 ? gerastet : frei).insert(x.daten1 | (x.daten2 << 7));
    }
    EXPECT_EQ(gerastet, std::set<int>{8192}) << "major scale degrees need no bend";
    EXPECT_GT(frei.size(), 3u);
}

TEST(HarpikAnzeige, StatusCarriesTheStringAndThePickups)
{
    M m;
    m.setzeParam(M::pVoices, 2);
    m.setzeParam(M::pCells, 8);
    Lauf l;
    // Blocks of 6000 make the last block start at sample 36000, exactly tick 3, and the status
    // describes that tick. The phase is 3 of 16 ticks, 0.1875.
    l.block = 6000;
    spielen(m, 3 * tick48 + 10, l);
    const std::string j = m.anzeigeJson();
    // The fragments include braces, commas and decimal places, so the order of the fields and
    // their number format are fixed as well.
    for (const char* feld : {"{\"N\":8,\"nv\":2,\"e\":", ",\"tk\":3,\"ph\":0.18750", ",\"u\":[", "],\"d\":[",
                             ",\"sc\":[0.00,200.00", ",\"per\":1200.00,\"bpm\":120.00,\"vpt\":4.00}"})
        EXPECT_NE(j.find(feld), std::string::npos) << feld << " in " << j;
    const auto u = j.substr(j.find("\"u\":["), j.find("],\"d\"") - j.find("\"u\":["));
    // Eight cell values are separated by seven commas.
    EXPECT_EQ(std::count(u.begin(), u.end(), ','), 7);
}

TEST(HarpikBefehl, StrikeCommandsParseClampAndIgnoreMalformedValues)
{
    struct Fall { const char* wert; bool gilt; double position, staerke; };
    // Percentages become fractions and are clamped to 0 to 1. A missing strength means full force,
    // even after a trailing comma. A second value that cannot be read refuses the whole command,
    // and so does a number that overflows or is not finite.
    const Fall faelle[] = {
        {"50", true, 0.5, 1.0}, {"12.5,40", true, 0.125, 0.4}, {" 0.0 , 7 ", true, 0.0, 0.07},
        {"150,200", true, 1.0, 1.0}, {"-5,-1", true, 0.0, 0.0}, {"33.33,", true, 0.3333, 1.0},
        {"abc", false, 0, 0}, {"", false, 0, 0}, {"50,x", false, 0, 0}, {"1e999", false, 0, 0}, {"nan", false, 0, 0},
    };
    for (const auto& f : faelle)
    {
        SCOPED_TRACE(f.wert);
        M m;
        m.setzeParam(M::pEvery, 0);
        spielen(m, 512);
        m.seitenBefehl("harpik", f.wert);
        // A command with another name must not add a strike, so the count below stays at one or
        // zero.
        m.seitenBefehl("glebra", "50");
        spielen(m, 512, ab(512), 512);
        ASSERT_EQ(m.gespeicherteSchlaege(), f.gilt ? 1 : 0);
        if (!f.gilt)
            continue;
        const auto s = m.letzterSchlag(1);
        EXPECT_NEAR(s.position, f.position, 1e-12);
        EXPECT_NEAR(s.staerke, f.staerke, 1e-12);
        // Strikes from the page carry no note number; -1 marks that.
        EXPECT_EQ(s.note, -1);
    }
}

TEST(HarpikPresets, SixtyThreeRowsInNineCategoriesWithTheReferenceValues)
{
    const auto& l = M::presets();
    ASSERT_EQ(l.size(), 63u);
    const char* kategorien[] = {"Harpik", "Decay", "Tension", "Pickup", "Shape", "Rhythm", "Pitch", "Cycle", "Play"};
    std::set<std::string> namen;
    for (size_t i = 0; i < l.size(); ++i)
    {
        // Each category has seven rows, so the row index divided by 7 gives the category.
        EXPECT_EQ(l[i].kategorie, kategorien[i / 7]) << l[i].name;
        namen.insert(l[i].name);
    }
    EXPECT_EQ(namen.size(), 63u);
    // The first row sets nothing that differs from the defaults, so choosing it brings back the
    // plain instrument.
    for (int i = 0; i < M::paramZahl; ++i)
        EXPECT_FLOAT_EQ(l[0].werte[(size_t) i], M::zeilen()[i].standard) << "Classic";

    struct Wert { const char* id; float wert; };
    struct Zeile { const char* name; std::vector<Wert> werte; };
    // Lists samples from the table by name, so reordering rows within a category does not break
    // these checks. Parameters are named by id and looked up below.
    const Zeile zeilen[] = {
        {"Soft Touch", {{"str", 45}, {"damp", 18}, {"smooth", 45}, {"range", 5}}},
        {"Hard Snap", {{"str", 100}, {"shape", 1}, {"width", 10}, {"smooth", 10}, {"damp", 35}, {"thin", 40}}},
        {"Long Ring", {{"every", 8}, {"damp", 4}, {"smooth", 12}, {"thin", 30}, {"floor", 3}, {"range", 9}}},
        {"Fast Orbit", {{"tension", 380}, {"cells", 12}, {"range", 7}, {"damp", 20}, {"rate", 2}, {"smooth", 15}}},
        {"Four Chord", {{"voices", 4}, {"spread", 100}, {"pick", 5}, {"range", 5}, {"tension", 70}, {"rate", 2}}},
        {"Seeded Chaos", {{"shape", 4}, {"range", 12}, {"seed", 321}, {"every", 3}, {"tension", 160}}},
        {"Tied Waves", {{"rate", 3}, {"every", 2}, {"repeat", 2}, {"gate", 95}, {"damp", 12}}},
        {"Free Glide", {{"snap", 0}, {"range", 9}, {"smooth", 65}, {"tension", 50}, {"every", 4}}},
        {"Drifting", {{"every", 3}, {"vary", 80}, {"shape", 4}, {"seed", 12}, {"voices", 2}, {"spread", 60}}},
        {"Note Trigger", {{"every", 8}, {"in", 1}, {"damp", 28}, {"range", 8}, {"str", 90}}},
        {"Pad Strings", {{"repeat", 2}, {"voices", 3}, {"smooth", 70}, {"tension", 45}, {"gate", 100}}},
    };
    for (const auto& zeile : zeilen)
    {
        // Starts at the first row instead of null. If the name is missing, the assertion after the
        // loop fails with both names rather than reading through a null pointer.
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
    const auto* t = harpikTabelle(&n);
    EXPECT_EQ(mustertest::presetMeldungen("Harpik", t, n, M::zeilen(), M::paramZahl), "") << "the factory table names an unknown id";
    // An id that the parameter table lacks, to show that the message check used on the factory
    // table does report one.
    static const TabellenWert fremd[] = {{"chaos", 3}};
    const TabellenPreset zeile{"Odd Row", "Play", fremd, fremd + 1};
    EXPECT_EQ(mustertest::presetMeldungen("Harpik", &zeile, 1, M::zeilen(), M::paramZahl), "Harpik-Preset Odd Row: Parameter chaos fehlt\n");
}

TEST(HarpikKern, ListedFormAnswersWithoutStateText)
{
    vyxvst::K_harpik k;
    k.vorbereiten(512);   // as a host does: the kernel makes its event buffer
    EXPECT_EQ(k.paramAnzahl(), 27);
    // An index past the end gives the last parameter, and preset names are limited at both ends.
    // Row 16 is the third of the seven Tension rows.
    EXPECT_STREQ(k.paramInfo(99)->id, "in");
    EXPECT_EQ(k.presetZahl(), 63);
    EXPECT_STREQ(k.presetName(16), "Tension \xC2\xB7 Fast Orbit");
    EXPECT_STREQ(k.presetName(-1), "Harpik \xC2\xB7 Classic");
    EXPECT_TRUE(k.nimmtMidi());
    EXPECT_TRUE(k.sendetMpe());
    EXPECT_TRUE(k.istNotengeber());
    EXPECT_TRUE(k.istGanzzahlig(26));
    EXPECT_FALSE(k.istGanzzahlig(23));
    // Parameters are the whole state here, so the text stays empty and a text handed in is
    // ignored.
    EXPECT_EQ(k.zustand(), "");
    k.ladeZustand("harpik1;anything");
    EXPECT_EQ(k.zustand(), "");
    k.setzeParam(M::pVel, 100);
    // The choice is only announced to the kernel; the velocity set just before has to survive it.
    k.presetGewaehlt(3);
    EXPECT_FLOAT_EQ(k.motor.param(M::pVel), 100) << "a preset choice sets nothing itself";

    k.setzeParam(M::pEvery, 0);
    k.setzeRate(48000);
    k.transport(true, 120, 0, 4);
    vyxvst::KernEreignis aus[256];
    k.noten(aus, 256, 0, 512, false);
    // The note is stamped inside the second block, samples 512 to 1023, and is handed over before
    // that block is rendered.
    k.midiEin(600, 0x90, 60, 127);
    // The beat has to match sample 512. A jump would drop stored strikes and the count below would
    // be 0.
    k.transport(true, 120, 512.0 / beat48, 4);
    k.noten(aus, 256, 512, 512, false);
    EXPECT_EQ(k.motor.gespeicherteSchlaege(), 1);
}

TEST(HarpikRender, ALeaderScaleRetunesEveryNoteThroughItsBend)
{
    M m;
    // With thinning off each of the eight ticks plays, which the count at the end relies on.
    m.setzeParam(M::pThin, 0);
    const float stufen[] = {150, 350, 550, 700, 850, 1050};
    m.setzeSkala(62, stufen, 6, 1200, 432.0);
    const auto e = spielen(m, 8 * tick48);
    int geprueft = 0;
    // Starts at 1 because each note is compared with the event directly before it, which must be
    // its bend.
    for (size_t i = 1; i < e.size(); ++i)
        if (e[i].typ() == 0x90)
        {
            const int64_t k = e[i].zeit / tick48;
            // The degree comes from the pickup at that tick and the pitch from the scale in use,
            // so note and bend are checked against the quarter tones and the 432 Hz tuning
            // together.
            const auto t = m.skalaLesen().ton(m.abnehmer(m.bild(k), k, 0).stufe, 0);
            EXPECT_EQ(e[i].daten1, t.note) << k;
            ASSERT_EQ(e[i - 1].typ(), 0xE0);
            EXPECT_EQ(e[i - 1].daten1 | (e[i - 1].daten2 << 7), t.bend) << k;
            ++geprueft;
        }
    // Makes sure that the loop compared a note on each tick and did not pass for lack of notes.
    EXPECT_EQ(geprueft, 8);
}
