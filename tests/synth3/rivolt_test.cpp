#include <gtest/gtest.h>

#include <atomic>
#include <clocale>
#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "synth3/rivolt/K_rivolt.h"
#include "synth3/rivolt/RivoltGeste.h"
#include "synth3/rivolt/RivoltInstrument.h"
#include "synth3/rivolt/RivoltModell.h"
#include "synth3/rivolt/RivoltSkala.h"
#include "support/Messen.h"

using namespace vyxquib;
using namespace vyxquib::rivolt;
using vyxtest::noteAn;
using vyxtest::noteAus;

namespace
{
constexpr float dur[] = {200, 400, 500, 700, 900, 1100, 1200};

// A value of the engine's display table.
float anzeigeWert(RivoltInstrument& e, int i)
{
    int32_t bits[anzeigeZahl];
    EXPECT_EQ(e.anzeigeWerte(bits, anzeigeZahl), anzeigeZahl);
    float v;
    std::memcpy(&v, &bits[i], 4);
    return v;
}

void bloecke(RivoltInstrument& e, int n, int block = 512)
{
    std::vector<float> l((size_t) block), r((size_t) block);
    for (int a = 0; a < n; a += block) e.rechne(l.data(), r.data(), std::min(block, n - a));
}

// The gesture table as a text reads it back.
std::vector<float> gelesen(const std::string& text)
{
    std::vector<float> w(gesteWerte, -7.0f);
    if (!gesteLesen(text, w.data())) return {};
    return w;
}
} // namespace

TEST(RivoltKette, SubstepsAndSpringScaling)
{
    struct Fall { const char* was; double speed, flow, tilt; bool ring; double omega, feder0, H, skal; };
    // feder0 < 0: not checked. The rows are the model's own worked examples.
    const Fall faelle[] = {
        {"defaults", 2, 0.7, 0, true, 0.00628318, 0.0028695, 1, 1},
        {"ring speed 80", 80, 1, 0, true, 0.251327, -1, 4, 1},
        {"ring speed 80 tilt 1", 80, 1, 1, true, 0.251327, -1, 5, 1},
        {"ring speed 100 tilt 1", 100, 1, 1, true, 0.314159, -1, 6, 0.98795},
        {"string speed 80", 80, 1, 0, false, 0.251327, -1, 6, 0.74873},
        {"string speed 100 tilt 1", 100, 1, 1, false, 0.314159, -1, 6, 0.23959},
        {"flow 0: no coupling", 2, 0, 0, true, 0.00628318, 0, 1, 1},
    };
    for (const auto& f : faelle)
    {
        SCOPED_TRACE(f.was);
        double feder[65];
        const auto k = ketteRechnen(f.speed, f.flow, f.tilt, 4, 0.6, f.ring, feder);
        EXPECT_NEAR(k.omega, f.omega, 1e-6);
        EXPECT_EQ(k.H, f.H);
        EXPECT_NEAR(k.skal, f.skal, 2e-4);
        EXPECT_DOUBLE_EQ(k.dt, 1.0 / f.H);
        if (f.feder0 >= 0) { EXPECT_NEAR(feder[0], f.feder0, 1e-6); }
        // The fastest mode never turns more than 1.5 radians per substep.
        double G = 0;
        for (int j = 0; j < (f.ring ? 64 : 65); ++j) G = std::max(G, feder[j]);
        EXPECT_LE(std::sqrt(4 * G + k.kc) / k.H, 1.5 + 1e-9);
    }
}

namespace
{
// A cleared model with these parameters and one note struck on voice 0, run for n samples.
std::unique_ptr<RivoltModell> modellMitNote(const ModellParameter& p, int n)
{
    auto m = std::make_unique<RivoltModell>();
    std::memset(static_cast<void*>(m.get()), 0, sizeof(RivoltModell));
    modellLeeren(*m);
    m->p = p;
    float* z = m->zeilen[0];
    z[zTon] = 60; z[zStaerke] = 1; z[zGate] = 1; z[zZaehler] = 1;
    for (int i = 0; i < n; ++i) modellSchritt(*m, 0.0);
    return m;
}

double streuung(const float* x)
{
    double s = 0, q = 0;
    for (int k = 0; k < massen; ++k) { s += x[k]; q += (double) x[k] * x[k]; }
    return std::sqrt(q / massen - (s / massen) * (s / massen));
}
} // namespace

