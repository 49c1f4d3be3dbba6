// zintra's surprisal curve, learning model, played input, mute word and saved user data,
// driven through its motor.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstring>

#include "MotorTreiber.h"
#include "motor/GeraeteProfile.h"

using namespace vyxvst;
using vyxtest::MotorTreiber;
using vyxtest::Note;

namespace
{
std::string leer() { return "{\"v\":1,\"presets\":\"\"}"; }

// A blob as the script writes it, from a curve text and history pairs.
std::string blob(const std::string& k, const std::string& h)
{
    std::string json = "{\"v\":1,\"k\":\"" + k + "\",\"h\":[" + h + "]}";
    std::string t;
    for (char c : json)
    {
        if (std::isalnum(static_cast<unsigned char>(c)) || std::strchr("-_.!~*()", c))
            t += c;
        else
        {
            char b[4];
            std::snprintf(b, sizeof b, "%%%02X", static_cast<unsigned char>(c));
            t += b;
        }
    }
    return "{\"v\":1,\"presets\":\"\",\"blob\":\"" + t + "\"}";
}
} // namespace

TEST(Zintra, TheCurveSetsTheTargetAndBiasMovesItToTheEnds)
{
    JsSeqMotor m(Geraet::zintra);
    m.start();
    ASSERT_TRUE(m.bereit()) << m.meldungen();
    m.setzeParameter("bias", 100);
    EXPECT_EQ(m.auswerten("[0,40,127].map(ziel).join(',')"), "8,8,8");
    m.setzeParameter("bias", -100);
    EXPECT_EQ(m.auswerten("[0,40,127].map(ziel).join(',')"), "0,0,0");
    // At 0 bits the most probable candidate wins.
    EXPECT_EQ(m.auswerten("(function(){var r=waehlen(skala(),0,true),b=r.alle[0];r.alle.forEach(function(c){"
                          "if(c.p>b.p)b=c;});return r.wahl.sym===b.sym;})()"),
              "true");
    EXPECT_EQ(m.meldungsZahl(), 0) << m.meldungen();
}

TEST(Zintra, StepsReadTheirCurvePointAndRestsZeroNeverRests)
{
    MotorTreiber t(Geraet::zintra);
    t.motor.setzeParameter("g_folgen", 0);
    t.motor.setzeParameter("rests", 0);
    t.spielen();
    t.ticks(0, 48 * 64);
    // 1/16 steps over 4 bars of 4/4: a loop of 3072 ticks, so step 1 reads point 2.
    EXPECT_EQ(t.motor.auswerten("__uiW[1][0]"), "2");
    EXPECT_EQ(t.motor.auswerten("__uiW.filter(function(x){return x[4]===-1;}).length"), "0");
    EXPECT_EQ(t.an.size(), 64u) << "a note on every sixteenth";
    EXPECT_EQ(t.motor.meldungsZahl(), 0) << t.motor.meldungen();
}

TEST(Zintra, AHeldKeySilencesTheDeviceUntilABeatAfterItsRelease)
{
    MotorTreiber t(Geraet::zintra);
    t.motor.setzeParameter("g_folgen", 0);
    t.motor.setzeParameter("rests", 0);
    t.spielen();
    t.ticks(0, 96);
    const size_t vorher = t.an.size();
    t.motor.nachricht("midi", {"144"});
    t.motor.nachricht("midi", {"62"});
    t.motor.nachricht("midi", {"100"});
    t.ticks(96, 96 + 48 * 6);
    EXPECT_EQ(t.an.size(), vorher) << "the device plays while a key is held";
    t.motor.nachricht("midi", {"128"});
    t.motor.nachricht("midi", {"62"});
    t.motor.nachricht("midi", {"0"});
    const int64_t los = 96 + 48 * 6;
    t.ticks(los, los + 48 * 8);
    ASSERT_GT(t.an.size(), vorher);
    EXPECT_GE(t.an[vorher].tick, los + 192) << "silent for a beat after the release";
    EXPECT_LE(t.an[vorher].tick, los + 192 + 48);
    // The key was learned with weight 3 (D is step 1 of C minor from C4).
    EXPECT_EQ(t.motor.auswerten("verlauf.some(function(e){return e[0]===1&&e[1]===3;})"), "true");
}

TEST(Zintra, TheMuteWordSilencesItButItKeepsLearning)
{
    MotorTreiber t(Geraet::zintra);
    t.motor.setzeParameter("rests", 0);
    t.spielen();
    t.motor.nachricht("fronwy", {"stumm", "1990000001", "0", "VYX_Pellis", "1"});
    EXPECT_EQ(t.motor.auswerten("g_stumm"), "0") << "a word for another device";
    t.motor.nachricht("fronwy", {"stumm", "1990000001", "0", "VYX_Zintra", "1"});
    ASSERT_EQ(t.motor.auswerten("g_stumm"), "1");
    const std::string n = t.motor.auswerten("verlauf.length");
    t.ticks(0, 48 * 8);
    EXPECT_TRUE(t.an.empty());
    EXPECT_EQ(std::atoi(t.motor.auswerten("verlauf.length").c_str()), std::atoi(n.c_str()) + 8);
    EXPECT_NE(t.motor.auswerten("__uiB.status"), "");
    EXPECT_NE(t.motor.auswerten("String(__uiB.status)").find(" \u00b7 muted"), std::string::npos);
}

