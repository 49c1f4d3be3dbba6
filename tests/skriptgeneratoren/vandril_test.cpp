// Vandril's device script headless on virtual time, driven as its kernel's worker drives
// it: rates on the raster, patterns, tail echoes, the poles as controllers, the leader's
// scale, state pieces and pattern files, the A/B morph, and golden traces of seeded presets.
#include <gtest/gtest.h>

#include "GoldSpur.h"

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "vandril/VandrilSkript.h"

using vyxvst::JsWert;
using vyxvst::VandrilSkript;

namespace
{
struct Midi
{
    double ms;
    int s, a, b;
};

struct Lauf
{
    explicit Lauf(bool startenSofort = true)
    {
        s.midi = [this](int a, int b, int c) { midi.push_back({ms, a, b, c}); };
        s.auswerten("__now=0");
        s.rufe("bang", {});
        s.rufe("tempo", {JsWert(120)});
        s.rufe("run", {JsWert(0)});
        if (startenSofort)
            bis(600);
    }
    // Ticks of 2 ms as the kernel runs them, "pos" every 10 ms while playing.
    void bis(double ziel)
    {
        while (ms < ziel)
        {
            ms += 2;
            s.laufeBis(ms);
            if (laeuft)
            {
                beat += 0.002 * 2.0;   // 120 bpm
                if (static_cast<long>(ms) % 10 == 0)
                    s.rufe("pos", {JsWert(beat)});
            }
            VandrilSkript::Ernte e;
            if (s.ernten(e))
            {
                seiten += e.seiten;
                eigen += e.eigen;
                fremd += e.fremd;
                if (!e.zustand.empty())
                    zustand = e.zustand;
            }
        }
    }
    void start()
    {
        laeuft = true;
        s.rufe("run", {JsWert(1)});
        s.rufe("pos", {JsWert(beat)});
    }
    void rufe(const std::string& n, std::vector<JsWert> a = {}) { s.rufe(n, a); }
    std::string js(const std::string& code) { return s.auswerten(code); }
    // Only one point, at the top.
    void einPunkt(double r, double vel = 0.7)
    {
        js("while (pts.length) u_del(pts[0].id)");
        rufe("u_add", {JsWert(M_PI / 2), JsWert(r)});
        js("u_set(pts[0].id, 'vel', " + std::to_string(vel) + ")");
    }
    std::vector<Midi> an() const
    {
        std::vector<Midi> v;
        for (const auto& m : midi)
            if ((m.s & 0xF0) == 0x90)
                v.push_back(m);
        return v;
    }
    std::string status() { return js("statusText"); }

