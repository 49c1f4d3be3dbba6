// The drum circle's engine headless on virtual time: first its native side under a tiny
// stand-in script (queues, parameters, natives, samples, transport, the time limit, state
// passed as data), then the device script itself (start, rhythm and sound model, planner,
// hits in the ring and on the bus, state round trip, malformed states, leader scale).
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "cyrrel/Cyrrel.h"

using vyxquib::Cyrrel;
using vyxvst::JsWert;

namespace
{
// Logs every entry the engine calls; ready after its first bang.
const char* standIn = R"JS(
var LOG = [];
var ready = false;
var PRESETNAMEN = ["Eins", "Zwei \"B\""];
function bang() { LOG.push("bang"); ready = true; }
function p(id, v) { LOG.push("p " + id + " " + v); }
function run(v) { LOG.push("run " + v); }
function tempo(v) { LOG.push("tempo " + v); }
function pos(b) { if (LOG.length && LOG[LOG.length - 1].indexOf("pos") === 0) LOG.pop(); LOG.push("pos " + b); }
function fronwy() { LOG.push("fronwy " + Array.prototype.slice.call(arguments).join(" ")); }
function u_sample(k, n) { LOG.push("u_sample " + k + " " + n); }
function u_sclear(k) { LOG.push("u_sclear " + k); }
function __zustandSetzen(t) { LOG.push("zustand " + (typeof t) + " " + t); }
function merke() { LOG.push("merke " + Array.prototype.slice.call(arguments).join(",")); }
function endlos() { while (true) {} }
function sende() { outlet(1, "schlag", 5, 0, 2, 90, 180, 0, 400); }
)JS";

struct Lauf
{
    std::unique_ptr<Cyrrel> e;
    double ms = 0.0;
    explicit Lauf(const std::string& skript = {}) : e(std::make_unique<Cyrrel>(0, false, skript)) {}
    void bis(double ende)
    {
        while (ms < ende)
        {
            ms = std::min(ms + 4.0, ende);
            e->takt(ms);
        }
    }
    std::string js(const std::string& code) { return e->auswerten(code); }
    double zahl(const std::string& code) { return std::atof(js("String(" + code + ")").c_str()); }
    std::vector<std::string> log()
    {
        std::vector<std::string> z;
        const std::string t = js("LOG.join('\\n')");
        size_t a = 0;
        while (a <= t.size() && !t.empty())
        {
            const size_t b = t.find('\n', a);
            z.push_back(t.substr(a, b == std::string::npos ? std::string::npos : b - a));
            if (b == std::string::npos)
                break;
            a = b + 1;
        }
        return z;
    }
    bool hat(const std::string& zeile)
    {
        for (const auto& z : log())
            if (z == zeile)
                return true;
        return false;
    }
    int stelle(const std::string& zeile)
    {
        const auto z = log();
        for (size_t i = 0; i < z.size(); ++i)
            if (z[i] == zeile)
                return static_cast<int>(i);
        return -1;
    }
};
}

TEST(CyrrelNativ, LoadsTheScriptsAndReadsThePresetNames)
{
    Lauf l(standIn);
    ASSERT_TRUE(l.e->istGeladen()) << l.e->meldungen();
    ASSERT_EQ(l.e->presetAnzahl(), 2);
    EXPECT_STREQ(l.e->presetName(1), "Zwei \"B\"");
    EXPECT_STREQ(l.e->presetName(2), "");
    EXPECT_EQ(l.log().front(), "bang");
}

TEST(CyrrelNativ, ParametersAreClampedAndReachTheScriptOnTheNextTick)
{
    Lauf l(standIn);
    l.bis(4);
    EXPECT_TRUE(l.hat("p o_raster 100"));
    EXPECT_FALSE(l.hat("p o_preset 0"));   // the preset is never pushed at the start
    l.e->setzeParam(3, 10.0f);
    l.e->setzeParam(4, 50.0f);
    l.e->setzeParam(99, 1.0f);
    l.bis(8);
    EXPECT_TRUE(l.hat("p o_vol 6"));
    EXPECT_TRUE(l.hat("p o_rev 50"));
    float links[4], rechts[4];
    l.e->rechne(links, rechts, 4);
    EXPECT_EQ(l.e->klangRecord().vol, 6.0);
    EXPECT_EQ(l.e->klangRecord().rev, 0.5);
    EXPECT_EQ(l.e->paramIndex("o_freeze"), 24);
    EXPECT_EQ(l.e->paramIndex("o_nichts"), -1);
}