TEST(Zintra, SeededRunsRepeatAndTheDefaultPlaysItsGoldenOpening)
{
    auto lauf = [] {
        MotorTreiber t(Geraet::zintra);
        t.motor.setzeParameter("g_folgen", 0);
        t.spielen();
        t.ticks(0, 48 * 32);
        return t.an;
    };
    const auto a = lauf(), b = lauf();
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i)
        EXPECT_TRUE(a[i].tick == b[i].tick && a[i].pitch == b[i].pitch && a[i].velocity == b[i].velocity) << i;
    // The start curve asks for little surprise at first: C minor's root, third and fifth
    // from C4, louder where a note surprises more.
    const std::vector<Note> golden = {{0, 60, 83},   {96, 63, 83},  {144, 67, 83}, {240, 63, 83}, {288, 67, 96},
                                      {384, 63, 83}, {432, 67, 91}, {528, 63, 83}, {576, 67, 90}, {624, 68, 89}};
    ASSERT_GE(a.size(), golden.size());
    for (size_t i = 0; i < golden.size(); ++i)
    {
        EXPECT_EQ(a[i].tick, golden[i].tick) << i;
        EXPECT_EQ(a[i].pitch, golden[i].pitch) << i;
        EXPECT_EQ(a[i].velocity, golden[i].velocity) << i;
    }
}

TEST(Zintra, CurveAndModelRoundTripAndAMalformedBlobIsRefused)
{
    JsSeqMotor m(Geraet::zintra);
    m.start();
    m.nachricht("malstart", {});
    m.nachricht("mal", {"0", "9", "255", "255"});
    m.nachricht("taste", {"64", "90"});   // learned at once while stopped
    m.nachricht("tastelos", {"64"});
    const std::string gut = m.zustand();
    ASSERT_NE(gut, leer());

    JsSeqMotor neu(Geraet::zintra);
    neu.start();
    neu.setzeZustand(gut);
    EXPECT_EQ(neu.auswerten("kurve.slice(0,11).join(',')"), "255,255,255,255,255,255,255,255,255,255,"
                                                             + m.auswerten("kurve[10]"));
    EXPECT_EQ(neu.auswerten("JSON.stringify(verlauf)"), m.auswerten("JSON.stringify(verlauf)"));
    EXPECT_EQ(neu.zustand(), gut);

    std::string k254(254, 'a'), k256(256, 'a');
    const std::string kaputt[] = {
        blob(k254, "0,100"),             // a curve two digits short
        blob(k256, "0"),                 // a history without its weight
        blob(k256, "\"x\",100"),         // a symbol that is no number
        "{\"v\":1,\"presets\":\"\",\"blob\":\"%7B%22v%22%3A1\"}",   // cut off
        "{\"v\":1,\"presets\":\"\",\"blob\":\"%7B%22v%22%3A2%2C%22k%22\"}",
        "{\"v\":1,\"presets\":\"\",\"blob\":\"abc\"}",               // too short to be one
    };
    for (const auto& f : kaputt)
    {
        neu.setzeZustand(f);
        EXPECT_EQ(neu.zustand(), gut) << f;
    }
    EXPECT_EQ(neu.meldungsZahl(), 0) << neu.meldungen();
}

TEST(Zintra, ItsOwnSavedDataIsNotLoadedBackOverWhatItLearnedSince)
{
    // The host saves right after the start; the store's poll must not take that back later.
    MotorTreiber t(Geraet::zintra);
    ASSERT_NE(t.motor.zustand(), leer());
    t.spielen();
    t.ticks(0, 48 * 16);   // two seconds: four polls of the store
    EXPECT_EQ(t.motor.auswerten("verlauf.length"), "80") << "the start phrase and one event a step";
}

TEST(Zintra, HasItsFourteenRowsNoProgramsAndLeavesPlayedNotesToTheChain)
{
    const SeqProfil* p = profilZintra();
    ASSERT_EQ(p->parameter.size(), 14u);
    EXPECT_EQ(p->parameter.front().id, "bias");
    EXPECT_EQ(p->parameter.front().name, "Zintra");
    EXPECT_EQ(p->parameter.back().id, "g_folgen");
    EXPECT_TRUE(p->programme.empty());
    EXPECT_TRUE(p->modus.empty()) << "zintra never consumes its input";
}