TEST(RivoltKette, StrikeFlowAndPath)
{
    // After the three strike ticks the chain's displacement has a spread of 0.35, whatever the width.
    for (double breite : {0.8, 3.0, 7.0})
    {
        ModellParameter p;
        p.width = breite;
        EXPECT_NEAR(streuung(modellMitNote(p, 3 * takt + 1)->anzeige), 0.35, 0.01) << breite;
    }
    // Flow 0 (and no velocity diffusion): every mass swings on its own at the same rate, so
    // the shape keeps its form and only changes in size.
    ModellParameter frei;
    frei.flow = 0;
    frei.tone = 1;
    auto m = modellMitNote(frei, 3 * takt + 1);
    float vorher[massen];
    std::memcpy(vorher, m->anzeige, sizeof vorher);
    for (int i = 0; i < 40 * takt; ++i) modellSchritt(*m, 0.0);
    double skal = 0, nenner = 0;
    for (int k = 0; k < massen; ++k) { skal += (double) m->anzeige[k] * vorher[k]; nenner += (double) vorher[k] * vorher[k]; }
    skal /= nenner;
    EXPECT_GT(std::fabs(skal), 0.05);
    for (int k = 0; k < massen; ++k) EXPECT_NEAR(m->anzeige[k], skal * vorher[k], 1e-5) << k;

    // A change of path reaches the voice's tables at its next tick, both halves at once.
    auto r = modellMitNote(ModellParameter{}, 2 * takt);
    EXPECT_EQ(r->st[0].tabelleRing, 1.0);
    r->p.path = 1;
    for (int i = 0; i < takt; ++i) modellSchritt(*r, 0.0);
    EXPECT_EQ(r->st[0].tabelleRing, 0.0);
    EXPECT_EQ(r->anzeige[65], 0.0f);
    for (int k = 0; k < halbe; ++k) ASSERT_EQ(r->tabelle[0][0][k], r->tabelle[0][1][k]) << k;
    for (int k = 0; k < massen; ++k) ASSERT_EQ(r->tabelle[0][0][127 - k], r->tabelle[0][0][k]) << k;   // the mirrored string
}

TEST(RivoltWelle, OffScaleHarmonicsFadeFromTheTable)
{
    // Harmonic n of a voice's newest ring table (level 0, 64 values).
    auto harmonische = [](const RivoltModell& m, int n) {
        const double* t = m.tabelle[0][(int) m.st[0].haelfte];
        double re = 0, im = 0;
        for (int k = 0; k < massen; ++k) { re += t[k] * std::cos(2 * M_PI * n * k / 64); im += t[k] * std::sin(2 * M_PI * n * k / 64); }
        return std::hypot(re, im);
    };
    auto lauf = [](double key) {
        ModellParameter p;
        p.key = key;
        p.width = 0.8;   // a narrow strike: every harmonic has its share
        auto m = modellMitNote(p, 0);
        m->zeilen[0][zMaske] = 13376;   // C in C major: harmonics 7, 11, 13 and 14 off the scale
        for (int i = 0; i < 24000; ++i) modellSchritt(*m, 0.0);
        return m;
    };
    const auto an = lauf(1), aus = lauf(0);
    for (int n : {7, 11, 13, 14})
    {
        EXPECT_GT(harmonische(*aus, n), 1e-4) << n;
        EXPECT_LT(harmonische(*an, n), 1e-6 * harmonische(*aus, n) + 1e-12) << n;
    }
    // The chain itself is not touched, so the harmonics in the scale stay as they are.
    for (int n : {1, 2, 3, 5})
        EXPECT_NEAR(harmonische(*an, n), harmonische(*aus, n), 1e-9 * (1 + harmonische(*aus, n))) << n;
}

TEST(RivoltWelle, LevelChoiceAndCatmullRom)
{
    struct Fall { double hz; bool ring; int stufe, stufe2; double mischung; };
    const Fall faelle[] = {
        {440, true, 0, 1, 0.2322}, {440, false, 1, 2, 0.2322},
        {374.0, true, 0, 1, 0}, {187.0, false, 0, 1, 0},   // below these only level 0
        {2997, true, 3, 3, 0}, {2997, false, 4, 4, 0},     // from 2996.8 Hz on only the 8-value top level
        {20000, true, 3, 3, 0}, {1e-12, false, 0, 1, 0},
    };
    for (const auto& f : faelle)
    {
        SCOPED_TRACE(f.hz);
        const auto w = stufenWahl(f.hz, f.ring);
        EXPECT_EQ(w.stufe, f.stufe);
        EXPECT_EQ(w.stufe2, f.stufe2);
        EXPECT_NEAR(w.mischung, f.mischung, 1e-4);
    }

    // A constant table reads back as itself on every level; a ramp is read between points.
    double halb[halbe];
    for (int i = 0; i < halbe; ++i) halb[i] = 0.25;
    for (int l = 0; l <= 3; ++l) EXPECT_DOUBLE_EQ(stufeLesen(halb, 64, l, 0.37), 0.25);
    for (int k = 0; k < 64; ++k) halb[k] = std::sin(2 * M_PI * k / 64.0);
    EXPECT_NEAR(stufeLesen(halb, 64, 0, 0.25), 1.0, 1e-9);
    EXPECT_NEAR(stufeLesen(halb, 64, 0, 0.26), std::sin(2 * M_PI * 0.26), 1e-4);
}

