// vurmik's Collatz phrases, prime tension, Euclidean groove and presets, driven through
// its motor.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>

#include "MotorTreiber.h"
#include "motor/GeraeteProfile.h"

using namespace vyxvst;
using vyxtest::MotorTreiber;
using vyxtest::Note;

namespace
{
// A phrase is sixteen steps of 48 ticks, 768 in all; the tests place phrase k at k times this
// value.
constexpr int phraseTicks = 48 * 16;

// Only the melody: no chord tones, ghosts or swing.
void nurMelodie(JsSeqMotor& m)
{
    // At tension 0 a hit gives a single note-on, so a test can compare the size of the note list
    // with the hits directly.
    m.setzeParameter("tension", 0);
    m.setzeParameter("g_folgen", 0);
}

// Groups note-ons by tick, so a tick with more than one pitch is a chord. The set is sorted, which
// makes its last element the top note, and a pitch struck twice at one tick counts once.
std::map<int64_t, std::set<int>> nachTick(const std::vector<Note>& n)
{
    std::map<int64_t, std::set<int>> m;
    for (const auto& x : n)
        m[x.tick].insert(x.pitch);
    return m;
}
} // namespace

TEST(Vurmik, TwentySevenIsSpreadOverSevenPhrasesAndLandsOnOne)
{
    JsSeqMotor m(Geraet::vurmik);
    m.start();
    // The number parameter is an index into TABELLE, not the number itself: index 809 holds 27.
    // Its run down to 1 has 111 steps, so 112 values with the start, and 112 / 16 gives the seven
    // phrases.
    EXPECT_EQ(m.auswerten("TABELLE[809]"), "27");
    EXPECT_EQ(m.auswerten("folge(27).length"), "112");
    EXPECT_EQ(m.auswerten("JSON.stringify(sequenzVon(0, settings))"), "{\"n\":27,\"q\":0,\"j\":0,\"S\":7}");
    // Changed only now because sequenzVon reads the live settings and the line before needs the
    // default length. The baue calls below pass settings of their own.
    m.setzeParameter("length", 0);
    EXPECT_EQ(m.auswerten("sequenzVon(3, settings).S"), "1") << "Length 0: one phrase a sequence";
    // The last of the seven phrases ends its hits on the final 1, which is the landing.
    const std::string letzte = "baue(6, {number:809, range:2, tension:60, walk:0, length:1})";
    // Other kinds of step, such as ghosts, are filtered out first, so the last element is the last
    // hit and not just the last step.
    EXPECT_EQ(m.auswerten("(function(){var s=" + letzte + ".schritte.filter(function(x){return x.art==='hit';});"
                          "var h=s[s.length-1];return h.wert+','+h.landung;})()"),
              "1,true");
    // The peak 9232 is played by some hit of the phrase that holds it.
    EXPECT_EQ(m.auswerten("[0,1,2,3,4,5,6].some(function(k){return baue(k,{number:809,range:2,tension:60,walk:0,"
                          "length:1}).schritte.some(function(x){return x.wert===9232;});})"),
              "true");
    // 97 is prime, while 96 is 2 to the fifth times 3, so the pair shows both ends of the rule.
    EXPECT_EQ(m.auswerten("spannung(97).toFixed(3)"), "0.836") << "a prime value's tension before the knob";
    EXPECT_EQ(m.auswerten("spannung(96)"), "0") << "only small primes";
}

TEST(Vurmik, HitsSetHowManyStepsPlay)
{
    struct Fall
    {
        int hits;
        size_t noten;   // note-ons of one phrase, melody only
    };
    // Both limits and a value between them: 0 must be silent and 16 must fill each step.
    const Fall faelle[] = {{0, 0}, {5, 5}, {16, 16}};
    for (const Fall& f : faelle)
    {
        SCOPED_TRACE(f.hits);
        // A fresh driver for each case, since its note list grows with each run and would carry
        // notes into the next count.
        MotorTreiber t(Geraet::vurmik);
        nurMelodie(t.motor);
        t.motor.setzeParameter("hits", f.hits);
        t.spielen();
        t.ticks(0, phraseTicks);
        EXPECT_EQ(t.an.size(), f.noten);
        // With 0 hits a failing script would look just like the expected silence, so messages are
        // checked as well.
        EXPECT_EQ(t.motor.meldungsZahl(), 0) << t.motor.meldungen();
    }
}