TEST(CyrrelNativ, TransportStartsWithoutResetThenRestartsAtZero)
{
    Lauf l(standIn);
    l.bis(4);
    EXPECT_GE(l.stelle("run 1"), 0);
    EXPECT_EQ(l.stelle("pos 0"), l.stelle("run 1") - 1);   // the first tick: no reset before run
    l.e->setzeTransport(120.0, false);
    l.bis(500);
    l.e->setzeTransport(120.0, true);
    l.js("LOG = [];");
    l.bis(504);
    const int p0 = l.stelle("pos 0"), r1 = l.stelle("run 1");
    ASSERT_GE(p0, 0);
    EXPECT_LT(p0, r1);
    l.bis(1004);   // half a second at 120 bpm: one beat
    EXPECT_NEAR(l.zahl("Number(LOG[LOG.length - 1].split(' ')[1])"), 1.0, 0.02);
}

TEST(CyrrelNativ, StateTextReachesTheScriptAsAStringThatRunsNoCode)
{
    Lauf l(standIn);
    l.bis(4);
    const std::string boese = "x\")); geknackt = 1; ((\"";
    l.e->zustandLaden(boese);
    l.bis(8);
    EXPECT_EQ(l.js("typeof geknackt"), "undefined");
    EXPECT_TRUE(l.hat("zustand string " + boese));
}

TEST(CyrrelNativ, QueuedCallsRunInOrderWithNumbersAndTexts)
{
    Lauf l(standIn);
    l.e->rufe("merke", {JsWert(3), JsWert("vel"), JsWert(0.5)});
    l.e->busWorte({JsWert("frage"), JsWert(42)});
    l.bis(8);   // the first tick finds the script ready, the second runs the queue
    EXPECT_LT(l.stelle("merke 3,vel,0.5"), l.stelle("fronwy frage 42"));
    EXPECT_GE(l.stelle("merke 3,vel,0.5"), 0);
    std::vector<std::string> gesehen;
    l.e->ausgabe = [&](const std::vector<JsWert>& w) { gesehen.push_back(w.empty() ? "" : w[0].alsText() + " " + w[5].alsText()); };
    l.e->rufe("sende", {});
    l.bis(12);
    ASSERT_EQ(gesehen.size(), 1u);
    EXPECT_EQ(gesehen[0], "schlag 180");
}

TEST(CyrrelNativ, RingAndBufferNativesStayInsideTheirArrays)
{
    Lauf l(standIn);
    l.js("__ringSet(6650, [1,2,3,4,5,6,7,8]); __ringSet(-3, 9); __ringSet(6656, 9); __ringSet(7);");
    const float* r = l.e->hitRing();
    EXPECT_EQ(r[6650], 1.0f);
    EXPECT_EQ(r[6655], 6.0f);
    EXPECT_EQ(r[0], -1.0f);
    std::vector<float> s(100);
    for (size_t i = 0; i < s.size(); ++i)
        s[i] = 0.01f * static_cast<float>(i + 1);
    SampleDaten d;
    d.links = d.rechts = s.data();
    d.frames = 100;
    l.e->setzeSample(0, &d);
    EXPECT_EQ(l.js("JSON.stringify(__bufHole(0, -2, 4).map(function(x){return Math.round(x*100);}))"), "[0,0,1,2]");
    EXPECT_EQ(l.zahl("__bufHole(0, 0, 100000).length"), 65536.0);
    EXPECT_EQ(l.zahl("__bufHole(0, 0).length"), 0.0);
    EXPECT_EQ(l.zahl("__bufFrames(0)"), 100.0);
    EXPECT_EQ(l.zahl("__bufFrames(4)"), 0.0);
    EXPECT_EQ(l.js("__bufPfad(0)"), "sample.wav");
}

// The script writes a whole due hit in one call, time first; an array element's getter
// holds the worker in the middle of it while the audio thread renders. The sound engine
// must not start a voice from the half-written slot, only from the whole one.
TEST(CyrrelNativ, TheAudioThreadNeverReadsAHitHalfWritten)
{
    Lauf l(standIn);
    l.bis(8);
    std::vector<float> links(64), rechts(64);
    l.e->rechne(links.data(), rechts.data(), 64);
    ASSERT_EQ(l.e->stimmen(), 0);
    std::atomic<bool> fertig{false};
    std::thread worker([&] {
        l.js("var a = [0]; for (var i = 1; i < 52; i++) a.push(0.5);"
             "Object.defineProperty(a, 30, {get: function () { __echo('o_char', 77); while (__bufFrames(1) === 0) {} return 0.5; }});"
             "__ringSet(0, a);");
        fertig.store(true);
    });
    while (l.e->param(2) != 77.0f && !fertig.load())
        std::this_thread::yield();
    l.e->rechne(links.data(), rechts.data(), 64);
    EXPECT_EQ(l.e->stimmen(), 0) << "a voice started from a slot the script was still writing";
    std::vector<float> s(100, 0.1f);
    SampleDaten d;
    d.links = d.rechts = s.data();
    d.frames = 100;
    l.e->setzeSample(1, &d);
    worker.join();
    l.e->rechne(links.data(), rechts.data(), 64);
    EXPECT_EQ(l.e->stimmen(), 1) << "the whole hit did not start";
}

