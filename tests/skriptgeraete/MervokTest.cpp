// mervok's hands, forms, masks, programs and leader following, driven through its motor.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <set>

#include "MotorTreiber.h"
#include "motor/GeraeteProfile.h"
#include "seq/SeqTestUmgebung.h"
#include "seq/VyxSeqProcessor.h"

using namespace vyxvst;
using vyxtest::MotorTreiber;
using vyxtest::Note;

namespace
{
// No chance notes, no lay back, own key: every note is where its hand's mask puts it.
void gerade(JsSeqMotor& m)
{
    for (const char* id : {"heat", "crush", "layback"})
        m.setzeParameter(id, 0);
    m.setzeParameter("g_folgen", 0);
}

// The masks' state text: L bits, twelve right-hand values, S bits.
std::string masken(unsigned l, const std::vector<int>& r, unsigned s = 0)
{
    // Each step's value takes two bits, step i at bits 2i and 2i + 1: {1, 0, 0, 2} gives 1 + (2 <<
    // 6) = 0x81. Steps past the end of the list stay 0, and entries after the twelfth are dropped.
    unsigned rb = 0;
    for (size_t i = 0; i < r.size() && i < 12; ++i)
        rb |= static_cast<unsigned>(r[i]) << (2 * i);
    char t[32];
    // The marker and 3, 6 and 4 hex digits make 17 characters. The widths only pad, so l must stay
    // below 0x1000 and s below 0x10000 for the fields to keep their places.
    std::snprintf(t, sizeof t, "MRV1%03x%06x%04x", l, rb, s);
    return t;
}

// Tests compare this with the text the engine's zustand() returns, so the key order and the empty
// presets have to match it exactly.
std::string zustand(const std::string& m) { return "{\"v\":1,\"presets\":\"\",\"masks\":\"" + m + "\"}"; }

std::map<int64_t, std::set<int>> nachTick(const std::vector<Note>& n)
{
    std::map<int64_t, std::set<int>> m;
    for (const auto& x : n)
        m[x.tick].insert(x.pitch);
    return m;
}

const std::string leiterId = "1990000001";

// A leader's scale in a 1200-cent period on root pc (octave 2).
void leiterSenden(JsSeqMotor& m, int pc, const std::vector<int>& cent)
{
    m.nachricht("fronwy", {"wendril", leiterId, "1", "1", ""});
    std::vector<std::string> a = {"leiter", leiterId, "0", "3", "1", "0", std::to_string(48 + pc), "1200",
                                  std::to_string(cent.size())};
    for (int c : cent)
        a.push_back(std::to_string(c));
    for (const char* w : {"VYX_Tessick", "Tessick_A", "Tessick_scale"})
        a.push_back(w);
    m.nachricht("fronwy", a);
}
} // namespace

TEST(Mervok, TheLeftHandPlaysItsPatternsTokensOnTheChordOfTheBar)
{
    struct Fall
    {
        int left;
        // Twelve steps of 64 ticks make the 768-tick bar: 192 is step 3, 384 step 6, 576 step 9
        // and 704 step 11, while 768 opens bar 1.
        int64_t tick;
        std::set<int> hoehen;
        const char* was;
    };
    // C7 in bar 0 of TWELVE BAR, F7 in bar 1; the left root of C at octave 2 is C2 = 36.
    const Fall faelle[] = {
        {1, 0, {36}, "WALK: root"},
        {1, 192, {40}, "WALK: the dominant's third"},
        {1, 384, {43}, "WALK: fifth"},
        {0, 384, {46}, "BOOGIE: the seventh on step 6"},
        {0, 384 + 128, {45}, "BOOGIE: back to the sixth on step 8"},
        {2, 128, {36, 45}, "PUMP: root and sixth"},
        {4, 0, {36, 48}, "GOSPEL: held root and octave"},
        {4, 384, {36, 46, 52}, "GOSPEL: shell chord"},
        {4, 576, {38}, "GOSPEL: the climb into F starts three below it"},
        {4, 704, {40}, "GOSPEL: and ends a semitone below"},
        {3, 768, {41, 48}, "FIFTHS: F's root and fifth in bar 1"},
    };
    for (const Fall& f : faelle)
    {
        SCOPED_TRACE(f.was);
        MotorTreiber t(Geraet::mervok);
        gerade(t.motor);
        t.motor.setzeParameter("left", f.left);
        // The state goes in after left, because a new left pattern brings its own mask. With every
        // left step on and the right hand empty, what sounds depends on the pattern alone.
        t.motor.setzeZustand(zustand(masken(0xfff, std::vector<int>(12, 0))));
        t.spielen();
        // The end tick is left out, so the + 1 is needed to play the note at f.tick itself.
        t.ticks(0, f.tick + 1);
        EXPECT_EQ(nachTick(t.an)[f.tick], f.hoehen) << t.motor.meldungen();
    }
}

