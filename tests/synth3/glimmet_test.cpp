#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>
#include <string>
#include <vector>

#include "synth3/gemeinsam/Blep.h"
#include "synth3/gemeinsam/Dezimierer.h"
#include "synth3/glimmet/GlimmetInstrument.h"
#include "synth3/glimmet/GlimmetPresets.h"
#include "synth3/glimmet/K_glimmet.h"
#include "support/Messen.h"

using namespace glimmet;
using vyxtest::noteAn;
using vyxtest::noteAus;

namespace
{
// Parameter index of id.
int p(const char* id) { return vyxquib::paramSuchen(id, parameter, paramZahl); }

// Delay of a decimator in output samples: where an impulse comes out strongest.
template <int T, int R>
int impulsVerzoegerung(const float* kern)
{
    vyxquib::Dezimierer<T, R> d;
    d.setzeKern(kern);
    int beste = -1;
    float spitze = 0.0f;
    for (int j = 0; j < 100; ++j)
    {
        // A 48 kHz impulse holds both of its sub-samples.
        const float y = std::fabs(d.schieben(j == 0 ? 1.0f : 0.0f, j == 0 ? 1.0f : 0.0f));
        if (y > spitze) { spitze = y; beste = j; }
    }
    return beste;
}

std::vector<float> kurveVon(const GlimmetInstrument& g, int k)
{
    std::vector<float> v(16);
    g.kurve(k, v.data());
    return v;
}
} // namespace

TEST(GlimmetHelfer, BlepRestAndDecimationKernel)
{
    EXPECT_DOUBLE_EQ(vyxquib::blepRest(-2.0), 0.0);
    EXPECT_NEAR(vyxquib::blepRest(-1.0), 1.0 / 24.0, 1e-15);
    EXPECT_NEAR(vyxquib::blepRest(-1.0 + 1e-12), 1.0 / 24.0, 1e-11);
    EXPECT_DOUBLE_EQ(vyxquib::blepRest(0.0), 0.5);

    float h[vyxquib::dezimierTaps];
    vyxquib::dezimierKernBerechnen(h);
    double summe = 0.0;
    for (int i = 0; i < 65; ++i)
    {
        summe += h[i];
        EXPECT_FLOAT_EQ(h[i], h[64 - i]) << i;
        if (i != 32) { EXPECT_LT(h[i], h[32]) << i; }
    }
    EXPECT_NEAR(summe, 1.0, 1e-6);

    float g[129];
    firBerechnen(g);
    summe = 0.0;
    for (int i = 0; i < 129; ++i) { summe += g[i]; EXPECT_FLOAT_EQ(g[i], g[128 - i]) << i; }
    EXPECT_NEAR(summe, 1.0, 1e-6);
}

TEST(GlimmetHelfer, LatencyByImpulse)
{
    float h65[65], h129[129];
    vyxquib::dezimierKernBerechnen(h65);
    firBerechnen(h129);
    EXPECT_EQ((impulsVerzoegerung<65, 128>(h65)), 16);
    EXPECT_EQ((impulsVerzoegerung<129, 256>(h129)), latenzProben);
    EXPECT_EQ((vyxquib::Dezimierer<129, 256>::latenz()), 32);
}

// A block of sub-samples gives exactly what one call per sample gives, for runs of one to four
// vectors of outputs and longer than the block's inner step, across the ring's wrap, and after
// a clear.
template <int T, int R>
void blockGleichEinzeln(const float* kern)
{
    vyxquib::Dezimierer<T, R> einzeln, block;
    einzeln.setzeKern(kern);
    block.setzeKern(kern);
    std::vector<float> a(1000), b(1000);
    for (int i = 0; i < 1000; ++i)
    {
        a[i] = std::sin(0.37 * i) + (i % 97 == 0 ? 3.0f : 0.0f);
        b[i] = std::cos(0.11 * i * i);
    }
    int pos = 0;
    for (int n : {1, 7, 16, 20, 31, 32, 33, 64, 100, 2, 129, 0, 5})
    {
        if (n == 0)
        {
            einzeln.leeren();
            block.leeren();
            continue;
        }
        std::vector<float> aus(n);
        block.schiebenBlock(&a[pos], &b[pos], aus.data(), n);
        for (int j = 0; j < n; ++j)
        {
            const float e = einzeln.schieben(a[pos + j], b[pos + j]);
            ASSERT_EQ(std::memcmp(&e, &aus[j], sizeof e), 0) << T << " taps, run of " << n << ", output " << j;
        }
        pos += n;
    }
}

TEST(GlimmetHelfer, DecimatorBlockEqualsOneSampleAtATime)
{
    float h65[65], h129[129];
    vyxquib::dezimierKernBerechnen(h65);
    firBerechnen(h129);
    blockGleichEinzeln<65, 128>(h65);
    blockGleichEinzeln<129, 256>(h129);
}