// More slot writes than the hand-over holds while no block is rendered (a host that stopped
// calling the plug-in): after the next block and tick the sound engine's ring is the script's
// again, with its last restart.
TEST(CyrrelNativ, AFullHandOverCatchesUpWithTheWholeRing)
{
    Lauf l(standIn);
    l.js("__genParam(2, 1); for (var k = 0; k < 900; k++) { __ringSet(52 * (k % 128) + 1, [k, k]); __ringSet(52 * (k % 128), -1 - k); }"
         "__genParam(2, 2);");
    std::vector<float> links(64), rechts(64);
    l.e->rechne(links.data(), rechts.data(), 64);
    l.bis(l.ms + 4.0);
    l.e->rechne(links.data(), rechts.data(), 64);
    const auto& ring = l.e->klangRecord().ring;
    ASSERT_EQ(ring.frames, vyxquib::CyrrelKlang::ringWerte);
    EXPECT_TRUE(std::equal(ring.daten, ring.daten + ring.frames, l.e->hitRing())) << "the sound engine's ring lags behind";
    EXPECT_EQ(l.e->klangRecord().rpset, 2.0);
}

TEST(CyrrelNativ, SamplesAreCutMixedOrEmptiedAndTheScriptIsTold)
{
    struct Fall
    {
        const char* name;
        int64_t frames;
        int kanaele;
        double erwartetFrames;
        double ersterWert;
        const char* nachricht;
    };
    const Fall faelle[] = {{"long file cut to 5.9 s", 300000, 1, 283200, 0.2, "u_sample 1 lang.wav"},
                           {"stereo mixed as (L + R) / 2", 1000, 2, 1000, 0.5, "u_sample 1 lang.wav"},
                           {"eight frames empty the side", 8, 1, 0, 0, "u_sclear 1"}};
    for (const auto& f : faelle)
    {
        Lauf l(standIn);
        std::vector<float> links(static_cast<size_t>(f.frames), 0.2f), rechts(static_cast<size_t>(f.frames), 0.8f);
        SampleDaten d;
        d.links = links.data();
        d.rechts = rechts.data();
        d.frames = f.frames;
        d.kanaele = f.kanaele;
        d.name = "lang.wav";
        l.e->setzeSample(1, &d);
        l.bis(8);
        EXPECT_EQ(l.zahl("__bufFrames(1)"), f.erwartetFrames) << f.name;
        if (f.erwartetFrames > 0)
        {
            EXPECT_NEAR(l.zahl("__bufHole(1, 0, 1)[0]"), f.ersterWert, 1e-6) << f.name;
        }
        EXPECT_TRUE(l.hat(f.nachricht)) << f.name;
    }
}

TEST(CyrrelNativ, AStuckScriptCallIsStoppedAndLogged)
{
    Lauf l(standIn);
    l.bis(4);
    const int vorher = l.e->meldungsZahl();
    l.e->rufe("endlos", {});
    l.bis(8);   // returns: the time limit ends the call
    EXPECT_GT(l.e->meldungsZahl(), vorher);
    l.e->rufe("merke", {JsWert(1)});
    l.bis(12);
    EXPECT_TRUE(l.hat("merke 1"));   // and the engine goes on
}

// ---- the device script ----------------------------------------------------------------

namespace
{
struct Kreis : Lauf
{
    std::vector<std::vector<JsWert>> bus;
    Kreis()
    {
        e->ausgabe = [this](const std::vector<JsWert>& w) { bus.push_back(w); };
    }
    int schlaege()
    {
        int n = 0;
        for (const auto& w : bus)
            n += (!w.empty() && w[0].alsText() == "schlag") ? 1 : 0;
        return n;
    }
    // Renders audio and the script together, 4 ms at a time.
    double spielen(double ende)
    {
        double spitze = 0.0;
        float l[192], r[192];
        while (ms < ende)
        {
            bis(ms + 4.0);
            e->rechne(l, r, 192);
            for (int i = 0; i < 192; ++i)
                spitze = std::max(spitze, static_cast<double>(std::max(std::fabs(l[i]), std::fabs(r[i]))));
        }
        return spitze;
    }
};
}

