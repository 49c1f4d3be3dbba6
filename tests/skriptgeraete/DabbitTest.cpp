// dabbit's row, meter, chance figures, phase voice, state text and leader following,
// driven through its motor.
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
// Every row value on every step, on the step, alone: no chance figures, copy or radio.
void nurReihe(JsSeqMotor& m)
{
    // Zeroes every setting that can add, move or drop notes, so a test that raises one of them
    // afterwards sees that figure alone.
    for (const char* id : {"phase", "cluster", "slide", "stutter", "radio", "fall"})
        m.setzeParameter(id, 0);
    // At 100 every step holding a value sounds. At 0 only the first step of each meter group does.
    m.setzeParameter("density", 100);
    // With following off, the device's own mode decides the pitches. A test that sends a leader
    // must set this back to 1 after calling nurReihe.
    m.setzeParameter("g_folgen", 0);
}

// Paints werte from step 0 on as the page would, in a flat list of step and value pairs: {15, -1}
// becomes "0", "15", "1", "-1". A value of -1 is a rest. Steps past the end of werte keep what
// they held.
void reihe(JsSeqMotor& m, const std::vector<int>& werte)
{
    std::vector<std::string> a;
    for (size_t i = 0; i < werte.size(); ++i)
    {
        a.push_back(std::to_string(i));
        a.push_back(std::to_string(werte[i]));
    }
    m.nachricht("paint", a);
    m.nachricht("paintend", {});
}

// Groups pitches by strike time, so the order within a tick does not matter. Two notes of the same
// pitch on one tick collapse into one, so tests that count notes use the raw list.
std::map<int64_t, std::set<int>> nachTick(const std::vector<Note>& n)
{
    std::map<int64_t, std::set<int>> m;
    for (const auto& x : n)
        m[x.tick].insert(x.pitch);
    return m;
}
} // namespace

TEST(Dabbit, RowValuesAreDegreesOfTheModeOnEverySixteenth)
{
    // Octatonic H-W from C3 (octave 3): values 0, 3, 5, 2, 7 are C3, E3, G3, D#3, A#3;
    // the rest at index 5 stays silent; 9 is degree 1 an octave up.
    MotorTreiber t(Geraet::dabbit);
    nurReihe(t.motor);
    t.motor.setzeParameter("meter", 0);   // 4+4+4+4: all sixteen values
    t.spielen();
    // Seven steps of 48 ticks, with the end tick left out: step 7 would strike at 336 and is not
    // expected.
    t.ticks(0, 48 * 7);
    const auto bei = nachTick(t.an);
    const std::map<int64_t, std::set<int>> soll = {
        {0, {48}}, {48, {52}}, {96, {55}}, {144, {51}}, {192, {58}}, {288, {61}},
    };
    // Comparing whole maps also fails on an extra note, such as one at tick 240, where the rest
    // lies.
    EXPECT_EQ(bei, soll) << t.motor.meldungen();
}

TEST(Dabbit, ValueWrapsAtThreeOctavesOfTheMode)
{
    // The whole-tone mode has 6 tones: 15 mod 18 = 15 is degree 3 two octaves up.
    // A leader's five-tone scale: 15 mod 15 = 0, the root itself.
    MotorTreiber t(Geraet::dabbit);
    nurReihe(t.motor);
    t.motor.setzeParameter("mode", 2);
    reihe(t.motor, {15});
    t.spielen();
    // Ten ticks reach step 0 only, so the default values on the later steps play no part.
    t.ticks(0, 10);
    EXPECT_EQ(nachTick(t.an)[0], (std::set<int>{48 + 24 + 6}));

    MotorTreiber f(Geraet::dabbit);
    nurReihe(f.motor);
    f.motor.setzeParameter("g_folgen", 1);
    reihe(f.motor, {15});
    f.spielen();
    // Sent before the first tick, so step 0 already sounds in the leader's scale. Six cent values
    // arrive but only five tones count, since 1200 is the root again. Counted as a sixth tone it
    // would make the wrap 18, and 15 would no longer land on the root.
    f.motor.nachricht("fronwy", {"leiter", "1990000001", "0", "3", "1", "0", "48", "1200", "6", "0", "200", "400",
                                 "700", "900", "1200", "VYX_Tessick", "Tessick_A", "Penta"});
    f.ticks(0, 10);
    EXPECT_EQ(nachTick(f.an)[0], (std::set<int>{48}));
    EXPECT_EQ(f.motor.auswerten("modus().t.join(',')"), "0,2,4,7,9");
}

TEST(Dabbit, WithoutDensityOnlyGroupStartsPlayAndTheyAreAccented)
{
    MotorTreiber t(Geraet::dabbit);
    nurReihe(t.motor);
    t.motor.setzeParameter("density", 0);
    t.motor.setzeParameter("meter", 1);   // 3+3+2
    // Fills all eight steps that one pass of 3+3+2 reads, so silence between the group starts
    // comes from the density and not from a rest.
    reihe(t.motor, {0, 0, 0, 0, 0, 0, 0, 0});
    t.spielen();
    t.ticks(0, 48 * 16);
    std::set<int64_t> ticks;
    for (const auto& n : t.an)
    {
        ticks.insert(n.tick);
        EXPECT_GE(n.velocity, 82) << "group starts are 20 louder than 62..84";
    }
    // The second pass begins at step 8, tick 384, and its groups start at steps 11 and 14, ticks
    // 528 and 672.
    EXPECT_EQ(ticks, (std::set<int64_t>{0, 144, 288, 384, 528, 672})) << "steps 0, 3, 6 of each 8";
}

