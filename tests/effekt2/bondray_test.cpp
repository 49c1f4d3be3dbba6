// The rhythmic echo: its tables and presets, curves and their state text, scale, chord and
// step ratios, the clock and grid, slice repeats, rolls and reverses, the echo taps, freeze,
// the pitch tracker, the events, the kernel's commands and status, and every preset's sound.
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <set>
#include <string>
#include <vector>
#include "effekt2/bondray/Bondray.h"
#include "effekt2/bondray/K_bondray.h"
#include "support/Messen.h"
#include "support/Rendern.h"

using namespace bondray;
using vyxtest::Stereo;
using vyxvst::K_bondray;

namespace
{
// Stands for a bad input sample, parameter or curve point. It compares unequal to everything,
// itself included, so a test can feed it in but has to check the finite value that comes back.
constexpr float keineZahl = std::numeric_limits<float>::quiet_NaN();
// At 48 kHz this makes a bar of four quarters 96000 samples and a sixteenth, the step of the
// repeat grid, 6000. The 64-point lanes spread over the bar, so one point lasts 1500 samples and
// beat 3, counted from 0, starts at point 48.
constexpr int viertel = 24000;   // samples per quarter note at 120 bpm

// Both channels carry the same samples, which is why the comparisons further down can look at the
// left one alone. The fixed seed gives the same signal on every run.
Stereo rauschen(int n, float pegel = 0.3f, unsigned saat = 7)
{
    std::mt19937 z(saat);
    std::uniform_real_distribution<float> v(-pegel, pegel);
    Stereo s(n);
    for (int i = 0; i < n; ++i) s.l[(size_t) i] = s.r[(size_t) i] = v(z);
    return s;
}

// The vector has to be as long as the curve's own point count, 64 for a lane and 8 for a tap
// curve, because leseKurve gets a bare pointer without a length.
std::vector<float> kurve(const BondrayEffekt& e, int k)
{
    std::vector<float> v((size_t) kurvenPunkte(k));
    e.leseKurve(k, v.data());
    return v;
}

// An engine with its echo muted and unity output, so the slice section is heard alone.
struct Motor
{
    std::unique_ptr<BondrayEffekt> e = std::make_unique<BondrayEffekt>();
    explicit Motor(std::initializer_list<std::pair<int, float>> werte = {}, bool echoStumm = true)
    {
        // The default output of -4 dB would scale the signal and break the sample-by-sample
        // comparisons. The caller's values come after these two, so a test can still override
        // them.
        e->setzeParam(pOutput, 0);
        if (echoStumm) e->setzeParam(pEchoMix, 0);
        for (auto [i, v] : werte) e->setzeParam(i, v);
        // Comes after the parameters so that the run starts on their values instead of gliding
        // towards them: a changed Time otherwise moves the tap spacing by no more than 0.03
        // samples per sample.
        e->leeren();
    }
    // Sets the points von to bis, both included, and keeps the others as they are. The engine
    // takes a curve as a whole, so it is read, changed and written back; bis must stay below the
    // curve's point count.
    void setze(int k, int von, int bis, float v)
    {
        auto w = kurve(*e, k);
        std::fill(w.begin() + von, w.begin() + bis + 1, v);
        e->setzeKurve(k, w.data());
    }
    // Runs the signal in 512-sample blocks, the transport at bpm from ppq (stopped when !spielt).
    Stereo lauf(Stereo s, bool spielt, double ppq = 0.0, double bpm = 120.0)
    {
        // The engine works in place on the by-value copy, so the caller's input stays intact for
        // comparison.
        for (int a = 0; a < s.laenge(); a += 512)
        {
            const int n = std::min(512, s.laenge() - a);
            // The position is derived from the samples played so far, so consecutive runs join
            // without a jump as long as they pass the same ppq and bpm. At 120 bpm with 24000
            // samples behind it, a run starts at 24000 * 120 / 60 / 48000 = 1.0 quarter notes.
            e->setzeTransport(spielt, bpm, ppq + (double) (gespielt + a) * bpm / 60.0 / 48000.0, 4.0);
            e->verarbeite(s.l.data() + a, s.r.data() + a, n);
        }
        gespielt += s.laenge();
        return s;
    }
    // Samples from earlier runs, counted while the transport is stopped too.
    int64_t gespielt = 0;
};

// Largest difference between out[von + k] and in[quelle + k * richtung] over k in [0, n).
double abweichung(const Stereo& aus, int von, const Stereo& ein, int quelle, int n, int richtung = 1)
{
    // There is no range check: von + n must fit in the output, and the source must stay inside the
    // input in the chosen direction. With richtung -1, quelle is the last sample of the stretch
    // and the reading runs down from it.
    double m = 0.0;
    for (int k = 0; k < n; ++k) m = std::max(m, (double) std::fabs(aus.l[(size_t) (von + k)] - ein.l[(size_t) (quelle + richtung * k)]));
    return m;
}

// The same for the best source offset within two samples: a grid point falls on the first
// sample at or after it, so the position counted in quarter notes may land a sample late.
double abweichungNahe(const Stereo& aus, int von, const Stereo& ein, int quelle, int n, int richtung = 1)
{
    // The source is tried from two samples before quelle to two after, so callers need that much
    // room at both ends of the input.
    double m = 1e9;
    for (int d = -2; d <= 2; ++d) m = std::min(m, abweichung(aus, von, ein, quelle + d, n, richtung));
    return m;
}
} // namespace

