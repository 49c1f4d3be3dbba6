// marvish's cells, hands, late steps, programs and leader following, driven through its motor.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "MotorTreiber.h"
#include "motor/GeraeteProfile.h"

using namespace vyxvst;
using vyxtest::MotorTreiber;
using vyxtest::Note;

namespace
{
// No humanising, no swing, no chance notes: every note is where its cell puts it.
void gerade(JsSeqMotor& m)
{
    for (const char* id : {"feel", "swing", "ghost", "chromatic", "runs"})
        m.setzeParameter(id, 0);
    // pocket is neutral at 50, not at 0: with it the root cell of step 0 sounds exactly on tick 0.
    m.setzeParameter("pocket", 50);
    // Tests that follow a leader have to set this to 1 after calling gerade.
    m.setzeParameter("g_folgen", 0);
}

// Sixteen cell values through the page's paint inlet.
void malen(JsSeqMotor& m, const std::vector<int>& zellen)
{
    // paint takes a flat list of index and value pairs: {4} becomes 0 4 1 0 2 0 and so on. All
    // sixteen are sent, so cells the caller leaves out are cleared instead of keeping the start
    // program's values.
    std::vector<std::string> a;
    for (size_t i = 0; i < 16; ++i)
    {
        a.push_back(std::to_string(i));
        a.push_back(std::to_string(i < zellen.size() ? zellen[i] : 0));
    }
    m.nachricht("paint", a);
    // Closes the stroke; the undo test takes all the painted cells back with a single undo.
    m.nachricht("paintend", {});
}

const std::string leiterId = "1990000001";

// All three messages must carry the same leader id. vorlauf is the lead in ticks before the
// section counts, 0 for at once; abschnitt numbers the section. The seven cent values leave out
// the root's 0 and end on the period, 1200.
void abschnittSenden(JsSeqMotor& m, int pc, int vorlauf, int abschnitt)
{
    m.nachricht("fronwy", {"wendril", leiterId, std::to_string(abschnitt), "2", ""});
    m.nachricht("fronwy", {"leiter", leiterId, "0", "3", "1", std::to_string(vorlauf), std::to_string(48 + pc), "1200",
                           "7", "200", "400", "500", "700", "900", "1100", "1200", "VYX_Tessick", "Tessick_A",
                           "Tessick_scale"});
    m.nachricht("fronwy", {"grund", leiterId, std::to_string(vorlauf), std::to_string(pc), "2"});
}

std::map<int64_t, std::set<int>> nachTick(const std::vector<Note>& n)
{
    std::map<int64_t, std::set<int>> m;
    for (const auto& x : n)
        m[x.tick].insert(x.pitch);
    return m;
}
} // namespace

TEST(Marvish, ARootCellOnStepZeroPlaysOneRiffNoteOnTheBeat)
{
    MotorTreiber t(Geraet::marvish);
    gerade(t.motor);
    malen(t.motor, {4});
    t.spielen();
    t.ticks(0, 48);
    ASSERT_EQ(t.an.size(), 1u) << t.motor.meldungen();
    EXPECT_EQ(t.an[0].tick, 0);
    EXPECT_EQ(t.an[0].pitch, 36) << "C2: root 0 at octave 2";
    EXPECT_EQ(t.an[0].velocity, 90) << "84, and 6 more on every fourth step";
}

TEST(Marvish, CellBitsChooseRiffTonesStabAndLength)
{
    struct Fall
    {
        // The bits add up: 4 plays the riff's root, 2 and 1 its other two tones, 8 the stab, and
        // 32 holds the note.
        int zelle;
        std::set<int> hoehen;   // D dorian would differ: C dorian, riff at C2, stab 24 up
        int64_t ausBei;         // release of the first note
    };
    const Fall faelle[] = {
        {4 | 2 | 1, {36, 43, 46}, 12},         // three riff tones split the step: 16 ticks x gate 0.725
        {8, {63, 67, 70}, 24},                 // CLOSE stab: third, fifth, seventh; 48 x (0.2 + 0.3)
        {4 | 32, {36}, 91},                    // hold: 1.9 steps
    };
    for (const Fall& f : faelle)
    {
        SCOPED_TRACE(f.zelle);
        MotorTreiber t(Geraet::marvish);
        gerade(t.motor);
        malen(t.motor, {f.zelle});
        t.spielen();
        // Long enough for the latest release, at 91, and too short for the painted cell to come
        // round again at 768.
        t.ticks(0, 200);
        std::set<int> h;
        for (const auto& n : t.an)
            h.insert(n.pitch);
        EXPECT_EQ(h, f.hoehen);
        ASSERT_FALSE(t.aus.empty());
        // Releases land on whole ticks: 16 x 0.725 = 11.6 gives 12, and 1.9 x 48 = 91.2 gives 91.
        EXPECT_EQ(t.aus[0].tick, f.ausBei);
    }
}

