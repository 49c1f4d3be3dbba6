// morvane's walkers, staircase, octave copies, morph, night walker, presets, stored steps
// and leader link, driven through its motor.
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
// Alpha alone on the standard row, one voice, own C major scale, no glint or chance.
void schlicht(JsSeqMotor& m)
{
    // Settings not named here keep their defaults, so a test that needs a flat line must set
    // o_stair to 0 itself. With one voice and no glint, each sounding step gives one note, and the
    // tests below rely on that when they match notes to steps by position.
    m.setzeParameter("o_folgen", 0);
    m.setzeParameter("o_glint", 0);
    m.setzeParameter("o_voices", 1);
}

// Groups the pitches under the tick they sounded at. The set drops a pitch repeated on the same
// tick, and callers read it with at(), so a tick without a note ends the test with an exception
// instead of comparing against an empty set.
std::map<int64_t, std::set<int>> nachTick(const std::vector<Note>& n)
{
    std::map<int64_t, std::set<int>> m;
    for (const auto& x : n)
        m[x.tick].insert(x.pitch);
    return m;
}

// Keeps the order in which the notes were collected, repeats included, so comparing the result
// with a list checks count, order and pitch at once.
std::vector<int> hoehen(const std::vector<Note>& n)
{
    std::vector<int> v;
    for (const auto& x : n)
        v.push_back(x.pitch);
    return v;
}

// Steps count from 0, and the number travels as text, since a motor message carries strings only.
void schritt(JsSeqMotor& m, int i, const char* feld, int wert)
{
    m.nachricht("u_step", {std::to_string(i), feld, std::to_string(wert)});
}
} // namespace

// The result is compared as text, so a change in the last printed digit fails too.
TEST(Morvane, TheHashGivesItsKnownValue)
{
    JsSeqMotor m(Geraet::morvane);
    ASSERT_TRUE(m.bereit()) << m.meldungen();
    EXPECT_EQ(m.auswerten("khash(0, 0)"), "0.4295620475895703");
}

// Four steps of 96 ticks make a round of 384, and with all degrees at 0 only the climb can move
// the pitch. Round 3 therefore starts at tick 1152 on the fourth note of C major, 53.
TEST(Morvane, EachRoundOfTheRowClimbsOneDegreeAndWrapsInsideTheRange)
{
    MotorTreiber t(Geraet::morvane);
    schlicht(t.motor);
    t.motor.setzeParameter("o_len", 4);
    for (int i = 0; i < 4; ++i)
    {
        schritt(t.motor, i, "on", 1);
        schritt(t.motor, i, "deg", 0);
    }
    t.spielen();
    // The end is exclusive, so the extra 1 lets tick 3072 run as well; the checks below need round
    // starts only up to 7 * 384 = 2688.
    t.ticks(0, 96 * 4 * 8 + 1);   // eight rounds of four eighths
    const auto bei = nachTick(t.an);
    // Major from C3 (48): degrees 0, 1, 2, ... of each round, folded into 36..84.
    const int erwartet[] = {48, 50, 52, 53, 55, 57, 59, 60};
    for (int r = 0; r < 8; ++r)
        EXPECT_EQ(bei.at(r * 384), (std::set<int>{erwartet[r]})) << "round " << r << t.motor.meldungen();

    // A climb of 7 degrees is an octave per round, which soon drives the row past the upper limit.
    // Two steps make a round of 192 ticks, so at 192 * 4 the unfolded pitch is 48 + 4 * 12 = 96,
    // outside 36..83, and has to come back as 48.
    MotorTreiber hoch(Geraet::morvane);
    schlicht(hoch.motor);
    hoch.motor.setzeParameter("o_len", 2);
    hoch.motor.setzeParameter("o_stair", 7);
    schritt(hoch.motor, 0, "deg", 0);
    schritt(hoch.motor, 1, "deg", 0);
    hoch.spielen();
    hoch.ticks(0, 192 * 8);
    for (const Note& n : hoch.an)
        EXPECT_TRUE(n.pitch >= 36 && n.pitch < 84) << n.pitch << " left the range";
    EXPECT_EQ(nachTick(hoch.an).at(192 * 4), (std::set<int>{48})) << "four octaves up, folded back to C3";
}