TEST(BondrayTabelle, RowsCurveLayoutAndPresets)
{
    EXPECT_STREQ(paramZeile(pRoute).id, "route");
    EXPECT_STREQ(paramZeile(pReach).id, "reach");
    EXPECT_FLOAT_EQ(paramZeile(pOutput).standard, -4.0f);
    EXPECT_FLOAT_EQ(paramZeile(pFeedback).max, 95.0f);
    // Five lanes of 64 points, three tap curves of 8 and four more lanes of 64: 320 + 24 + 256 =
    // 600 values. Saved states rely on this order, and the older state text ends at 344, where
    // curve 8 starts.
    const int starts[kurvenZahl] = {0, 64, 128, 192, 256, 320, 328, 336, 344, 408, 472, 536};
    for (int k = 0; k < kurvenZahl; ++k) EXPECT_EQ(kurvenStart(k), starts[k]) << k;
    EXPECT_EQ(kurvenStart(11) + kurvenPunkte(11), kurvenWerte);

    // An index outside the table is held to its first or last row. The kernel's presetGewaehlt
    // differs: it ignores such an index.
    EXPECT_STREQ(presetZeile(-3).name, "Init");
    EXPECT_STREQ(presetZeile(99).name, "Split Ahead");
    for (int z = 0; z < presetZahl; ++z)
    {
        SCOPED_TRACE(presetZeile(z).name);
        std::vector<float> k(kurvenWerte, 0.0f);
        EXPECT_TRUE(presetKurvenText(presetKurvenQuelle(z), k.data()));
        // A column ends at a non-blank character followed by a blank or the end of the text, so
        // several blanks in a row count as one gap. The text has 20 columns for 25 parameters; the
        // five tested below have the same values in every preset.
        int spalten = 0;
        for (const char* c = presetWerteQuelle(z); *c; ++c)
            if (*c != ' ' && (c[1] == ' ' || c[1] == 0)) ++spalten;
        EXPECT_EQ(spalten, 20);
        const auto& p = presetZeile(z);
        EXPECT_EQ(p.anzahl, paramZahl);
        EXPECT_EQ(p.werte[pMix], 100.0f);
        EXPECT_EQ(p.werte[pSliceMix], 100.0f);
        EXPECT_EQ(p.werte[pHold] + p.werte[pFreeze] + p.werte[pStepMode], 0.0f);
        for (int i = 0; i < paramZahl; ++i)
        {
            EXPECT_GE(p.werte[i], paramZeile(i).min) << paramZeile(i).id;
            EXPECT_LE(p.werte[i], paramZeile(i).max) << paramZeile(i).id;
        }
        for (int i = 0; i < kurvenWerte; ++i) EXPECT_TRUE(p.kurven[i] >= 0.0f && p.kurven[i] <= 1.0f) << i;
    }
    // Several of these points sit on both sides of a range's edge, such as 47 and 48 or 59 and 60,
    // so a range that is read one point too long or too short shows up.
    struct Punkt { int preset, kurve, punkt; float wert; };
    const Punkt punkte[] = {
        {0, kPitch, 10, 0.51f},      {0, kLevel, 7, 0.19f},      {1, kRepeat, 47, 0.0f},   {1, kRepeat, 48, 0.47f},
        {1, kRepeat, 59, 0.62f},     {1, kRepeat, 63, 0.95f},    {4, kStep, 2, 1.0f},      {4, kLevel, 7, 0.4f},
        {6, kSend, 50, 1.0f},        {6, kSend, 56, 0.0f},       {27, kBounce, 40, 1.0f},  {33, kSplit, 24, 0.7f},
        {33, kForeshadow, 63, 1.0f}, {11, kRepeat, 59, 0.17f},   {11, kRepeat, 60, 0.0f},
    };
    for (const auto& p : punkte)
        EXPECT_FLOAT_EQ(presetZeile(p.preset).kurven[kurvenStart(p.kurve) + p.punkt], p.wert) << p.preset << "/" << p.kurve << "/" << p.punkt;
    const auto& fall = presetZeile(27);
    EXPECT_EQ(fall.werte[pDecay], 28.0f);
    EXPECT_EQ(fall.werte[pFall], 2.0f);
    EXPECT_EQ(fall.werte[pLength], 1.0f);
    EXPECT_EQ(presetZeile(25).werte[pRoute], 2.0f);
    // Three texts that must be refused: a curve name that does not exist, a range that runs past
    // the last point 63, and three values for a curve of eight points.
    float k[kurvenWerte] = {};
    EXPECT_FALSE(presetKurvenText("Wobble: 0-3 = 1", k));
    EXPECT_FALSE(presetKurvenText("Repeat: 60-64 = 1", k));
    EXPECT_FALSE(presetKurvenText("Step: 1 2 3", k));
}

TEST(BondrayKurven, ClampedStoredAndCountedOnce)
{
    BondrayEffekt e;
    // The version is compared as a difference from this start value, because each accepted write
    // raises it and its absolute value means nothing here.
    const uint32_t v0 = e.kurvenStand();
    // The initialiser leaves the points after the fifth at 0. Finite values are clamped to 0..1,
    // so 1.5 becomes 1, but infinity and NaN both become 0: infinity is not treated as a very
    // large number.
    const float punkte[64] = {1.5f, -0.2f, keineZahl, 0.25f, std::numeric_limits<float>::infinity()};
    e.setzeKurve(kGate, punkte);
    EXPECT_EQ(e.kurvenStand(), v0 + 1);
    const auto g = kurve(e, kGate);
    EXPECT_EQ(g[0], 1.0f);
    EXPECT_EQ(g[1], 0.0f);
    EXPECT_EQ(g[2], 0.0f);
    EXPECT_EQ(g[3], 0.25f);
    EXPECT_EQ(g[4], 0.0f);
    // Index 12 is one past the last curve. None of these three calls may store anything or raise
    // the version.
    e.setzeKurve(12, punkte);
    e.setzeKurve(-1, punkte);
    e.setzeKurve(3, nullptr);
    EXPECT_EQ(e.kurvenStand(), v0 + 1);
    // A tap curve takes eight values and leaves the next curve alone.
    const float acht[8] = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f};
    e.setzeKurve(kLevel, acht);
    EXPECT_EQ(kurve(e, kLevel), std::vector<float>(acht, acht + 8));
    EXPECT_EQ(kurve(e, kTone), std::vector<float>(8, 1.0f));
    e.kurvenVorgabe();
    // Gate, Level and the reset have each counted once, which gives v0 + 3. The reset is one
    // change although it covers all curves, whereas loading a state or choosing a preset counts
    // one for each of the twelve.
    EXPECT_EQ(e.kurvenStand(), v0 + 3);
    EXPECT_EQ(kurve(e, kGate), std::vector<float>(64, 1.0f));
    EXPECT_FLOAT_EQ(kurve(e, kLevel)[1], 0.75f);
}