TEST(CyrrelSkript, StartsReadyWithTheFactoryKickAndPlaysItOnTheBeat)
{
    Kreis k;
    ASSERT_TRUE(k.e->istGeladen()) << k.e->meldungen();
    EXPECT_EQ(k.e->presetAnzahl(), 51);
    EXPECT_STREQ(k.e->presetName(7), "Init");
    EXPECT_EQ(k.zahl("BINF.length"), 75.0);   // one description per browser entry
    EXPECT_EQ(k.zahl("BKAT.length"), 11.0);
    k.bis(396);
    EXPECT_FALSE(k.e->istBereit());
    k.bis(420);
    ASSERT_TRUE(k.e->istBereit()) << k.e->meldungen();
    EXPECT_EQ(k.zahl("M.pts.length"), 1.0);
    // The page gets the whole picture at the start: the points among it.
    EXPECT_NE(k.e->anzeigeHolen().find("[\"mini\",\"pts\",1,"), std::string::npos);
    const double spitze = k.spielen(2500);
    EXPECT_GT(spitze, 0.05);
    EXPECT_LE(spitze, 1.0);
    // The ring holds kick hits one beat apart.
    const float* ring = k.e->hitRing();
    std::vector<double> zeiten;
    for (int s = 0; s < 128; ++s)
        if (ring[52 * s] >= 0.0f)
            zeiten.push_back(ring[52 * s]);
    ASSERT_GE(zeiten.size(), 3u);
    for (size_t i = 1; i < zeiten.size(); ++i)
        EXPECT_NEAR(zeiten[i] - zeiten[i - 1], 1.0, 0.02);
    EXPECT_EQ(k.e->meldungsZahl(), 0) << k.e->meldungen();
    EXPECT_GE(k.schlaege(), 3);
}

TEST(CyrrelSkript, SoundModelTable)
{
    Kreis k;
    struct Fall
    {
        const char* ausdruck;
        double wert;
        double toleranz;
    };
    const Fall faelle[] = {
        {"paramsAt(0).fe", 48, 1e-9},
        {"paramsAt(0.5).bl", std::sqrt(0.5), 1e-9},          // Kick to Clap: bl mixes as power
        {"paramsAt(0.5).fe", 48, 1e-9},                      // the Clap lends no body
        {"paramsAt(1.5).cn", 4, 0},                          // round(3.5)
        {"paramsAt(3).mt", 1, 1e-9},
        {"soundAdj(paramsAt(0), {smu: 1}).bl", 0, 0},
        {"soundAdj(paramsAt(0), {smu: 1}).bB", 0, 0},
        {"soundAdj(paramsAt(0), {sbd: 1}).ta", 1.8, 1e-9},
        {"soundAdj(paramsAt(0), {}).ta", 0.45, 1e-9},
        {"snapFaktor(100, ERSATZ)", 0.97999, 1e-4},
        {"hpb(0)", 0.25, 1e-12},
        {"hpb(1)", 8, 1e-12},
        {"schnapp(1.2)", 1, 0},
        {"zonePos(Math.PI / 2)", 0, 1e-12},
        {"zonePos(Math.PI)", 1, 1e-12},
        {"naechsterAnker(0)", 3, 0},
        {"hash(1, 2, 3) >= 0 && hash(1, 2, 3) < 1 ? 1 : 0", 1, 0},
    };
    for (const auto& f : faelle)
        EXPECT_NEAR(k.zahl(f.ausdruck), f.wert, f.toleranz) << f.ausdruck;
}

TEST(CyrrelSkript, StepPatternsTable)
{
    Kreis k;
    struct Fall
    {
        const char* punkt;
        const char* maske;
    };
    const Fall faelle[] = {
        {"{en: 8, ek: 3, er: 0}", "x..x..x."},
        {"{en: 8, ek: 3, er: 1}", "x..x..x."},   // the page mask starts at the rotation
        {"{en: 4, ek: 1, mk: 'x.x.'}", "x.x."},
        {"{en: 4, ek: 1, mk: 'x.x'}", "x..."},
        {"{en: 16, ek: 5}", "x...x..x..x..x.."},
    };
    for (const auto& f : faelle)
        EXPECT_EQ(k.js(std::string("seitenMaske(punktLesen(") + f.punkt + ", {}))"), f.maske) << f.punkt;
    EXPECT_EQ(k.js("var q = punktLesen({en: 8, ek: 3, er: 1}, {}), s = []; for (var i = 0; i < 8; i++) if (patHit(q, i)) s.push(i); s.join(',')"),
              "1,4,7");
    EXPECT_EQ(k.zahl("ratschen(punktLesen({alg: 6, ap: 0}, {}), 3)"), 1.0);
}

TEST(CyrrelSkript, StateRoundTripsAndMalformedStatesKeepThePattern)
{
    Kreis a;
    a.bis(420);
    a.e->waehlePreset(2);   // "Four on the floor": four points
    a.bis(440);
    ASSERT_EQ(a.zahl("M.pts.length"), 4.0);
    a.e->rufe("u_set", {JsWert(2), JsWert("en"), JsWert(40)});
    a.bis(1200);
    EXPECT_EQ(a.zahl("punktVon(2).en"), 16.0);
    const std::string zustand = a.e->zustandText();
    ASSERT_GT(zustand.size(), 10u);

    Kreis b;
    b.bis(420);
    b.e->zustandLaden(zustand);
    b.bis(440);
    EXPECT_EQ(b.zahl("M.pts.length"), 4.0);
    EXPECT_EQ(b.zahl("punktVon(2).en"), 16.0);

    const std::string kaputt[] = {"", "nonsense", "[1,2", "[\"%7B%22pts%22%3A1%7D\"]", "[\"%E0%A4%A\"]", "{\"a\":1}", "[null]",
                                  "[\"x\"]", "\"]); geknackt=1; ([\""};
    for (const auto& t : kaputt)
    {
        b.e->zustandLaden(t);
        b.bis(b.ms + 8);
        EXPECT_EQ(b.zahl("M.pts.length"), 4.0) << t;
        EXPECT_EQ(b.js("typeof geknackt"), "undefined") << t;
    }
}

