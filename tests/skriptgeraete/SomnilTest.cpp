// somnil's contour, gates, planing, pedal, programs and leader following, driven through its motor.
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
// Only the melody, on every step, on time: no chance, pedal, planing, echoes or gamelan.
void nurMelodie(JsSeqMotor& m)
{
    for (const char* id : {"pedal", "planing", "gamelan", "reflets", "tide", "breath"})
        m.setzeParameter(id, 0);
    m.setzeParameter("clouds", 100);
    // Following is switched off here, so a test that wants the leader has to set it back to 1
    // after this call, as the last test does.
    m.setzeParameter("g_folgen", 0);
}

// One height for every column.
void flach(JsSeqMotor& m, int h)
{
    // The message takes a flat list of column and height pairs, "0", "50", "1", "50" and so on.
    // Three columns make one step, so 48 columns cover 16 eighths.
    std::vector<std::string> a;
    for (int i = 0; i < 48; ++i)
    {
        a.push_back(std::to_string(i));
        a.push_back(std::to_string(h));
    }
    m.nachricht("paint", a);
    m.nachricht("paintend", {});
}

// Groups the struck pitches by tick. The set drops velocities and order, and a pitch struck twice
// on one tick counts once.
std::map<int64_t, std::set<int>> nachTick(const std::vector<Note>& n)
{
    std::map<int64_t, std::set<int>> m;
    for (const auto& x : n)
        m[x.tick].insert(x.pitch);
    return m;
}

const std::string leiterId = "1990000001";

// All three messages carry the same leader id. For pc 7 the key sent is 48 + 7 = 55, while the
// root goes out as the bare 7. The seven cent values leave out the root's 0 and end on the period,
// 1200.
void abschnittSenden(JsSeqMotor& m, int pc, int vorlauf, int abschnitt)
{
    m.nachricht("fronwy", {"wendril", leiterId, std::to_string(abschnitt), "2", ""});
    m.nachricht("fronwy", {"leiter", leiterId, "0", "3", "1", std::to_string(vorlauf), std::to_string(48 + pc), "1200",
                           "7", "200", "400", "500", "700", "900", "1100", "1200", "VYX_Tessick", "Tessick_A",
                           "Tessick_scale"});
    m.nachricht("fronwy", {"grund", leiterId, std::to_string(vorlauf), std::to_string(pc), "2"});
}
} // namespace

TEST(Somnil, HeightPicksTheDegreeOfTheColourOnEveryEighth)
{
    // Whole tone (6 tones) at octave 3: height 50 is degree floor(0.5 x 12) = 6, C4 + 12 = 60.
    MotorTreiber t(Geraet::somnil);
    nurMelodie(t.motor);
    flach(t.motor, 50);
    t.spielen();
    // An eighth is 96 ticks, so this run covers the steps at 0, 96, 192 and 288. The size check
    // below also catches a note that falls between them.
    t.ticks(0, 96 * 4);
    const auto bei = nachTick(t.an);
    ASSERT_EQ(bei.size(), 4u) << t.motor.meldungen();
    for (int64_t tick : {0, 96, 192, 288})
        EXPECT_EQ(bei.at(tick), (std::set<int>{60})) << tick;
}

TEST(Somnil, PlaningAddsParallelVoicesBelowTheMelody)
{
    struct Fall
    {
        int planing;
        std::set<int> hoehen;
    };
    // Whole tone: fourths round(5 x 6 / 12) = 3 degrees below, fifths 4, thirds 2.
    const Fall faelle[] = {
        {0, {60}}, {1, {60, 54}}, {2, {60, 52}}, {3, {60, 56, 52}}, {4, {60, 56, 52, 48}}, {5, {60, 56, 52, 48, 44}},
    };
    // Each case gets a fresh motor. A whole-tone degree is two semitones, so a fourth of 3 degrees
    // puts 54 under 60, and case 5 stacks thirds of 2 degrees down to 44.
    for (const Fall& f : faelle)
    {
        SCOPED_TRACE(f.planing);
        MotorTreiber t(Geraet::somnil);
        nurMelodie(t.motor);
        t.motor.setzeParameter("planing", f.planing);
        flach(t.motor, 50);
        t.spielen();
        t.ticks(0, 10);
        EXPECT_EQ(nachTick(t.an)[0], f.hoehen);
    }
}

