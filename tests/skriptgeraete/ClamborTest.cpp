// clambor's walk, pitch rules and leader following, driven through its motor.
#include <gtest/gtest.h>

#include <map>

#include "MotorTreiber.h"

using namespace vyxvst;
using vyxtest::MotorTreiber;
using vyxtest::Note;

namespace
{
// Only the first voice sounds, on a period of 4 engine ticks (48 host ticks).
void eineStimme(JsSeqMotor& m)
{
    m.setzeParameter("v1_mute", 1);
    m.setzeParameter("v2_mute", 1);
    m.setzeParameter("v0_rate", 0);
    m.setzeParameter("v0_oct", 0);
    m.setzeParameter("fold", 0);
    m.setzeParameter("transpose", 0);
}

std::vector<int> tonhoehen(const std::vector<Note>& n)
{
    std::vector<int> p;
    for (const auto& x : n)
        p.push_back(x.pitch);
    return p;
}

const std::string leiterId = "1990000001";

// The engine host's words for a section of the leader: root pc, major scale, lead time.
void abschnittSenden(JsSeqMotor& m, int pc, int vorlauf, int abschnitt)
{
    m.nachricht("fronwy", {"wendril", leiterId, std::to_string(abschnitt), "2", ""});
    m.nachricht("fronwy", {"leiter", leiterId, "0", "3", "1", std::to_string(vorlauf), std::to_string(48 + pc), "1200",
                           "7", "200", "400", "500", "700", "900", "1100", "1200", "VYX_Tessick", "Tessick_A",
                           "Tessick_scale"});
    m.nachricht("fronwy", {"grund", leiterId, std::to_string(vorlauf), std::to_string(pc), "2"});
}
} // namespace

TEST(Clambor, DegreeNineInDorianAtRootTwoIsNote65)
{
    MotorTreiber t(Geraet::clambor);
    eineStimme(t.motor);
    t.motor.setzeParameter("g_folgen", 0);
    t.motor.setzeParameter("scale", 0);
    t.motor.setzeParameter("root", 2);
    t.motor.setzeParameter("n0_degree", 9);
    t.spielen();
    t.ticks(0, 1);
    ASSERT_EQ(t.an.size(), 1u);
    EXPECT_EQ(t.an[0].pitch, 65);
    EXPECT_EQ(t.an[0].tick, 0);
}

TEST(Clambor, NotesFallOnTheVoicesClockAndEndByTheGate)
{
    MotorTreiber t(Geraet::clambor);
    eineStimme(t.motor);
    t.motor.setzeParameter("gate", 50);
    t.spielen();
    t.ticks(0, 768);
    ASSERT_EQ(t.an.size(), 16u);
    for (size_t i = 0; i < t.an.size(); ++i)
        EXPECT_EQ(t.an[i].tick, static_cast<int64_t>(i) * 48);
    ASSERT_FALSE(t.aus.empty());
    EXPECT_EQ(t.aus[0].tick, 24) << "48 host ticks at gate 50 last 24";
}

TEST(Clambor, FoldDecidesWhetherCornersAct)
{
    std::map<int, std::vector<int>> zuege;
    for (int fold : {0, 100})
    {
        MotorTreiber t(Geraet::clambor);
        eineStimme(t.motor);
        t.motor.setzeParameter("fold", fold);
        t.motor.setzeParameter("corner0", 1);   // MIRROR everywhere
        t.motor.setzeParameter("corner1", 1);
        t.motor.setzeParameter("corner2", 1);
        for (int i = 0; i < 24; ++i)
            t.motor.setzeParameter("n" + std::to_string(i) + "_degree", i % 8);
        t.spielen();
        t.ticks(0, 48 * 30);
        if (fold == 0)
            EXPECT_EQ(t.motor.auswerten("falten"), "0");
        else
            EXPECT_NE(t.motor.auswerten("falten"), "0");
        zuege[fold] = tonhoehen(t.an);
    }
    // Without folds the walk goes on past node 8; mirrored it turns back there with
    // inverted degrees.
    ASSERT_GE(zuege[0].size(), 10u);
    ASSERT_GE(zuege[100].size(), 10u);
    EXPECT_EQ(std::vector<int>(zuege[0].begin(), zuege[0].begin() + 8), std::vector<int>(zuege[100].begin(), zuege[100].begin() + 8));
    EXPECT_NE(zuege[0][9], zuege[100][9]);
}

