// kettrin's proof of each cycle, its line, its program rows and its page commands,
// driven through its motor.
#include <gtest/gtest.h>

#include <set>

#include "MotorTreiber.h"
#include "motor/GeraeteProfile.h"

using namespace vyxvst;
using vyxtest::MotorTreiber;
using vyxtest::Note;

namespace
{
// Every statement with the same rule, on its own step.
void alleRegeln(JsSeqMotor& m, int op)
{
    for (int k = 0; k < 16; ++k)
    {
        m.setzeParameter("s" + std::to_string(k) + "_op", op);
        m.setzeParameter("s" + std::to_string(k) + "_a", k);
    }
}

// atoi reads text that does not begin with a number as 0, so this suits only expressions that
// yield integers; true and false are compared as text instead.
int zahl(JsSeqMotor& m, const std::string& code) { return std::atoi(m.auswerten(code).c_str()); }

// Integer division puts a late note into the step it belongs to: tick 72 at 48 ticks a step is
// step 1. Steps are not folded into a cycle, so tick 768 would count as step 16.
std::set<int64_t> schritte(const std::vector<Note>& n, int laenge)
{
    std::set<int64_t> s;
    for (const auto& x : n)
        s.insert(x.tick / laenge);
    return s;
}
} // namespace

TEST(Kettrin, ProofsOfPlainRuleSets)
{
    struct Fall
    {
        const char* wie;
        int op;
        int dichte;
        int muster;   // -1: any pattern with `einsen` steps
        int einsen;
    };
    const Fall faelle[] = {
        {"all OFF: only the empty pattern", 1, 8, 0, 0},
        {"all ON: only the full pattern", 0, 3, 0xFFFF, 16},
        {"all OPEN: the pattern nearest Density wins", 8, 5, -1, 5},
        {"all ECHO of their own step: the first cycle copies 0x1111", 7, 8, 0x1111, 4},
    };
    for (const Fall& f : faelle)
    {
        SCOPED_TRACE(f.wie);
        // A new driver for each case, so that no proof builds on the pattern of the case before;
        // ECHO would otherwise copy something other than 0x1111.
        MotorTreiber t(Geraet::kettrin);
        t.motor.setzeParameter("g_folgen", 0);
        t.motor.setzeParameter("density", f.dichte);
        alleRegeln(t.motor, f.op);
        t.spielen();
        // One cycle is sixteen steps of 48 ticks. The end tick is left out; with all rules ON the
        // next cycle's first note would otherwise add a step 16 to the set.
        t.ticks(0, 48 * 16);
        const int muster = zahl(t.motor, "beweis.muster");
        if (f.muster >= 0)
            EXPECT_EQ(muster, f.muster);
        EXPECT_EQ(__builtin_popcount(static_cast<unsigned>(muster)), f.einsen);
        EXPECT_EQ(t.motor.auswerten("beweis.blockiert"), "false");
        std::set<int64_t> soll;
        for (int i = 0; i < 16; ++i)
            if ((muster >> i) & 1)
                soll.insert(i);
        EXPECT_EQ(schritte(t.an, 48), soll) << "the steps that play are the pattern's";
        EXPECT_EQ(t.motor.meldungsZahl(), 0) << t.motor.meldungen();
    }
}

TEST(Kettrin, AContradictionBlocksTheProofAndDoubtLetsItPlay)
{
    // A ring of copies closed by one NOT: no pattern keeps all sixteen.
    MotorTreiber t(Geraet::kettrin);
    t.motor.setzeParameter("g_folgen", 0);
    for (int k = 0; k < 16; ++k)
    {
        t.motor.setzeParameter("s" + std::to_string(k) + "_op", k == 0 ? 3 : 2);
        // Each statement names the step after it, and the last one names step 0. Steps 1 to 15
        // must then equal step 0 while statement 0 wants the opposite of step 1, so at least one
        // rule has to break.
        t.motor.setzeParameter("s" + std::to_string(k) + "_a", (k + 1) % 16);
    }
    t.spielen();
    t.ticks(0, 48 * 16);
    EXPECT_EQ(t.motor.auswerten("beweis.blockiert"), "true");
    EXPECT_TRUE(t.an.empty()) << "a blocked proof plays nothing";
    EXPECT_EQ(t.motor.auswerten("beweisText(beweis)"), "BLOCKED: NO PATTERN KEEPS THE RULES");

    // With one broken rule allowed the next cycle plays; the broken step is 18 softer.
    t.motor.setzeParameter("doubt", 1);
    // The new Doubt counts from the cycle that starts at tick 768. The blocked cycle left no
    // notes, so t.an now holds this cycle's alone.
    t.ticks(48 * 16, 48 * 32);
    ASSERT_EQ(t.motor.auswerten("beweis.blockiert"), "false");
    // A bit mask of the broken statements, numbered like the steps: bit i belongs to step i.
    const int gebrochen = zahl(t.motor, "beweis.verletzt");
    EXPECT_EQ(__builtin_popcount(static_cast<unsigned>(gebrochen)), 1);
    ASSERT_FALSE(t.an.empty());
    for (const auto& n : t.an)
    {
        // The modulo brings the second cycle back to steps 0 to 15: tick 816 is step 17 and so
        // belongs to statement 1.
        const int i = static_cast<int>(n.tick / 48 % 16);
        const int vel = zahl(t.motor, "rules[" + std::to_string(i) + "].vel");
        EXPECT_EQ(n.velocity, (gebrochen >> i) & 1 ? vel - 18 : vel) << "step " << i;
    }
}

