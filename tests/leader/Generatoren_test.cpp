// What the leader publishes on its bus slot and plays when a generator is on.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "TestBus.h"
#include "support/ProzessorHilfe.h"
#include "leader/Akkorde.h"

using namespace vyxvst;
using vyxtest::setzeParameter;

namespace
{

// Takes a snapshot of the channel's slot. It does not follow later blocks, so a test has to call
// this again after each change it wants to see.
std::unique_ptr<BusPlatz> kopie(int kanal)
{
    auto k = std::make_unique<BusPlatz>();
    uint32_t s = 0;
    EXPECT_TRUE(busLesen(busPlatz(testBus(), kanal), k.get(), &s));
    return k;
}

std::vector<int> noten(const BusAbschnitt& a)
{
    return std::vector<int>(a.akkordNoten, a.akkordNoten + std::min(a.akkordZahl, 8));
}

// For chords of up to four tones, entries 4 to 7 of akkordNoten hold the scale step of each note,
// with 0x80 added: 0x85 is step 5. Hence the limit of 4 here, against 8 in noten.
std::vector<int> stufenForm(const BusAbschnitt& a)
{
    std::vector<int> s;
    for (int i = 0; i < std::min(a.akkordZahl, 4); ++i)
        s.push_back(a.akkordNoten[4 + i]);
    return s;
}

// Rebuilds caused only by a changed generator scale come at most every 20 ms of wall time.
void zwanzigMsWarten() { std::this_thread::sleep_for(std::chrono::milliseconds(25)); }

// A leader with its play head and block runner. Member order matters, because lauf is built from p
// and kopf. Starting is a separate call, so a test can set parameters, sections and plans before
// prepareToPlay.
struct Leiter
{
    TessickProcessor p;
    TestKopf kopf;
    Lauf lauf{p, kopf};
    explicit Leiter(int kanal, bool spielt = false)
    {
        kopf.spielt = spielt;
        p.setPlayHead(&kopf);
        setzeParameter(p, "tesk_channel", static_cast<float>(kanal));
    }
    void start() { p.prepareToPlay(48000.0, 512); }
};

} // namespace

TEST(Generatoren, MosScaleAndSeventhChordOnTheSlot)
{
    Leiter l(1);
    setzeParameter(l.p, "tesk_mos_on", 1);
    l.p.abschnitteSetzen(abschnitte({{1, 0, 0, 5, 2}}));
    l.start();
    l.lauf.bloecke(2);
    const auto k = kopie(1);
    // Seven stacked fifths of 701.96 cents folded into the octave: six of them make 4211.76, less
    // 3600 is 611.76. The fourth step is therefore sharper than the 500 of the table's major
    // scale.
    const float diatonisch[] = {0, 203.92f, 407.84f, 611.76f, 701.96f, 905.88f, 1109.8f};
    for (const BusAbschnitt* a : {&k->basis, &k->abschnitte[0]})
    {
        ASSERT_EQ(a->stufenZahl, 7);
        EXPECT_FLOAT_EQ(a->periodeCent, 1200.0f);
        for (int i = 0; i < 7; ++i)
            EXPECT_NEAR(a->stufenCent[i], diatonisch[i], 0.005) << i;
    }
    EXPECT_EQ(k->basis.akkordZahl, 0);
    ASSERT_EQ(k->abschnittZahl, 1);
    // The seventh chord on degree 5 wraps into the next period: steps 5, 7, 9, 11.
    EXPECT_EQ(noten(k->abschnitte[0]), (std::vector<int>{69, 72, 76, 79}));
    EXPECT_EQ(stufenForm(k->abschnitte[0]), (std::vector<int>{0x85, 0x87, 0x89, 0x8B}));
    const MosSkala m = l.p.mosSkalaHolen();
    EXPECT_EQ(m.stufenZahl, 7);
}