TEST(RivoltSkala, InboxFormDropsLeadingZeroAndChecksPeriod)
{
    struct Fall { const char* was; std::vector<float> stufen; bool gueltig; int zahl; double letzte; };
    std::vector<float> lang(40);
    for (int i = 0; i < 40; ++i) lang[(size_t) i] = 30.0f * (i + 1);
    const Fall faelle[] = {
        {"major with period", {200, 400, 500, 700, 900, 1100, 1200}, true, 7, 1200},
        {"leading zero dropped", {0, 200, 400, 500, 700, 900, 1100, 1200}, true, 7, 1200},
        {"a lone zero is not positive", {0}, false, 0, 0},
        {"period not positive", {100, -5}, false, 0, 0},
        {"more than 32 steps", lang, false, 0, 0},
        {"not a number", {100, NAN, 1200}, false, 0, 0},
        {"no steps", {}, false, 0, 0},
    };
    for (const auto& f : faelle)
    {
        SCOPED_TRACE(f.was);
        const auto s = skalaAus(62, f.stufen.data(), (int) f.stufen.size());
        EXPECT_EQ(s.gueltig != 0, f.gueltig);
        if (f.gueltig)
        {
            EXPECT_EQ(s.stufenZahl, f.zahl);
            EXPECT_EQ(s.stufenCent[s.stufenZahl - 1], f.letzte);
            EXPECT_EQ(s.grundton, 62);
        }
    }
}

TEST(RivoltSkala, SnapAndHarmonicMask)
{
    float zwoelf[12];
    for (int i = 0; i < 12; ++i) zwoelf[i] = 100.0f * (i + 1);
    const auto gleich = skalaAus(60, zwoelf, 12);
    for (int t = 0; t < 128; ++t) EXPECT_DOUBLE_EQ(tonhoeheFuer(&gleich, 0, true, t).ton, t) << t;

    const auto s = skalaAus(60, dur, 7);
    struct Fall { int taste; bool snap; double fein; double ton; double versatz; bool eingerastet; };
    const Fall faelle[] = {
        {61, true, 0, 60, 0, true},     // ties go down
        {66, true, 0, 65, 0, true},
        {62, true, 0, 62, 0, true},
        {59, true, 0, 59, 0, true},
        {49, true, 0, 48, 0, true},     // an octave below
        {73, true, 0, 72, 0, true},
        {61, true, 30, 60.3, 0, true},  // the fine tune rides on the snapped pitch
        {61, false, 0, 61, 0, false},
        {61, false, -40, 61, -0.4, false},
    };
    for (const auto& f : faelle)
    {
        SCOPED_TRACE(f.taste);
        const auto t = tonhoeheFuer(&s, f.fein, f.snap, f.taste);
        EXPECT_NEAR(t.ton, f.ton, 1e-12);
        EXPECT_NEAR(t.versatz, f.versatz, 1e-12);
        EXPECT_EQ(t.eingerastet, f.eingerastet);
    }
    EXPECT_EQ(tonhoeheFuer(nullptr, 30, true, 61).ton, 61);
    EXPECT_EQ(tonhoeheFuer(nullptr, 30, true, 61).versatz, 0);

    // Harmonics 7, 11, 13 and 14 of C lie off C major.
    EXPECT_EQ(harmonieMaske(&s, 0, 60), 13376.0);
    // In twelve equal steps only harmonics 11 and 13 lie more than 35 cents off.
    EXPECT_EQ(harmonieMaske(&gleich, 0, 60), (double) ((1 << 10) | (1 << 12)));
    EXPECT_EQ(harmonieMaske(nullptr, 0, 60), 0.0);
}

TEST(RivoltSkala, InboxNeverTearsUnderConcurrentWrites)
{
    auto e = rivoltErzeugen();
    e->ereignis(noteAn(60), 0);
    float zwoelf[12];
    for (int i = 0; i < 12; ++i) zwoelf[i] = 100.0f * (i + 1);
    std::atomic<bool> fertig{false};
    std::thread leiter([&] {
        for (int i = 0; !fertig.load(); ++i)
            if (i % 2) e->setzeSkala(60, dur, 7, 1200, 440);
            else e->setzeSkala(60, zwoelf, 12, 1200, 440);
    });
    float l[32], r[32];
    for (int b = 0; b < 3000; ++b)
    {
        e->rechne(l, r, 32);
        // Only the mask of one whole scale or the other (or none yet), never of a mix.
        const double m = e->stimme(0).maske;
        ASSERT_TRUE(m == 0.0 || m == 13376.0 || m == 5120.0) << m << " in block " << b;
    }
    fertig = true;
    leiter.join();
}