TEST(BondrayZustand, RoundTripOlderTagAndRefusals)
{
    BondrayEffekt e;
    // Random values rather than round ones, because the exact comparison below only holds if the
    // text carries enough digits to give back the same float.
    std::vector<float> werte(kurvenWerte);
    std::mt19937 z(3);
    std::uniform_real_distribution<float> v(0.0f, 1.0f);
    for (auto& w : werte) w = v(z);
    for (int k = 0; k < kurvenZahl; ++k) e.setzeKurve(k, werte.data() + kurvenStart(k));
    const std::string text = e.zustand();
    ASSERT_EQ(text.rfind("bondray2;", 0), 0u);
    EXPECT_EQ(std::count(text.begin(), text.end(), ','), kurvenWerte - 1);

    BondrayEffekt f;
    const uint32_t v0 = f.kurvenStand();
    ASSERT_TRUE(f.ladeZustand(text));
    EXPECT_EQ(f.kurvenStand(), v0 + kurvenZahl);
    for (int k = 0; k < kurvenZahl; ++k)
        EXPECT_EQ(kurve(f, k), std::vector<float>(werte.begin() + kurvenStart(k), werte.begin() + kurvenStart(k) + kurvenPunkte(k))) << k;

    // The older text carries curves 0..7; the event lanes come back empty.
    std::string alt = "bondray1;";
    // 344 values are 5 * 64 + 3 * 8, so the older text stops right before the first event lane.
    // The loader has to clear the lanes behind it, or those of the state loaded just before would
    // remain.
    for (int i = 0; i < 344; ++i) alt += (i ? "," : "") + std::string("0.25");
    ASSERT_TRUE(f.ladeZustand(alt));
    EXPECT_EQ(kurve(f, kStep), std::vector<float>(8, 0.25f));
    EXPECT_EQ(kurve(f, kBounce), std::vector<float>(64, 0.0f));
    EXPECT_EQ(kurve(f, kForeshadow), std::vector<float>(64, 0.0f));

    // Refused as a whole: the curves and their version stay as they were.
    std::string kurz = text.substr(0, text.rfind(','));
    std::string mitNan = text;
    // The bad entry is inserted rather than swapped in, so enough values are left. As surplus text
    // after the last number is accepted, the refusal must come from the entry itself. The 1e999
    // case, too large for a float, works the same way.
    mitNan.replace(mitNan.find(',') + 1, 0, "nan,");
    std::string mitMuell = text;
    mitMuell.replace(mitMuell.find(',', 100) + 1, 0, "x");
    const std::string falle[] = {"", "bondray3;0.5", "lucenth2;0.5", kurz, mitNan, mitMuell, "bondray2;", "bondray2;1e999," + text.substr(9)};
    // Both the text and the version are compared: the text shows that no curve was partly
    // overwritten, the version that nobody is told of a change that did not happen.
    const std::string vorher = f.zustand();
    const uint32_t v1 = f.kurvenStand();
    for (const auto& t : falle)
    {
        EXPECT_FALSE(f.ladeZustand(t)) << t.substr(0, 40);
        EXPECT_EQ(f.kurvenStand(), v1);
        EXPECT_EQ(f.zustand(), vorher);
    }
    // Blanks before a number and text after the last one are accepted.
    std::string locker = text + ",trailing";
    // The tag \"bondray2;\" has nine characters, so position 9 is where the first number starts.
    locker.replace(9, 0, " ");
    EXPECT_TRUE(f.ladeZustand(locker));
    EXPECT_EQ(f.zustand(), text);
}

TEST(BondrayParameter, DefaultsClampsAndIgnoredIndexes)
{
    BondrayEffekt e;
    float w = 0;
    e.setzeParam(pOutput, keineZahl);
    ASSERT_TRUE(e.leseParam(pOutput, &w));
    EXPECT_EQ(w, -4.0f);
    e.setzeParam(pFeedback, 500);
    e.leseParam(pFeedback, &w);
    EXPECT_EQ(w, 95.0f);
    // 25 is one past the last parameter. Writing and reading ignore a bad index, while paramInfo
    // below holds it to the first or last row and so never returns a null pointer for these.
    e.setzeParam(25, 1);
    e.setzeParam(-1, 1);
    EXPECT_FALSE(e.leseParam(25, &w));
    EXPECT_STREQ(e.paramInfo(-5)->id, "route");
    EXPECT_STREQ(e.paramInfo(40)->id, "reach");
}

TEST(BondrayTransport, TempoBoundsReachTheTapSpacing)
{
    // The spacing is 48000 * 60 / bpm samples, so 90 bpm gives 32000. A tempo of 2000 is held to
    // 999 and one of 10 is raised to 20, which gives 144000, but 0.5 is too small to count as a
    // tempo and changes nothing.
    struct Fall { double bpm; float abstand; };
    // Time 1/4: the spacing is one quarter note; 0.5 bpm keeps the previous 120.
    const Fall faelle[] = {{120, 24000.0f}, {0.5, 24000.0f}, {2000, 48000.0f * 60.0f / 999.0f}, {10, 144000.0f}, {90, 32000.0f}};
    for (const auto& f : faelle)
    {
        BondrayEffekt e;
        e.setzeParam(pTime, 8);
        e.setzeTransport(false, f.bpm, 0.0, 4.0);
        // Without this the spacing would glide from its old value, and 64 samples at 0.03 each
        // would move it by less than two.
        e.leeren();
        Stereo s(64);
        e.verarbeite(s.l.data(), s.r.data(), 64);
        EXPECT_NEAR(e.tapAbstand(), f.abstand, 0.05f) << f.bpm;
    }
    // A Time change bends the spacing by at most 0.03 samples per sample.
    BondrayEffekt e;
    e.setzeParam(pTime, 8);
    e.leeren();
    Stereo s(1024);
    e.verarbeite(s.l.data(), s.r.data(), 1024);
    e.setzeParam(pTime, 5);
    // The new target is much shorter than a quarter note, so the spacing is still on its way after
    // this block and has moved by the full 0.03 * 1024 = 30.72 samples.
    e.verarbeite(s.l.data(), s.r.data(), 1024);
    EXPECT_NEAR(e.tapAbstand(), 24000.0f - 0.03f * 1024, 1.0f);
}