TEST(Somnil, AClosedGatePlaysNoMelodyAndOpeningItFillsAnEmptyStep)
{
    MotorTreiber t(Geraet::somnil);
    nurMelodie(t.motor);
    flach(t.motor, 50);
    // A gate pair is step and state: step 1 closes but keeps its heights, whereas step 2 below
    // keeps its gate and loses its heights.
    t.motor.nachricht("gate", {"1", "0"});
    t.motor.nachricht("gateend", {});
    t.motor.nachricht("paint", {"6", "-1", "7", "-1", "8", "-1"});   // step 2 empty, gate on
    t.motor.nachricht("paintend", {});
    t.spielen();
    t.ticks(0, 96 * 3);
    auto bei = nachTick(t.an);
    EXPECT_EQ(bei.count(96), 0u) << "gate off";
    EXPECT_EQ(bei.count(192), 0u) << "no height";
    // Step 2's gate is still open, so the stroke closes it first and then opens it, which triggers
    // the fill.
    t.motor.nachricht("gate", {"2", "0", "2", "1"});
    t.motor.nachricht("gateend", {});
    EXPECT_EQ(t.motor.auswerten("contour.slice(6,9).join(',')"), "50,50,50") << "filled from the neighbour";
    // One undo must bring back the three empty columns, so the fill belongs to the stroke's own
    // undo move.
    t.motor.nachricht("action", {"undo"});
    EXPECT_EQ(t.motor.auswerten("contour.slice(6,9).join(',')"), "-1,-1,-1");
}

TEST(Somnil, ThePedalSoundsTwoOctavesBelowForItsWholePeriod)
{
    MotorTreiber t(Geraet::somnil);
    nurMelodie(t.motor);
    t.motor.setzeParameter("pedal", 1);
    // With the contour emptied, the pedal is all that may sound, and the exact sets below would
    // show any melody note.
    t.motor.nachricht("action", {"clear"});
    t.spielen();
    // A bar is 768 ticks; the run goes past the second strike so that the first note's release is
    // seen.
    t.ticks(0, 768 * 2 + 10);
    const auto bei = nachTick(t.an);
    EXPECT_EQ(bei.at(0), (std::set<int>{24}));
    EXPECT_EQ(bei.at(768), (std::set<int>{24}));
    ASSERT_FALSE(t.aus.empty());
    EXPECT_EQ(t.aus[0].tick, 768) << "held to the end of the bar";
}

TEST(Somnil, SeededRunsRepeatAndTheDefaultPlaysItsGoldenOpening)
{
    auto lauf = [] {
        MotorTreiber t(Geraet::somnil);
        // All else stays at its defaults, so timing and velocity shaping are part of what is
        // compared.
        t.motor.setzeParameter("g_folgen", 0);
        t.spielen();
        t.ticks(0, 768 * 2);
        return t.an;
    };
    const auto a = lauf();
    const auto b = lauf();
    // Equal sizes are asserted first because the loop indexes both lists by a's length.
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i)
    {
        EXPECT_EQ(a[i].tick, b[i].tick);
        EXPECT_EQ(a[i].pitch, b[i].pitch);
        EXPECT_EQ(a[i].velocity, b[i].velocity);
    }
    // The default contour in C whole tone, triads planed below, pedal on C1.
    const std::vector<Note> golden = {{0, 24, 52},   {0, 62, 70},   {0, 58, 58},   {0, 54, 58},
                                      {198, 64, 65}, {198, 60, 53}, {198, 56, 53}, {297, 64, 52}};
    ASSERT_GE(a.size(), golden.size());
    for (size_t i = 0; i < golden.size(); ++i)
    {
        EXPECT_EQ(a[i].tick, golden[i].tick) << i;
        EXPECT_EQ(a[i].pitch, golden[i].pitch) << i;
        EXPECT_EQ(a[i].velocity, golden[i].velocity) << i;
    }
}