TEST(CyrrelSkript, LeaderScaleArrivesAsALeiterMessage)
{
    Kreis k;
    k.bis(420);
    k.e->busWorte({JsWert("wendril"), JsWert(1990000001.0), JsWert(1), JsWert(1), JsWert("")});
    k.e->busWorte({JsWert("leiter"), JsWert(1990000001.0), JsWert(0), JsWert(3), JsWert(1), JsWert(0), JsWert(60), JsWert(1200),
                   JsWert(3), JsWert(400), JsWert(700), JsWert(1200), JsWert("VYX_Tessick"), JsWert("Tessick_A"), JsWert("Dur_drei")});
    k.bis(430);
    EXPECT_EQ(k.zahl("skalaFuer(0).grund"), 60.0);
    EXPECT_EQ(k.js("skalaFuer(0).c.join(',')"), "400,700,1200");
    EXPECT_EQ(k.js("skalaFuer(0).name"), "Dur drei");
    k.e->setzeParam(6, 0.0f);   // Follow off: the fallback scale
    k.bis(440);
    EXPECT_EQ(k.zahl("skalaFuer(0).grund"), 64.0);
    const std::string boese[] = {"0", "129"};
    for (const auto& n : boese)
    {
        k.e->setzeParam(6, 1.0f);
        k.e->busWorte({JsWert("leiter"), JsWert(1990000001.0), JsWert(0), JsWert(3), JsWert(1), JsWert(0), JsWert(62), JsWert(1200),
                       JsWert(std::atof(n.c_str())), JsWert(1200), JsWert("q"), JsWert("s")});
        k.bis(k.ms + 8);
        EXPECT_EQ(k.zahl("skalaFuer(0).grund"), 60.0) << n;
    }
}

TEST(CyrrelSkript, TheSameStartPlaysTheSameHits)
{
    // The "Random" pattern draws its points from the seeded stream: two runs write the same ring.
    auto lauf = [] {
        Kreis k;
        k.bis(420);
        k.e->waehlePreset(6);
        k.spielen(3000);
        return std::vector<float>(k.e->hitRing(), k.e->hitRing() + 6656);
    };
    const auto a = lauf(), b = lauf();
    EXPECT_EQ(a, b);
    int gueltig = 0;
    for (int s = 0; s < 128; ++s)
        gueltig += a[static_cast<size_t>(52 * s)] >= 0.0f ? 1 : 0;
    EXPECT_GT(gueltig, 2);
}

TEST(CyrrelSkript, ScaleSnapPutsEveryHitOnATone)
{
    Kreis k;
    k.e->setzeParam(10, 1.0f);   // Scale on, no leader: E minor pentatonic
    k.bis(420);
    k.e->waehlePreset(2);
    k.spielen(2500);
    const float* ring = k.e->hitRing();
    int geprueft = 0;
    for (int s = 0; s < 128; ++s)
    {
        if (ring[52 * s] < 0.0f)
            continue;
        const double cent = 1200.0 * std::log2(ring[52 * s + 1] / 329.6275569128699);
        double r = std::fmod(cent, 1200.0);
        if (r < 0)
            r += 1200.0;
        double naechste = 1e9;
        for (double t : {0.0, 300.0, 500.0, 700.0, 1000.0, 1200.0})
            naechste = std::min(naechste, std::fabs(r - t));
        EXPECT_LT(naechste, 0.01) << "slot " << s << " at " << ring[52 * s + 1] << " Hz";
        ++geprueft;
    }
    EXPECT_GT(geprueft, 4);
}

namespace
{
// A and B stored with a different painted decay layer each, a vel layer only in A and the
// morph knob turned by the host.
struct Morph : Kreis
{
    Morph()
    {
        bis(420);
        e->waehlePreset(2);
        bis(440);
        rufe("u_paint", {JsWert(0), JsWert(-0.5), JsWert(0.0), JsWert(0.8), JsWert(0.3)});
        rufe("u_paint", {JsWert(1), JsWert(0.0), JsWert(0.5), JsWert(-0.6), JsWert(0.2)});
        rufe("u_ab", {JsWert("a")});
        rufe("u_clear", {JsWert(0)});
        rufe("u_clear", {JsWert(1)});
        rufe("u_paint", {JsWert(0), JsWert(0.5), JsWert(0.0), JsWert(-0.9), JsWert(0.3)});
        rufe("u_ab", {JsWert("b")});
    }
    void rufe(const char* name, std::vector<JsWert> args)
    {
        e->rufe(name, std::move(args));
        bis(ms + 8);
    }
    void morph(double v)
    {
        e->setzeParam(23, static_cast<float>(v));
        bis(ms + 8);
    }
    // Largest difference between the live layer l and (1 - t)·A + t·B of the stored snapshots.
    double abstand(int l, double t)
    {
        return zahl("(function () { var n = LAGEN[" + std::to_string(l) + "], a = karteAus(AB.a.maps[n]), b = karteAus(AB.b.maps[n]), d = 0;"
                    " for (var i = 0; i < 4096; i++) d = Math.max(d, Math.abs(M.fld[" + std::to_string(l) + "][i] - ((1 - " +
                    std::to_string(t) + ") * a[i] + " + std::to_string(t) + " * b[i]))); return d; })()");
    }
};
}