// Each step i carries degree i on a chromatic scale, so a pitch minus 48 names the step that was
// visited and the note list spells out the path.
TEST(Morvane, PathsVisitTheRowInTheirOwnOrder)
{
    struct Fall
    {
        int pfad;
        int laenge;
        std::vector<int> folge;   // degrees of the first ticks (degree i on step i)
        const char* was;
    };
    // The jumper adds three and wraps at the row length: 0, 3, 6 - 5 = 1, 4, 7 - 5 = 2, 5 - 5 = 0.
    // The pendulum turns without repeating its end steps, which is why over two steps it looks
    // like plain alternation.
    const Fall faelle[] = {
        {0, 4, {0, 1, 2, 3, 0, 1}, "Forward"},
        {1, 4, {0, 3, 2, 1, 0, 3}, "Backward"},
        {2, 2, {0, 1, 0, 1, 0, 1}, "Pendulum over two steps"},
        {2, 4, {0, 1, 2, 3, 2, 1, 0}, "Pendulum"},
        {4, 5, {0, 3, 1, 4, 2, 0}, "Jumper by three"},
    };
    for (const Fall& f : faelle)
    {
        SCOPED_TRACE(f.was);
        MotorTreiber t(Geraet::morvane);
        schlicht(t.motor);
        t.motor.setzeParameter("o_stair", 0);
        t.motor.setzeParameter("o_len", f.laenge);
        t.motor.setzeParameter("n_skala", 13);   // chromatic: degree d is C3 + d
        t.motor.setzeParameter("wa_path", f.pfad);
        // Eight steps are filled although the rows are shorter, so a path that ran past its length
        // would sound a pitch missing from the expected list.
        for (int i = 0; i < 8; ++i)
        {
            schritt(t.motor, i, "on", 1);
            schritt(t.motor, i, "deg", i);
        }
        t.spielen();
        // Stopping 10 ticks short of the next step keeps the count exact: six entries run to tick
        // 566, past the step at 480 and before the one at 576.
        t.ticks(0, static_cast<int64_t>(96 * f.folge.size()) - 10);
        std::vector<int> soll;
        for (int d : f.folge)
            soll.push_back(48 + d);
        EXPECT_EQ(hoehen(t.an), soll) << t.motor.meldungen();
    }
}

// Ten ticks cover the first step only, so the notes collected are the octave copies of a single
// degree. Centre and width follow from the limits: (24 + 96) / 2 = 60, with copies an octave apart
// at 36, 48, 60, 72 and 84.
TEST(Morvane, ShepardCopiesFillTheRangeUnderTheBell)
{
    MotorTreiber t(Geraet::morvane);
    schlicht(t.motor);
    t.motor.setzeParameter("o_voices", 5);
    t.motor.setzeParameter("o_lo", 24);
    t.motor.setzeParameter("o_hi", 96);
    t.motor.setzeParameter("o_stair", 0);
    t.spielen();
    t.ticks(0, 10);
    // C copies strictly inside 30..90 (centre 60, width 60 semitones): 36 .. 84.
    std::map<int, int> vel;
    // Keyed by pitch, so the size checked next counts distinct copies, not note-ons.
    for (const Note& n : t.an)
        vel[n.pitch] = n.velocity;
    ASSERT_EQ(vel.size(), 5u) << t.motor.meldungen();
    EXPECT_EQ(vel.begin()->first, 36);
    EXPECT_EQ(vel.rbegin()->first, 84);
    EXPECT_EQ(vel[60], 127) << "100 x 1.35, capped";
    EXPECT_LT(vel[36], vel[48]);
    EXPECT_EQ(vel[36], vel[84]) << "the outermost copies are softest, alike";
}

// With one voice and all eight steps on, a note's index is its step count, and round r fills the
// places 8 * r to 8 * r + 7. Round 1 is then 8..15 and round 4, where the order has to return, is
// 32..39.
TEST(Morvane, MorphReturnsToTheUnmorphedOrderEveryFourRounds)
{
    MotorTreiber t(Geraet::morvane);
    schlicht(t.motor);
    t.motor.setzeParameter("o_stair", 0);
    t.motor.setzeParameter("o_len", 8);
    t.motor.setzeParameter("n_skala", 13);
    t.motor.setzeParameter("o_morph", 100);
    t.motor.setzeParameter("o_mmode", 2);
    t.motor.setzeParameter("o_mret", 4);
    for (int i = 0; i < 8; ++i)
    {
        schritt(t.motor, i, "on", 1);
        schritt(t.motor, i, "deg", i);
    }
    t.spielen();
    t.ticks(0, 96 * 8 * 6);
    const auto h = hoehen(t.an);
    // Must stop the test on a wrong count, because the slices below take iterators up to h.begin()
    // + 40 without a check of their own.
    ASSERT_EQ(h.size(), 48u) << t.motor.meldungen();
    const std::vector<int> ordnung(h.begin(), h.begin() + 8);
    EXPECT_EQ(ordnung, (std::vector<int>{48, 49, 50, 51, 52, 53, 54, 55}));
    EXPECT_NE(std::vector<int>(h.begin() + 8, h.begin() + 16), ordnung) << "round 1 is mirrored";
    EXPECT_EQ(std::vector<int>(h.begin() + 32, h.begin() + 40), ordnung) << "round 4 starts over";
}