TEST(BondraySkala, ScaleRecordsAndChords)
{
    BondrayEffekt e;
    std::vector<float> hz(1024);
    int n = e.skalaFrequenzen(hz.data(), 1024);
    EXPECT_TRUE(std::is_sorted(hz.begin(), hz.begin() + n));
    EXPECT_GE(hz[0], 20.0f);
    EXPECT_LE(hz[(size_t) n - 1], 20000.0f);
    EXPECT_EQ(n, 120);   // ten octaves of twelve tones between 20 Hz and 20 kHz
    e.setzeSkala(62, nullptr, 0, 0.0);
    n = e.skalaFrequenzen(hz.data(), 1024);
    EXPECT_NE(std::find_if(hz.begin(), hz.begin() + n, [](float f) { return std::fabs(f - 293.665f) < 0.01f; }), hz.begin() + n);

    // C major from C4; an F# chord tone snaps onto the scale and one retained tone per pitch.
    const float dur[] = {200, 400, 500, 700, 900, 1100, 1200};
    // The steps are cents above the root; the root itself is left out and the last entry, 1200, is
    // the period. The kernel's setzeSkala takes another form: it starts with 0 and gets the period
    // as a separate argument.
    e.setzeSkala(60, dur, 7, 0.0);
    const uint8_t ceg[] = {60, 64, 67, 72, 69};
    e.setzeAkkord(ceg, 5, 0);
    int toene = 0;
    const int m = e.akkordFrequenzen(hz.data(), 1024, &toene);
    EXPECT_EQ(toene, 4);   // C, E, G and A: the octave C folds onto C
    EXPECT_GT(m, 20);
    const uint8_t zehn[] = {60, 61, 62, 63, 64, 65, 66, 67, 68, 69};
    // Back to twelve tones first. On C major the ten notes below could land on no more than seven
    // pitches, and the limit of eight chord tones would not be reached.
    e.setzeSkala(60, nullptr, -1, 0.0);
    e.setzeAkkord(zehn, 10, 5);
    e.akkordFrequenzen(hz.data(), 1024, &toene);
    EXPECT_EQ(toene, 8);
    // A null pointer clears the chord even though the count says 3.
    e.setzeAkkord(nullptr, 3, 0);
    EXPECT_EQ(e.akkordFrequenzen(hz.data(), 1024), 0);
}

TEST(BondraySchritte, TapStepRatiosFromScaleAndChord)
{
    struct Fall
    {
        const char* name;
        float schritt;
        bool dur, akkord;
        float verhaeltnis;
    };
    // The middle of the curve, 0.5, is no step and the top, 1.0, is seven steps up; 0.65 and 0.36
    // come out as two up and two down. In chord mode seven tones up from C over C-E-G is E at 2800
    // cents, a ratio of about 5.04, so one octave comes off and 1600 remain.
    const Fall faelle[] = {
        {"0.65 on the 12-tone scale: two steps up from the root", 0.65f, false, false, std::exp2(200.0f / 1200.0f)},
        {"1.0 on C major from C4: the next octave's C", 1.0f, true, false, 2.0f},
        {"0.36 on C major: two steps down from C", 0.36f, true, false, std::exp2(-300.0f / 1200.0f)},
        {"0.5 is no step", 0.5f, true, false, 1.0f},
        {"0.65 in chord mode on C-E-G: two chord tones up", 0.65f, true, true, std::exp2(700.0f / 1200.0f)},
        {"1.0 in chord mode: seven chord tones up, folded back a period to stay within 4", 1.0f, true, true, std::exp2(1600.0f / 1200.0f)},
    };
    const float dur[] = {200, 400, 500, 700, 900, 1100, 1200};
    for (const auto& f : faelle)
    {
        SCOPED_TRACE(f.name);
        Motor m({{pTaps, 1}, {pStepMode, f.akkord ? 1.0f : 0.0f}});
        if (f.dur) m.e->setzeSkala(60, dur, 7, 0.0);
        const uint8_t ceg[] = {60, 64, 67};
        if (f.akkord) m.e->setzeAkkord(ceg, 3, 0);
        m.setze(kStep, 0, 7, f.schritt);
        // Silence gives the pitch tracker nothing to report, so the steps are counted from the
        // root and the expected ratios do not depend on any input pitch.
        m.lauf(Stereo(48000), false);
        EXPECT_NEAR(m.e->tapVerhaeltnis(0), f.verhaeltnis, 1e-3f);
        EXPECT_NEAR(m.e->tapVerhaeltnis(1), 1.0f, 1e-6f) << "a tap beyond Taps keeps its ratio";
    }
}

TEST(BondraySchritte, RatioFunctionsOverTheCopiedLists)
{
    Motor m;
    m.lauf(Stereo(64), false);
    const float c4 = 261.6256f;
    std::vector<float> hz(1024);
    const int n = m.e->skalaFrequenzen(hz.data(), 1024);
    const int grund = BondrayEffekt::naechsterIndex(hz.data(), n, c4);
    EXPECT_NEAR(hz[(size_t) grund], c4, 0.01f);
    // C# lies at 1.0595 times C, so the midpoint is close to 1.03. The two factors sit just below
    // and just above it.
    EXPECT_EQ(BondrayEffekt::naechsterIndex(hz.data(), n, c4 * 1.028f), grund);       // nearer C than C#
    EXPECT_EQ(BondrayEffekt::naechsterIndex(hz.data(), n, c4 * 1.031f), grund + 1);
    struct Fall { float schritte, erwartet; };
    // Steps may be fractional: half a step on the 12-tone scale is 50 cents. The result stays
    // within two octaves either way, so 36 steps give 4 instead of 8 and -48 steps give 0.25
    // instead of 1/16.
    const Fall faelle[] = {{0, 1}, {12, 2}, {-12, 0.5f}, {0.5f, std::exp2(50.0f / 1200.0f)}, {36, 4}, {-48, 0.25f}};
    for (const auto& f : faelle) EXPECT_NEAR(m.e->skalaVerhaeltnis(grund, f.schritte), f.erwartet, 1e-3f) << f.schritte;
    EXPECT_EQ(m.e->akkordVerhaeltnis(0, 3, false, 0), 1.0f) << "no chord";
}