TEST(GlimmetTabellen, IntegralsAreExactForThePiecewiseLinearCycle)
{
    double q[tabellenLaenge];
    for (int i = 0; i < tabellenLaenge; ++i) q[i] = std::sin(2 * std::numbers::pi * i / tabellenLaenge) + 0.3 * std::cos(6 * std::numbers::pi * i / tabellenLaenge);
    IntegralTabelle t;
    t.bauen(q);
    EXPECT_NEAR(t.F1[tabellenLaenge], 0.0, 1e-12) << "zero mean makes the first integral periodic";

    struct Fall { double x; int k; };
    const Fall faelle[] = {{0.0, 3}, {0.137, 3}, {0.5, -2}, {0.999, 1}, {-0.25, 3}, {0.73, -5}};
    for (const auto& f : faelle)
        EXPECT_NEAR(t.zweitesIntegral(f.x + f.k) - t.zweitesIntegral(f.x), f.k * t.P2, 1e-12) << f.x << " " << f.k;

    // A narrow window reads the table value at a grid point; the integral of a segment is its trapezoid.
    for (int i : {0, 17, 128, 300, 511})
        EXPECT_NEAR(t.fensterLesen((double) i / tabellenLaenge, 1e-5), q[i], 1e-3) << i;
    EXPECT_NEAR(t.F1[1] - t.F1[0], (q[0] + q[1]) / 2 / tabellenLaenge, 1e-15);
    // A wide window takes the upper harmonic away sooner than the fundamental.
    const double breit = t.fensterLesen(0.0, 0.2);
    EXPECT_LT(std::fabs(breit), 0.3);
}

TEST(GlimmetTabellen, QueuedReadsEqualTheTablesOwnReads)
{
    // Two tables, so neighbouring lanes of one vector step read different records.
    double q[tabellenLaenge], r[tabellenLaenge];
    for (int i = 0; i < tabellenLaenge; ++i)
    {
        q[i] = std::sin(2 * std::numbers::pi * i / tabellenLaenge);
        r[i] = i < tabellenLaenge / 3 ? 1.0 : -0.5;
    }
    static IntegralTabelle a, b;
    a.bauen(q);
    b.bauen(r);
    struct Fall { double x, c; };
    // Windows reaching over the wrap on either side, the last segment, the widest window
    // and phases whole cycles away.
    const Fall faelle[] = {{0.0, 0.01}, {0.999, 0.004}, {0.001, 0.25}, {-0.2, 0.1}, {1.6, 0.03},
                           {0.5, 3e-4}, {511.5 / 512, 0.002}, {-1.0, 0.25}, {0.3, 0.0007}, {2.75, 0.12}, {0.9999999, 0.05}};
    static GlimmetLesungen l;
    // Every count from one read to more than one vector step of reads.
    for (int anzahl = 1; anzahl <= 2 * (int) std::size(faelle); ++anzahl)
    {
        l.leeren();
        for (int i = 0; i < anzahl; ++i)
        {
            const auto& f = faelle[i % std::size(faelle)];
            EXPECT_EQ(l.neu(i % 3 == 1 ? b : a, f.x, f.c, 1.0 / (f.c * f.c)), i);
        }
        l.lesen();
        for (int i = 0; i < anzahl; ++i)
        {
            const auto& f = faelle[i % std::size(faelle)];
            // The queued read takes each segment's slope already divided: a few units in the last place.
            EXPECT_NEAR(l.wert(i), (i % 3 == 1 ? b : a).fensterLesen(f.x, f.c), 1e-8)
                << "read " << i << " of " << anzahl << " at " << f.x << " width " << f.c;
        }
    }
}

TEST(GlimmetTabellen, ReadsWithinACycleEqualTheGeneralReads)
{
    double q[tabellenLaenge], r[tabellenLaenge];
    for (int i = 0; i < tabellenLaenge; ++i)
    {
        q[i] = std::sin(2 * std::numbers::pi * i / tabellenLaenge) + 0.3 * std::cos(6 * std::numbers::pi * i / tabellenLaenge);
        r[i] = i < tabellenLaenge / 5 ? 1.0 : -0.25;
    }
    static IntegralTabelle a, b;
    a.bauen(q);
    b.bauen(r);
    struct Fall { double x, c; };
    // A voice's extremes (phase near 0 or 1 with the largest twist, stereo offset and
    // window), window edges on and just beside 0 and 1, and a wrap to 512 segments.
    const Fall faelle[] = {{0.0, 0.25}, {-0.3933, 0.25}, {1.3932, 0.25}, {0.25, 0.25}, {0.75, 0.25},
                           {1e-17, 0.01}, {-1e-17, 0.01}, {0.99, 0.01}, {1.0 - 1e-16, 0.003}, {0.5, 0.5 - 1e-17},
                           {0.13, 0.013}, {0.6, 2e-4}, {511.5 / 512, 1.0 / 1024}};
    static GlimmetLesungen allgemein, imZyklus;
    allgemein.leeren();
    imZyklus.leeren();
    for (int i = 0; i < 2 * (int) std::size(faelle); ++i)
    {
        const auto& f = faelle[i % std::size(faelle)];
        const IntegralTabelle& t = i % 2 ? b : a;
        allgemein.neu(t, f.x, f.c, 1.0 / (f.c * f.c));
        imZyklus.neu(t, f.x, f.c, 1.0 / (f.c * f.c));
    }
    allgemein.lesen();
    imZyklus.lesen(true);
    for (int i = 0; i < 2 * (int) std::size(faelle); ++i)
    {
        const auto& f = faelle[i % std::size(faelle)];
        // The same floor by another way: the same bits.
        EXPECT_EQ(imZyklus.wert(i), allgemein.wert(i)) << f.x << " " << f.c;
        EXPECT_NEAR(imZyklus.wert(i), (i % 2 ? b : a).fensterLesen(f.x, f.c), 1e-8) << f.x << " " << f.c;
    }
}