TEST(Vurmik, APhraseIsTheSameWhetherPlayedThroughOrJumpedTo)
{
    MotorTreiber durch(Geraet::vurmik);
    durch.motor.setzeParameter("g_folgen", 0);
    durch.motor.setzeParameter("walk", 3);
    durch.spielen();
    durch.ticks(0, phraseTicks * 10);
    MotorTreiber sprung(Geraet::vurmik);
    sprung.motor.setzeParameter("g_folgen", 0);
    sprung.motor.setzeParameter("walk", 3);
    sprung.spielen();
    // Starts at tick 6144 without playing what came before, so phrases 8 and 9 must follow from
    // the position alone and not from state built up on the way.
    sprung.ticks(phraseTicks * 8, phraseTicks * 10);

    std::vector<Note> soll;
    for (const auto& n : durch.an)
        if (n.tick >= phraseTicks * 8)
            soll.push_back(n);
    // Two empty lists would match and prove nothing.
    ASSERT_FALSE(soll.empty());
    ASSERT_EQ(sprung.an.size(), soll.size());
    for (size_t i = 0; i < soll.size(); ++i)
        EXPECT_TRUE(sprung.an[i].tick == soll[i].tick && sprung.an[i].pitch == soll[i].pitch
                    && sprung.an[i].velocity == soll[i].velocity)
            << i;
    // A walk of 3 leads from 27 to 30 to 33, and 7 + 2 phrases have gone by when 33 begins.
    EXPECT_EQ(sprung.motor.auswerten("phrase.k + ':' + phrase.n"), "9:33")
        << "27 fills phrases 0 to 6, 30 (19 values) phrases 7 and 8, then 33";
}

TEST(Vurmik, ANumberChangeWaitsForTheNextPhraseAndRhythmChangesDoNot)
{
    MotorTreiber t(Geraet::vurmik);
    nurMelodie(t.motor);
    // Makes a sequence one phrase long, so the next phrase is also the next chance for a new
    // number.
    t.motor.setzeParameter("length", 0);
    t.spielen();
    t.ticks(0, phraseTicks / 2);
    const std::string n = t.motor.auswerten("phrase.n");
    t.motor.setzeParameter("number", 0);   // the number 1
    t.motor.setzeParameter("hits", 16);
    // Plays one step only, the one at tick 384. The default seven hits leave it empty, as the
    // golden opening shows, so a note there comes from the new setting.
    t.ticks(phraseTicks / 2, phraseTicks / 2 + 48);
    EXPECT_EQ(t.motor.auswerten("phrase.n"), n) << "the phrase keeps its number";
    EXPECT_EQ(t.an.back().tick, phraseTicks / 2) << "the new hits play from the next step";
    EXPECT_NE(t.motor.auswerten("wartet()"), "false");
    // The end tick is not played, so the extra tick is what brings in the phrase starting at 768.
    t.ticks(phraseTicks / 2 + 48, phraseTicks + 1);
    EXPECT_EQ(t.motor.auswerten("phrase.n"), "1");
}

TEST(Vurmik, TensionAddsChordTonesBelowAndGhostsBeforeHits)
{
    MotorTreiber t(Geraet::vurmik);
    t.motor.setzeParameter("g_folgen", 0);
    t.motor.setzeParameter("tension", 100);
    t.motor.setzeParameter("scale", 5);   // chromatic: the ladder's intervals exactly
    t.spielen();
    // Seven phrases cover the whole of 27's sequence, including its prime values.
    t.ticks(0, phraseTicks * 7);
    const auto bei = nachTick(t.an);
    bool akkord = false;
    for (const auto& [tick, hoehen] : bei)
        if (hoehen.size() > 1)
        {
            akkord = true;
            // The melody is the top note of a chord, so each interval is measured downwards from
            // it.
            const int oben = *hoehen.rbegin();
            for (int h : hoehen)
                if (h != oben)
                    EXPECT_TRUE(oben - h == 1 || oben - h == 4 || oben - h == 6 || oben - h == 7 || oben - h == 10
                                || oben - h == 11)
                        << "at " << tick << ": " << oben - h << " below the melody";
        }
    EXPECT_TRUE(akkord) << "27's prime values make chords at full tension";
    EXPECT_NE(t.motor.auswerten("[0,1,2,3,4,5,6].some(function(k){return baue(k,{number:809,range:2,tension:100,"
                                "walk:0,length:1}).schritte.some(function(x){return x.art==='ghost';});})"),
              "false");
}