TEST(BondraySaettigung, SoftCurveAndRails)
{
    struct Fall { float x, y, tol; };
    // The values fit x * (27 + x * x) / (27 + 9 * x * x): 28 / 36 at 1, and 3 * 36 / 108 = 1 at 3.
    // The curve therefore meets the rail without a step, and beyond 3 the result must be exactly 1
    // or -1, hence the zero tolerance.
    const Fall faelle[] = {{1.0f, 28.0f / 36.0f, 1e-6f}, {0.01f, 0.01f, 1e-5f}, {-1.0f, -28.0f / 36.0f, 1e-6f}, {3.0f, 1.0f, 1e-6f}, {7.0f, 1.0f, 0}, {-9.0f, -1.0f, 0}};
    for (const auto& f : faelle) EXPECT_NEAR(BondrayEffekt::saettigen(f.x), f.y, f.tol) << f.x;
}

TEST(BondrayRaster, RandomValuesSwingAndResync)
{
    // The value depends on the index alone, so the same grid step draws the same number again.
    // Negative indexes must stay in range as well.
    for (int64_t k : {0, 1, 7, -3, 100000})
    {
        EXPECT_EQ(zufall(k), zufall(k));
        EXPECT_GE(zufall(k), 0.0f);
        EXPECT_LT(zufall(k), 1.0f);
    }
    struct Fall { float swing; double ab, naechster; };
    // Swing 50 moves the sixteenth at 0.25 to 0.3125 and leaves the one at 0.5 alone. From 0.26
    // the straight point has passed and 0.5 is next, but the swung one is still ahead; from 0.33
    // both have passed.
    const Fall faelle[] = {{0, 0.26, 0.5}, {50, 0.26, 0.3125}, {50, 0.33, 0.5}, {0, 0.0, 0.0}};
    for (const auto& f : faelle)
    {
        Motor m({{pSwing, f.swing}});
        m.e->setzeTransport(true, 120, f.ab, 4);
        // One sample is enough to make the engine find its place on the grid, and too short to
        // reach the next point and move on.
        Stereo s(1);
        m.e->verarbeite(s.l.data(), s.r.data(), 1);
        // A grid point exactly at the start position counts as next, and is played at once.
        const double erwartet = f.ab == 0.0 ? 0.25 : f.naechster;
        EXPECT_NEAR(m.e->naechsterRasterPunkt(), erwartet, 1e-9) << f.swing << " from " << f.ab;
    }
    Motor m;
    m.lauf(Stereo(1000), true);
    m.e->setzeTransport(false, 120, 0, 4);
    Stereo s(16);
    m.e->verarbeite(s.l.data(), s.r.data(), 16);
    // While stopped, the next point is put so far away that no position reaches it, so no grid
    // step fires.
    EXPECT_EQ(m.e->naechsterRasterPunkt(), 1e18);
}

TEST(BondraySlice, RepeatsRollsAndReversesOnTheGrid)
{
    // Noise, because a stretch of it matches no other stretch: a wrong source position cannot pass
    // by chance, as it could with a periodic tone.
    const Stereo ein = rauschen(4 * viertel);
    struct Fall
    {
        const char* name;
        float repeat, reverse;
        int aus, quelle, n, richtung;
    };
    // Only the inside of each slice is compared, leaving out its edges: 300 samples at both ends
    // of 6000 leave 5400, of 3000 leave 2400, and 200 at both ends of 1500 leave 1100. In the
    // reverse case output sample 12300 must equal input 11699, then 11698 and so on down.
    const Fall faelle[] = {
        {"0.47: the first 6000 samples again", 0.47f, 0, 6000 + 300, 300, 5400, 1},
        {"0.47: and again a slice later", 0.47f, 0, 12000 + 300, 300, 5400, 1},
        {"0.95: a roll of 12000 samples", 0.95f, 0, 12000 + 300, 300, 5400, 1},
        {"0.95: halved to 3000", 0.95f, 0, 18000 + 300, 300, 2400, 1},
        {"0.95: down to 1500 and held there", 0.95f, 0, 24000 + 1500 + 200, 200, 1100, 1},
        {"reverse lane alone: the last grid step backwards", 0, 1, 12000 + 300, 12000 - 1 - 300, 5400, -1},
    };
    for (const auto& f : faelle)
    {
        SCOPED_TRACE(f.name);
        Motor m;
        m.setze(kRepeat, 0, 63, f.repeat);
        m.setze(kReverse, 0, 63, f.reverse);
        const Stereo aus = m.lauf(ein, true);
        EXPECT_LT(abweichungNahe(aus, f.aus, ein, f.quelle, f.n, f.richtung), 1e-4);
        // The second comparison makes sure the engine did something, since the output must also
        // differ from the input at its own position.
        EXPECT_GT(abweichung(aus, f.aus, ein, f.aus, f.n), 0.1) << "not the live input";
    }
}