TEST(CyrrelSkript, MapsTravelWithTheSnapshotsAndMixCellByCell)
{
    Morph m;
    ASSERT_EQ(m.js("AB.a && AB.b && AB.a.maps.decay && AB.a.maps.vel && AB.b.maps.decay && !AB.b.maps.vel ? 1 : 0"), "1");
    struct Fall
    {
        double knopf, t;
    };
    const Fall faelle[] = {{100, 1.0}, {25, 0.25}, {50, 0.5}, {0, 0.0}, {99, 0.99}, {1, 0.01}};
    for (const auto& f : faelle)
    {
        m.morph(f.knopf);
        EXPECT_LT(m.abstand(0, f.t), 1e-6) << f.knopf;
        EXPECT_LT(m.abstand(1, f.t), 1e-6) << f.knopf;   // only in A: fades out towards B
        EXPECT_LT(m.abstand(2, f.t), 1e-6) << f.knopf;   // in neither: stays empty
    }
    m.morph(100);
    EXPECT_EQ(m.js("M.fld[1].benutzt ? 1 : 0"), "0");
    // The page hears the stored constellations with the slots' mode.
    EXPECT_NE(m.e->anzeigeHolen().find("[\"mini\",\"ab\",1,1,\"B\",\"%7B%22a%22%3A%5B%5B"), std::string::npos);
}

TEST(CyrrelSkript, MapEditsFollowTheABRules)
{
    Morph m;
    m.morph(50);
    m.rufe("u_paint", {JsWert(2), JsWert(0.0), JsWert(0.0), JsWert(1.0), JsWert(0.4)});
    EXPECT_EQ(m.js("AB.a.maps.hall || AB.b.maps.hall ? 1 : 0"), "0");   // provisional
    m.morph(0);
    EXPECT_EQ(m.js("M.fld[2].benutzt ? 1 : 0"), "0");   // back at A: the provisional paint is gone
    m.rufe("u_paint", {JsWert(3), JsWert(0.2), JsWert(0.2), JsWert(0.5), JsWert(0.2)});
    EXPECT_EQ(m.js("AB.a.maps.pitch && !AB.b.maps.pitch ? 1 : 0"), "1");   // at A: stored in A
    m.rufe("u_clear", {JsWert(0)});
    EXPECT_EQ(m.js("AB.a.maps.decay ? 1 : 0"), "0");
}

TEST(CyrrelSkript, SnapshotsKeepFadingPointsByTheirWeight)
{
    Kreis k;
    k.bis(420);
    // A with points 1 and 2, B with points 2 and 3.
    k.js("AB.a = abLesen({pts: [{id: 1, th: 1, r: 0.3, vel: 0.8}, {id: 2, th: 2, r: 0.5, vel: 0.6}]});"
         "AB.b = abLesen({pts: [{id: 2, th: 2.5, r: 0.5, vel: 0.6}, {id: 3, th: 4, r: 0.7, vel: 0.5}]});");
    k.e->setzeParam(23, 30.0f);
    k.bis(440);
    EXPECT_NEAR(k.zahl("punktVon(1).vel"), 0.8 * 0.7, 1e-9);
    EXPECT_NEAR(k.zahl("punktVon(3).vel"), 0.5 * 0.3, 1e-9);
    EXPECT_NEAR(k.zahl("schnappschuss().pts.filter(function (q) { return q.id === 3; })[0].vel"), 0.5, 1e-9);
    k.e->setzeParam(23, 10.0f);
    k.bis(460);
    EXPECT_EQ(k.js("punktVon(3) ? 1 : 0"), "1");   // present, fading in
    EXPECT_EQ(k.js("schnappschuss().pts.map(function (q) { return q.id; }).join(',')"), "1,2");
}

