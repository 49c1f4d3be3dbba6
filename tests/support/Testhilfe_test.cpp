// The harness itself: notes land on their sample, inputs reach the engine, the pitch and
// decay measures agree with signals of known frequency and decay, the strict JSON check
// tells valid from invalid text.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "support/JsonPruefung.h"
#include "support/Messen.h"
#include "support/Subprocess.h"

using namespace vyxtest;

namespace
{
// Gives the key number as level while a key is held, plus the input it heard.
class TastenPegel : public vyxquib::Instrument
{
public:
    const char* name() override { return "test"; }
    int paramAnzahl() override { return 0; }
    const vyxquib::ParamInfo* paramInfo(int) override { return nullptr; }
    void vorbereiten(int) override {}
    void setzeParam(int, float) override {}
    void ereignis(const NotenEreignis& e, int versatz) override
    {
        EXPECT_EQ(versatz, 0);
        taste = e.typ == 1 ? e.a : 0;
    }
    void eingang(const float* l, const float*, int n) override { ein = l; einAnzahl = n; }
    void rechne(float* l, float* r, int n) override
    {
        for (int i = 0; i < n; ++i) l[i] = r[i] = (float) taste + (ein && i < einAnzahl ? ein[i] : 0.0f);
    }
    void allesAus() override { taste = 0; }
    int taste = 0;
    const float* ein = nullptr;
    int einAnzahl = 0;
};

// An effect kernel that doubles what it is handed in place.
class Verdoppler : public vyxvst::Kern
{
public:
    bool istInstrument() override { return false; }
    int paramAnzahl() override { return 0; }
    const vyxquib::ParamInfo* paramInfo(int) override { return nullptr; }
    void vorbereiten(int) override {}
    void setzeParam(int, float) override {}
    void rechne(float* l, float* r, int n) override
    {
        for (int i = 0; i < n; ++i) l[i] *= 2, r[i] *= 2;
    }
    void allesAus() override {}
};
} // namespace

TEST(Testhilfe, NotenLandenAufIhrerProbe)
{
    struct Fall { int block; std::vector<Note> noten; int an, aus; };
    const Fall faelle[] = {{1024, {{1500, 60, 100, 700}}, 1500, 2200},
                           {64, {{0, 61, 100, 1024}}, 0, 1024},
                           {1, {{3, 62, 100, 5}}, 3, 8}};
    for (const Fall& f : faelle)
    {
        TastenPegel inst;
        const Stereo s = rendern(inst, 4096, {.noten = f.noten, .block = f.block});
        SCOPED_TRACE(f.block);
        EXPECT_EQ(ersterLaut(s), f.an);
        EXPECT_TRUE(stillAb(s.l, f.aus, 0.0));
        EXPECT_EQ(s.r[(size_t) f.aus - 1], (float) f.noten[0].taste);
    }
}

TEST(Testhilfe, EingangErreichtInstrumentUndEffekt)
{
    const Stereo ein = sinus(1000, 0.25, 3000);
    TastenPegel inst;
    const Stereo a = rendern(inst, 3000, {.eingang = &ein});
    EXPECT_EQ(a.l, ein.l);
    Verdoppler k;
    const Stereo b = rendern(k, 3000, {.eingang = &ein});
    EXPECT_NEAR(spitze(b), 2 * spitze(ein), 1e-6);
    EXPECT_NEAR(rms(b.r), 0.5 / std::sqrt(2.0), 1e-3);
}

TEST(Testhilfe, TonhoehenSchaetzerTreffenDenSinus)
{
    for (double hz : {110.0, 220.0, 441.0})
    {
        const Stereo s = sinus(hz, 0.5, 9600);
        SCOPED_TRACE(hz);
        EXPECT_NEAR(staerksteFrequenz(s.l, hz - 20, hz + 20, 0.5, true), hz, 0.05);
        EXPECT_NEAR(staerksteFrequenz(s.l, hz - 20, hz + 20, 0.25, false), hz, 0.25);
        EXPECT_NEAR(abtastRate / periode(s.l, 0, 4800, (int) (abtastRate / hz) - 20, (int) (abtastRate / hz) + 20), hz, 0.5);
        EXPECT_NEAR(nulldurchgangsFrequenz(s.l, 0, 9600), hz, 5.0);
    }
}