    VandrilSkript s{4242.0};
    double ms = 0, beat = 0;
    bool laeuft = false;
    std::vector<Midi> midi;
    std::string seiten, eigen, fremd, zustand;
};

TEST(VandrilRhythmus, RadiusSetsTheRateOnTheRaster)
{
    struct Fall
    {
        double r, raster;
        int minimum, maximum;
    };
    // 0.6 on the raster: 2 hits a quarter; 0.5 free: 1.41 a quarter; the centre: one a bar.
    const Fall faelle[] = {{0.6, 100, 15, 17}, {0.5, 0, 10, 12}, {0.0, 100, 2, 2}};
    for (const auto& f : faelle)
    {
        Lauf l;
        l.rufe("p", {JsWert("o_raster"), JsWert(f.raster)});
        l.einPunkt(f.r);
        l.start();
        l.bis(l.ms + 4000);   // eight quarters
        const auto n = static_cast<int>(l.an().size());
        EXPECT_GE(n, f.minimum) << f.r;
        EXPECT_LE(n, f.maximum) << f.r;
    }
}

TEST(VandrilRhythmus, EuclidMasksAndBounce)
{
    Lauf l;
    l.einPunkt(0.4);
    // Applied in turn to the same point.
    const struct
    {
        const char* setzen;
        const char* muster;
    } faelle[] = {
        {"u_set(pts[0].id,'en',8); u_set(pts[0].id,'ek',3)", "x..x..x."},
        {"u_set(pts[0].id,'er',1)", ".x..x..x"},
        {"u_set(pts[0].id,'er',0); u_set(pts[0].id,'en',4); u_set(pts[0].id,'mk','x..x')", "x..x"},
        {"u_set(pts[0].id,'mk','xx'); u_set(pts[0].id,'ek',2)", "x.x."},   // a mask of another length is ignored
        {"u_set(pts[0].id,'mk','-'); u_set(pts[0].id,'en',8); u_set(pts[0].id,'alg',2)", "xxxxx.x."},
    };
    for (const auto& f : faelle)
    {
        l.js(f.setzen);
        EXPECT_EQ(l.js("musterText(pts[0])"), f.muster) << f.setzen;
    }
}

TEST(VandrilNoten, TailEchoesFadeByAThirdEach)
{
    Lauf l;
    l.einPunkt(0.0, 100.0 / 127.0);
    l.rufe("p", {JsWert("n_tail"), JsWert(8)});
    l.start();
    l.bis(l.ms + 1600);
    const auto a = l.an();
    ASSERT_GE(a.size(), 7u);
    std::vector<int> v;
    for (size_t i = 0; i < 7; ++i)
        v.push_back(a[i].b);
    EXPECT_EQ(v, (std::vector<int>{100, 65, 42, 27, 18, 12, 8}));
    EXPECT_NEAR(a[2].ms - a[1].ms, 125.0, 12.0);   // a sixteenth apart at 120 bpm
}

TEST(VandrilNoten, MuteSilencesAtOnceAndDropsPlannedHits)
{
    Lauf l;
    l.einPunkt(0.6);
    l.rufe("p", {JsWert("n_gate"), JsWert(200)});
    l.start();
    l.bis(l.ms + 300);
    ASSERT_FALSE(l.an().empty());
    l.rufe("p", {JsWert("o_stumm"), JsWert(1)});
    const size_t vorher = l.midi.size();
    int offen = 0;
    for (const auto& m : l.midi)
        offen += (m.s & 0xF0) == 0x90 ? 1 : (m.s & 0xF0) == 0x80 ? -1 : 0;
    EXPECT_EQ(offen, 0);
    l.bis(l.ms + 1000);
    EXPECT_EQ(l.midi.size(), vorher);
}

TEST(VandrilPole, ContinuousPolesFollowThePointsAndSendControllers)
{
    struct Fall
    {
        double th;
        double pole1, pole2;
    };
    // One point of size 1 at the top, then half a quarter turn away from it.
    const Fall faelle[] = {{M_PI / 2, 1.0, 0.0}, {M_PI / 2 + M_PI / 4, 0.5, 0.5}};
    for (const auto& f : faelle)
    {
        Lauf l;
        l.rufe("p", {JsWert("m_modus"), JsWert(1)});
        l.einPunkt(0.4, 1.0);
        l.js("pts[0].th = " + std::to_string(f.th));
        EXPECT_NEAR(std::stod(l.js("dauerPole()[0]")), f.pole1, 1e-6) << f.th;
        EXPECT_NEAR(std::stod(l.js("dauerPole()[1]")), f.pole2, 1e-6) << f.th;
        EXPECT_NEAR(std::stod(l.js("dauerPole()[2] + dauerPole()[3]")), 0.0, 1e-6) << f.th;
        l.start();
        l.bis(l.ms + 300);
        int cc74 = -1;
        for (const auto& m : l.midi)
            if (m.s == 0xB0 && m.a == 74)
                cc74 = m.b;
        EXPECT_NEAR(cc74, std::lround(f.pole1 * 127), 1) << f.th;
    }
}

TEST(VandrilPole, BendPoleAndParameterStroke)
{
    Lauf l;
    l.js("poleAusgeben([0.5, 0, 0, 0])");   // a controller at depth 100 %: the middle is 64
    ASSERT_FALSE(l.midi.empty()) << l.s.meldungen();
    EXPECT_EQ(l.midi[0].s, 0xB0);
    EXPECT_EQ(l.midi[0].a, 74);
    EXPECT_EQ(l.midi[0].b, 64);
    l.midi.clear();
    l.js("pole[0].art = 3; poleAusgeben([1, 0, 0, 0])");
    ASSERT_FALSE(l.midi.empty());
    EXPECT_EQ(l.midi[0].s, 0xE0);
    EXPECT_EQ(l.midi[0].a, 127);
    EXPECT_EQ(l.midi[0].b, 127);
    // A parameter pole at base 0.01 moves only upwards; at 0.5 with stroke 0.5 it spans 0.25..0.75.
    l.js("pole[1].art = 1; pole[1].ziel = 1; pole[1].on = 'Cutoff'; pole[1].basis = 0.01; pole[1].rg = 0.5");
    l.js("poleAusgeben([0, 0, 0, 0])");
    EXPECT_NEAR(std::stod(l.js("pole[1].anzeige")), 0.01, 1e-3);
    l.js("pole[1].basis = 0.5; poleAusgeben([0, 1, 0, 0])");
    EXPECT_NEAR(std::stod(l.js("pole[1].anzeige")), 0.75, 1e-3);
    l.js("poleAusgeben([0, 0, 0, 0])");
    EXPECT_NEAR(std::stod(l.js("pole[1].anzeige")), 0.25, 1e-3);
    l.js("pole[1].on = 'Glide'; poleAusgeben([0, 1, 0, 0])");
    EXPECT_NEAR(std::stod(l.js("pole[1].anzeige")), 0.6, 1e-3);   // 40 % of the stroke
}

// After tavrik is recognised every pole takes its row's default target. A parameter pole set
// to no target ("-") keeps none; a pole stepped to the parameter kind from another kind takes
// the default again.
TEST(VandrilPole, NoTargetStaysNoneAndTheKindBringsTheDefault)
{
    Lauf l;
    l.js("__kette(JSON.stringify([{uid: 5, name: 'Tavrik', inst: 1, p: INSTRUMENTE.tavrik.finger.map("
         "function (n, i) { return [i + 1, n, 0.5]; })}]))");
    l.rufe("u_rescan");
    l.bis(l.ms + 600);
    ASSERT_EQ(l.js("instrument.zustand + ' ' + instrument.kennung"), "known tavrik") << l.s.meldungen();
    ASSERT_EQ(l.js("pole[1].art + ' ' + pole[1].on"), "1 Decay");

    const struct
    {
        const char* befehl;   // u_pole 1 ... as the page sends it
        const char* danach;   // art, name
    } faelle[] = {
        {"u_pole(1, 'ziel', '-')", "1 "},
        {"u_pole(1, 'ziel', 'Bloom')", "1 Bloom"},
        {"u_pole(1, 'ziel', '-')", "1 "},
        {"u_pole(1, 'lo', 0.2)", "1 "},
        {"u_pole(1, 'art', 2)", "2 "},
        {"u_pole(1, 'art', 1)", "1 Decay"},
    };
    for (const auto& f : faelle)
    {
        l.js(f.befehl);
        l.bis(l.ms + 10);
        EXPECT_EQ(l.js("pole[1].art + ' ' + pole[1].on"), f.danach) << f.befehl;
    }
    // A pole without a target sends nothing to the instrument.
    EXPECT_EQ(l.js("u_pole(1, 'ziel', '-'); pole[1].ziel"), "0");
}

// The instrument search yields after 12 steps or once 6 ms of real time have passed within a
// slice: over tavrik's 16 labels a still clock lets the first slice read 9 of them, a clock
// moving 4 ms a reading ends it after two steps (the instrument found, its labels not read).
// Either way the slices that follow finish the search.
TEST(VandrilPole, TheSearchYieldsAfterTwelveStepsOrSixMilliseconds)
{
    const struct
    {
        const char* uhr;
        const char* nachErsterScheibe;   // step and index of the running search
    } faelle[] = {
        {"function () { return 1000; }", "3 9"},
        {"(function () { var t = 0; return function () { return t += 4; }; })()", "2 2"},
    };
    for (const auto& f : faelle)
    {
        SCOPED_TRACE(f.uhr);
        Lauf l;
        EXPECT_EQ(l.js("typeof __uhrMs + ' ' + (__uhrMs() > 0)"), "function true");   // the kernel's clock
        l.js(std::string("__uhrMs = ") + f.uhr);
        l.js("__kette(JSON.stringify([{uid: 5, name: 'Tavrik', inst: 1, p: INSTRUMENTE.tavrik.finger.map("
             "function (n, i) { return [i + 1, n, 0.5]; })}]))");
        l.rufe("u_rescan");
        EXPECT_EQ(l.js("suche ? suche.schritt + ' ' + suche.index : 'ended'"), f.nachErsterScheibe);
        l.bis(l.ms + 200);
        EXPECT_EQ(l.js("(suche === null) + ' ' + instrument.kennung"), "true tavrik");
    }
}

TEST(VandrilLeiter, TheAnnouncedScaleSoundsAtOnceAndLeavesWithTheWithdrawal)
{
    Lauf l;
    l.einPunkt(0.0);
    l.rufe("fronwy", {JsWert("wendril"), JsWert(1990000001.0), JsWert(1), JsWert(1), JsWert("")});
    l.rufe("fronwy", {JsWert("leiter"), JsWert(1990000001.0), JsWert(0), JsWert(3), JsWert(1), JsWert(0), JsWert(61),
                      JsWert(1200), JsWert(7), JsWert(200), JsWert(400), JsWert(500), JsWert(700), JsWert(900), JsWert(1100),
                      JsWert(1200), JsWert("VYX_Tessick"), JsWert("Tessick_A"), JsWert("Tessick_scale")});
    EXPECT_EQ(l.status(), "Tuned to Tessick \xC2\xB7 Tessick scale C#");
    l.start();
    l.bis(l.ms + 400);
    ASSERT_FALSE(l.an().empty());
    EXPECT_EQ(l.an()[0].a, 61);
    l.rufe("fronwy", {JsWert("leiterweg"), JsWert(1990000001.0)});
    l.rufe("fronwy", {JsWert("weg"), JsWert(1990000001.0)});
    EXPECT_EQ(l.status(), "Own scale: C Major (no Tessick)");
    l.midi.clear();
    l.bis(l.ms + 2200);
    ASSERT_FALSE(l.an().empty());
    EXPECT_EQ(l.an()[0].a, 48);
}

// The host's leader on the words the kernel sends: root note, C major steps, delay in 480ths.
std::vector<JsWert> leiterWorte(int grund, long verzug)
{
    std::vector<JsWert> w = {JsWert("leiter"), JsWert(1990000001.0), JsWert(0), JsWert(3), JsWert(1), JsWert(static_cast<double>(verzug)),
                             JsWert(grund), JsWert(1200), JsWert(7)};
    for (int c : {200, 400, 500, 700, 900, 1100, 1200})
        w.push_back(JsWert(c));
    for (const char* t : {"VYX_Tessick", "Tessick_A", "Tessick_scale"})
        w.push_back(JsWert(t));
    return w;
}

TEST(VandrilLeiter, AChangeAnnouncedAheadLandsOnItsBeat)
{
    Lauf l;
    l.einPunkt(std::log(4.0) / std::log(32.0));   // one hit a quarter, at the top: the root
    l.bis(900);                                    // the leader answers the script's question
    l.rufe("fronwy", {JsWert("wendril"), JsWert(1990000001.0), JsWert(1), JsWert(1), JsWert("")});
    l.rufe("fronwy", leiterWorte(60, 0));
    l.start();
    const double start = l.ms;
    l.bis(l.ms + 1150);                            // 2.3 beats
    const double ziel = std::ceil(l.beat) + 2;     // two beats after the next one
    l.rufe("fronwy", leiterWorte(62, std::lround((ziel - l.beat) * 480) + 7));   // a little late: still its beat
    EXPECT_EQ(l.status(), "Tuned to Tessick \xC2\xB7 Tessick scale C");
    l.bis(l.ms + 2500);
    int vorher = 0, danach = 0;
    for (const auto& m : l.an())
    {
        const double beat = std::round((m.ms - start) * 0.002 * 4) / 4;   // the hit's beat, within a tick
        if (beat < 0.5)
            continue;
        EXPECT_EQ(m.a, beat < ziel ? 60 : 62) << beat;
        ++(beat < ziel ? vorher : danach);
    }
    EXPECT_GE(vorher, 3);
    EXPECT_GE(danach, 2);
    EXPECT_EQ(l.status(), "Tuned to Tessick \xC2\xB7 Tessick scale D");
    // A restart takes the planned change at once.
    l.rufe("fronwy", leiterWorte(64, 4 * 480));
    l.rufe("pos", {JsWert(l.beat + 8)});
    EXPECT_EQ(l.status(), "Tuned to Tessick \xC2\xB7 Tessick scale E");
}

TEST(VandrilZustand, PiecesRoundTripAndABrokenTextIsRefused)
{
    Lauf a;
    a.rufe("u_add", {JsWert(1.0), JsWert(0.8)});
    a.js("u_set(pts[1].id, 'en', 7)");
    a.bis(a.ms + 800);
    ASSERT_FALSE(a.zustand.empty());
    const std::string punkte = "JSON.stringify(pts.map(function(p){return [p.id,p.th.toFixed(6),p.r,p.vel,p.en]}))";
    const std::string erwartet = a.js(punkte);

    Lauf b(false);   // handed over before the script is ready: loaded at the ready moment
    b.rufe("__zustandText", {JsWert(a.zustand)});
    b.bis(600);
    EXPECT_EQ(b.js(punkte), erwartet);
    b.rufe("__zustandText", {JsWert("[\"set\",\"%E0%A4%A\"]")});
    EXPECT_EQ(b.status(), "stored pattern unreadable");
    EXPECT_EQ(b.js(punkte), erwartet);
    EXPECT_EQ(b.js("__zustandText('kein json')"), "false");
}

// A holds X at the top and Y at the left; B has X at the right (r 0.6, dec 4) and Z alone.
struct Morph : Lauf
{
    Morph()
    {
        js("while (pts.length) u_del(pts[0].id)");
        EXPECT_EQ(js("u_ab('a'); statusText"), "Add a point before storing A");
        rufe("u_add", {JsWert(M_PI / 2), JsWert(0.2)});
        rufe("u_add", {JsWert(M_PI), JsWert(0.5)});
        js("X = pts[0].id; Y = pts[1].id; u_set(X, 'vel', 0.8); u_set(Y, 'vel', 0.6)");
        EXPECT_EQ(js("u_ab('A'); statusText"), "Stored current state as A (2 points) - store the other slot to use Morph");
        EXPECT_EQ(js("p('o_morph', 40); statusText"), "Morph needs A and B: store a state in each first");
        js("p('o_morph', 0); u_move(X, 0, 0.6); u_set(X, 'dec', 4); u_del(Y); u_add(3 * Math.PI / 2, 0.9); Z = pts[1].id");
        EXPECT_EQ(js("u_ab('b'); statusText"), "Stored current state as B (2 points)");
    }
    bool gilt(const std::string& ausdruck) { return js("!!(" + ausdruck + ")") == "true"; }
};

TEST(VandrilMorph, MixesTheSlotsAndFadesThePointsOfOne)
{
    Morph l;
    const struct
    {
        double morph;
        const char* status;
        const char* gilt;
    } faelle[] = {
        {50, "Morph 50%", "pts.length === 3 && Math.abs(punktVon(X).th - Math.PI / 4) < 1e-9 && Math.abs(punktVon(X).r - 0.4) < 1e-9"
                          " && Math.abs(punktVon(X).dec - 2) < 1e-9 && punktVon(X).vel === 0.8"},
        {50.0000001, "Morph 50%", "pts.length === 3"},   // below the step that counts
        {50, "Morph 50%", "Math.abs(punktVon(Y).vel - 0.3) < 1e-9 && punktVon(Y).w === 0.5 && Math.abs(punktVon(Z).vel - 0.35) < 1e-9"},
        {1, "Morph at A", "pts.length === 3 && punktVon(Z).w === 0.01 && !(punktVon(Z).w >= 0.15)"},
        {0, "Morph at A", "pts.length === 2 && punktVon(Y).vel === 0.6 && punktVon(Y).w === 1 && !punktVon(Z) && punktVon(X).r === 0.2"},
        {99, "Morph at B", "pts.length === 3 && punktVon(X).r > 0.59"},
        {100, "Morph at B", "pts.length === 2 && !punktVon(Y) && punktVon(X).dec === 4 && naechsteId > Z"},
    };
    for (const auto& f : faelle)
    {
        l.rufe("p", {JsWert("o_morph"), JsWert(f.morph)});
        EXPECT_EQ(l.status(), f.status) << f.morph;
        EXPECT_TRUE(l.gilt(f.gilt)) << f.morph << ": " << l.js("JSON.stringify(pts.map(function (p) { return [p.id, p.th, p.r, p.vel, p.dec, p.w]; }))");
    }
    // A fading point is stored with its full velocity.
    l.rufe("p", {JsWert("o_morph"), JsWert(50)});
    l.rufe("u_ab", {JsWert("a")});
    EXPECT_TRUE(l.gilt("abA.pts.length === 3 && abA.pts.filter(function (q) { return q.id === Y; })[0].vel === 0.6"));
}

TEST(VandrilMorph, EditsAtTheEndsAreStoredAndBetweenThemProvisional)
{
    Morph l;
    l.rufe("p", {JsWert("o_morph"), JsWert(50)});
    l.js("u_move(X, 1, 0.1)");
    EXPECT_EQ(l.status(), "Morph 50%: edits are provisional - move Morph to A or B to keep them");
    l.rufe("p", {JsWert("o_morph"), JsWert(0)});
    EXPECT_TRUE(l.gilt("punktVon(X).r === 0.2")) << "the provisional edit is lost";
    l.js("u_move(X, 1, 0.1)");
    EXPECT_EQ(l.status(), "Edit stored in A");
    l.rufe("p", {JsWert("o_morph"), JsWert(100)});
    l.rufe("p", {JsWert("o_morph"), JsWert(0)});
    EXPECT_TRUE(l.gilt("punktVon(X).r === 0.1 && punktVon(X).th === 1"));
}

TEST(VandrilMorph, SlotsAndPositionTravelInTheState)
{
    Morph a;
    a.rufe("p", {JsWert("o_morph"), JsWert(25)});
    a.bis(a.ms + 800);
    ASSERT_NE(a.zustand.find("%22mo%22%3A25"), std::string::npos) << a.zustand;
    // The points come back mixed at the stored position, fading points with their weights.
    const std::string bild = "JSON.stringify([abA, abB, pts.map(function (p) { return [p.id, p.th.toFixed(6), p.r.toFixed(6), p.vel, p.w]; })])";
    ASSERT_EQ(a.js("punktVon(Y).w"), "0.75");

    Lauf b;
    b.rufe("__zustandText", {JsWert(a.zustand)});
    b.bis(b.ms + 50);
    EXPECT_NE(b.eigen.find("o_morph\t25"), std::string::npos) << b.eigen;
    b.rufe("p", {JsWert("o_morph"), JsWert(25)});   // the host's echo comes back
    EXPECT_EQ(b.js(bild), a.js(bild));
    // A slot without a valid point is not taken; the position then falls back to 0.
    b.rufe("__zustandText", {JsWert(std::string("[\"") + "%7B%22v%22%3A2%2C%22pts%22%3A%5B%7B%22th%22%3A1%2C%22r%22%3A0.5%7D%5D%2C"
                                    "%22A%22%3A%7B%22pts%22%3A%5B%7B%22th%22%3A1%2C%22r%22%3A0.5%7D%5D%7D%2C%22mo%22%3A40%7D" + "\"]")});
    EXPECT_EQ(b.js("[abA, abB, P.o_morph].join('|')"), "||0");
}

TEST(VandrilDateien, ExportAndImportWithTheirFailures)
{
    Lauf l;
    l.js("__erlaubt = '/tmp/muster.json'");
    l.rufe("u_exportpfad", {JsWert("/tmp/muster")});
    EXPECT_EQ(l.status(), "Exported 5 points to muster.json");
    l.bis(l.ms + 4);
    const auto stelle = l.seiten.find("[\"__datei\",\"/tmp/muster.json\",");
    ASSERT_NE(stelle, std::string::npos);
    const std::string text = l.js("JSON.stringify(musterDaten())");
    EXPECT_EQ(l.js("new File('/tmp/anders.json', 'write').isopen"), "false");   // only the allowed path

    const struct
    {
        const char* inhalt;
        const char* status;
    } faelle[] = {
        {"{\"format\":\"vyx-vandril-pattern\",\"version\":2,\"pattern\":{}}", "Import failed: file is from a newer VYX Vandril"},
        {"{\"format\":\"anders\"}", "Import failed: not a VYX Vandril pattern file"},
        {"[1,2]", "Import failed: not a VYX Vandril pattern file"},
        {"{\"pts\":[]}", "Import failed: no points in the file"},
        {"{\"pts\":[{\"th\":1,\"r\":0.5},{\"th\":2,\"r\":0.2}]}", "Imported 2 points from p.json"},
    };
    for (const auto& f : faelle)
    {
        l.js(std::string("__dateien['/x/p.json'] = ") + "'" + f.inhalt + "'");
        l.rufe("u_importpfad", {JsWert("/x/p.json")});
        EXPECT_EQ(l.status(), f.status) << f.inhalt;
    }
    l.js("delete __dateien['/x/p.json']");
    l.rufe("u_importpfad", {JsWert("/x/p.json")});
    EXPECT_EQ(l.status(), "Import failed: cannot read p.json");
    EXPECT_EQ(l.js("pts.length"), "2");   // the failed import changed nothing
}

TEST(VandrilPresets, PresetsSetTheirMelodyThroughTheEcho)
{
    Lauf l;
    l.rufe("e_preset", {JsWert(32)});   // "Bass Pedal"
    EXPECT_EQ(l.status(), "Preset: Bass Pedal");
    EXPECT_EQ(l.js("pts.length"), "2");
    l.bis(l.ms + 4);
    EXPECT_NE(l.eigen.find("n_okt\t-1"), std::string::npos) << l.eigen;
    EXPECT_NE(l.eigen.find("n_gate\t85"), std::string::npos);
    for (int i = 0; i < 78; ++i)
    {
        l.rufe("e_preset", {JsWert(i)});
        const int n = std::stoi(l.js("pts.length"));
        EXPECT_GE(n, 1) << i;
        EXPECT_LE(n, 16) << i;
    }
}

// ---- golden traces ------------------------------------------------------------------------

std::string spur(int preset)
{
    Lauf l;
    l.rufe("e_preset", {JsWert(preset)});
    l.start();
    l.bis(l.ms + 4000);
    std::ostringstream o;
    for (const auto& m : l.midi)
        o << m.ms << ' ' << std::hex << m.s << std::dec << ' ' << m.a << ' ' << m.b << '\n';
    return o.str();
}

TEST(VandrilGold, SeededPresetsRepeatTheirTraces)
{
    const struct
    {
        int preset;
        const char* datei;
    } faelle[] = {{0, "slow_cyrrel"}, {23, "euclid_3_of_8"}, {58, "echo_long_tail"}, {63, "scatter_dense"}};
    for (const auto& f : faelle)
    {
        const std::string jetzt = spur(f.preset);
        EXPECT_EQ(jetzt, spur(f.preset)) << f.datei;
        EXPECT_FALSE(jetzt.empty());
        goldVergleichen("vandril_gold", f.datei, jetzt);
    }
}
} // namespace