TEST(Somnil, EveryProgramLoadsThroughTheProgramListAndSetsItsValues)
{
    const SeqProfil* p = profilSomnil();
    ASSERT_EQ(p->parameter.size(), 18u);
    ASSERT_EQ(p->programme.size(), 42u) << "the program list names its presets";
    EXPECT_EQ(p->programme.front(), "Default Somnil");
    EXPECT_EQ(p->programme.back(), "Somnil Seed 999");
    EXPECT_FALSE(p->startProgramm);

    JsSeqMotor m(Geraet::somnil);
    m.start();
    // Set before any program loads, so a preset that wrote another root would show. As the root
    // stays fixed, the 42 distinct sets must differ in other values.
    m.setzeParameter("root", 5);
    std::set<std::string> gesehen;
    for (int i = 0; i < 42; ++i)
    {
        m.waehleProgramm(i);
        gesehen.insert(m.parameterJson());
        EXPECT_EQ(m.parameterWert("root"), 5) << "a preset keeps the root";
    }
    EXPECT_EQ(gesehen.size(), 42u) << "two programs hold the same values";
    m.waehleProgramm(41);
    EXPECT_EQ(m.parameterWert("seed"), 999);
    EXPECT_EQ(m.meldungsZahl(), 0) << m.meldungen();
}

TEST(Somnil, MotifsAndShapingToolsRewriteTheContour)
{
    JsSeqMotor m(Geraet::somnil);
    m.start();
    const std::string grund = m.auswerten("JSON.stringify(contour)");
    // The starting contour is in the set from the outset, so six entries mean five motifs that
    // differ from it and from each other.
    std::set<std::string> gesehen{grund};
    for (int i = 0; i < 5; ++i)
    {
        m.nachricht("action", {"motif", std::to_string(i)});
        gesehen.insert(m.auswerten("JSON.stringify(contour)"));
    }
    EXPECT_EQ(gesehen.size(), 6u);
    const std::string motiv = m.auswerten("JSON.stringify(contour)");
    m.nachricht("action", {"shape", "0"});   // INVERT twice is the contour again
    m.nachricht("action", {"shape", "0"});
    EXPECT_EQ(m.auswerten("JSON.stringify(contour)"), motiv);
    m.nachricht("action", {"shape", "2"});
    m.nachricht("action", {"shape", "3"});
    EXPECT_EQ(m.auswerten("JSON.stringify(contour)"), motiv) << "rotating left then right";
    m.nachricht("action", {"somnil"});
    EXPECT_NE(m.auswerten("JSON.stringify(contour)"), motiv);
    for (int i = 0; i < 4; ++i)
        m.nachricht("action", {"shape", "6"});   // VARY: 14 moves so far
    // More undos than moves, so the surplus ones meet an empty stack. With 12 of the 14 moves
    // kept, the contour stops at the second motif and never gets back to the start.
    for (int i = 0; i < 20; ++i)
        m.nachricht("action", {"undo"});
    EXPECT_EQ(m.auswerten("rueck.length"), "0") << "the undo stack holds at most 12 moves";
    EXPECT_NE(m.auswerten("JSON.stringify(contour)"), grund) << "older moves are gone";
}

TEST(Somnil, FollowsTheLeadersScaleAndRoot)
{
    MotorTreiber t(Geraet::somnil);
    nurMelodie(t.motor);
    // This has to follow nurMelodie, which turns following off.
    t.motor.setzeParameter("g_folgen", 1);
    flach(t.motor, 0);
    t.spielen();
    abschnittSenden(t.motor, 7, 0, 1);   // G major: seven tones, used as they are
    t.ticks(0, 10);
    EXPECT_EQ(nachTick(t.an)[0], (std::set<int>{55})) << "degree 0 on the leader's root G3";
    // The degrees are semitones above the leader's root, so G major reads the same as C major
    // here; the G shows only in the pitch, 48 + 7 = 55.
    EXPECT_EQ(t.motor.auswerten("farbe().t.join(',')"), "0,2,4,5,7,9,11");
}