TEST(Dabbit, FallLowersEachRepetitionOfTheMeter)
{
    MotorTreiber t(Geraet::dabbit);
    nurReihe(t.motor);
    t.motor.setzeParameter("fall", 2);
    t.motor.setzeParameter("meter", 3);   // 3+2: five steps a repetition
    // The four rests leave one note per pass, at multiples of 5 * 48 = 240 ticks.
    reihe(t.motor, {4, -1, -1, -1, -1});
    t.spielen();
    t.ticks(0, 48 * 5 * 4);
    const auto bei = nachTick(t.an);
    // Degree 4, 3, 2, then 4 again (r mod 3): F#3, E3, D#3, F#3 in octatonic H-W.
    const std::vector<int> soll = {54, 52, 51, 54};
    // A pass without a note makes at() throw, which fails the test instead of comparing with an
    // empty set.
    for (size_t r = 0; r < soll.size(); ++r)
        EXPECT_EQ(bei.at(static_cast<int64_t>(r) * 240), (std::set<int>{soll[r]})) << r;
}

TEST(Dabbit, FiguresAddTheirNotesAroundTheRowNote)
{
    struct Fall
    {
        const char* id;
        const char* wie;
        size_t mindestens;   // notes on step 0
    };
    const Fall faelle[] = {
        {"stutter", "2 to 4 repeats of the note", 2},
        {"slide", "1 to 4 grace notes and the note", 2},
        {"cluster", "a second note beside it", 2},
        {"phase", "the copy an octave up", 2},
    };
    for (const Fall& f : faelle)
    {
        SCOPED_TRACE(f.id);
        MotorTreiber t(Geraet::dabbit);
        nurReihe(t.motor);
        // Must follow nurReihe, which has just set this same parameter to 0.
        t.motor.setzeParameter(f.id, 100);
        t.spielen();
        // Stops before step 1 strikes at tick 48, so only notes belonging to step 0 are counted.
        t.ticks(0, 47);
        EXPECT_GE(t.an.size(), f.mindestens) << f.wie;
        // Five is the largest figure: a slide of four grace notes and the note itself.
        EXPECT_LE(t.an.size(), 5u) << f.wie;
        EXPECT_EQ(t.motor.meldungsZahl(), 0) << t.motor.meldungen();
    }
}

TEST(Dabbit, SeededRunsRepeatAndTheDefaultPlaysItsGoldenOpening)
{
    // Each run builds a new motor, so nothing but the settings and the seed can make two runs
    // agree.
    auto lauf = [](int seed) {
        MotorTreiber t(Geraet::dabbit);
        t.motor.setzeParameter("g_folgen", 0);
        t.motor.setzeParameter("seed", seed);
        t.spielen();
        t.ticks(0, 768 * 2);
        return t.an;
    };
    const auto a = lauf(7);
    const auto b = lauf(7);
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i)
    {
        EXPECT_EQ(a[i].tick, b[i].tick);
        EXPECT_EQ(a[i].pitch, b[i].pitch);
        EXPECT_EQ(a[i].velocity, b[i].velocity);
    }
    const auto c = lauf(8);
    // Differing lengths already settle it. The loop runs only when both lists are equally long,
    // which keeps c[i] in range.
    bool anders = c.size() != a.size();
    for (size_t i = 0; !anders && i < a.size(); ++i)
        anders = a[i].pitch != c[i].pitch || a[i].tick != c[i].tick || a[i].velocity != c[i].velocity;
    EXPECT_TRUE(anders) << "another seed plays the same";
    // The default row over 3+3+2 sixteenths in C octatonic H-W, with its copy an octave up.
    // Step 0 stutters four times; step 2 slides up into G3 in four grace notes.
    const std::vector<Note> golden = {{0, 48, 93},  {0, 60, 53},  {12, 48, 81}, {24, 48, 72},  {36, 48, 63},
                                      {48, 52, 72}, {48, 64, 54}, {96, 49, 46}, {96, 67, 58}, {101, 51, 46},
                                      {106, 52, 46}, {110, 54, 46}};
    // The expected opening belongs to seed 7. In step 2 the copy, 67, strikes on the step at tick
    // 96, while the grace notes 49, 51, 52 and 54 (degrees 1 to 4) delay G3 itself until after the
    // last note listed.
    ASSERT_GE(a.size(), golden.size());
    for (size_t i = 0; i < golden.size(); ++i)
    {
        EXPECT_EQ(a[i].tick, golden[i].tick) << i;
        EXPECT_EQ(a[i].pitch, golden[i].pitch) << i;
        EXPECT_EQ(a[i].velocity, golden[i].velocity) << i;
    }
}