// Alpha's row is on at odd steps only. Note holds no channel, so the proof is by counting: eight
// different steps and eight notes in total leave exactly one note for each step.
TEST(Morvane, TheNightWalkerPlaysInAlphasRestsWithItsOwnStepsOff)
{
    MotorTreiber t(Geraet::morvane);
    schlicht(t.motor);
    t.motor.setzeParameter("o_stair", 0);
    t.motor.setzeParameter("o_len", 8);
    t.motor.setzeParameter("o_night", 100);
    t.motor.setzeParameter("wb_on", 1);
    t.motor.setzeParameter("wb_div", 1);
    t.motor.setzeParameter("wb_poly", 1);
    t.motor.setzeParameter("wb_path", 0);
    t.motor.setzeParameter("wb_tr", 0);
    t.motor.setzeParameter("wb_ch", 2);
    for (int i = 0; i < 8; ++i)
        schritt(t.motor, i, "on", i % 2);
    t.spielen();
    t.ticks(0, 96 * 8);
    // Alpha sounds on the odd steps; Beta (channel 2) in the even ones.
    std::set<int64_t> alle;
    // Whole division maps a tick to its step, so a note a little late, say at tick 100, still
    // counts for step 1.
    for (const auto& n : t.an)
        alle.insert(n.tick / 96);
    EXPECT_EQ(alle.size(), 8u) << "every step sounds, by day or by night";
    EXPECT_EQ(t.an.size(), 8u) << "no step sounds twice";
}

TEST(Morvane, EveryPresetLoadsThroughTheProgramListAndKeepsMuteFollowAndRoot)
{
    const SeqProfil* p = profilMorvane();
    // The sizes are asserted before the entries are read, since the fixed index 83 and back() need
    // a filled list.
    ASSERT_EQ(p->parameter.size(), 65u);
    EXPECT_EQ(p->parameter.front().id, "o_stair");
    EXPECT_EQ(p->parameter.back().id, "o_pedal");
    ASSERT_EQ(p->programme.size(), 92u);
    EXPECT_EQ(p->programme.front(), "Trivorn Climb");
    EXPECT_EQ(p->programme[83], "Rack Drums Of Stairs");
    EXPECT_EQ(p->programme.back(), "Thru Halo");

    JsSeqMotor m(Geraet::morvane);
    m.start();
    // Set once before the loop and not again, so the checks inside show that the values outlive
    // all 92 loads in a row.
    m.setzeParameter("o_stumm", 1);
    m.setzeParameter("n_root", 55);
    std::set<std::string> gesehen;
    for (int i = 0; i < 92; ++i)
    {
        m.waehleProgramm(i);
        EXPECT_EQ(m.auswerten("aktivPreset"), std::to_string(i));
        EXPECT_EQ(m.parameterWert("o_stumm"), 1) << "a preset keeps Mute";
        EXPECT_EQ(m.parameterWert("n_root"), 55);
        // Parameters and state text are joined because presets may differ in either. The set keeps
        // equal texts once, so two identical presets would leave fewer than 92 entries.
        gesehen.insert(m.parameterJson() + m.zustand());
    }
    EXPECT_EQ(gesehen.size(), 92u) << "two presets are alike";
    m.waehleProgramm(3);
    EXPECT_EQ(m.parameterWert("o_voices"), 5) << "Shepard Glass";
    EXPECT_EQ(m.parameterWert("n_skala"), 12);
    EXPECT_EQ(m.auswerten("S.map(function(s){return s.deg;}).slice(0,10).join(' ')"), "0 1 2 3 4 5 6 7 0 1");
    EXPECT_EQ(m.meldungsZahl(), 0) << m.meldungen();
}