TEST(Mervok, TheRightHandCallsAndTheChoirAnswersAboveIt)
{
    MotorTreiber t(Geraet::mervok);
    gerade(t.motor);
    // The left hand is silent. Right-hand value 1 is the call, here on step 0, and 2 the choir,
    // here on step 3 at tick 192.
    t.motor.setzeZustand(zustand(masken(0, {1, 0, 0, 2})));
    t.spielen();
    t.ticks(0, 200);
    auto bei = nachTick(t.an);
    bei[0].erase(74);   // the ninth comes by chance
    EXPECT_EQ(bei[0], (std::set<int>{64, 70})) << "C7's third and seventh above C4";
    EXPECT_EQ(bei[192], (std::set<int>{72, 76, 79})) << "the choir's triad above C5";
    for (const Note& n : t.an)
    {
        if (n.tick == 192)
        {
            EXPECT_EQ(n.velocity, 45) << "14 + 0.62 x Choir 50";
        }
    }
}

TEST(Mervok, WithTheShuffleFeelTheMiddleOfEveryBeatStaysSilent)
{
    MotorTreiber t(Geraet::mervok);
    gerade(t.motor);
    t.motor.setzeParameter("feel", 1);
    // Both hands are asked to play on all twelve steps, so a silent step can only come from the
    // feel.
    t.motor.setzeZustand(zustand(masken(0xfff, std::vector<int>(12, 1))));
    t.spielen();
    t.ticks(0, 768 * 2);
    ASSERT_FALSE(t.an.empty()) << t.motor.meldungen();
    std::set<int64_t> schritte;
    // Both bars fold onto steps 0 to 11, three to a beat; the middles are 1, 4, 7 and 10.
    for (const Note& n : t.an)
        schritte.insert((n.tick % 768) / 64);
    EXPECT_EQ(schritte, (std::set<int64_t>{0, 2, 3, 5, 6, 8, 9, 11}));
}

TEST(Mervok, AStopBarPlaysOnlyItsLongerStopChord)
{
    MotorTreiber t(Geraet::mervok);
    gerade(t.motor);
    t.motor.setzeParameter("form", 6);   // ONE CHORD
    // All steps of both hands are on, and bit 0 of the third value makes bar 0 the stop bar.
    // Whatever is missing between step 0 and the next bar was held back by the stop.
    t.motor.setzeZustand(zustand(masken(0xfff, std::vector<int>(12, 1), 0x1)));
    t.spielen();
    t.ticks(0, 768 + 1);
    const auto bei = nachTick(t.an);
    ASSERT_EQ(bei.size(), 2u) << "only step 0 of the stop bar, then the next bar";
    EXPECT_EQ(bei.at(0), (std::set<int>{36, 48, 64, 70, 74}));
    // Stays -1 when the root is never released, which fails the comparison below. Only the first
    // release of pitch 36 counts, and it has to come after 4 x 64 = 256 ticks.
    int64_t ende = -1;
    for (const Note& n : t.aus)
        if (n.pitch == 36 && ende < 0)
            ende = n.tick;
    EXPECT_GT(ende, 4 * 64) << "longer than a plain left note";
}