TEST(Generatoren, MosSizeChangeWhenStoppedAndMosOff)
{
    Leiter l(1);
    setzeParameter(l.p, "tesk_mos_on", 1);
    l.p.abschnitteSetzen(abschnitte({{1, 0, 0, 0, 1}}));
    l.start();
    l.lauf.bloecke(2);
    setzeParameter(l.p, "tesk_mos_size", 6); // nearest valid count: 5
    l.lauf.bloecke(10);             // ~0.1 s: still the old scale
    EXPECT_EQ(kopie(1)->abschnitte[0].stufenZahl, 7);
    // Together with the ten blocks above this is about half a second of stream time. The blocks
    // can run faster than real time, so the wall-clock wait and one more block are needed as well
    // before the new scale can appear.
    l.lauf.bloecke(40);
    zwanzigMsWarten();
    l.lauf.bloecke(1);
    const auto k = kopie(1);
    EXPECT_EQ(k->abschnitte[0].stufenZahl, 5);
    EXPECT_EQ(noten(k->abschnitte[0]), (std::vector<int>{60, 64, 69})) << "steps 0, 2, 4 of the pentatonic";

    setzeParameter(l.p, "tesk_mos_on", 0);
    zwanzigMsWarten();
    l.lauf.bloecke(2);
    const auto aus = kopie(1);
    EXPECT_EQ(aus->abschnitte[0].stufenZahl, 7) << "the table's major scale again";
    // The step count is 7 for both scales; the fourth step tells them apart, 500 cents here
    // against 611.76 with MOS on.
    EXPECT_FLOAT_EQ(aus->abschnitte[0].stufenCent[3], 500.0f);
    EXPECT_EQ(l.p.mosSkalaHolen().stufenZahl, 0);
}

TEST(Generatoren, DiamondCellScaleAndChord)
{
    Leiter l(2);
    setzeParameter(l.p, "tesk_dia_on", 1);
    setzeParameter(l.p, "tesk_dia_limit", 0); // 5-limit
    setzeParameter(l.p, "tesk_dia_col", 2);
    l.p.abschnitteSetzen(abschnitte({{1, 0, 0, 0, 1}, {3, 0, 0, 0, 0}}));
    l.start();
    l.lauf.bloecke(2);
    const auto k = kopie(2);
    ASSERT_EQ(k->abschnittZahl, 2);
    const BusAbschnitt& a = k->abschnitte[0];
    ASSERT_EQ(a.stufenZahl, 4);
    EXPECT_NEAR(a.stufenCent[1], 386.31, 0.01);
    EXPECT_NEAR(a.stufenCent[3], 884.36, 0.01);
    EXPECT_EQ(noten(a), (std::vector<int>{64, 67, 72}));
    // The scale has four steps, so 72 is step 4, the first one of the next period, and not step 0.
    EXPECT_EQ(stufenForm(a), (std::vector<int>{0x81, 0x82, 0x84}));
    EXPECT_EQ(k->abschnitte[1].stufenZahl, 4);
    EXPECT_EQ(k->abschnitte[1].akkordZahl, 0) << "a section without chord stays without";
    EXPECT_EQ(k->basis.stufenZahl, 4);
}