// Index 31 with a value of 9 probes the limit: the reloaded motor reads 4. Because its state text
// also equals the one it was given, the value was already limited when that text was written.
TEST(Morvane, StoredStepsRoundTripAndMalformedOnesKeepTheOldSteps)
{
    JsSeqMotor m(Geraet::morvane);
    m.start();
    m.nachricht("u_step", {"5", "deg", "-7"});
    m.nachricht("u_step", {"31", "rat", "9"});
    const std::string eigen = m.zustand();
    ASSERT_NE(eigen.find("\"blob\":\"%7B%22v%22%3A2"), std::string::npos) << eigen;

    JsSeqMotor neu(Geraet::morvane);
    neu.start();
    neu.setzeZustand(eigen);
    EXPECT_EQ(neu.zustand(), eigen);
    EXPECT_EQ(neu.auswerten("S[5].deg + ' ' + S[31].rat"), "-7 4");

    const std::string boese[] = {
        "{\"v\":1,\"presets\":\"\",\"blob\":\"%7B%22v%22\"}",                 // nine characters
        "{\"v\":1,\"presets\":\"\",\"blob\":\"%7B%22v%22%3A2 x\"}",           // a blank
        "{\"v\":1,\"presets\":\"\",\"blob\":\"%7B\\\");S=0;(\\\"%22%3A2\"}",  // code
        vyxtest::blobZustand("{\"v\":2,\"st\":{\"on\":[1,1,1]},\"pr\":-1}"),                   // 31 entries and less
        vyxtest::blobZustand("{\"v\":2,\"st\":" + std::string("{\"on\":[1,1,1]") + "]}"),      // not JSON
        vyxtest::blobZustand("{\"v\":2,\"pr\":4}"),
    };
    // The same motor takes all the bad texts in turn without a reset, so a text that was partly
    // applied would also show up in the later comparisons.
    for (const std::string& b : boese)
    {
        neu.setzeZustand(b);
        EXPECT_EQ(neu.zustand(), eigen) << b;
    }
    // A refusal tells the user through the info text, while the motor's message count stays at 0.
    EXPECT_EQ(neu.auswerten("infoText"), "stored steps unreadable");
    EXPECT_EQ(neu.meldungsZahl(), 0) << neu.meldungen();
}

TEST(Morvane, FollowsTheLeadersScaleAndPresetWordsOnlyWhileFollowing)
{
    const std::string id = "1990000001";
    // Sends the two messages of a leader with the same id. The scale goes as cents above the root:
    // root 57 with 200, 300 and 500 cents gives 59, 60 and 62 for degrees 1 to 3.
    auto leiter = [&](JsSeqMotor& m, int grund) {
        m.nachricht("fronwy", {"wendril", id, "1", "1", ""});
        m.nachricht("fronwy", {"leiter", id, "0", "3", "1", "0", std::to_string(grund), "1200", "7", "200", "300",
                               "500", "700", "800", "1000", "1200", "VYX_Tessick", "Tessick_A", "A_minor"});
    };
    MotorTreiber t(Geraet::morvane);
    schlicht(t.motor);
    t.motor.setzeParameter("o_folgen", 1);
    t.motor.setzeParameter("o_stair", 0);
    t.motor.setzeParameter("o_len", 4);
    const int grade[] = {0, 1, 2, 3};
    for (int i = 0; i < 4; ++i)
    {
        schritt(t.motor, i, "on", 1);
        schritt(t.motor, i, "deg", grade[i]);
    }
    leiter(t.motor, 57);
    t.spielen();
    // Ends before tick 384, where the row would start over and add a fifth note.
    t.ticks(0, 96 * 4 - 10);
    EXPECT_EQ(hoehen(t.an), (std::vector<int>{57, 59, 60, 62})) << "A minor from A3" << t.motor.meldungen();
    EXPECT_NE(t.motor.auswerten("infoText").find("Tuned to Tessick"), std::string::npos);

    t.motor.nachricht("fronwy", {"preset", id, "0", "VYX_Morvane3", "91"});
    EXPECT_EQ(t.motor.auswerten("aktivPreset"), "91") << "Thru Halo";
    // Follow is switched off before the second preset message, so 91 staying active shows that the
    // message was ignored even though it is addressed to "*".
    t.motor.setzeParameter("o_folgen", 0);
    t.motor.nachricht("fronwy", {"preset", id, "0", "*", "3"});
    EXPECT_EQ(t.motor.auswerten("aktivPreset"), "91") << "not while Follow is off";
    EXPECT_NE(t.motor.auswerten("infoText").find("Own scale"), std::string::npos);
}