TEST(Mervok, BalanceAndDynamicsShapeTheHandsVelocities)
{
    struct Fall
    {
        int balance;
        int dyn;
        int links;    // velocity of the left root on step 0, within 3
        int rechts;   // of the right call on step 0, within 3
    };
    // Balance 0 favours the left hand and 100 the right; at the middle balance, dyn 100 lifts both
    // expected values by 18.
    const Fall faelle[] = {
        {50, 0, 80, 76}, {50, 100, 98, 94}, {0, 0, 100, 38}, {100, 0, 40, 95},
    };
    for (const Fall& f : faelle)
    {
        SCOPED_TRACE(testing::Message() << "balance " << f.balance << " dyn " << f.dyn);
        MotorTreiber t(Geraet::mervok);
        gerade(t.motor);
        t.motor.setzeParameter("left", 1);
        t.motor.setzeParameter("balance", f.balance);
        t.motor.setzeParameter("dyn", f.dyn);
        t.motor.setzeZustand(zustand(masken(0x1, {1})));
        t.spielen();
        t.ticks(0, 10);
        // Pitch 60 parts the left root at 36 from the call, which starts at 64. The tolerance
        // works out at 4.25.
        for (const Note& n : t.an)
            EXPECT_NEAR(n.velocity, n.pitch < 60 ? f.links : f.rechts, 3.0 * 1.25 + 0.5) << n.pitch;
    }
}

TEST(Mervok, TheMasksTextRoundTripsAndMalformedTextsKeepTheOldMasks)
{
    JsSeqMotor m(Geraet::mervok);
    m.start();
    const std::string eigen = masken(0xa5a, {1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0}, 0x8001);
    m.setzeZustand(zustand(eigen));
    EXPECT_EQ(m.zustand(), zustand(eigen));
    EXPECT_EQ(m.auswerten("masks.S[15]"), "1");

    const std::string drei = "MRV1" + std::string("000") + "000003" + "0000";   // step 0 holds R = 3
    // A valid text has thirteen lower-case hex digits after the marker. The list holds texts that
    // are too short, upper-case digits, a g among the digits, and script code, which must not
    // reach the masks.
    const char* boese[] = {"", "MRV1", "MRV1abc", "MRV1A5A000000000F", "{\"masks\":\"MRV1a5a",
                           "MRV1a5a00000000g1", "MRV1a5a\");masks=0;(\""};
    m.setzeZustand(zustand(drei));
    EXPECT_EQ(m.zustand(), zustand(eigen)) << "a right-hand value of 3";
    for (const char* b : boese)
    {
        m.setzeZustand(zustand(b));
        EXPECT_EQ(m.zustand(), zustand(eigen)) << b;
    }
    // substr(4) cuts off the helper's own MRV1, since the marker is already written after the
    // prefix. The accepted prefix further down, RRV, uses only letters that occur in the marker;
    // x, y and z do not.
    m.setzeZustand("{\"masks\":\"xyzMRV1" + masken(0x001, {}).substr(4) + "\"}");
    EXPECT_EQ(m.zustand(), zustand(eigen)) << "characters outside the masks' alphabet are refused";
    m.setzeZustand("{\"masks\":\"RRVMRV1" + masken(0x001, {}).substr(4) + "\"}");
    // The state is written anew from the masks, so the characters before the marker do not come
    // back.
    EXPECT_EQ(m.zustand(), zustand(masken(0x001, {}))) << "found after other characters";
    EXPECT_EQ(m.meldungsZahl(), 0) << m.meldungen();
}