TEST(Dabbit, TheRowRoundTripsThroughItsStateText)
{
    JsSeqMotor m(Geraet::dabbit);
    m.start();
    // After the mark DBB1 come sixteen two-digit hex bytes, one per step: 0a is value 10 and ff is
    // a rest.
    EXPECT_EQ(m.zustand(), "{\"v\":1,\"presets\":\"\",\"row\":\"DBB10003050207ff0904060a070cff0b0e08\"}");
    reihe(m, {15, -1, 1});
    const std::string gespeichert = m.zustand();

    JsSeqMotor neu(Geraet::dabbit);
    neu.start();
    neu.setzeZustand(gespeichert);
    // Only the first three steps were painted; the other thirteen still hold the default row.
    EXPECT_EQ(neu.auswerten("row.join(',')"), "15,-1,1,2,7,-1,9,4,6,10,7,12,-1,11,14,8");
    EXPECT_EQ(neu.zustand(), gespeichert);
    // Loading a state sets this flag too, though nothing was painted on this device.
    EXPECT_EQ(neu.auswerten("nutzerSeitStart"), "true");
}

TEST(Dabbit, AMalformedRowIsRefusedAndTheOldRowKept)
{
    // Differs from the default row at step 5 (15 instead of a rest) and step 9 (a rest instead of
    // 10), so a refused load that fell back to the default would show.
    const std::string gut = "00030502070f090406ff070cff0b0e08";
    const char* faelle[] = {
        "DBB1000305020710090406ff070cff0b0e08",   // 0x10 is not a value
        "DBB100030502070f090406ff070cff0b0e0",    // one digit short
        "DBB2000305020700090406ff070cff0b0e08",   // another version
        "DBB1",                                    // nothing after the mark
    };
    JsSeqMotor m(Geraet::dabbit);
    m.start();
    m.setzeZustand("{\"v\":1,\"presets\":\"\",\"row\":\"fadeDBB1" + gut + "\"}");
    const std::string vorher = m.auswerten("row.join(',')");
    EXPECT_EQ(vorher, "0,3,5,2,7,15,9,4,6,-1,7,12,-1,11,14,8") << "found after other characters";
    for (const char* f : faelle)
    {
        m.setzeZustand(std::string("{\"v\":1,\"presets\":\"\",\"row\":\"") + f + "\"}");
        EXPECT_EQ(m.auswerten("row.join(',')"), vorher) << f;
    }
    // Characters outside the encoder's alphabet never reach the script.
    m.setzeZustand("{\"row\":\"DBB1\\\");row=[];(\\\"\"}");
    // Here the bare quote ends the row text right after the mark and the remainder is not valid
    // JSON, whereas the line before keeps its quotes escaped inside the string.
    m.setzeZustand("{\"row\":\"DBB1\");row=[];(\"}");
    EXPECT_EQ(m.auswerten("row.join(',')"), vorher);
    // The count covers every load above: a refused row is dropped without logging a message.
    EXPECT_EQ(m.meldungsZahl(), 0) << m.meldungen();
}

TEST(Dabbit, PageCommandsEditTheRowAndUndoThem)
{
    JsSeqMotor m(Geraet::dabbit);
    m.start();
    const std::string grund = m.auswerten("row.join(',')");
    m.nachricht("action", {"clear"});
    EXPECT_EQ(m.auswerten("row.join(',')"), "-1,-1,-1,-1,-1,-1,-1,-1,-1,-1,-1,-1,-1,-1,-1,-1");
    m.nachricht("action", {"somnil"});
    const std::string neu = m.auswerten("row.join(',')");
    EXPECT_NE(neu, grund);
    EXPECT_NE(neu.find_first_of("0123456789"), std::string::npos);
    // Three pairs, each refused for its own reason: 16 is above the highest value 15, -2 is below
    // the rest -1, and x is no number.
    m.nachricht("paint", {"0", "16", "1", "-2", "2", "x"});   // out of range: kept
    EXPECT_EQ(m.auswerten("row.join(',')"), neu);
    // clear and somnil account for two undo steps. The third must not carry the row past its
    // starting state, whether or not the refused paint recorded a step.
    m.nachricht("action", {"undo"});
    m.nachricht("action", {"undo"});
    m.nachricht("action", {"undo"});
    EXPECT_EQ(m.auswerten("row.join(',')"), grund);
    EXPECT_EQ(m.meldungsZahl(), 0) << m.meldungen();
}

TEST(Dabbit, HasItsSixteenRowsAndNoPrograms)
{
    const SeqProfil* p = profilDabbit();
    // Stops the test on a wrong count, since front() and back() below are undefined on an empty
    // list.
    ASSERT_EQ(p->parameter.size(), 16u);
    EXPECT_EQ(p->parameter.front().id, "meter");
    EXPECT_EQ(p->parameter.back().id, "g_folgen");
    EXPECT_TRUE(p->programme.empty());
    EXPECT_FALSE(p->startProgramm);
}