TEST(Clambor, TwoVoicesOnOnePitchSoundOneNoteUntilBothLetGo)
{
    MotorTreiber t(Geraet::clambor);
    t.motor.setzeParameter("fold", 0);
    t.motor.setzeParameter("v2_mute", 1);
    t.motor.setzeParameter("v0_rate", 0);
    t.motor.setzeParameter("v1_rate", 3);   // 4 and 8 engine ticks
    t.motor.setzeParameter("v0_oct", 1);
    t.motor.setzeParameter("v1_oct", 1);
    for (int i = 0; i < 24; ++i)
        t.motor.setzeParameter("n" + std::to_string(i) + "_degree", 0);
    t.spielen();
    t.ticks(0, 96);
    // Both voices strike the same pitch at tick 0: one note-on, and voice 1 (96 host
    // ticks) still holds it when voice 0 strikes again at 48.
    ASSERT_FALSE(t.an.empty());
    EXPECT_EQ(t.an[0].tick, 0);
    EXPECT_TRUE(t.an.size() == 1 || t.an[1].tick > 0);
    EXPECT_TRUE(t.aus.empty() || t.aus[0].tick >= 48);
}

TEST(Clambor, SeededRunsRepeatAndProgramZeroPlaysItsGoldenOpening)
{
    auto lauf = [] {
        MotorTreiber t(Geraet::clambor);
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
    // TRIVORN LOOP, D dorian: its first eight notes (tick, pitch).
    const std::vector<std::pair<int64_t, int>> golden = {{0, 50}, {0, 72}, {0, 81}, {48, 52},
                                                         {72, 74}, {84, 84}, {96, 53}, {144, 55}};
    ASSERT_GE(a.size(), golden.size());
    for (size_t i = 0; i < golden.size(); ++i)
    {
        EXPECT_EQ(a[i].tick, golden[i].first) << i;
        EXPECT_EQ(a[i].pitch, golden[i].second) << i;
    }
}

TEST(Clambor, ProgramsInstallDistinctPatternsAndReportThemToTheHost)
{
    JsSeqMotor m(Geraet::clambor);
    m.start();
    std::map<std::string, int> gesehen;
    const int zahl = std::stoi(m.auswerten("FACTORY_RECIPES.length"));
    ASSERT_EQ(zahl, 102);
    for (int i = 0; i < zahl; ++i)
    {
        m.waehleProgramm(i);
        EXPECT_EQ(m.parameterWert("preset"), i);
        gesehen[m.auswerten("JSON.stringify(rezeptWerte(" + std::to_string(i) + "))")]++;
    }
    EXPECT_EQ(gesehen.size(), 102u) << "two programs hold the same settings";
}

TEST(Clambor, FollowsTheLeadersRootAndScale)
{
    MotorTreiber t(Geraet::clambor);
    eineStimme(t.motor);
    t.motor.setzeParameter("n0_degree", 0);
    t.motor.setzeParameter("n1_degree", 2);
    t.spielen();
    abschnittSenden(t.motor, 7, 0, 1);   // G major
    t.ticks(0, 96);
    ASSERT_EQ(t.an.size(), 2u);
    EXPECT_EQ(t.an[0].pitch, 55);   // the leader's root G3
    EXPECT_EQ(t.an[1].pitch, 59);   // its third degree, B3
    EXPECT_NE(t.motor.auswerten("statusText()").find("FROM VYX TESSICK"), std::string::npos);
}

TEST(Clambor, AnAnnouncedSectionChangeLandsOnTheBar)
{
    // The engine host announces the section beginning at tick 768 while it sends tick
    // 708, in ticks of 1/192 quarter (768 - 708 + 1); it repeats the section about once a
    // second without lead time, which must not pull the change forward.
    for (bool wiederholt : {false, true})
    {
        SCOPED_TRACE(wiederholt ? "repeated" : "announced once");
        MotorTreiber t(Geraet::clambor);
        eineStimme(t.motor);
        t.motor.setzeParameter("v0_div", 1);   // a note every 24 host ticks
        for (int i = 0; i < 24; ++i)
            t.motor.setzeParameter("n" + std::to_string(i) + "_degree", 0);
        t.spielen();
        abschnittSenden(t.motor, 0, 0, 1);   // C
        t.ticks(0, 708);
        abschnittSenden(t.motor, 5, 61, 2);   // F
        t.ticks(708, 730);
        if (wiederholt)
            abschnittSenden(t.motor, 5, 0, 2);
        t.ticks(730, 800);
        std::map<int64_t, int> bei;
        for (const auto& n : t.an)
            bei[n.tick] = n.pitch;
        EXPECT_EQ(bei[720], 48);
        EXPECT_EQ(bei[744], 48) << "the old section holds up to the bar";
        EXPECT_EQ(bei[768], 53) << "the new root sounds from the bar on";
    }
}