TEST(Mervok, AStateLoadHoldsItsMasksAgainstTheHostsPatternValues)
{
    JsSeqMotor m(Geraet::mervok);
    m.start();
    const std::string vorher = m.zustand();
    m.setzeParameter("left", 1);
    EXPECT_NE(m.zustand(), vorher) << "a new left pattern brings its own mask";
    // WALK's mask: the first step of each of the four beats.
    EXPECT_EQ(m.auswerten("masks.L.join('')"), "100100100100");

    const std::string eigen = masken(0x003, std::vector<int>(12, 2));
    // After this load, pattern values from the host change the settings but leave the masks alone.
    // The left value set above came before any load and did replace its mask.
    m.setzeZustand(zustand(eigen));
    m.setzeParameter("left", 5);
    m.setzeParameter("right", 7);
    m.setzeParameter("preset", 3);
    EXPECT_EQ(m.zustand(), zustand(eigen)) << "the host restores its values after the masks";
    EXPECT_EQ(m.parameterWert("left"), 5);
    EXPECT_EQ(m.parameterWert("preset"), 3);
    EXPECT_EQ(m.meldungsZahl(), 0) << m.meldungen();

    // A state without masks holds the masks the device has.
    JsSeqMotor ohne(Geraet::mervok);
    // A second engine, because the first one already holds masks from a load.
    ohne.start();
    const std::string eigene = ohne.zustand();
    ohne.setzeZustand("{\"v\":1,\"presets\":\"\"}");
    ohne.setzeParameter("left", 2);
    EXPECT_EQ(ohne.zustand(), eigene);
}

TEST(Mervok, EveryProgramLoadsThroughTheProgramListWithItsOwnMasks)
{
    const SeqProfil* p = profilMervok();
    ASSERT_EQ(p->parameter.size(), 18u);
    EXPECT_EQ(p->parameter[15].id, "preset");
    ASSERT_EQ(p->programme.size(), 72u);
    EXPECT_EQ(p->programme.front(), "SUNDAY RISE");
    EXPECT_EQ(p->programme[12], "BASEMENT LAMP");
    EXPECT_EQ(p->programme.back(), "PIER LIGHTS");
    EXPECT_FALSE(p->startProgramm);

    JsSeqMotor m(Geraet::mervok);
    m.start();
    m.setzeParameter("key", 5);
    std::set<std::string> gesehen;
    for (int i = 0; i < 72; ++i)
    {
        m.waehleProgramm(i);
        // preset counts from 1: program 0 shows as 1 and program 71 as 72.
        EXPECT_EQ(m.parameterWert("preset"), i + 1);
        EXPECT_EQ(m.parameterWert("key"), 5) << "a program keeps the key";
        gesehen.insert(m.parameterJson() + m.zustand());
    }
    EXPECT_EQ(gesehen.size(), 72u) << "two programs play alike";

    // Choosing the lit program again brings its masks back.
    m.waehleProgramm(0);
    const std::string eins = m.zustand();
    m.nachricht("lens", {"1", "0", "2"});
    m.nachricht("stopbar", {"4"});
    EXPECT_NE(m.zustand(), eins);
    // preset is already 1 at this point, so bringing the masks back cannot depend on its value
    // changing.
    m.waehleProgramm(0);
    EXPECT_EQ(m.zustand(), eins);
    EXPECT_EQ(m.meldungsZahl(), 0) << m.meldungen();
}