TEST(RivoltGeste, TextsReadAsTheyShould)
{
    struct Fall { const char* text; bool angenommen; std::vector<std::pair<int, float>> werte; };
    const Fall faelle[] = {
        {"3:1;4:0.5;5:-0.25;", true, {{3, 1}, {4, 0.5f}, {5, -0.25f}}},
        {"0:1;1:0.5;", true, {{0, 1}, {1, 0.5f}}},
        {"", true, {}},
        {"3:1;x:2;", true, {{3, 1}}},           // stops at the bad entry, keeps what came before
        {"3:1;4:0.5", true, {{3, 1}, {4, 0.5f}}},
        {"800:1;", true, {}},                   // readable, outside the table: the empty gesture
        {" +3: 0.5;-1:1;", true, {{3, 0.5f}}},
        {"5:9;4:-3;", true, {{5, 1.5f}, {4, 0}}},   // held to each channel's range
        {"garbage", false, {}},
        {"caddrow1;1,1,1", false, {}},
        {"1,1,1", false, {}},
        {"3:nan;", false, {}},
        {"3:1e999;", false, {}},
        {"3 :1;", false, {}},
        {"3:0,5;", true, {{3, 0}}},             // a decimal comma is no number separator
    };
    for (const auto& f : faelle)
    {
        SCOPED_TRACE(f.text);
        const auto w = gelesen(f.text);
        ASSERT_EQ(!w.empty(), f.angenommen);
        if (!f.angenommen) continue;
        std::vector<float> erwartet(gesteWerte, 0.0f);
        for (auto [i, v] : f.werte) erwartet[(size_t) i] = v;
        EXPECT_EQ(w, erwartet);
    }
    std::vector<float> w(gesteWerte, 0.0f);
    w[3] = 1; w[4] = 0.5f; w[5] = -0.25f;
    EXPECT_EQ(gesteText(w.data()), "3:1;4:0.5;5:-0.25;");
    w.assign(gesteWerte, 0.0f);
    EXPECT_EQ(gesteText(w.data()), "");
}

TEST(RivoltGeste, ValuesReadBackExactlyInAnyLocale)
{
    const char* kommaLocale = std::setlocale(LC_ALL, "de_DE.UTF-8");
    std::mt19937 zufall(5);
    std::uniform_real_distribution<float> ort(0, 1), ziel(-1.5f, 1.5f);
    std::vector<float> w(gesteWerte, 0.0f);
    for (int s = 0; s < gesteSchritte; s += 3)
    {
        w[(size_t) (3 * s)] = 1;
        w[(size_t) (3 * s + 1)] = ort(zufall);
        w[(size_t) (3 * s + 2)] = ziel(zufall);
    }
    w[1] = 1e-7f;
    w[2] = -1.17549435e-38f;
    const std::string text = gesteText(w.data());
    EXPECT_EQ(text.find(','), std::string::npos);
    EXPECT_EQ(gelesen(text), w);
    if (kommaLocale) std::setlocale(LC_ALL, "C");
}

TEST(RivoltGeste, HandOverBetweenStateAndAudioThread)
{
    auto e = rivoltErzeugen();
    // A load before any render is the state at once; after the render it still is.
    ASSERT_TRUE(e->zustandLaden("3:1;4:0.5;5:-0.25;"));
    EXPECT_EQ(e->zustandText(), "3:1;4:0.5;5:-0.25;");
    bloecke(*e, 2048);
    EXPECT_EQ(e->zustandText(), "3:1;4:0.5;5:-0.25;");
    EXPECT_EQ(anzeigeWert(*e, 136), 1.0f);   // group 0 holds a step
    // A text with nothing readable is refused and the gesture stays.
    for (const char* schlecht : {"garbage", "quessa1;", "3:inf;"})
    {
        EXPECT_FALSE(e->zustandLaden(schlecht));
        bloecke(*e, 512);
        EXPECT_EQ(e->zustandText(), "3:1;4:0.5;5:-0.25;") << schlecht;
    }
    // A prepare keeps the gesture; the first gclear value after it does not clear, a change does.
    e->vorbereiten(1024);
    e->setzeParam(pGclear, 5);
    bloecke(*e, 512);
    EXPECT_EQ(e->zustandText(), "3:1;4:0.5;5:-0.25;");
    e->setzeParam(pGclear, 6);
    bloecke(*e, 512);
    EXPECT_EQ(e->zustandText(), "");
    EXPECT_EQ(anzeigeWert(*e, 136), 0.0f);   // and the page shows it cleared
    // The empty text is the empty gesture.
    ASSERT_TRUE(e->zustandLaden("0:1;"));
    ASSERT_TRUE(e->zustandLaden(""));
    bloecke(*e, 512);
    EXPECT_EQ(e->zustandText(), "");
}