TEST(GlimmetTabellen, NormaliseAndPolygon)
{
    double flach[tabellenLaenge];
    std::fill(flach, flach + tabellenLaenge, 0.7);
    normiereTabelle(flach);
    for (double v : flach) ASSERT_EQ(v, 0.0);

    IntegralTabelle hilfe;
    struct Fall { int n; double rund; };
    const Fall faelle[] = {{2, 0.0}, {2, 1.0}, {3, 0.3}, {7, 0.0}, {16, 1.0}};
    for (const auto& f : faelle)
    {
        SCOPED_TRACE(testing::Message() << f.n << " sides, round " << f.rund);
        double t[tabellenLaenge];
        vieleck(f.n, f.rund, t, hilfe);
        double mittel = 0, spitze = 0;
        for (double v : t) { ASSERT_TRUE(std::isfinite(v)); mittel += v; spitze = std::max(spitze, std::fabs(v)); }
        EXPECT_NEAR(mittel / tabellenLaenge, 0.0, 1e-12);
        EXPECT_NEAR(spitze, 1.0, 1e-12);
        // The cycle repeats once per side.
        const int seite = tabellenLaenge / f.n;
        if (tabellenLaenge % f.n == 0) { EXPECT_NEAR(t[3], t[3 + seite], 1e-9); }
    }
    double scharf[tabellenLaenge], rund[tabellenLaenge];
    vieleck(4, 0.0, scharf, hilfe);
    vieleck(4, 1.0, rund, hilfe);
    auto knick = [](const double* t) { return std::fabs(t[1] - 2 * t[0] + t[tabellenLaenge - 1]); };
    EXPECT_LT(knick(rund), knick(scharf) * 0.5) << "rounding smooths the vertex";
}

TEST(GlimmetTabellen, MorphEndsAreTheNormalisedOutlines)
{
    GlimmetInstrument g;
    float l[64], r[64];
    double a[tabellenLaenge];
    std::copy(g.tabelleA(), g.tabelleA() + tabellenLaenge, a);
    g.setzeParam(p("morph"), 0);
    g.vorbereiten(1024);
    for (int i = 0; i < tabellenLaenge; ++i) ASSERT_NEAR(g.tabelleMix()[i], a[i], 1e-12) << i;

    // Morph 1 gives outline B: the default cosine, normalised to peak 1.
    g.setzeParam(p("morph"), 100);
    g.rechne(l, r, 64);
    g.vorbereiten(1024);
    EXPECT_NEAR(g.tabelleMix()[0], 1.0, 1e-6);
    EXPECT_NEAR(g.tabelleMix()[256], -1.0, 1e-6);

    // Two flat outlines with pull 0: silent tables and a silent instrument.
    const float flach[16] = {0.4f, 0.4f, 0.4f, 0.4f, 0.4f, 0.4f, 0.4f, 0.4f, 0.4f, 0.4f, 0.4f, 0.4f, 0.4f, 0.4f, 0.4f, 0.4f};
    g.setzeKurve(0, flach);
    g.setzeKurve(1, flach);
    g.setzeParam(p("morph"), 50);
    g.vorbereiten(1024);
    for (int i = 0; i < tabellenLaenge; ++i) ASSERT_EQ(g.tabelleMix()[i], 0.0);
    g.ereignis(noteAn(60, 127), 0);
    const auto s = vyxtest::rendern(g, 4800);
    EXPECT_EQ(vyxtest::spitze(s), 0.0);
}

TEST(GlimmetTabellen, PolygonWaitsForPull)
{
    GlimmetInstrument g;
    g.setzeParam(p("facets"), 9);
    g.vorbereiten(1024);
    for (int i = 0; i < tabellenLaenge; ++i) ASSERT_EQ(g.tabelleVieleck()[i], 0.0) << "no polygon while pull is 0";
    int32_t vorher[128], nachher[128];
    g.anzeigeWerte(vorher, 128);
    g.setzeParam(p("facets"), 3);
    g.vorbereiten(1024);
    g.anzeigeWerte(nachher, 128);
    EXPECT_EQ(std::memcmp(vorher, nachher, sizeof vorher), 0);
    g.setzeParam(p("pull"), 50);
    g.vorbereiten(1024);
    double peak = 0;
    for (int i = 0; i < tabellenLaenge; ++i) peak = std::max(peak, std::fabs(g.tabelleVieleck()[i]));
    EXPECT_NEAR(peak, 1.0, 1e-12);
    EXPECT_EQ(g.anzeigeWerte(nachher, 200), 128);
    EXPECT_EQ(g.anzeigeWerte(nachher, 0), 0);
}

TEST(GlimmetKurven, SetAndDefaults)
{
    GlimmetInstrument g;
    EXPECT_EQ(g.kurvenVersion(), 2u);
    const auto a = kurveVon(g, 0), b = kurveVon(g, 1);
    EXPECT_FLOAT_EQ(a[0], 0.1f);
    EXPECT_FLOAT_EQ(a[15], 1.0f);
    EXPECT_FLOAT_EQ(b[0], 0.95f);
    EXPECT_NEAR(b[8], 0.05f, 1e-6);

    float w[16] = {};
    w[0] = NAN;
    w[1] = 1.7f;
    w[2] = -3.0f;
    w[3] = INFINITY;
    w[4] = 0.25f;
    g.setzeKurve(2, w);
    g.setzeKurve(0, nullptr);
    g.setzeKurve(-1, w);
    EXPECT_EQ(g.kurvenVersion(), 2u) << "a bad index or no points leave the outlines alone";
    g.setzeKurve(1, w);
    EXPECT_EQ(g.kurvenVersion(), 3u);
    const auto k = kurveVon(g, 1);
    EXPECT_EQ(k[0], 0.0f);
    EXPECT_EQ(k[1], 1.0f);
    EXPECT_EQ(k[2], 0.0f);
    EXPECT_EQ(k[3], 0.0f);
    EXPECT_EQ(k[4], 0.25f);
    g.kurvenVorgabe();
    EXPECT_EQ(kurveVon(g, 1), b);
}