TEST(BondraySlice, NeutralWhenStoppedOrSkipped)
{
    const Stereo ein = rauschen(2 * viertel);
    struct Fall { const char* name; float chance; bool spielt; };
    const Fall faelle[] = {{"transport stopped", 0, false}, {"every step skipped", 100, true}};
    for (const auto& f : faelle)
    {
        SCOPED_TRACE(f.name);
        // Chance is the share of steps left out, so 100 skips them all. The lanes set below would
        // each be heard if a step were played.
        Motor m({{pChance, f.chance}});
        m.setze(kRepeat, 0, 63, 0.47f);
        m.setze(kGate, 0, 63, 0.0f);
        m.setze(kPitch, 0, 63, 0.0f);
        const Stereo aus = m.lauf(ein, f.spielt);
        // The first 2000 samples are left out of the comparison.
        EXPECT_LT(abweichung(aus, 2000, ein, 2000, 2 * viertel - 2000), 1e-4);
    }
    // Playing, the same gate lane closes the slice output.
    Motor m;
    m.setze(kGate, 0, 63, 0.0f);
    const Stereo aus = m.lauf(ein, true);
    EXPECT_LT(vyxtest::rms(std::span<const float>(aus.l), 4000, 2 * viertel), 1e-4);
}

TEST(BondraySlice, TapeStopGlidesDownAndBack)
{
    Motor m;
    // Points 0 to 31 are the first half of the bar. The rest of the lane keeps its default, at
    // which the speed returns to 1.
    m.setze(kPitch, 0, 31, 0.0f);
    m.lauf(rauschen(viertel), true);   // the first two beats of the bar: tape stop
    // After one of the lane's two beats the speed is partway down, so a jump straight to zero
    // would fail here as much as no slowdown at all.
    EXPECT_LT(m.e->sliceFaktor(), 0.4f);
    EXPECT_GT(m.e->sliceFaktor(), 0.2f);
    m.lauf(rauschen(viertel), true);
    m.lauf(rauschen(viertel + viertel / 2), true);   // stops before the lane blends back into the bar's start
    // The runs add up to 3.5 beats, which is point 56 of 64, well clear of the lane's wrap.
    EXPECT_NEAR(m.e->sliceFaktor(), 1.0f, 1e-3f);
}

TEST(BondrayEcho, TapsSoundOneSpacingApart)
{
    // Positions are counted from the impulse, which sits at sample 100. The windows reach 50
    // samples to either side, and the input is long enough for the last one, which ends at 96150.
    struct Fall { int taps; std::vector<int> laut, still; };
    const Fall faelle[] = {{1, {24000}, {48000, 72000}}, {3, {24000, 48000, 72000}, {96000}}};
    for (const auto& f : faelle)
    {
        // The echo is left on here and the slice path is taken out, so what sounds at a tap's
        // position comes from that tap.
        Motor m({{pTaps, (float) f.taps}, {pTime, 8}, {pFeedback, 0}, {pEchoMix, 100}, {pMix, 100}, {pSliceMix, 0}}, false);
        Stereo ein(110000);
        ein.l[100] = ein.r[100] = 0.5f;
        const Stereo aus = m.lauf(ein, false);
        // Left and right are added, so a tap counts wherever it lies between the channels.
        for (int t : f.laut)
            EXPECT_GT(vyxtest::spitze(std::span<const float>(aus.l).subspan((size_t) (t + 100 - 50), 100)) + vyxtest::spitze(std::span<const float>(aus.r).subspan((size_t) (t + 100 - 50), 100)), 0.05) << t;
        for (int t : f.still)
            EXPECT_LT(vyxtest::spitze(std::span<const float>(aus.l).subspan((size_t) (t + 100 - 50), 100)), 1e-4) << t;
    }
}

TEST(BondrayEcho, ReversedTapsFollowTheirOrder)
{
    struct Fall { int taps; float rev; std::set<int> rueck; };
    // The number of reversed taps is the share of those in use: 25 percent of four is one, 50
    // percent of eight is four. Below 100 percent it is the odd indexes that turn first.
    const Fall faelle[] = {{4, 100, {0, 1, 2, 3}}, {4, 50, {1, 3}}, {4, 25, {1}}, {8, 50, {1, 3, 5, 7}}, {3, 100, {0, 1, 2}}, {1, 100, {0}}, {4, 0, {}}};
    for (const auto& f : faelle)
    {
        Motor m({{pTaps, (float) f.taps}, {pRev, f.rev}});
        m.lauf(Stereo(64), false);
        std::set<int> rueck;
        // Looks at all eight taps, so one beyond the number in use that was marked as reversed
        // would be found.
        for (int k = 0; k < 8; ++k)
            if (m.e->tapRueckZiel(k) > 0.5f) rueck.insert(k);
        EXPECT_EQ(rueck, f.rueck) << f.taps << " taps, rev " << f.rev;
    }
}

TEST(BondrayEcho, FreezeHoldsTheLineUntilReleased)
{
    // Feedback is 0, so without the freeze the echo would die after one pass. Sound that lasts
    // through the silence below can only come from the held line.
    Motor m({{pTaps, 1}, {pTime, 5}, {pFeedback, 0}, {pEchoMix, 100}, {pSliceMix, 0}}, false);
    m.lauf(rauschen(viertel), false);
    m.e->setzeParam(pFreeze, 1);
    const Stereo gehalten = m.lauf(Stereo(4 * viertel), false);
    EXPECT_GT(vyxtest::rms(std::span<const float>(gehalten.l), 3 * viertel, 4 * viertel), 0.01) << "the loop keeps sounding in silence";
    m.e->setzeParam(pFreeze, 0);
    const Stereo frei = m.lauf(Stereo(2 * viertel), false);
    // The first beat after the release may still carry what was in the line. The tap spacing is
    // shorter than a beat, so the second beat must be silent.
    EXPECT_LT(vyxtest::rms(std::span<const float>(frei.l), viertel, 2 * viertel), 1e-4) << "silence enters again after release";
}