TEST(Generatoren, TonnetzWalkPublishedAndPlayed)
{
    Leiter l(3, true);
    l.p.abschnitteSetzen(abschnitte({{1, 0, 42, 0, 1}}));
    TonnetzPlan plan;
    ASSERT_TRUE(tonnetzPlanLesen("tn1;1;1;2;1;0;0;PLR", plan));
    l.p.tonnetzPlanSetzen(plan);
    l.start();
    l.lauf.bloecke(2);
    const auto k = kopie(3);
    // The starting triad and three moves give four chords of two bars each; the fifth section is
    // the original one, back from bar 9. Each move changes one note: C major, C minor, A flat
    // major, F minor.
    ASSERT_EQ(k->abschnittZahl, 5);
    const std::vector<std::vector<int>> akkorde = {{60, 64, 67}, {60, 63, 67}, {68, 60, 63}, {65, 68, 60}};
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_DOUBLE_EQ(k->abschnitte[i].beginn, 8.0 * i);
        EXPECT_EQ(k->abschnitte[i].stufenZahl, 12);
        EXPECT_EQ(noten(k->abschnitte[i]), akkorde[static_cast<size_t>(i)]) << i;
    }
    // Bar 9: the section's own table chord.
    uint8_t tabelle[8];
    // Computed with the table function instead of literals, so the check follows the table row.
    const int n = akkordNotenBerechnen(abschnitte({{1, 0, 42, 0, 1}})[0], tabelle);
    EXPECT_EQ(noten(k->abschnitte[4]), std::vector<int>(tabelle, tabelle + n));

    // The MIDI output plays the walk: at bar 3 (8 quarters = 4 s) C minor.
    l.lauf.ereignisse.clear();
    l.lauf.bis(48000LL * 4 + 2048);
    std::vector<int> an;
    // A note-on with velocity 0 means note-off and is skipped. The window opens 512 samples before
    // the 4 s mark, so notes sent slightly early still count.
    for (const auto& e : l.lauf.ereignisse)
        if ((e.status & 0xF0) == 0x90 && e.velocity > 0 && e.sample >= 48000LL * 4 - 512)
            an.push_back(e.note);
    EXPECT_EQ(an, (std::vector<int>{60, 63, 67}));
}

TEST(Generatoren, TonnetzWaitsWhileMosIsOn)
{
    Leiter l(0);
    setzeParameter(l.p, "tesk_mos_on", 1);
    l.p.abschnitteSetzen(abschnitte({{1, 0, 42, 0, 1}}));
    TonnetzPlan plan;
    ASSERT_TRUE(tonnetzPlanLesen("tn1;1;1;2;1;0;0;PLR", plan));
    l.p.tonnetzPlanSetzen(plan);
    l.start();
    l.lauf.bloecke(2);
    // The plan is set but has no effect yet: one section with the seven MOS steps, not five with
    // twelve.
    auto k = kopie(0);
    ASSERT_EQ(k->abschnittZahl, 1);
    EXPECT_EQ(k->abschnitte[0].stufenZahl, 7);
    // MOS off: the walk takes over in the same block.
    setzeParameter(l.p, "tesk_mos_on", 0);
    l.lauf.bloecke(1);
    k = kopie(0);
    EXPECT_EQ(k->abschnittZahl, 5);
    EXPECT_EQ(noten(k->abschnitte[2]), (std::vector<int>{68, 60, 63}));
}

namespace
{

// A saved state whose diamond block carries the given cells (cells only come with a state).
std::vector<uint8_t> mitZellen(int takteIndex, std::vector<int32_t> zellen)
{
    // Patches the default state of a fresh processor instead of building one by hand, so
    // everything outside the diamond block stays as the processor wrote it.
    TessickProcessor q;
    juce::MemoryBlock m;
    q.getStateInformation(m);
    std::vector<uint8_t> d(static_cast<const uint8_t*>(m.getData()), static_cast<const uint8_t*>(m.getData()) + m.getSize());
    // A fixed offset into the saved layout. If fields are added before the block, it has to move
    // along; the tag comparison below reveals a mismatch.
    const size_t dia = 67 + 28; // the tag 'DIA1', then 44 values
    // Value i lies behind the 4-byte tag, so value 12 starts at 95 + 4 + 48 = 147. That is not a
    // multiple of 4, hence memcpy instead of a cast pointer.
    auto ganz = [&](int i, int32_t v) { std::memcpy(d.data() + dia + 4 + 4 * i, &v, 4); };
    int32_t tag = 0;
    std::memcpy(&tag, d.data() + dia, 4);
    EXPECT_EQ(tag, diamantTag);
    ganz(0, 1);          // on
    ganz(1, 5);          // limit
    ganz(7, takteIndex); // bars as a number: 0, 1, 2, 4, 8
    // The cells start at value 12 of 44, so more than 32 would run past the block.
    ganz(8, static_cast<int32_t>(zellen.size()));
    for (size_t i = 0; i < zellen.size(); ++i)
        ganz(12 + static_cast<int>(i), zellen[i]);
    return d;
}

// The column sits in the second byte: 2 << 8 is 512. Column 2 yields the same chord 64, 67, 72 as
// tesk_dia_col set to 2.
constexpr int32_t zelle54 = 0 | 2 << 8;  // 5/4 otonal
constexpr int32_t zelle32 = 0 | 1 << 8;  // 3/2 otonal
constexpr int32_t zelle11 = 0;           // 1/1 otonal

} // namespace