TEST(GlimmetZustand, TextRoundTripsAndRefusesBadText)
{
    GlimmetInstrument g;
    const std::string vorgabe = g.zustandText();
    EXPECT_EQ(vorgabe.rfind("glimmet1;0.100000001,0.159999996,0.219999999,", 0), 0u) << vorgabe;
    EXPECT_NE(vorgabe.find(",1,0.949999988,"), std::string::npos) << vorgabe;

    float w[16];
    zufallsUmriss(w, 99, 1.0f);
    g.setzeKurve(0, w);
    kammUmriss(w, 0.37f, 3);
    g.setzeKurve(1, w);
    GlimmetInstrument neu;
    ASSERT_TRUE(neu.zustandLaden(g.zustandText()));
    EXPECT_EQ(kurveVon(neu, 0), kurveVon(g, 0));
    EXPECT_EQ(kurveVon(neu, 1), kurveVon(g, 1));

    auto zahlen = [](int n, const char* wert) {
        std::string s = "glimmet1;";
        for (int i = 0; i < n; ++i) s += std::string(i ? "," : "") + wert;
        return s;
    };
    const std::string schlecht[] = {
        "", "glimmet1", "glimmet1;", "caddrow1;" + zahlen(32, "0.5").substr(9), zahlen(31, "0.5"),
        zahlen(31, "0.5") + ",nan", zahlen(31, "0.5") + ",inf", zahlen(16, "0.5") + ",x" + zahlen(15, "0.5").substr(9),
        zahlen(32, "0.5x"), "GLIMMET1;" + zahlen(32, "0.5").substr(9),
    };
    for (const auto& s : schlecht)
    {
        const auto vorher = g.zustandText();
        const auto version = g.kurvenVersion();
        EXPECT_FALSE(g.zustandLaden(s)) << s;
        EXPECT_EQ(g.zustandText(), vorher) << s;
        EXPECT_EQ(g.kurvenVersion(), version) << s;
    }

    ASSERT_TRUE(g.zustandLaden(zahlen(33, "0.5")));
    EXPECT_EQ(kurveVon(g, 1)[15], 0.5f);
    std::string klammern = zahlen(32, "0.5");
    klammern.replace(9, 3, "2.5");
    klammern.replace(klammern.size() - 3, 3, "-0.3");
    ASSERT_TRUE(g.zustandLaden(klammern)) << klammern;
    EXPECT_EQ(kurveVon(g, 0)[0], 1.0f);
    EXPECT_EQ(kurveVon(g, 1)[15], 0.0f);
    EXPECT_TRUE(g.zustandLaden("glimmet1; " + zahlen(32, "1e-1").substr(9)));
    EXPECT_FLOAT_EQ(kurveVon(g, 0)[3], 0.1f);
}

TEST(GlimmetSkala, DefaultListAndNearestStep)
{
    GlimmetSkala s;
    s.setzeSkala(60, nullptr, -1, 0.0);
    ASSERT_TRUE(s.skalaUebernehmen());
    EXPECT_FALSE(s.skalaUebernehmen());
    ASSERT_EQ(s.stufenAnzahl(), 139);
    EXPECT_NEAR(s.eintrag(0), 8.1758, 1e-3);
    EXPECT_NEAR(s.eintrag(138), 23679.6, 0.1);
    EXPECT_NEAR(s.eintrag(60), 261.626, 1e-3);

    const double halbton = std::pow(2.0, 1.0 / 24.0);   // halfway by ratio
    struct Fall { double hz; int index; };
    const Fall faelle[] = {
        {261.626, 60}, {262.0, 60}, {1.0, 0}, {30000.0, 138}, {s.eintrag(60) * halbton, 61},
        {s.eintrag(60) * halbton * 0.999, 60}, {440.0, 69},
    };
    for (const auto& f : faelle) EXPECT_EQ(s.naechsteStufe(f.hz), f.index) << f.hz;

    // 0, 4, 7 steps give a major triad; running off an end holds the end entry; ratios 1/8..8.
    EXPECT_NEAR(s.stufenVerhaeltnis(60, 4), std::pow(2.0, 4 / 12.0), 1e-5);
    EXPECT_NEAR(s.stufenVerhaeltnis(60, 7), std::pow(2.0, 7 / 12.0), 1e-5);
    EXPECT_NEAR(s.stufenVerhaeltnis(137, 5), (double) s.eintrag(138) / s.eintrag(137), 1e-12);
    EXPECT_EQ(s.stufenVerhaeltnis(0, 100), 8.0);
    EXPECT_EQ(s.stufenVerhaeltnis(138, -100), 0.125);
    EXPECT_EQ(s.stufenVerhaeltnis(60, 0), 1.0);
}