TEST(BondrayTracker, ReportsTheInputPitchAndSilence)
{
    struct Fall { double hz; float erwartet; };
    // A frequency of 0 stands for silent input, which must be reported as 0.
    const Fall faelle[] = {{1000, 1000}, {220, 220}, {0, 0}};
    for (const auto& f : faelle)
    {
        Motor m;
        m.setze(kStep, 0, 7, 0.65f);   // steps on the taps want the tracker
        const Stereo ein = f.hz > 0 ? vyxtest::sinus(f.hz, 0.3, 8192) : Stereo(8192);
        m.lauf(ein, false);
        // The fixed 0.01 is there for the silent case, where one percent of the expected value
        // would be no tolerance at all.
        EXPECT_NEAR(m.e->anzeigeTonhoehe(), f.erwartet, f.erwartet * 0.01f + 0.01f) << f.hz;
    }
    Motor ohne;
    ohne.lauf(vyxtest::sinus(1000, 0.3, 8192), false);
    EXPECT_EQ(ohne.e->anzeigeTonhoehe(), 0.0f) << "nothing asks for the pitch";
}

TEST(BondrayEreignis, BounceTimesShrinkTowardTheNextBeat)
{
    Motor m;
    m.setze(kBounce, 0, 63, 1.0f);
    // The start at 0.5 is itself a grid point, so the event begins at once with half a beat, 12000
    // samples, left until the next one.
    m.lauf(rauschen(600), true, 0.5);
    ASSERT_EQ(m.e->ereignisModus(), 2);
    int64_t t[8];
    m.e->bounceZeiten(t);
    // Each gap is about 0.62 of the one before: 4726, 2931, 1817, 1126 and so on. The first gap is
    // chosen so that the seven add up to 12000 and the last bounce lands on the beat.
    const int64_t erwartet[8] = {0, 4726, 7657, 9474, 10600, 11299, 11732, 12000};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(t[i], erwartet[i]) << i;
}

TEST(BondrayEreignis, ForeshadowReplaysTheBarsFirstBeat)
{
    const Stereo ein = rauschen(8 * viertel + 20000, 0.3f, 11);
    Motor m;
    // Points 48 to 63 are the last beat of the bar, and the run below ends 2000 samples into it.
    m.setze(kForeshadow, 48, 63, 1.0f);
    m.lauf(Stereo(3 * viertel + 2000), true);
    EXPECT_FALSE(m.e->vorschauAktiv()) << "not enough audio recorded in the first bar";

    // A fresh engine, because the first one has already moved its transport on and recorded
    // silence.
    Motor n;
    n.setze(kForeshadow, 48, 63, 1.0f);
    const Stereo aus = n.lauf(ein, true);
    // From beat 7 on the bar's first beat (beat 4) comes back, once the level has risen.
    EXPECT_LT(abweichungNahe(aus, 7 * viertel + 2000, ein, 4 * viertel + 2000, 12000), 0.02);
    // At beat 5 the lane is still empty, so the bar's first beat must not be heard there yet.
    EXPECT_GT(abweichung(aus, 5 * viertel, ein, 4 * viertel, 12000), 0.1);
}

TEST(BondrayEreignis, EventModesFromTheirLanes)
{
    struct Fall { int kurve; float wert; int modus; };
    const Fall faelle[] = {{kBounce, 1, 2}, {kSplit, 0.5f, 3}, {kChord, 1, 4}};
    for (const auto& f : faelle)
    {
        Motor m;
        m.setze(f.kurve, 0, 63, f.wert);
        const Stereo aus = m.lauf(rauschen(2 * viertel), true);
        EXPECT_EQ(m.e->ereignisModus(), f.modus) << f.kurve;
        EXPECT_TRUE(vyxtest::endlich(aus));
        EXPECT_LE(vyxtest::spitze(aus), 1.0);
    }
}

TEST(BondrayRobust, HostileInputStaysFiniteAndQuiet)
{
    Motor m({{pFeedback, 95}, {pDrive, 100}, {pTaps, 8}, {pEchoMix, 100}}, false);
    m.setze(kRepeat, 0, 63, 0.95f);
    Stereo ein = rauschen(viertel, 0.9f);
    // Every 97th left sample is replaced. As 97 leaves a remainder of 1 when divided by 3, one
    // huge value is followed by two NaN: 0 gets 1e30, 97 and 194 get NaN, 291 gets 1e30 again.
    // High feedback would keep any of them circulating if it got into the line.
    for (int i = 0; i < viertel; i += 97) ein.l[(size_t) i] = (i % 3) ? keineZahl : 1e30f;
    const Stereo aus = m.lauf(ein, true);
    EXPECT_TRUE(vyxtest::endlich(aus));
    EXPECT_LE(vyxtest::spitze(aus), 1.0);
}