TEST(Marvish, LeftHandNeverPlaysAboveTheRiff)
{
    MotorTreiber t(Geraet::marvish);
    gerade(t.motor);
    t.motor.setzeParameter("hands", 1);
    // Set after gerade, which zeroes them, so that the chance notes are held to the limit too. The
    // stab bits painted below would start at 63 and must stay silent.
    t.motor.setzeParameter("runs", 100);
    t.motor.setzeParameter("chromatic", 100);
    t.motor.setzeParameter("ghost", 100);
    malen(t.motor, {4 | 8, 0, 2 | 8 | 16, 0, 1 | 8, 8, 4, 0, 4 | 8 | 32});
    t.spielen();
    t.ticks(0, 48 * 64);
    ASSERT_FALSE(t.an.empty());
    for (const auto& n : t.an)
        EXPECT_LE(n.pitch, 46) << "tick " << n.tick;   // the seventh of the riff on C2
}

TEST(Marvish, StepsReachedLateAreSkippedWithoutABurst)
{
    MotorTreiber t(Geraet::marvish);
    gerade(t.motor);
    malen(t.motor, std::vector<int>(16, 4));
    t.spielen();
    t.ticks(0, 10);
    // The host jumps 140 ticks ahead: steps 1 and 2 are more than 24 ticks late.
    t.motor.laufeBis(t.sampleVon(150));
    t.motor.nachricht("__pos", {"150"});
    t.sammeln(150);
    t.ticks(151, 200);
    std::vector<int64_t> ticks;
    for (const auto& n : t.an)
        ticks.push_back(n.tick);
    EXPECT_EQ(ticks, (std::vector<int64_t>{0, 150, 192})) << "step 3 is 6 ticks late and still plays";
}

TEST(Marvish, SeededRunsRepeatAndProgramZeroPlaysItsGoldenOpening)
{
    // gerade is not called here: feel and chance keep the program's values, so equal runs show
    // that their random draws repeat.
    auto lauf = [] {
        MotorTreiber t(Geraet::marvish);
        t.motor.waehleProgramm(0);
        t.motor.setzeParameter("g_folgen", 0);
        t.spielen();
        t.ticks(0, 768 * 2);
        return t.an;
    };
    const auto a = lauf();
    const auto b = lauf();
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i)
    {
        EXPECT_EQ(a[i].tick, b[i].tick);
        EXPECT_EQ(a[i].pitch, b[i].pitch);
        EXPECT_EQ(a[i].velocity, b[i].velocity);
    }
    // RAISED DOT in C dorian with the default feel: its first eight notes (tick, pitch, velocity).
    const std::vector<Note> golden = {{0, 36, 117}, {74, 64, 47}, {97, 70, 82}, {98, 63, 83},
                                      {99, 67, 78}, {190, 43, 94}, {341, 43, 26}, {382, 36, 89}};
    // These notes lie off the 48-tick grid, 190 and 382 two ticks before 192 and 384, so the
    // comparison pins the feel's timing as well as the cells.
    ASSERT_GE(a.size(), golden.size());
    for (size_t i = 0; i < golden.size(); ++i)
    {
        EXPECT_EQ(a[i].tick, golden[i].tick) << i;
        EXPECT_EQ(a[i].pitch, golden[i].pitch) << i;
        EXPECT_EQ(a[i].velocity, golden[i].velocity) << i;
    }
}