TEST(CyrrelSkript, SnapshotsReadFromStorageTable)
{
    Kreis k;
    k.bis(420);
    struct Fall
    {
        const char* eingabe;
        const char* ergebnis;   // ids, then the run list of the decay layer; "null" when refused
    };
    const Fall faelle[] = {
        {"null", "null"},
        {"{maps: {}}", "null"},
        {"{pts: 5}", "null"},
        {"{pts: []}", "null"},
        {"{pts: [{id: 0, th: 1, r: 0.5}, {id: 2, th: 'x', r: 0.5}, {id: 3, th: 1}]}", "null"},
        {"{pts: [{id: 4, th: 1, r: 7, en: 40}]}", "4|r1|en16|"},
        {"{pts: [{id: 1, th: 1, r: 0.5}], maps: {decay: [64, 10, 'x', 5, 12, 4086], vel: 'nein'}}", "1||64,10,12,4086"},
        {"{pts: [{id: 1, th: 1, r: 0.5}], maps: {decay: [900, 4096]}}", "1||127,4096"},
    };
    for (const auto& f : faelle)
    {
        const std::string r = k.js(std::string("(function () { var S = abLesen(") + f.eingabe +
                                   "); if (!S) return 'null'; var p = S.pts[0];"
                                   " return S.pts.map(function (q) { return q.id; }).join(',') + '|' + (p.r === 1 ? 'r1' : '') +"
                                   " (p.en === 16 ? '|en16' : '') + '|' + (S.maps.decay ? S.maps.decay.join(',') : ''); })()");
        EXPECT_EQ(r, f.ergebnis) << f.eingabe;
    }
    EXPECT_EQ(k.zahl("abLesen({pts: new Array(20).fill(0).map(function (x, i) { return {id: i + 1, th: i, r: 0.5}; })}).pts.length"), 16.0);
}

TEST(CyrrelSkript, SnapshotsWithTheirMapsRoundTripInTheState)
{
    Morph m;
    m.morph(40);
    m.bis(m.ms + 1200);   // the save timer
    const std::string z = m.e->zustandText();
    Kreis n;
    n.bis(420);
    n.e->zustandLaden(z);
    n.bis(440);
    for (const char* w : {"AB.a", "AB.b"})
        EXPECT_EQ(n.js(std::string("JSON.stringify(") + w + ")"), m.js(std::string("JSON.stringify(") + w + ")")) << w;
    EXPECT_EQ(n.zahl("morphLetzt"), 40.0);
    EXPECT_EQ(n.e->param(23), 40.0f);   // the knob shows where the morph stands
    EXPECT_EQ(n.js("[0, 1, 2, 3].map(function (l) { return karteLauf(l).join(','); }).join('|')"),
              m.js("[0, 1, 2, 3].map(function (l) { return karteLauf(l).join(','); }).join('|')"));
}

TEST(CyrrelSkript, AnOlderStateWithSixteenSamplesKeepsTheFirstOfEachSide)
{
    Kreis k;
    k.bis(420);
    const std::string zustand = k.js("JSON.stringify([kodiert({v: 1, pts: [{id: 1, th: 1.57, r: 0.4}],"
                                     " smp: ['/a.wav', '/b.wav', '/c.wav', '/d.wav', '/e.wav', '', '/f.wav', '', '', '', '', '',"
                                     " '/g.wav', '', '', ''], smpt: [[0.2, 0.9], [0, 1], [0, 1], [0, 1]]})])");
    k.e->anzeigeHolen();
    k.e->zustandLaden(zustand);
    k.bis(440);
    EXPECT_EQ(k.js("SMP.map(function (s) { return s.pfad; }).join(',')"), "/a.wav,/e.wav,,/g.wav");
    EXPECT_EQ(k.js("[SMP[0].s, SMP[0].e].join(',')"), "0.2,0.9");   // the trim follows the path
    EXPECT_NE(k.e->anzeigeHolen().find("[\"status\",\"set\",\"Older set: 4 extra samples dropped - one sample per side since 1.11.0\"]"),
              std::string::npos);
}

// The page's group commands reach every point they name and no other: one value for all,
// each sector centre its own (wrapped), a held group that stands until released.
TEST(CyrrelSkript, GroupCommandsEditTheNamedPointsOnly)
{
    Kreis k;
    k.bis(420);
    k.e->waehlePreset(2);   // "Four on the floor": points 1 to 4
    k.bis(440);
    ASSERT_EQ(k.zahl("M.pts.length"), 4.0);
    const std::string vorher = k.js("[punktVon(2).ac, punktVon(4).ac, punktVon(1).swg].join(',')");
    k.e->rufe("u_arcm", {JsWert(1), JsWert(7.0), JsWert(3), JsWert(-0.5), JsWert(99), JsWert(1.0), JsWert(2)});
    k.e->rufe("u_setm", {JsWert("swg"), JsWert(3.0), JsWert(2), JsWert(4), JsWert(99)});
    k.e->rufe("u_halt", {JsWert(2), JsWert(4)});
    k.bis(480);
    EXPECT_NEAR(k.zahl("punktVon(1).ac"), 7.0 - 2.0 * M_PI, 1e-9);
    EXPECT_NEAR(k.zahl("punktVon(3).ac"), 2.0 * M_PI - 0.5, 1e-9);
    EXPECT_EQ(k.js("[punktVon(2).ac, punktVon(4).ac, punktVon(1).swg].join(',')"), vorher);   // a lone id takes no centre
    EXPECT_EQ(k.js("[punktVon(2).swg, punktVon(4).swg].join(',')"), "1,1");
    EXPECT_EQ(k.js("[!!steht(punktVon(2)), !!steht(punktVon(4)), !!steht(punktVon(1))].join(',')"), "true,true,false");
    k.e->rufe("u_halt", {});
    k.bis(500);
    EXPECT_EQ(k.js("[!!steht(punktVon(2)), !!steht(punktVon(4))].join(',')"), "false,false");
}