TEST(GlimmetSkala, GivenStepsPeriodAndOffset)
{
    struct Fall
    {
        const char* name;
        std::vector<float> stufen;
        double a4Cent;
        int grundton;
        double erwartet;   // an entry that must be in the list
        double fehlt;      // a frequency that must not be (0: none)
    };
    const double c4 = 261.6255653;
    const Fall faelle[] = {
        {"major", {200, 400, 500, 700, 900, 1100, 1200}, 0, 60, c4 * std::pow(2.0, 4 / 12.0), c4 * std::pow(2.0, 1 / 12.0)},
        {"period last value at most 1 keeps 1200", {300, 700, 1.0f}, 0, 60, c4 * std::pow(2.0, 15 / 12.0), c4 * std::pow(2.0, 1 / 12.0)},
        {"steps at or above the period dropped", {300, 1500, -50, 1000}, 0, 60, c4 * std::pow(2.0, 3 / 12.0), c4 * std::pow(2.0, 1 / 12.0)},
        {"offset +100 cents", {}, 100, 60, c4 * std::pow(2.0, 1 / 12.0), c4 * std::pow(2.0, 0.5 / 12.0)},
        {"tritave", {650, 1900}, 0, 60, c4 * std::pow(2.0, 19 / 12.0), 0},
    };
    for (const auto& f : faelle)
    {
        SCOPED_TRACE(f.name);
        GlimmetSkala s;
        s.setzeSkala(f.grundton, f.stufen.empty() ? nullptr : f.stufen.data(), (int) f.stufen.size(), f.a4Cent);
        ASSERT_TRUE(s.skalaUebernehmen());
        EXPECT_EQ(s.a4Cent(), f.a4Cent);
        auto hat = [&](double hz) {
            for (int i = 0; i < s.stufenAnzahl(); ++i)
                if (std::fabs(s.eintrag(i) / hz - 1.0) < 1e-5) return true;
            return false;
        };
        EXPECT_TRUE(hat(f.erwartet));
        if (f.fehlt > 0) { EXPECT_FALSE(hat(f.fehlt)); }
        for (int i = 1; i < s.stufenAnzahl(); ++i) ASSERT_LE(s.eintrag(i - 1), s.eintrag(i));
    }
    GlimmetSkala leer;
    EXPECT_EQ(leer.naechsteStufe(440.0), 0) << "fewer than two entries";
    EXPECT_EQ(leer.stufenVerhaeltnis(0, 3), 1.0);
}

TEST(GlimmetStimmen, NotesTakeAndReleaseVoices)
{
    GlimmetInstrument g;
    g.ereignis(noteAn(60, 0), 0);
    EXPECT_EQ(g.aktiveStimmen(), 0) << "velocity 0 starts nothing";
    g.ereignis(noteAus(61), 0);
    g.ereignis(noteAn(60), 0);
    g.ereignis(noteAn(60), 0);
    EXPECT_EQ(g.aktiveStimmen(), 2);
    g.ereignis(noteAus(60), 0);
    EXPECT_EQ(g.stimme(0).phase, ausklangPhase);
    EXPECT_EQ(g.stimme(1).phase, ausklangPhase);
    g.allesAus();
    for (int k = 0; k < 9; ++k) g.ereignis(noteAn(50 + k), 0);
    EXPECT_EQ(g.stimme(0).phase, schnellausPhase) << "the ninth held note displaces the oldest";
    EXPECT_FALSE(g.stimme(0).gehalten);
    EXPECT_EQ(g.aktiveStimmen(), 9);
    g.ereignis(noteAus(50), 0);
    EXPECT_EQ(g.stimme(0).phase, schnellausPhase);
    for (int k = 0; k < 3; ++k) g.ereignis(noteAn(70 + k), 0);
    EXPECT_EQ(g.aktiveStimmen(), 12);

    // All twelve slots busy: a new note takes over the released voice with the lowest level.
    GlimmetInstrument h;
    h.setzeParam(p("rel"), 6000);
    h.setzeParam(p("atk"), 1.5f);
    h.setzeParam(p("sus"), 100);   // held voices stay above the released ones
    h.vorbereiten(1024);
    for (int k = 0; k < 8; ++k) h.ereignis(noteAn(40 + k), 0);
    vyxtest::rendern(h, 480);
    for (int k = 0; k < 4; ++k) h.ereignis(noteAus(40 + k), 0);
    vyxtest::rendern(h, 4800);
    for (int k = 0; k < 4; ++k) h.ereignis(noteAn(60 + k), 0);
    vyxtest::rendern(h, 480);
    ASSERT_EQ(h.aktiveStimmen(), 12);
    int leisester = -1;
    for (int i = 0; i < 12; ++i)
        if (h.stimme(i).phase == ausklangPhase && (leisester < 0 || h.stimme(i).pegel < h.stimme(leisester).pegel)) leisester = i;
    ASSERT_GE(leisester, 0);
    h.ereignis(noteAn(90), 0);
    EXPECT_EQ(h.aktiveStimmen(), 12);
    EXPECT_EQ(h.stimme(leisester).taste, 90);
}