TEST(Marvish, EveryProgramLoadsItsOwnCellsThroughThePatternParameter)
{
    const SeqProfil* p = profilMarvish();
    ASSERT_EQ(p->parameter.size(), 17u);
    EXPECT_EQ(p->parameter[13].id, "pattern");
    ASSERT_EQ(p->programme.size(), 108u);
    EXPECT_EQ(p->programme.front(), "RAISED DOT");
    EXPECT_EQ(p->programme.back(), "STAY AWHILE");
    EXPECT_TRUE(p->startProgramm);

    JsSeqMotor m(Geraet::marvish);
    m.start();
    std::set<std::string> gesehen;
    for (int i = 0; i < 108; ++i)
    {
        m.waehleProgramm(i);
        EXPECT_EQ(m.parameterWert("pattern"), i);
        gesehen.insert(m.auswerten("JSON.stringify(cells)"));
    }
    EXPECT_EQ(gesehen.size(), 108u) << "two programs hold the same cells";
    EXPECT_EQ(m.meldungsZahl(), 0) << m.meldungen();
}

TEST(Marvish, PageEditsCanBeUndoneAndResetToThePattern)
{
    JsSeqMotor m(Geraet::marvish);
    m.start();
    const std::string muster = m.auswerten("JSON.stringify(cells)");
    // 63 sets all six bits of a cell and is the highest value it takes.
    malen(m, {63, 63});
    EXPECT_EQ(m.auswerten("cells[1]"), "63");
    m.nachricht("action", {"undo"});
    EXPECT_EQ(m.auswerten("JSON.stringify(cells)"), muster);
    m.nachricht("action", {"clear"});
    EXPECT_EQ(m.auswerten("cells.join('')"), "0000000000000000");
    m.nachricht("action", {"reset"});
    EXPECT_EQ(m.auswerten("JSON.stringify(cells)"), muster);
    // Three pairs, each breaking one limit: value 64 is too high, value -1 is below zero, and
    // index 16 is past the last cell.
    m.nachricht("paint", {"0", "64", "1", "-1", "16", "5"});   // out of range: ignored
    EXPECT_EQ(m.auswerten("JSON.stringify(cells)"), muster);
}

TEST(Marvish, FollowsTheLeadersRootAndScale)
{
    MotorTreiber t(Geraet::marvish);
    gerade(t.motor);
    t.motor.setzeParameter("g_folgen", 1);
    malen(t.motor, {4, 0, 0, 0, 8});
    t.spielen();
    // Sent before the first tick and without lead, so step 0 already plays in G: 36 + 7 = 43. The
    // stab stands on 67 and adds 4, 7 and 11.
    abschnittSenden(t.motor, 7, 0, 1);   // G major
    t.ticks(0, 200);
    const auto bei = nachTick(t.an);
    EXPECT_EQ(bei.at(0), (std::set<int>{43})) << "the riff on the leader's root G2";
    EXPECT_EQ(bei.at(192), (std::set<int>{71, 74, 78})) << "G major's third, fifth and seventh";
    EXPECT_NE(t.motor.auswerten("link.text('x')").find("Follows VYX Tessick"), std::string::npos);
}

TEST(Marvish, AnAnnouncedSectionChangeLandsOnTheBar)
{
    // Announced while tick 708 plays, for the bar at 768; the engine host then repeats the
    // new section without lead time, which must not pull it forward.
    for (bool wiederholt : {false, true})
    {
        SCOPED_TRACE(wiederholt ? "repeated" : "announced once");
        MotorTreiber t(Geraet::marvish);
        gerade(t.motor);
        t.motor.setzeParameter("g_folgen", 1);
        malen(t.motor, std::vector<int>(16, 4));
        t.spielen();
        abschnittSenden(t.motor, 0, 0, 1);   // C
        t.ticks(0, 708);
        // The run stops before tick 708, so a lead of 61 counted from tick 707 names the bar at
        // 768.
        abschnittSenden(t.motor, 5, 61, 2);   // F
        t.ticks(708, 730);
        // The same section number, now with lead 0: the device has to take it for the change it is
        // already waiting for and keep the bar.
        if (wiederholt)
            abschnittSenden(t.motor, 5, 0, 2);
        t.ticks(730, 800);
        const auto bei = nachTick(t.an);
        // Step 15, at 720, comes after the announcement and step 14, at 672, before it; both must
        // stay on C2. F's root is 36 + 5 = 41.
        EXPECT_EQ(bei.at(720), (std::set<int>{36})) << "the old section holds up to the bar";
        EXPECT_EQ(bei.at(672), (std::set<int>{36}));
        EXPECT_EQ(bei.at(768), (std::set<int>{41})) << "the new root sounds from the bar on";
    }
}