TEST(Mervok, PageCommandsEditTheMasks)
{
    JsSeqMotor m(Geraet::mervok);
    m.start();
    m.nachricht("action", {"clear"});
    EXPECT_EQ(m.zustand(), zustand("MRV1" + std::string(13, '0')));
    // The arguments are hand, step and value, with hand 0 for the left and 1 for the right.
    m.nachricht("lens", {"0", "3", "1"});
    m.nachricht("lens", {"1", "11", "2"});
    m.nachricht("lens", {"1", "12", "1"});   // no step 12
    m.nachricht("lens", {"0", "2", "2"});    // the left hand is on or off
    m.nachricht("stopbar", {"15"});
    // Left step 3 is bit 3, 008; right step 11 with value 2 is 2 << 22, 800000; stop bar 15 is
    // 8000. The two refused commands leave no trace in these digits.
    EXPECT_EQ(m.zustand(), zustand("MRV1008800000" + std::string("8000")));
    // With 0 this acts on the left hand: left becomes 1, and that pattern's mask replaces the
    // edited one.
    m.nachricht("centre", {"0"});
    EXPECT_EQ(m.parameterWert("left"), 1);
    EXPECT_EQ(m.auswerten("masks.L.join('')"), "100100100100");
    // Goes back to the masks of the chosen patterns: the right hand calls on steps 3 and 9 with
    // the choir on 6, and the stop bar set above is cleared.
    m.nachricht("action", {"reset"});
    EXPECT_EQ(m.auswerten("masks.R.join('')"), "000100200100") << "STAB";
    EXPECT_EQ(m.auswerten("masks.S.indexOf(1)"), "-1");
}

TEST(Mervok, FollowsTheLeadersRootAndMinorThird)
{
    struct Fall
    {
        int pc;
        std::vector<int> cent;
        int links;
        std::set<int> rechts;
        int none;   // the ninth, which comes by chance
        const char* was;
    };
    // The chord's seventh is not read from the scale. G major is sent with a step at 1100 cents,
    // which is F#, yet the chord expected is G7 with F, 77. The minor third at 300 cents turns the
    // chord on A into Am7.
    const Fall faelle[] = {
        {7, {200, 400, 500, 700, 900, 1100, 1200}, 31, {71, 77}, 81, "G major: G7's third and seventh"},
        {9, {200, 300, 500, 700, 800, 1000, 1200}, 33, {60, 67}, 71, "A minor: Am7"},
    };
    for (const Fall& f : faelle)
    {
        SCOPED_TRACE(f.was);
        MotorTreiber t(Geraet::mervok);
        gerade(t.motor);
        t.motor.setzeParameter("form", 6);
        t.motor.setzeParameter("g_folgen", 1);
        t.motor.setzeZustand(zustand(masken(0x1, {1})));
        t.spielen();
        leiterSenden(t.motor, f.pc, f.cent);
        t.ticks(0, 10);
        std::set<int> links, rechts;
        // The conditional picks the set to insert into; 55 lies between the left roots, 31 and 33,
        // and the lowest right-hand note, 60.
        for (const Note& n : t.an)
            (n.pitch < 55 ? links : rechts).insert(n.pitch);
        rechts.erase(f.none);
        EXPECT_EQ(links, (std::set<int>{f.links}));
        EXPECT_EQ(rechts, f.rechts);
    }
}