TEST(RivoltGeste, RecordedPullIsSavedAndPlaysBack)
{
    auto e = rivoltErzeugen();
    e->setzeParam(pPullon, 2);
    e->setzeParam(pPullpos, 0.25f);
    e->setzeParam(pPullamt, 0.75f);
    e->setzeParam(pGrec, 1);
    e->setzeParam(pGlen, 0);   // a quarter bar: 0.5 s at 120 bpm
    bloecke(*e, 24000);
    const std::string text = e->zustandText();
    const auto w = gelesen(text);
    ASSERT_FALSE(w.empty());
    int schritte = 0;
    for (int s = 0; s < gesteSchritte; ++s)
        if (w[(size_t) (3 * s)] == 1.0f)
        {
            ++schritte;
            EXPECT_EQ(w[(size_t) (3 * s + 1)], 0.25f);
            EXPECT_EQ(w[(size_t) (3 * s + 2)], 0.75f);
        }
    EXPECT_EQ(schritte, gesteSchritte);
    // The page shows every group holding the recorded pull.
    for (int b = 0; b < 32; ++b)
    {
        EXPECT_EQ(anzeigeWert(*e, 136 + b), 1.0f) << b;
        EXPECT_EQ(anzeigeWert(*e, 168 + b), 0.25f) << b;
        EXPECT_EQ(anzeigeWert(*e, 200 + b), 0.75f) << b;
    }

    // Loaded into a fresh engine, it pulls where pullon 0 alone would not.
    auto f = rivoltErzeugen();
    ASSERT_TRUE(f->zustandLaden(text));
    f->setzeParam(pGlen, 0);
    bloecke(*f, 4800);
    EXPECT_NEAR(anzeigeWert(*f, 93), 1.0f, 1e-6);    // gesture strength at full amount
    EXPECT_EQ(anzeigeWert(*f, 94), 0.25f);
    EXPECT_EQ(anzeigeWert(*f, 95), 0.75f);
    f->setzeParam(pGamt, 0);
    bloecke(*f, 512);
    EXPECT_EQ(anzeigeWert(*f, 93), 0.0f);
}

TEST(RivoltGeste, ConcurrentLoadsAndSavesNeverTear)
{
    auto e = rivoltErzeugen();
    auto text = [](float ort, float ziel) {
        std::vector<float> w(gesteWerte, 0.0f);
        for (int s = 0; s < gesteSchritte; ++s) { w[(size_t) (3 * s)] = 1; w[(size_t) (3 * s + 1)] = ort; w[(size_t) (3 * s + 2)] = ziel; }
        return gesteText(w.data());
    };
    const std::string a = text(0.25f, 0.5f), b = text(0.75f, -0.5f);
    std::atomic<bool> fertig{false};
    std::thread audio([&] {
        std::vector<float> l(64), r(64);
        while (!fertig.load()) e->rechne(l.data(), r.data(), 64);
    });
    for (int i = 0; i < 300; ++i)
    {
        ASSERT_TRUE(e->zustandLaden(i % 2 ? a : b));
        const std::string t = e->zustandText();
        EXPECT_TRUE(t == a || t == b) << "torn gesture text at round " << i;
    }
    fertig = true;
    audio.join();
}

TEST(RivoltNoten, OnlyNoteEventsPlayAndVoicesAreAssigned)
{
    auto e = rivoltErzeugen();
    // Wheel and controllers never start notes, whatever their bytes.
    for (uint8_t typ : {4, 5, 2, 7})
    {
        NotenEreignis x;
        x.typ = typ; x.a = 60; x.b = 100;
        e->ereignis(x, 0);
    }
    const auto still = vyxtest::rendern(*e, 4800);
    EXPECT_EQ(e->aktiveStimmen(), 0);
    EXPECT_EQ(vyxtest::spitze(still), 0.0);

    // Velocity 0 sounds at 1/127; a repeated key on its channel restrikes its voice.
    e->ereignis(noteAn(60, 0), 0);
    e->ereignis(noteAn(60, 90), 10);
    bloecke(*e, 512);
    EXPECT_EQ(e->aktiveStimmen(), 1);
    // Eight more keys: the ninth note steals the voice played longest ago.
    for (int k = 0; k < 8; ++k) e->ereignis(noteAn(62 + k), k);
    bloecke(*e, 512);
    EXPECT_EQ(e->aktiveStimmen(), 8);
    int neunte = 0, alte = 0;
    for (int i = 0; i < 8; ++i) { neunte += e->stimme(i).taste == 69; alte += e->stimme(i).taste == 60; }
    EXPECT_EQ(neunte, 1);
    EXPECT_EQ(alte, 0);

    // A note-off for a key not held changes nothing; the pedal holds released keys.
    e->ereignis(noteAus(100), 0);
    bloecke(*e, 64);
    EXPECT_EQ(e->aktiveStimmen(), 8);
    e->setzeHaltepedal(true);
    bloecke(*e, 64);
    e->ereignis(noteAus(62), 0);
    bloecke(*e, 64);
    EXPECT_EQ(e->aktiveStimmen(), 8);
    e->setzeHaltepedal(false);
    bloecke(*e, 64);
    EXPECT_EQ(e->aktiveStimmen(), 7);

    // allesAus releases: the voices fade out with their release, then silence.
    e->setzeParam(pRel, 50);
    e->allesAus();
    EXPECT_EQ(e->aktiveStimmen(), 0);
    bloecke(*e, 48000 * 2);
    const auto danach = vyxtest::rendern(*e, 4800);
    EXPECT_LT(vyxtest::spitze(danach), 1e-4);
}