namespace
{
// An offline bounce of the device script on its own worker, the host's set-up (every
// parameter, transport, render mode) coming before the worker runs or after it has been
// ticking with the clock standing, with busy threads beside it or not.
std::vector<float> bounce(bool aufbauVorher, int lastFaeden)
{
    std::atomic<bool> laeuft{true};
    std::vector<std::thread> last;
    for (int i = 0; i < lastFaeden; ++i)
        last.emplace_back([&] {
            volatile double x = 1.0;
            while (laeuft.load(std::memory_order_relaxed))
                x = x * 1.0000001 + 1e-9;
        });
    Cyrrel e;
    const auto aufbauen = [&] {
        for (int i = 0; i < Cyrrel::paramZahl; ++i)
            e.setzeParam(i, e.paramInfo(i)->standard);
        e.setzeParam(2, 40.0f);   // Character off its default
        e.setzeTransport(120.0, true);
        e.setzeOffline(true);
    };
    if (aufbauVorher)
        aufbauen();
    e.vorbereiten();
    if (!aufbauVorher)
    {
        // A host that takes its time between making the instance and preparing it.
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
        aufbauen();
    }
    std::vector<float> aus;
    float l[512], r[512];
    for (int b = 0; b < 141; ++b)
    {
        e.rechne(l, r, 512);
        aus.insert(aus.end(), l, l + 512);
    }
    laeuft.store(false);
    for (auto& t : last)
        t.join();
    return aus;
}
}

// The script's time, and so every hit, hangs on the rendered samples only: not on how long
// the host took to set the instance up after making it, nor on a loaded machine.
TEST(CyrrelSkript, OfflineBouncesGiveTheSameSamplesHoweverTheHostSetsUp)
{
    const auto soll = bounce(true, 0);
    float spitze = 0.0f;
    for (float x : soll)
        spitze = std::max(spitze, std::fabs(x));
    ASSERT_GT(spitze, 1e-3f) << "nothing sounded";
    EXPECT_TRUE(bounce(false, 0) == soll) << "set up after the worker had started";
    EXPECT_TRUE(bounce(false, 3) == soll) << "set up after the worker had started, machine busy";
    EXPECT_TRUE(bounce(true, 3) == soll) << "set up first, machine busy";
}

namespace
{
// An offline bounce of the factory pattern, rendered in the given pieces in turn (the host's
// blocks, or what its rate conversion hands on), both channels one after the other.
std::vector<float> inStuecken(const std::vector<int>& stuecke, int gesamt)
{
    Cyrrel e;
    e.setzeTransport(120.0, true);
    e.setzeOffline(true);
    e.vorbereiten();
    std::vector<float> l(static_cast<size_t>(gesamt)), r(static_cast<size_t>(gesamt));
    for (int p = 0, i = 0; p < gesamt; ++i)
    {
        const int n = std::min(stuecke[static_cast<size_t>(i) % stuecke.size()], gesamt - p);
        e.rechne(l.data() + p, r.data() + p, n);
        p += n;
    }
    l.insert(l.end(), r.begin(), r.end());
    return l;
}
}

// The script ticks on the rendered time's own grid and each of its hand-overs (hits, restarts,
// the transport it ran on) takes effect on the sample of its tick, so a hit sounds on its own
// sample however the host parts the time into blocks, not a block early or late.
TEST(CyrrelSkript, OfflineHitsSoundOnTheirOwnSamplesHoweverTheBlocksPartTheTime)
{
    constexpr int gesamt = 48000 * 2;
    const auto soll = inStuecken({512}, gesamt);
    ASSERT_GT(*std::max_element(soll.begin(), soll.end()), 1e-3f) << "nothing sounded";
    const std::vector<std::vector<int>> teilungen = {{64}, {333}, {2048}, {1, 511, 47, 1500, 64}};
    for (const auto& t : teilungen)
    {
        const auto v = inStuecken(t, gesamt);
        const auto [a, b] = std::mismatch(soll.begin(), soll.end(), v.begin());
        EXPECT_TRUE(a == soll.end()) << "pieces of " << t.front() << (t.size() > 1 ? " and others" : "") << ": channel "
                                     << (a - soll.begin()) / gesamt + 1 << " parts at sample " << (a - soll.begin()) % gesamt;
    }
}