TEST(Vurmik, TheDefaultPlaysItsGoldenOpening)
{
    auto lauf = [] {
        MotorTreiber t(Geraet::vurmik);
        t.motor.setzeParameter("g_folgen", 0);
        t.spielen();
        t.ticks(0, phraseTicks * 2);
        return t.an;
    };
    const auto a = lauf(), b = lauf();
    // Must stop the test on a mismatch, because the loop indexes both lists by the size of the
    // first.
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i)
        EXPECT_TRUE(a[i].tick == b[i].tick && a[i].pitch == b[i].pitch && a[i].velocity == b[i].velocity) << i;
    // 27 in C minor from C4 over seven hits in sixteen: its first values climb and fall,
    // with a chord tone of the scale below where the tension rises.
    const std::vector<Note> golden = {{0, 68, 73},   {144, 72, 65}, {240, 68, 67}, {240, 62, 52},
                                      {336, 70, 70}, {336, 63, 55}, {480, 74, 74}, {480, 67, 58},
                                      {576, 75, 79}, {576, 68, 62}, {672, 75, 69}, {672, 68, 54}};
    // The run lasts two phrases while the list covers only the first, so more notes are expected.
    ASSERT_GE(a.size(), golden.size());
    for (size_t i = 0; i < golden.size(); ++i)
    {
        EXPECT_EQ(a[i].tick, golden[i].tick) << i;
        EXPECT_EQ(a[i].pitch, golden[i].pitch) << i;
        EXPECT_EQ(a[i].velocity, golden[i].velocity) << i;
    }
}

TEST(Vurmik, PresetsSetTheirNumberByTableAndStepThroughTheList)
{
    const SeqProfil* p = profilVurmik();
    ASSERT_EQ(p->parameter.size(), 15u);
    ASSERT_EQ(p->programme.size(), 72u);
    EXPECT_EQ(p->programme[0], "CLIMBS \u00b7 SLOW CLIMB");
    EXPECT_EQ(p->programme[2], "MODES \u00b7 ELEVEN STEPS");
    EXPECT_EQ(p->programme[71], "WALKERS \u00b7 WANDERER");

    JsSeqMotor m(Geraet::vurmik);
    m.start();
    // Programs count from 0. The preset stores a table index, hence the lookup through TABELLE to
    // see 97.
    m.waehleProgramm(5);   // EDGE · PRIME STING: 97
    EXPECT_EQ(m.auswerten("TABELLE[settings.number]"), "97");
    EXPECT_EQ(m.parameterWert("tension"), 100.0);
    m.nachricht("action", {"presetstep", "1"});
    EXPECT_EQ(m.auswerten("presetName"), "EDGE \u00b7 WIDE LEAP");
    // From program 6 the two steps back pass 5 and end at 4.
    m.nachricht("action", {"presetstep", "-1"});
    m.nachricht("action", {"presetstep", "-1"});
    EXPECT_EQ(m.auswerten("presetName"), "EDGE \u00b7 SHORT FALL");
    // Valid indices are 0 to 71, so 72 is the first one outside; the name must stay and no message
    // may appear.
    m.nachricht("action", {"preset", "72"});   // past the list: nothing
    EXPECT_EQ(m.auswerten("presetName"), "EDGE \u00b7 SHORT FALL");
    EXPECT_EQ(m.meldungsZahl(), 0) << m.meldungen();
}