TEST(RivoltNoten, QueueHoldsFiveHundredTwelveEvents)
{
    auto e = rivoltErzeugen();
    for (int i = 0; i < 256; ++i) { e->ereignis(noteAn(30), i); e->ereignis(noteAus(30), i); }
    e->ereignis(noteAn(100), 300);   // the 513th
    bloecke(*e, 1024, 1024);
    for (int i = 0; i < 8; ++i) EXPECT_NE(e->stimme(i).taste, 100);
    e->ereignis(noteAn(100), 0);
    bloecke(*e, 64);
    EXPECT_EQ(e->aktiveStimmen(), 1);
}

TEST(RivoltNoten, ScaleSnapAndMaskFollowTheLeaderScale)
{
    struct Fall { const char* was; bool folgen, snap; int taste; double ton; double maske; };
    const Fall faelle[] = {
        {"snap on", true, true, 61, 60, 13376},
        {"snap on, in scale", true, true, 64, 64, -1},
        {"snap off", true, false, 61, 61, -1},
        {"follow off", false, true, 61, 61, 0},
    };
    for (const auto& f : faelle)
    {
        SCOPED_TRACE(f.was);
        auto e = rivoltErzeugen();
        e->setzeParam(pFolgen, f.folgen ? 1.0f : 0.0f);
        e->setzeParam(pSnap, f.snap ? 1.0f : 0.0f);
        e->setzeSkala(60, dur, 7, 1200, 440);
        bloecke(*e, 64);
        e->ereignis(noteAn(f.taste), 0);
        bloecke(*e, 64);
        const auto s = e->stimme(0);
        EXPECT_EQ(s.taste, f.taste);
        EXPECT_DOUBLE_EQ(s.ton, f.ton);
        if (f.maske >= 0) { EXPECT_EQ(s.maske, f.maske); }
        else { EXPECT_NE(s.maske, 0.0); }   // every key has some harmonic off the scale
    }
    // A scale that arrives while a note sounds remasks it; a broken scale switches following off.
    auto e = rivoltErzeugen();
    e->ereignis(noteAn(60), 0);
    bloecke(*e, 64);
    EXPECT_EQ(e->stimme(0).maske, 0.0);
    e->setzeSkala(60, dur, 7, 1200, 440);
    bloecke(*e, 64);
    EXPECT_EQ(e->stimme(0).maske, 13376.0);
    const float kaputt[] = {100, -5};
    e->setzeSkala(60, kaputt, 2, 1200, 440);
    bloecke(*e, 64);
    EXPECT_EQ(e->stimme(0).maske, 0.0);
}

TEST(RivoltTakt, GestureLoopFollowsTheSongPosition)
{
    auto e = rivoltErzeugen();
    e->setzeTransportGenau(true, 120, 4.0, 4);
    bloecke(*e, 9600);
    // 9600 samples at 120 bpm are 0.4 quarters: the one-bar loop stands at 4.4 / 4.
    EXPECT_NEAR(anzeigeWert(*e, 92), 0.1, 0.002);
    // A position within 0.02 quarters of the engine's own count is not taken; a jump is.
    e->setzeTransportGenau(true, 120, 4.41, 4);
    bloecke(*e, 48);
    EXPECT_NEAR(anzeigeWert(*e, 92), 0.1 + 48 / 96000.0, 0.001);
    // The beat counter takes the new bar once the position is safely inside the beat.
    e->setzeTransportGenau(true, 120, 6.0, 4);
    bloecke(*e, 6000);
    EXPECT_NEAR(anzeigeWert(*e, 92), 6.25 / 4 - 1, 0.002);
}