TEST(Mervok, SeededRunsRepeatAndTheDefaultPlaysItsGoldenOpening)
{
    // A negative number keeps the state the device starts in.
    auto lauf = [](int programm) {
        MotorTreiber t(Geraet::mervok);
        if (programm >= 0)
            t.motor.waehleProgramm(programm);
        t.motor.setzeParameter("g_folgen", 0);
        t.spielen();
        t.ticks(0, 768 * 2);
        return t.an;
    };
    const auto a = lauf(-1);
    const auto b = lauf(-1);
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i)
    {
        EXPECT_EQ(a[i].tick, b[i].tick);
        EXPECT_EQ(a[i].pitch, b[i].pitch);
        EXPECT_EQ(a[i].velocity, b[i].velocity);
    }
    // TWELVE BAR in C: BOOGIE's root, third and fifth, then STAB's laid-back call with its
    // ninth and a crushed grace note (tick, pitch, velocity).
    const std::vector<Note> golden = {{0, 36, 92},   {128, 40, 79}, {192, 43, 84}, {193, 64, 86}, {193, 70, 86},
                                      {193, 74, 86}, {193, 63, 70}, {320, 45, 76}, {384, 46, 94}, {384, 72, 45}};
    // CRANE SHADOW: MINOR BLUES with SLOW DRAG's dyad and CRUSH's call on Cm7.
    const std::vector<Note> kran = {{0, 36, 104}, {0, 43, 104}, {3, 63, 89},    {3, 70, 89},
                                    {3, 74, 89},  {3, 62, 73},  {320, 39, 88}, {384, 36, 107}};
    const auto c = lauf(60);
    // Inside the loop lauf names the finished run, not the lambda; the pairs hold pointers, so no
    // note list is copied.
    for (const auto& [lauf, soll] : {std::pair{&a, &golden}, std::pair{&c, &kran}})
    {
        ASSERT_GE(lauf->size(), soll->size());
        for (size_t i = 0; i < soll->size(); ++i)
        {
            EXPECT_EQ((*lauf)[i].tick, (*soll)[i].tick) << i;
            EXPECT_EQ((*lauf)[i].pitch, (*soll)[i].pitch) << i;
            EXPECT_EQ((*lauf)[i].velocity, (*soll)[i].velocity) << i;
        }
    }
}

TEST(Mervok, EditedMasksSurviveTheDevicesStateWhileTheHostRestoresItsPatterns)
{
    VyxSeqProcessor proz(profilMervok());
    proz.prepareToPlay(48000.0, 512);
    SeqEinschub& e = *proz.einschub();
    ASSERT_TRUE(e.warteBereit(3000)) << e.fehlerText();
    // The index is found by the parameter's id and serves both processors, which share one
    // profile.
    int links = -1;
    for (size_t i = 0; i < proz.parameter().size(); ++i)
        if (proz.parameter()[i]->getParameterID() == "left")
            links = static_cast<int>(i);
    ASSERT_GE(links, 0);
    proz.setzeParameterWert(links, 3);   // FIFTHS
    // The script has to have taken the new value before the page edit is sent: a left pattern
    // brings its own mask, and arriving later it would wipe out the edited step.
    ASSERT_TRUE(vyxtest::warteAuf([&] { return e.anfrage("settings.left").value_or("") == "3"; }, 3000));
    e.editorBefehl("lens", {"0", "1", "1"});
    juce::String masken;
    // FIFTHS plays steps 0, 3, 6 and 9, which is 0x249; step 1 adds 2 and gives 24b. In 042040 the
    // calls on steps 3 and 9 are 0x40 and 0x40000, and the choir on step 6 is 0x2000.
    ASSERT_TRUE(vyxtest::warteAuf([&] {
        masken = e.anfrage("Mervok.encode(masks)").value_or("");
        return masken == "MRV1" + juce::String("24b") + "042040" + "0000";   // FIFTHS with step 1 on, STAB
    }, 3000));
    juce::MemoryBlock gut;
    proz.getStateInformation(gut);
    proz.releaseResources();

    // Into a running device: the masks arrive first, the host's values right after them.
    VyxSeqProcessor neu(profilMervok());
    neu.prepareToPlay(48000.0, 512);
    SeqEinschub& f = *neu.einschub();
    ASSERT_TRUE(f.warteBereit(3000)) << f.fehlerText();
    neu.setStateInformation(gut.getData(), static_cast<int>(gut.getSize()));
    EXPECT_FLOAT_EQ(neu.parameter()[static_cast<size_t>(links)]->get(), 3.0f);
    // The masks are compared only once the script has the restored left value. Before that, an
    // overwrite by the pattern might not have happened yet and the check would prove nothing.
    ASSERT_TRUE(vyxtest::warteAuf([&] { return f.anfrage("settings.left").value_or("") == "3"; }, 3000));
    EXPECT_EQ(f.anfrage("Mervok.encode(masks)").value_or(""), masken)
        << "the restored pattern value replaced the saved masks";
    neu.releaseResources();
}