TEST(BondrayKern, CurveCommandsStatusAndPresets)
{
    K_bondray k;
    auto* e = k.dsp.get();
    auto zahlen = [](int n, float v) {
        std::string t;
        for (int i = 0; i < n; ++i) t += (i ? "," : "") + std::to_string(v);
        return t;
    };
    // kurve names the curve to compare before and after. Where the command's own index is invalid,
    // it is just a curve that must not change.
    struct Fall { const char* name; std::string wert; int kurve; bool aendert; float erwartet; };
    // Surplus values are accepted, so 64 for the eight-point curve 6 count as one change, but 63
    // for a lane are refused. Values out of range are clamped. A nan refuses the whole command,
    // unlike setzeKurve, which stores 0 for that point.
    const Fall faelle[] = {
        {"kurve", "6:" + zahlen(8, 0.3f), 6, true, 0.3f},
        {"kurve", "6:" + zahlen(64, 0.7f), 6, true, 0.7f},
        {"kurve", "1:" + zahlen(64, 2.0f), 1, true, 1.0f},
        {"kurve", "12:" + zahlen(64, 0.4f), 0, false, 0},
        {"kurve", "-1:" + zahlen(64, 0.4f), 0, false, 0},
        {"kurve", "0" + zahlen(64, 0.4f), 0, false, 0},
        {"kurve", "0:" + zahlen(63, 0.4f), 0, false, 0},
        {"kurve", "5:0.1,0.2,nan,0.4,0.5,0.6,0.7,0.8", 5, false, 0},
        {"kurven", "0:" + zahlen(64, 0.4f), 0, false, 0},
    };
    for (const auto& f : faelle)
    {
        const uint32_t v = e->kurvenStand();
        const auto vorher = kurve(*e, f.kurve);
        k.extra(f.name, f.wert);
        EXPECT_EQ(e->kurvenStand(), v + (f.aendert ? 1u : 0u)) << f.name << " " << f.wert.substr(0, 12);
        if (f.aendert) EXPECT_EQ(kurve(*e, f.kurve), std::vector<float>((size_t) kurvenPunkte(f.kurve), f.erwartet));
        else EXPECT_EQ(kurve(*e, f.kurve), vorher);
    }
    k.extra("kurven_vorgabe", "");
    EXPECT_EQ(kurve(*e, 6)[0], 0.9f);

    const std::string s = k.anzeigeJson();
    ASSERT_EQ(s.rfind("{\"pos\":0.0000,\"f0\":0.0,\"kv\":", 0), 0u) << s.substr(0, 40);
    std::vector<int> laengen;
    // Starts on the first inner bracket of the nested list and goes from one to the next. A
    // curve's length is its commas plus one, and the list ends where no comma follows the closing
    // bracket.
    for (size_t a = s.find("[[") + 1; a < s.size() && s[a] == '['; a = s.find('[', a + 1))
    {
        const size_t b = s.find(']', a);
        laengen.push_back((int) std::count(s.begin() + (long) a, s.begin() + (long) b, ',') + 1);
        if (s[b + 1] != ',') break;
    }
    EXPECT_EQ(laengen, (std::vector<int>{64, 64, 64, 64, 64, 8, 8, 8, 64, 64, 64, 64}));
    EXPECT_EQ(s.substr(s.size() - 2), "]}");

    const uint32_t v = e->kurvenStand();
    k.presetGewaehlt(1);
    EXPECT_EQ(e->kurvenStand(), v + 12);
    EXPECT_FLOAT_EQ(kurve(*e, kRepeat)[60], 0.95f);
    // 34 is one past the last preset; neither call may touch the curves.
    k.presetGewaehlt(34);
    k.presetGewaehlt(-1);
    EXPECT_EQ(e->kurvenStand(), v + 12);

    std::set<int> ganz;
    for (int i = 0; i < paramZahl; ++i)
        if (k.istGanzzahlig(i)) ganz.insert(i);
    // These are table indexes, so a parameter inserted before any of them shifts the expected set.
    EXPECT_EQ(ganz, (std::set<int>{0, 5, 6, 9, 10, 17, 18, 20, 24}));
    EXPECT_EQ(k.latenz(), 0);
    EXPECT_EQ(k.presetZahl(), 34);
    int n = 0;
    EXPECT_NE(k.presetWerte(3, &n), nullptr);
    EXPECT_EQ(n, 25);
    EXPECT_STREQ(k.presetName(3), "Reverse Snare Echo");

    const std::string alt = k.zustand();
    // Two values where 600 are needed: the text is refused and the state stays whole.
    EXPECT_FALSE(k.zustandLesen("bondray2;0.5,0.5"));
    EXPECT_EQ(k.zustand(), alt);
}

TEST(BondrayKern, FollowSwitchPlaysMajorUntilTheLeaderSends)
{
    K_bondray k;
    std::vector<float> hz(1024);
    auto hat = [&](float f) {
        const int n = k.dsp->skalaFrequenzen(hz.data(), 1024);
        // The tolerance is relative and far below a semitone, which is about 6 percent, so a
        // neighbouring tone cannot pass for the one sought.
        return std::any_of(hz.begin(), hz.begin() + n, [f](float x) { return std::fabs(x / f - 1.0f) < 1e-4f; });
    };
    const float d4 = 293.6648f, fis4 = 369.9944f, f4 = 349.2282f;
    // Root 2 is D. D major has F# and no F, and the leader's D minor sent below has F and no F#,
    // so these two tones tell the scales apart.
    k.setzeFolgeGrundton(true, 2);
    EXPECT_TRUE(hat(d4) && hat(fis4));
    EXPECT_FALSE(hat(f4));
    const float moll[] = {0, 200, 300, 500, 700, 800, 1000};
    k.setzeSkala(62, moll, 7, 1200, 440);
    EXPECT_TRUE(hat(f4));
    // Root 4 is E, and E major has no F either, so finding F shows that the leader's scale is
    // still in force.
    k.setzeFolgeGrundton(true, 4);
    EXPECT_TRUE(hat(f4)) << "a Root change keeps the leader's scale";
    k.setzeFolgeGrundton(false, 4);
    EXPECT_TRUE(hat(f4) && hat(fis4)) << "12 tones once off";
}

TEST(BondrayPresets, EveryPresetRendersInTimeWithTheTransport)
{
    const Stereo ein = rauschen(4 * viertel, 0.4f, 5);
    for (int z = 0; z < presetZahl; ++z)
    {
        SCOPED_TRACE(presetZeile(z).name);
        K_bondray k;
        const auto& p = presetZeile(z);
        for (int i = 0; i < paramZahl; ++i) k.setzeParam(i, p.werte[i]);
        // Brings in the preset's curves; the parameter values have been set one by one before it.
        k.presetGewaehlt(z);
        const uint8_t akkord[] = {60, 64, 67};
        k.setzeAkkord(akkord, 3, 0);
        k.allesAus();
        // The kernel renders in place, so ein is kept apart as the dry reference for the last
        // check.
        Stereo s = ein;
        for (int a = 0; a < s.laenge(); a += 480)
        {
            // The position is the block's start in quarter notes: sample 480 is 480 / 24000 =
            // 0.02. The 200 blocks cover exactly one bar, so the lanes run through once.
            k.transport(true, 120.0, a / (double) viertel, 4.0);
            k.rechne(s.l.data() + a, s.r.data() + a, std::min(480, s.laenge() - a));
        }
        EXPECT_TRUE(vyxtest::endlich(s));
        EXPECT_LE(vyxtest::spitze(s), 1.0);
        EXPECT_GT(vyxtest::rms(std::span<const float>(s.l)), 0.01);
        EXPECT_GT(abweichung(s, 0, ein, 0, s.laenge()), 0.05) << "not the dry input";
    }
}