TEST(Kettrin, EveryProgramIsProvedAtFullDoubtWithinTheLimit)
{
    // Doubt 4 keeps the most near misses; every program's proof still finishes inside the
    // script time limit, and where the near misses are too many the proof says it cut them.
    JsSeqMotor m(Geraet::kettrin);
    m.start();
    m.setzeParameter("doubt", 4);
    const SeqProfil* p = profilKettrin();
    ASSERT_EQ(p->programme.size(), 78u);
    int gekappt = 0;
    for (int n = 0; n < 78; ++n)
    {
        m.waehleProgramm(n);
        ASSERT_EQ(m.auswerten("name"), p->programme[static_cast<size_t>(n)]);
        // The proof is run directly and stored in the script's beweis, so the queries after it
        // read this result without any transport running. 0x1111 is the pattern an ECHO copies in
        // a first cycle.
        ASSERT_EQ(m.auswerten("(function(){beweis=beweisen(1,0x1111);return beweis.blockiert;})()"), "false") << n;
        if (m.auswerten("beweis.gekappt") == "true")
        {
            ++gekappt;
            EXPECT_NE(m.auswerten("beweisText(beweis)").find("LIMIT: DOUBT 4 CUT TO"), std::string::npos) << n;
        }
    }
    // Without this the text check above could pass the whole list unused.
    EXPECT_GT(gekappt, 0) << "the open programs keep more near misses than the limit";
    EXPECT_EQ(m.meldungsZahl(), 0) << m.meldungen();
}

TEST(Kettrin, DegreesAreScaleStepsFromTheOctaveAndOddStepsSwing)
{
    MotorTreiber t(Geraet::kettrin);
    t.motor.setzeParameter("g_folgen", 0);
    alleRegeln(t.motor, 0);
    t.motor.setzeParameter("scale", 1);   // MAJOR
    t.motor.setzeParameter("octave", 4);
    t.motor.setzeParameter("root", 2);
    t.motor.setzeParameter("swing", 50);
    // Degree 7 is one past the last degree of the major scale and wraps to the root an octave up,
    // 62 + 12 = 74; -1 is the seventh below the root, 62 - 1 = 61.
    const int grade[] = {0, 1, 7, -1};
    for (int k = 0; k < 4; ++k)
        t.motor.setzeParameter("s" + std::to_string(k) + "_degree", grade[k]);
    t.spielen();
    t.ticks(0, 48 * 4);
    // D4 = 62: D, E, D5, C#4; odd steps half a step late.
    const std::vector<Note> soll = {{0, 62, 110}, {72, 64, 85}, {96, 74, 92}, {168, 61, 99}};
    // Swing 50 delays the odd steps by 24 of their 48 ticks: step 1 moves from 48 to 72 and step 3
    // from 144 to 168.
    ASSERT_GE(t.an.size(), soll.size());
    for (size_t i = 0; i < soll.size(); ++i)
    {
        EXPECT_EQ(t.an[i].tick, soll[i].tick) << i;
        EXPECT_EQ(t.an[i].pitch, soll[i].pitch) << i;
        EXPECT_EQ(t.an[i].velocity, soll[i].velocity) << i;
    }
    // One line: each note ends before or when the next starts.
    std::vector<int64_t> aus;
    // One voice releases its notes in the order it played them, so entry i - 1 is the end of note
    // i - 1.
    for (const auto& n : t.aus)
        aus.push_back(n.tick);
    for (size_t i = 1; i < soll.size(); ++i)
        EXPECT_LE(aus[i - 1], soll[i].tick) << i;
}