TEST(RivoltKlang, PlaysFiniteAndStopsAfterRelease)
{
    auto e = rivoltErzeugen();
    e->setzeParam(pRel, 50);
    vyxtest::Spiel spiel;
    spiel.noten = {{0, 48, 127, 24000}, {0, 60, 127, 24000}, {0, 67, 127, 24000}, {12000, 96, 127, 12000}};
    const auto s = vyxtest::rendern(*e, 96000, spiel);
    const auto p = vyxtest::pegel(s);
    EXPECT_TRUE(p.endlich);
    EXPECT_GT(p.spitze, 0.01);
    EXPECT_LT(p.spitze, 1.0);
    // A 50 ms release constant: the voices end within 0.6 s of the last note-off.
    EXPECT_TRUE(vyxtest::stillAb(s.l, 60000, 1e-4));
    EXPECT_EQ(e->aktiveStimmen(), 0);
}

TEST(RivoltKlang, HostileValuesNeverPoisonTheEngine)
{
    auto e = rivoltErzeugen();
    for (int i = 0; i < paramZahl; ++i) e->setzeParam(i, i % 2 ? NAN : INFINITY);
    e->setzeParam(pSpeed, 80);
    e->setzeParam(pPath, 1);
    e->setzeParam(pDrive, 1);
    e->setzeParam(pKeep, 1);
    e->setzeParam(pPmenge, 100);
    e->setzeAnregung(NAN);
    e->setzeTransponierung(1e9);
    e->setzeFeinstimmung(-INFINITY);
    e->setzeTransportGenau(true, NAN, INFINITY, 0);
    const float schlecht[] = {NAN, 100, 1200};
    e->setzeSkala(60, schlecht, 3, NAN, NAN);
    vyxtest::Spiel spiel;
    for (int k = 0; k < 8; ++k) spiel.noten.push_back({k * 100, 20 + 15 * k, 127, 30000});
    const auto s = vyxtest::rendern(*e, 48000, spiel);
    EXPECT_TRUE(vyxtest::endlich(s));
    EXPECT_LT(vyxtest::spitze(s), 1.0);
}

TEST(RivoltPresets, TableAndEveryPresetPlays)
{
    EXPECT_EQ(presetFehler(), 0);
    auto e = rivoltErzeugen();
    ASSERT_EQ(e->presetAnzahl(), 72);
    struct Fall { int zeile; const char* name; float speed, tilt, rel; };
    const Fall faelle[] = {
        {0, "Glass Ring", 0.4f, 0, 1200}, {3, "Bowed String", 3, 0.8f, 900}, {6, "Tilted Bell", 12, -0.9f, 1500},
        {19, "Bright Chime", -1, -1, -1}, {20, "Glass Harmonica", -1, -1, -1}, {47, "Fast Grain", 80, 0, 300},
        {71, "Rough Brass", -1, -1, -1},
    };
    for (const auto& f : faelle)
    {
        SCOPED_TRACE(f.name);
        const PresetInfo* p = e->presetInfo(f.zeile);
        EXPECT_STREQ(p->name, f.name);
        EXPECT_STREQ(e->presetName(f.zeile), f.name);
        if (f.speed >= 0) { EXPECT_EQ(p->werte[pSpeed], f.speed); EXPECT_EQ(p->werte[pTilt], f.tilt); EXPECT_EQ(p->werte[pRel], f.rel); }
    }
    for (int i = 0; i < 72; ++i)
    {
        SCOPED_TRACE(i);
        const PresetInfo* p = e->presetInfo(i);
        EXPECT_EQ(p->anzahl, presetWerte);
        EXPECT_STREQ(p->kategorie, "");
        EXPECT_GT(std::strlen(p->beschreibung), 20u);
        EXPECT_EQ(p->werte[pPziel], 0.0f);
        EXPECT_EQ(p->werte[pPrate], 0.5f);
        EXPECT_EQ(p->werte[pPmenge], 0.0f);
        EXPECT_EQ(p->werte[pPdecay], 4.0f);
        auto f = rivoltErzeugen();
        f->presetLaden(i);
        vyxtest::Spiel spiel;
        spiel.noten = {{0, 48, 110, 24000}, {0, 64, 110, 24000}, {2400, 79, 127, 12000}};
        const auto s = vyxtest::rendern(*f, 36000, spiel);
        EXPECT_TRUE(vyxtest::endlich(s));
        EXPECT_GT(vyxtest::spitze(s), 1e-3) << p->name;
        EXPECT_LT(vyxtest::spitze(s), 1.0);
    }
    e->presetLaden(72);
    e->presetLaden(-1);
}