TEST(GlimmetStimmen, PanGainsOfTheStack)
{
    struct Fall { int stapel; double spread; float l[4], r[4]; };
    const float w3 = 1.41421356f / std::sqrt(3.0f), m3 = 1.0f / std::sqrt(3.0f);
    const Fall faelle[] = {
        {3, 100, {w3, m3, 0, 0}, {0, m3, w3, 0}},
        {1, 100, {1, 0, 0, 0}, {1, 0, 0, 0}},
        {1, 0, {1, 0, 0, 0}, {1, 0, 0, 0}},
    };
    for (const auto& f : faelle)
    {
        SCOPED_TRACE(testing::Message() << "stack " << f.stapel << " spread " << f.spread);
        GlimmetInstrument g;
        g.setzeParam(p("voices"), (float) f.stapel);
        g.setzeParam(p("spread"), (float) f.spread);
        g.vorbereiten(1024);
        g.ereignis(noteAn(60), 0);
        for (int i = 0; i < 4; ++i)
        {
            EXPECT_NEAR(g.stimme(0).osz[i].gainL, f.l[i], 1e-6) << i;
            EXPECT_NEAR(g.stimme(0).osz[i].gainR, f.r[i], 1e-6) << i;
        }
    }
}

TEST(GlimmetStimmen, StepsFollowTheScaleAndPitchIsRight)
{
    GlimmetInstrument g;
    g.setzeParam(p("voices"), 3);
    g.setzeParam(p("step2"), 4);
    g.setzeParam(p("step3"), 7);
    g.vorbereiten(1024);
    g.ereignis(noteAn(57), 0);
    float l[64], r[64];
    g.rechne(l, r, 64);
    const auto& o = g.stimme(0).osz;
    EXPECT_NEAR(o[0].inkrement * 96000, 220.0, 1e-6);
    EXPECT_NEAR(o[1].inkrement * 96000, 220.0 * std::pow(2.0, 4 / 12.0), 1e-3);
    EXPECT_NEAR(o[2].inkrement * 96000, 220.0 * std::pow(2.0, 7 / 12.0), 1e-3);

    // A single oscillator renders at the note's pitch.
    GlimmetInstrument h;
    h.ereignis(noteAn(57, 127), 0);
    const auto s = vyxtest::rendern(h, 24000);
    std::span<const float> links(s.l);
    EXPECT_NEAR(vyxtest::staerksteFrequenz(links.subspan(4800), 150, 300, 1.0, true), 220.0, 0.5);
}

TEST(GlimmetStimmen, VelocityAndLevel)
{
    struct Fall { float vel; int anschlag; float level; double minSpitze, maxSpitze; };
    const Fall faelle[] = {
        {0, 20, 0, 0.05, 1.0}, {100, 127, 6, 0.5, 1.0},
    };
    double volle = 0;
    for (const auto& f : faelle)
    {
        GlimmetInstrument g;
        g.setzeParam(p("vel"), f.vel);
        g.setzeParam(p("level"), f.level);
        g.setzeParam(p("drive"), 100);
        g.vorbereiten(1024);
        for (int k : {48, 55, 60, 64, 67, 72, 76, 79}) g.ereignis(noteAn(k, f.anschlag), 0);
        const auto s = vyxtest::rendern(g, 9600);
        const auto pg = vyxtest::pegel(s);
        EXPECT_TRUE(pg.endlich);
        EXPECT_GT(pg.spitze, f.minSpitze);
        EXPECT_LT(pg.spitze, f.maxSpitze);
        if (f.vel == 0) volle = pg.spitze;
    }
    // Sensitivity 0: every velocity at full amplitude.
    GlimmetInstrument g;
    g.setzeParam(p("vel"), 0);
    g.setzeParam(p("drive"), 100);
    g.vorbereiten(1024);
    for (int k : {48, 55, 60, 64, 67, 72, 76, 79}) g.ereignis(noteAn(k, 127), 0);
    EXPECT_NEAR(vyxtest::pegel(vyxtest::rendern(g, 9600)).spitze, volle, 1e-6);
}

TEST(GlimmetStimmen, FirstSubSampleIsZeroAndSilenceReturns)
{
    GlimmetInstrument g;
    g.ereignis(noteAn(60, 127), 0);
    vyxtest::Spiel spiel;
    spiel.noten = {{0, 60, 127, 4800}};
    g.allesAus();
    const auto s = vyxtest::rendern(g, 48000, spiel);
    // The voice's first sub-sample is 0; only the filter's last tap sees the second one.
    EXPECT_LT(std::fabs(s.l[0]), 1e-9);
    EXPECT_LT(std::fabs(s.r[0]), 1e-9);
    EXPECT_GT(vyxtest::spitze(s), 0.05);
    EXPECT_EQ(g.aktiveStimmen(), 0);
    EXPECT_TRUE(vyxtest::stillAb(s.l, 48000 - 1000, 0.0));
    float l[8], r[8];
    g.rechne(l, r, 0);   // writes nothing
}