TEST(Morvane, SeededRunsRepeatAndTwoPresetsPlayTheirGoldenOpenings)
{
    // Builds a new motor for each run, so two equal results come from the seed and not from state
    // left behind. Follow is off so that the scale is the preset's own, and 768 ticks are eight
    // steps of 96.
    auto lauf = [](int programm) {
        MotorTreiber t(Geraet::morvane);
        t.motor.setzeParameter("o_folgen", 0);
        if (programm >= 0)
            t.motor.waehleProgramm(programm);
        t.spielen();
        t.ticks(0, 768);
        return t.an;
    };
    const auto a = lauf(8), b = lauf(8);
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i)
    {
        EXPECT_EQ(a[i].tick, b[i].tick);
        EXPECT_EQ(a[i].pitch, b[i].pitch);
        EXPECT_EQ(a[i].velocity, b[i].velocity);
    }
    // Moebius Walk: two Shepard voices, Beta on a pendulum from step 7 an octave up, glints
    // where they meet (tick, pitch, velocity).
    const std::vector<Note> moebius = {{0, 60, 127},  {96, 55, 68},  {96, 67, 40},  {96, 72, 122}, {192, 50, 8},
                                       {192, 62, 113}, {192, 65, 50}, {192, 77, 85}, {288, 57, 115}, {288, 69, 20}};
    // Return Trip: one voice in Mixolydian, round 0 unmorphed.
    const std::vector<Note> rueckweg = {{0, 48, 100},   {96, 52, 80},  {192, 55, 100}, {288, 57, 80},
                                        {384, 60, 100}, {480, 57, 80}, {576, 55, 100}, {672, 52, 80}};
    // The golden lists are openings, not whole runs: more notes may follow them, hence the size
    // check with "at least". It also protects the indexing below.
    for (const auto& [programm, soll] : {std::pair{8, &moebius}, std::pair{65, &rueckweg}})
    {
        SCOPED_TRACE(programm);
        const auto n = lauf(programm);
        ASSERT_GE(n.size(), soll->size());
        for (size_t i = 0; i < soll->size(); ++i)
        {
            EXPECT_EQ(n[i].tick, (*soll)[i].tick) << i;
            EXPECT_EQ(n[i].pitch, (*soll)[i].pitch) << i;
            EXPECT_EQ(n[i].velocity, (*soll)[i].velocity) << i;
        }
    }
}

// Played channel messages other than notes pass through whole, the two-byte ones (program
// change, channel pressure) included, running status too.
TEST(Morvane, PlayedChannelMessagesOtherThanNotesPassThroughWhole)
{
    struct Fall
    {
        std::vector<int> bytes;
        std::vector<SeqEreignis> erwartet;   // laenge, status, data bytes (time not compared)
    };
    // The time is filled with 0 because it is not compared. For a two-byte message the second data
    // byte is expected to be 0.
    auto ev = [](uint8_t laenge, uint8_t status, uint8_t d1, uint8_t d2) { return SeqEreignis{0, laenge, status, d1, d2}; };
    const Fall faelle[] = {
        {{0xC2, 5}, {ev(2, 0xC2, 5, 0)}},
        {{0xD0, 64}, {ev(2, 0xD0, 64, 0)}},
        {{0xC3, 1, 2}, {ev(2, 0xC3, 1, 0), ev(2, 0xC3, 2, 0)}},
        {{0xB0, 7, 100}, {ev(3, 0xB0, 7, 100)}},
        {{0xE1, 0, 64}, {ev(3, 0xE1, 0, 64)}},
        {{0xA0, 60, 30}, {ev(3, 0xA0, 60, 30)}},
    };
    JsSeqMotor m(Geraet::morvane);
    ASSERT_TRUE(m.bereit()) << m.meldungen();
    m.start();
    m.laufeBis(48000);   // past the start window: the script takes input
    // Empties the queue of whatever the start produced, so that the first case sees only its own
    // output.
    m.nimmEreignisse();
    for (const Fall& f : faelle)
    {
        SCOPED_TRACE(f.bytes.front());
        // Bytes arrive one message each, so the script has to assemble them itself. In the third
        // case 0xC3 is sent once and each of the two data bytes after it completes a program
        // change of its own.
        for (int b : f.bytes)
            m.nachricht("midi", {std::to_string(b), "-1"});
        const auto raus = m.nimmEreignisse();
        ASSERT_EQ(raus.size(), f.erwartet.size()) << m.meldungen();
        for (size_t i = 0; i < raus.size(); ++i)
        {
            EXPECT_EQ(raus[i].laenge, f.erwartet[i].laenge);
            EXPECT_EQ(raus[i].status, f.erwartet[i].status);
            EXPECT_EQ(raus[i].daten1, f.erwartet[i].daten1);
            EXPECT_EQ(raus[i].daten2, f.erwartet[i].daten2);
        }
    }
}