TEST(RivoltKern, PresetsStateTransportAndScaleWithItsPeriod)
{
    vyxvst::K_rivolt k;
    EXPECT_TRUE(k.istInstrument());
    EXPECT_TRUE(k.hatLeiterParameter());
    EXPECT_FALSE(k.willController());
    EXPECT_EQ(k.paramAnzahl(), 31);
    EXPECT_STREQ(k.paramInfo(30)->id, "gclear");
    EXPECT_EQ(k.presetZahl(), 72);
    EXPECT_STREQ(k.presetName(19), "Bright Chime");
    int n = 0;
    const float* w = k.presetWerte(0, &n);
    ASSERT_EQ(n, 17);
    EXPECT_EQ(w[0], 0.4f);

    // The leader sends steps from 0 below the period and the period apart: key 72 is the
    // octave of the root, not the seventh step.
    k.dsp->setzeParam(pSnap, 1);
    const float leiter[] = {0, 200, 400, 500, 700, 900, 1100};
    k.setzeSkala(60, leiter, 7, 1200.0f, 440.0);
    float l[64], r[64];
    k.rechne(l, r, 64);
    k.ereignis(noteAn(72));
    k.ereignis(noteAn(73));
    k.rechne(l, r, 64);
    EXPECT_EQ(k.dsp->stimme(0).ton, 72.0);
    EXPECT_EQ(k.dsp->stimme(1).ton, 72.0);
    // A list that already ends with its period keeps it once.
    const float mitPeriode[] = {0, 200, 400, 500, 700, 900, 1100, 1200};
    k.setzeSkala(60, mitPeriode, 8, 1200.0f, 440.0);
    k.ereignis(noteAn(71));
    k.rechne(l, r, 64);
    EXPECT_EQ(k.dsp->stimme(2).ton, 71.0);

    // State: the gesture text; a foreign text keeps it.
    k.ladeZustand("9:1;10:0.5;");
    EXPECT_EQ(k.zustand(), "9:1;10:0.5;");
    k.ladeZustand("caddrow1;1,1,1");
    EXPECT_EQ(k.zustand(), "9:1;10:0.5;");

    // Transport with a position reaches the engine's clock.
    k.transport(true, 120, 2.5, 4);
    k.rechne(l, r, 64);
    EXPECT_NEAR(anzeigeWert(*k.dsp, 92), 2.5 / 4, 0.01);
}

// The page's status: the display voice's 64 masses, its pendulums, the gesture's play head
// and step groups.
TEST(RivoltKern, StatusCarriesTheChainAndTheGesture)
{
    vyxvst::K_rivolt k;
    float l[512], r[512];
    k.ladeZustand("0:1;1:0.25;2:-0.5;");
    k.transport(true, 120, 0.0, 4);
    k.ereignis(noteAn(60));
    for (int i = 0; i < 20; ++i) k.rechne(l, r, 512);
    const std::string s = k.anzeigeJson();
    ASSERT_FALSE(s.empty());
    EXPECT_EQ(s.front(), '{');
    EXPECT_EQ(s.back(), '}');
    auto feld = [&](const std::string& name) {
        const size_t a = s.find("\"" + name + "\":[");
        EXPECT_NE(a, std::string::npos) << name;
        std::vector<double> v;
        if (a == std::string::npos) return v;
        size_t i = s.find('[', a) + 1;
        const size_t e = s.find(']', i);
        while (i < e)
        {
            size_t j = s.find_first_of(",]", i);
            v.push_back(std::stod(s.substr(i, j - i)));
            i = j + 1;
        }
        return v;
    };
    const auto x = feld("x");
    ASSERT_EQ(x.size(), 64u);
    double summe = 0;
    for (int m = 0; m < 64; ++m)
    {
        EXPECT_NEAR(x[m], anzeigeWert(*k.dsp, m), 1e-4) << m;
        summe += std::fabs(x[m]);
    }
    EXPECT_GT(summe, 1e-3) << "a struck chain moves";
    EXPECT_EQ(feld("pend").size(), 2u);
    const auto g = feld("g");
    ASSERT_EQ(g.size(), 4u);
    EXPECT_NEAR(g[0], anzeigeWert(*k.dsp, 92), 1e-4);
    // The gesture's first group holds the one recorded step.
    const auto an = feld("gan"), ort = feld("gort"), ziel = feld("gziel");
    ASSERT_EQ(an.size(), 32u);
    ASSERT_EQ(ort.size(), 32u);
    ASSERT_EQ(ziel.size(), 32u);
    EXPECT_EQ(an[0], 1);
    EXPECT_NEAR(ort[0], 0.25, 1e-3);
    EXPECT_NEAR(ziel[0], -0.5, 1e-3);
    for (int b = 1; b < 32; ++b) EXPECT_EQ(an[b], 0) << b;
    EXPECT_NE(s.find("\"v\":1,"), std::string::npos) << s;
    EXPECT_EQ(s.find("nan"), std::string::npos);
    EXPECT_EQ(s.find("inf"), std::string::npos);
}