TEST(Generatoren, DiamondBarWalkCyclesTheCells)
{
    Leiter l(1);
    const auto d = mitZellen(2, {zelle54, zelle32, zelle11});
    l.p.setStateInformation(d.data(), static_cast<int>(d.size()));
    // Set again after loading, because the state was saved by another processor that never had
    // this channel chosen.
    setzeParameter(l.p, "tesk_channel", 1);
    l.p.abschnitteSetzen(abschnitte({{1, 0, 0, 0, 1}}));
    l.start();
    l.lauf.bloecke(2);
    const auto k = kopie(1);
    // One section was set, yet 63 are published: the three cells repeat 21 times, two bars each,
    // and the last begins at quarter 496.
    ASSERT_EQ(k->abschnittZahl, 63);
    const std::vector<std::vector<int>> akkorde = {{64, 67, 72}, {67, 72, 76}, {60, 64, 67}};
    for (int f = 0; f < 63; ++f)
    {
        EXPECT_DOUBLE_EQ(k->abschnitte[f].beginn, 8.0 * f) << f;
        EXPECT_EQ(noten(k->abschnitte[f]), akkorde[static_cast<size_t>(f % 3)]) << f;
    }
}

TEST(Generatoren, DiamondSongModeTakesTheCellOfEachSection)
{
    Leiter l(1);
    const auto d = mitZellen(0, {zelle54, zelle32});
    l.p.setStateInformation(d.data(), static_cast<int>(d.size()));
    setzeParameter(l.p, "tesk_channel", 1);
    // Three sections share two cells, so the third starts over with 5/4. Its root 2 lifts 64, 67,
    // 72 to 66, 69, 74.
    l.p.abschnitteSetzen(abschnitte({{1, 0, 0, 0, 1}, {2, 0, 0, 0, 1}, {3, 2, 0, 0, 1}}));
    l.start();
    l.lauf.bloecke(2);
    const auto k = kopie(1);
    ASSERT_EQ(k->abschnittZahl, 3);
    EXPECT_EQ(noten(k->abschnitte[0]), (std::vector<int>{64, 67, 72}));
    EXPECT_EQ(noten(k->abschnitte[1]), (std::vector<int>{67, 72, 76}));
    EXPECT_EQ(noten(k->abschnitte[2]), (std::vector<int>{66, 69, 74})) << "built on the section's root";
}

TEST(Generatoren, MosSizeChangeWhilePlayingWaitsForTheBarLine)
{
    Leiter l(2, true);
    setzeParameter(l.p, "tesk_mos_on", 1);
    l.p.abschnitteSetzen(abschnitte({{1, 0, 0, 0, 1}}));
    l.start();
    l.lauf.bis(4800); // 0.1 s
    setzeParameter(l.p, "tesk_mos_size", 5);
    // Sample 91200; the extra block after the wait still ends before bar 2 at 96000. Waiting out
    // the wall-clock limit first means that only the bar line can be holding the old scale back.
    l.lauf.bis(48000LL * 19 / 10); // 1.9 s: stable for long, but bar 2 begins at 2 s
    zwanzigMsWarten();
    l.lauf.bloecke(1);
    EXPECT_EQ(kopie(2)->abschnitte[0].stufenZahl, 7);
    l.lauf.bis(48000LL * 21 / 10);
    zwanzigMsWarten();
    l.lauf.bloecke(1);
    EXPECT_EQ(kopie(2)->abschnitte[0].stufenZahl, 5);
}