TEST(Kettrin, SeededRunsRepeatAndTheFirstProgramPlaysItsGoldenOpening)
{
    auto lauf = [](int welt) {
        MotorTreiber t(Geraet::kettrin);
        t.motor.setzeParameter("g_folgen", 0);
        t.motor.setzeParameter("world", welt);
        t.motor.setzeParameter("doubt", 1);
        t.spielen();
        t.ticks(0, 48 * 16 * 3);
        return t.an;
    };
    const auto a = lauf(31), b = lauf(31), c = lauf(32);
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i)
        EXPECT_TRUE(a[i].tick == b[i].tick && a[i].pitch == b[i].pitch && a[i].velocity == b[i].velocity) << i;
    // A different count already proves the runs differ. The loop runs only when the sizes match,
    // which keeps c[i] in range.
    bool anders = c.size() != a.size();
    for (size_t i = 0; !anders && i < a.size(); ++i)
        anders = a[i].tick != c[i].tick || a[i].pitch != c[i].pitch;
    EXPECT_TRUE(anders) << "another world proves the same patterns";
    // STRANGE LOOP at World 31 with one broken rule allowed: eight steps of its melody in
    // C minor from C3; the second cycle proves the same pattern again (Memory keeps it).
    const std::vector<Note> golden = {{0, 48, 110},   {48, 60, 85},  {192, 63, 110}, {336, 51, 79}, {384, 60, 110},
                                      {432, 55, 93},  {576, 51, 110}, {720, 60, 87},  {768, 48, 110}, {816, 60, 85}};
    // Divided by 48, the first eight ticks are steps 0, 1, 4, 7, 8, 9, 12 and 15. The last two
    // entries are steps 0 and 1 again, 768 ticks later.
    ASSERT_GE(a.size(), golden.size());
    for (size_t i = 0; i < golden.size(); ++i)
    {
        EXPECT_EQ(a[i].tick, golden[i].tick) << i;
        EXPECT_EQ(a[i].pitch, golden[i].pitch) << i;
        EXPECT_EQ(a[i].velocity, golden[i].velocity) << i;
    }
}

TEST(Kettrin, PageCommandsRewriteTheRulesAndUndoThem)
{
    JsSeqMotor m(Geraet::kettrin);
    m.start();
    m.nachricht("action", {"preset", "5"});
    EXPECT_EQ(m.auswerten("name"), "OPEN SYSTEM");
    const std::string vorher = m.auswerten("JSON.stringify(rules)");
    // Kept as text because it is pasted into a script expression below. It stays the pattern from
    // before the commands, which pile up on one engine, so each rewrite is measured against the
    // same pattern.
    const std::string muster = m.auswerten("beweis.muster");

    struct Fall
    {
        const char* befehl;
        const char* arg;
        const char* name;
    };
    const Fall faelle[] = {
        {"reflect", "", "REFLECTED"}, {"seal", "", "SEALED WORLD"}, {"openrule", "3", "OPENED SYSTEM"},
        {"escape", "", "COUNTEREXAMPLE"},
    };
    for (const Fall& f : faelle)
    {
        SCOPED_TRACE(f.befehl);
        m.nachricht("action", {f.befehl, f.arg});
        EXPECT_EQ(m.auswerten("name"), f.name);
        EXPECT_EQ(m.auswerten("verletzt(" + muster + ", beweis.prev)"), "0") << "the pattern keeps the new rules";
    }
    EXPECT_EQ(m.auswerten("rules[3].op"), "8");
    m.setzeParameter("s0_vel", 40);
    m.nachricht("edit", {"s1_op", "6"});
    EXPECT_EQ(m.auswerten("name"), "CUSTOM SYSTEM");
    // Five undos cover six changes: the four commands, the host's s0_vel and the page edit. The
    // whole rule text is compared, so the velocity has to come back as well.
    for (int i = 0; i < 5; ++i)
        m.nachricht("action", {"undo"});
    EXPECT_EQ(m.auswerten("JSON.stringify(rules)"), vorher);
    EXPECT_EQ(m.auswerten("name"), "OPEN SYSTEM");
    EXPECT_EQ(m.parameterWert("s3_op"), 8.0) << "the host controls read the rules";
    EXPECT_EQ(m.meldungsZahl(), 0) << m.meldungen();
}

TEST(Kettrin, HasItsNinetyThreeRowsAndSeventyEightPrograms)
{
    const SeqProfil* p = profilKettrin();
    // Thirteen general rows come first, then five for each of the sixteen statements: 13 + 16 x 5
    // = 93. That puts s0_op at 13 and s15_vel at 92.
    ASSERT_EQ(p->parameter.size(), 93u);
    EXPECT_EQ(p->parameter[0].id, "world");
    EXPECT_EQ(p->parameter[12].id, "g_folgen");
    EXPECT_EQ(p->parameter[13].id, "s0_op");
    EXPECT_EQ(p->parameter[13].name, "Statement 01 Rule");
    EXPECT_EQ(p->parameter[92].id, "s15_vel");
    EXPECT_EQ(p->programme.front(), "STRANGE LOOP");
    EXPECT_EQ(p->programme.back(), "OPEN SPIRAL");
    EXPECT_FALSE(p->startProgramm);
}