TEST(GlimmetStimmen, BendPressureAndHostileValues)
{
    GlimmetInstrument g;
    g.ereignis(noteAn(60), 0);
    g.notenBend(60, NAN);
    g.notenBend(60, 200.0);
    EXPECT_EQ(g.stimme(0).bendZiel, 96.0);
    g.notenDruck(60, 3.0);
    EXPECT_EQ(g.stimme(0).druck, 1.0f);
    g.notenDruck(60, INFINITY);
    EXPECT_EQ(g.stimme(0).druck, 1.0f);
    for (int i = 0; i < paramZahl; ++i) g.setzeParam(i, (i % 2) ? INFINITY : NAN);
    g.setzeParam(-1, 5);
    g.setzeParam(25, 5);
    float w;
    ASSERT_TRUE(g.leseParam(p("cutoff"), &w));
    EXPECT_EQ(w, 12000.0f);
    EXPECT_FALSE(g.leseParam(25, &w));
    g.setzeParam(p("cutoff"), 1e9f);
    ASSERT_TRUE(g.leseParam(p("cutoff"), &w));
    EXPECT_EQ(w, 20000.0f);
    const auto s = vyxtest::rendern(g, 4800);
    EXPECT_TRUE(vyxtest::endlich(s));
    EXPECT_STREQ(g.paramInfo(99)->id, "level");
    EXPECT_STREQ(g.paramInfo(-3)->id, "morph");
}

TEST(GlimmetPresets, TableRows)
{
    EXPECT_TRUE(glimmetPresetFehler().empty()) << glimmetPresetFehler().front();
    GlimmetInstrument g;
    ASSERT_EQ(g.presetAnzahl(), 24);
    EXPECT_STREQ(g.presetInfo(-5)->name, "Cut Glass");
    EXPECT_STREQ(g.presetInfo(99)->name, "Octant Choir");
    int entworfen = 0;
    for (int i = 0; i < 24; ++i)
    {
        const auto* z = g.presetInfo(i);
        SCOPED_TRACE(z->name);
        EXPECT_EQ(z->anzahl, 25);
        ASSERT_NE(z->kurven, nullptr);
        for (int k = 0; k < 32; ++k) { EXPECT_GE(z->kurven[k], 0.0f); EXPECT_LE(z->kurven[k], 1.0f); }
        EXPECT_GE(glimmetPresetListe(i), 10);
        EXPECT_LE(glimmetPresetListe(i), 17);
        EXPECT_GE(z->werte[p("level")], -10.0f);
        EXPECT_LE(z->werte[p("level")], -4.6f);
        entworfen += glimmetPresetEntworfen(i) ? 1 : 0;
    }
    EXPECT_EQ(entworfen, 19);

    const auto* cut = g.presetInfo(0);
    EXPECT_EQ(cut->werte[p("facets")], 5.0f);
    EXPECT_EQ(cut->werte[p("pull")], 0.0f);
    EXPECT_EQ(cut->werte[p("round")], 30.0f);
    EXPECT_EQ(cut->werte[p("morph")], 40.0f);
    EXPECT_FLOAT_EQ(cut->kurven[15], 1.0f);
    float cosinus[16];
    kosinusUmriss(cosinus, 2, 0.8f, 0);
    EXPECT_EQ(std::vector<float>(cut->kurven + 16, cut->kurven + 32), std::vector<float>(cosinus, cosinus + 16));
    const auto* tessera = g.presetInfo(3);
    EXPECT_STREQ(tessera->name, "Tessera");
    EXPECT_EQ(tessera->kurven[3], 1.0f);
    EXPECT_EQ(tessera->kurven[4], 0.2f);
    const auto* gem = g.presetInfo(7);
    EXPECT_FLOAT_EQ(gem->werte[p("facets")], 7.3f);
    EXPECT_EQ(gem->kurven[0], 1.0f);
    EXPECT_EQ(gem->kurven[1], 0.3f);
    EXPECT_EQ(gem->kurven[4], 1.0f);
}

TEST(GlimmetPresets, OutlineGenerators)
{
    float a[16], b[16];
    zufallsUmriss(a, 7, 0.8f);
    zufallsUmriss(b, 7, 0.8f);
    EXPECT_EQ(std::memcmp(a, b, sizeof a), 0) << "same seed, same outline";
    zufallsUmriss(b, 8, 0.8f);
    EXPECT_NE(std::memcmp(a, b, sizeof a), 0);
    kammUmriss(a, 0.3f, 4);
    const float kamm[16] = {1, 0.3f, 0.3f, 0.3f, 1, 0.3f, 0.3f, 0.3f, 1, 0.3f, 0.3f, 0.3f, 1, 0.3f, 0.3f, 0.3f};
    EXPECT_EQ(std::memcmp(a, kamm, sizeof a), 0);
    kosinusUmriss(a, 1, 1.0f, 0.0f);
    EXPECT_FLOAT_EQ(a[0], 1.0f);
    EXPECT_NEAR(a[8], 0.0f, 1e-6);
}

TEST(GlimmetPresets, EveryPresetPlays)
{
    vyxvst::K_glimmet k;
    k.vorbereiten(1024);
    for (int i = 0; i < k.presetZahl(); ++i)
    {
        SCOPED_TRACE(k.presetName(i));
        int n = 0;
        const float* w = k.presetWerte(i, &n);
        ASSERT_EQ(n, 25);
        for (int j = 0; j < n; ++j) k.setzeParam(j, w[j]);
        k.presetGewaehlt(i);
        k.allesAus();
        vyxtest::Spiel spiel;
        spiel.noten = {{0, 48, 110, 9600}, {0, 60, 100, 9600}, {0, 67, 90, 9600}};
        const auto pg = vyxtest::pegel(vyxtest::rendern(k, 14400, spiel));
        EXPECT_TRUE(pg.endlich);
        EXPECT_GT(pg.spitze, 1e-3);
        EXPECT_LT(pg.spitze, 1.0);
    }
}