TEST(Testhilfe, AbfallUndPegelFolgenEinerExponentialkurve)
{
    // 60 dB per second: the energy still to come falls 30 dB after half a second.
    Stereo s(96000);
    for (int i = 0; i < s.laenge(); ++i)
        s.l[(size_t) i] = s.r[(size_t) i] = (float) (std::pow(10.0, -3.0 * i / 48000.0) * ((i % 2) ? 1 : -1));
    EXPECT_NEAR(abfallZeit(s, 30) / abtastRate, 0.5, 0.01);
    EXPECT_NEAR(pegelDb(s.l, 48000, 480) - pegelDb(s.l, 0, 480), -60.0, 0.5);
    EXPECT_FALSE(stillAb(s.l, 0, 1e-4));
    EXPECT_TRUE(stillAb(s.l, 90000, 1e-3));
    EXPECT_TRUE(endlich(s));
    s.r[5] = std::nanf("");
    EXPECT_FALSE(endlich(s));
}

TEST(Testhilfe, StrengeJsonPruefung)
{
    struct Fall { std::string text; bool gut; };
    const Fall faelle[] = {
        {R"({"a":[1,-2.5e3,true,false,null],"b":{"c":"d\"\\\/\b\f\n\r\t"}})", true},
        {"\"\xc3\xa4\xe2\x82\xac\xf0\x9f\x8e\xb5\"", true},
        {R"("\ud83c\udfb5 \u00e4 \ufffd")", true},
        {" [ ] ", true},
        {"\"\xff\"", false},              // no UTF-8
        {"\"\xc3\"", false},              // cut off
        {"\"\xc0\xaf\"", false},          // overlong
        {"\"\xed\xa0\x80\"", false},      // a surrogate in UTF-8
        {"\"a\tb\"", false},              // raw control character
        {std::string("\"a\0b\"", 5), false},
        {R"("\ud83c")", false},            // lone high surrogate
        {R"("\udfb5")", false},            // lone low surrogate
        {R"("\x41")", false},
        {R"({"a":1,})", false},
        {"[01]", false},
        {"{} {}", false},
        {"", false},
    };
    for (const Fall& f : faelle)
    {
        std::string fehler;
        EXPECT_EQ(strengesJson(f.text, &fehler), f.gut) << f.text << ": " << fehler;
    }
}

// A program that outlives its time is ended with everything it started: a wrapper such as
// xvfb-run killed alone leaves the program under it running.
TEST(Testhilfe, EinZeitueberschreitungBeendetAuchWasDerProzessStartete)
{
    const auto r = runSubprocess({ "/bin/sh", "-c", "sleep 60 & echo $!; wait" }, 1);
    EXPECT_TRUE(r.timedOut);
    const pid_t kind = static_cast<pid_t>(std::atol(r.out.c_str()));
    ASSERT_GT(kind, 0) << r.out;
    // Reaped by init soon after its parent went; gone or a zombie, never still sleeping.
    bool laeuft = true;
    for (int i = 0; i < 100 && laeuft; ++i)
    {
        std::ifstream stat("/proc/" + std::to_string(kind) + "/stat");
        std::string zeile;
        laeuft = std::getline(stat, zeile) && zeile.find(") Z") == std::string::npos;
        if (laeuft)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_FALSE(laeuft) << "the program under the timed-out one still runs";
}

// A helper left holding the pipes does not hold up the result of a program that has ended.
TEST(Testhilfe, EinBeendetesProgrammWartetNichtAufSeinenHelfer)
{
    const auto r = runSubprocess({ "/bin/sh", "-c", "sleep 60 & echo fertig; exit 3" }, 30);
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_EQ(r.out, "fertig\n");
}