TEST(GlimmetKern, SlotsPresetsScaleAndCommands)
{
    vyxvst::K_glimmet k;
    EXPECT_TRUE(k.istInstrument());
    EXPECT_TRUE(k.hatLeiterParameter());
    EXPECT_EQ(k.latenz(), 32);
    EXPECT_FALSE(k.willController());
    for (int i = 0; i < 25; ++i) EXPECT_EQ(k.istGanzzahlig(i), i >= 7 && i <= 11) << i;
    EXPECT_EQ(k.presetZahl(), 24);
    EXPECT_STREQ(k.presetName(3), "Tessera");

    auto& e = *k.dsp;
    k.presetGewaehlt(3);
    EXPECT_EQ(kurveVon(e, 0)[4], 0.2f);
    const auto version = e.kurvenVersion();
    k.presetGewaehlt(24);
    k.presetGewaehlt(-1);
    EXPECT_EQ(e.kurvenVersion(), version);

    struct Befehl { const char* wert; bool wirkt; int kurve; float punkt0; };
    const Befehl befehle[] = {
        {"1:0.5,0.1,0.2,0.3,0.4,0.5,0.6,0.7,0.8,0.9,1,0.9,0.8,0.7,0.6,0.5", true, 1, 0.5f},
        {"0: 2 ,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0", true, 0, 1.0f},
        {"2:0.5,0.1,0.2,0.3,0.4,0.5,0.6,0.7,0.8,0.9,1,0.9,0.8,0.7,0.6,0.5", false, 0, 0},
        {"0:0.5,0.1,0.2,0.3,0.4,0.5,0.6,0.7,0.8,0.9,1,0.9,0.8,0.7,0.6", false, 0, 0},
        {"0:0.5,0.1,0.2,0.3,0.4,nan,0.6,0.7,0.8,0.9,1,0.9,0.8,0.7,0.6,0.5", false, 0, 0},
        {"0,0.5,0.1,0.2,0.3,0.4,0.5,0.6,0.7,0.8,0.9,1,0.9,0.8,0.7,0.6,0.5", false, 0, 0},
        {"0.5:0.5,0.1,0.2,0.3,0.4,0.5,0.6,0.7,0.8,0.9,1,0.9,0.8,0.7,0.6,0.5", false, 0, 0},
        {"0:0,5,0.1,0.2,0.3,0.4,0.5,0.6,0.7,0.8,0.9,1,0.9,0.8,0.7,0.6,0.5", true, 0, 0.0f},
    };
    for (const auto& b : befehle)
    {
        SCOPED_TRACE(b.wert);
        const auto vorher = e.kurvenVersion();
        k.extra("kurve", b.wert);
        EXPECT_EQ(e.kurvenVersion(), vorher + (b.wirkt ? 1 : 0));
        if (b.wirkt) { EXPECT_EQ(kurveVon(e, b.kurve)[0], b.punkt0); }
    }
    k.extra("kurven_vorgabe", "");
    EXPECT_FLOAT_EQ(kurveVon(e, 0)[0], 0.1f);
    k.extra("unbekannt", "0:1");

    const std::string json = k.anzeigeJson();
    EXPECT_EQ(json.rfind("{\"kv\":", 0), 0u);
    EXPECT_NE(json.find(",\"v\":0,\"form\":["), std::string::npos);
    EXPECT_NE(json.find("],\"k\":[[0.100,"), std::string::npos) << json;
    EXPECT_EQ(json.substr(json.size() - 3), "]]}");
    EXPECT_EQ(json.find("nan"), std::string::npos);

    // Follow: a major scale on the chosen root; off: twelve equal steps from middle C.
    k.setzeFolgeGrundton(true, 2);
    float l[32], r[32];
    k.rechne(l, r, 32);
    EXPECT_EQ(e.stufen().stufenAnzahl(), 81);
    EXPECT_NEAR(e.stufen().eintrag(e.stufen().naechsteStufe(293.665)), 293.665, 1e-3);
    EXPECT_NE(e.stufen().eintrag(e.stufen().naechsteStufe(311.13)), 311.13f);
    k.setzeFolgeGrundton(false, 2);
    k.rechne(l, r, 32);
    EXPECT_EQ(e.stufen().stufenAnzahl(), 139);
    // A leader's scale at A4 = 432 Hz comes with its detune; no steps change nothing.
    const float stufen[] = {0, 200, 400, 500, 700, 900, 1100};
    k.setzeSkala(60, stufen, 7, 1200, 432.0);
    k.rechne(l, r, 32);
    EXPECT_NEAR(e.stufen().a4Cent(), 1200 * std::log2(432.0 / 440.0), 1e-6);
    k.setzeSkala(60, nullptr, 0, 1200, 440.0);
    k.rechne(l, r, 32);
    EXPECT_NEAR(e.stufen().a4Cent(), 1200 * std::log2(432.0 / 440.0), 1e-6);

    // Per-note bend reaches the voices through the kernel.
    k.ereignis(noteAn(64));
    k.notenBend(64, 2.0f);
    int gefunden = 0;
    for (int i = 0; i < 12; ++i)
        if (e.stimme(i).taste == 64) { EXPECT_EQ(e.stimme(i).bendZiel, 2.0); ++gefunden; }
    EXPECT_EQ(gefunden, 1);

    // State through the kernel: a foreign text keeps the outlines.
    const auto text = k.zustand();
    k.ladeZustand("caddrow1;1,1,1");
    EXPECT_EQ(k.zustand(), text);
}
