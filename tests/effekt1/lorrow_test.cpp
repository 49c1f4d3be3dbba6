/*
 * Tests the reverb on four levels: its clamped table, the parameter and preset tables, the signal
 * engine, and the kernel through which a host drives it. Most sound tests set parameters by id,
 * run buffers in place and then compare energies, decay times or exact samples. Exact equality is
 * used where two routes must agree bit for bit, such as block against single-sample processing,
 * cleared against fresh, or different block sizes. Scale tests hand the parameters on first and
 * then read back the snapped shift.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>
#include "effekt1/lorrow/K_lorrow.h"
#include "effekt1/lorrow/Lorrow.h"
#include "effekt1/lorrow/LorrowParameter.h"
#include "effekt1/lorrow/LorrowZustand.h"
#include "effekt1/lorrow/Tabelle.h"
#include "support/Messen.h"

using vyxquib::Lorrow;
using vyxtest::verarbeiten;

namespace
{
constexpr double rate = vyxtest::abtastRate;

void setze(Lorrow& e, const char* id, float wert)
{
    const int i = e.paramIndex(id);
    // Stops an unknown id from reaching setzeParam as -1. A fatal assertion returns from this
    // helper only, so the calling test goes on, marked as failed.
    ASSERT_GE(i, 0) << id;
    e.setzeParam(i, wert);
}

float presetWert(const vyxquib::LorrowPreset& p, int index)
{
    for (int j = 0; j < p.anzahl; ++j)
        if (p.paare[j].index == index) return p.paare[j].wert;
    // NaN fails equality and both ordered comparisons, so a preset that lacks the parameter cannot
    // slip through a check by its caller.
    return std::numeric_limits<float>::quiet_NaN();
}
} // namespace

TEST(LorrowTabelle, KlemmtJedenIndex)
{
    double w[4] = {10, 11, 12, 13};
    vyxquib::Tabelle t{w, 4};
    // The index is truncated and then held to 0..3: 2.9 reads entry 2, 10 reads entry 3, and NaN
    // reads entry 0.
    EXPECT_EQ(t.lesen(-3.5), 10);
    EXPECT_EQ(t.lesen(2.9), 12);
    EXPECT_EQ(t.lesen(10), 13);
    EXPECT_EQ(t.lesen(std::nan("")), 10);
    EXPECT_EQ(t.lesen(1e12), 10);   // beyond 32 bits counts as the lowest integer
    // Takes the value first and the index second, and returns the value written; 3.7 lands on
    // entry 3.
    EXPECT_EQ(t.schreiben(5, 3.7), 5);
    EXPECT_EQ(w[3], 5);
}

TEST(LorrowParameter, TabelleWieVerdrahtet)
{
    Lorrow e;
    ASSERT_EQ(e.paramAnzahl(), 31);
    EXPECT_STREQ(e.name(), "Vyx Lorrow");
    // This order is the public index that presets and the kernel tests use as bare numbers: 7 is
    // shift, 9 wet, 16 freeze, 17 gain, 18 limit and 23 follow.
    const char* ids[31] = {"mode", "amount", "mode2", "amount2", "ring_hz", "ring_hz2", "shape", "shift",
                           "matrix", "wet", "size", "decay", "tone", "predelay", "width", "moddepth",
                           "freeze", "gain", "limit", "lines", "lfo_rate", "lfo_depth", "lfo_target",
                           "follow", "shimmer", "shim_st", "duck", "duck_rel", "diffusion", "lowcut", "highcut"};
    for (int i = 0; i < 31; ++i)
    {
        EXPECT_STREQ(e.paramInfo(i)->id, ids[i]);
        EXPECT_EQ(e.paramIndex(ids[i]), i);
        // The cast relies on info being the first member of LorrowParam; with another member in
        // front of it, the row would be read from a wrong address.
        const auto* zeile = reinterpret_cast<const vyxquib::LorrowParam*>(e.paramInfo(i));
        // DSP slot 19 belongs to no parameter, so 19 to 22 move up by one: lines at 19 uses slot
        // 20 and lfo_target at 22 uses slot 23. follow has no slot and gets -1, and from 24 on the
        // numbers agree again.
        const int erwartet = i <= 18 ? i : (i <= 22 ? i + 1 : (i == 23 ? -1 : i));
        EXPECT_EQ(zeile->dspIndex, erwartet) << ids[i];
    }
    EXPECT_EQ(e.paramIndex("nope"), -1);
    EXPECT_EQ(e.paramInfo(31), nullptr);

    struct Fall { const char* id; float min, max, standard, skew; const char* unit; int art; int wahlen; };
    // In these rows kind 1 has no value names, kind 2 has one name for each whole step from 0 to
    // max, and kind 3 has two. mode with a maximum of 4 therefore has 5.
    const Fall faelle[] = {
        {"mode", 0, 4, 0, 1, "", 2, 5},          {"shift", -12, 12, 12, 1, "st", 1, 0},
        {"matrix", 0, 1, 0, 1, "", 2, 2},        {"wet", 0, 100, 40, 1, "%", 1, 0},
        {"size", 5, 100, 60, 1, "%", 1, 0},      {"predelay", 0, 500, 10, 1, "ms", 1, 0},
        {"width", 0, 200, 100, 1, "%", 1, 0},    {"freeze", 0, 1, 0, 1, "", 3, 2},
        {"gain", -24, 24, 0, 1, "dB", 1, 0},     {"lines", 0, 2, 1, 1, "", 2, 3},
        {"lfo_target", 0, 2, 1, 1, "", 2, 3},    {"follow", 0, 1, 0, 1, "", 3, 2},
        {"shim_st", 0, 3, 0, 1, "", 2, 4},       {"duck_rel", 20, 2000, 300, 3, "ms", 1, 0},
        {"lowcut", 20, 1000, 20, 3, "Hz", 1, 0}, {"highcut", 1000, 20000, 20000, 3, "Hz", 1, 0},
    };
    for (const Fall& f : faelle)
    {
        const int i = e.paramIndex(f.id);
        const auto* p = e.paramInfo(i);
        EXPECT_EQ(p->min, f.min) << f.id;
        EXPECT_EQ(p->max, f.max) << f.id;
        EXPECT_EQ(p->standard, f.standard) << f.id;
        EXPECT_EQ(p->skew, f.skew) << f.id;
        EXPECT_STREQ(p->unit, f.unit) << f.id;
        EXPECT_EQ(e.paramArt(i), f.art) << f.id;
        int n = 0;
        // The name list ends with a null pointer. A parameter without names returns null and
        // leaves the count at 0.
        if (const char* const* w = e.paramWerte(i))
            while (w[n]) ++n;
        EXPECT_EQ(n, f.wahlen) << f.id;
    }
    EXPECT_STREQ(e.paramWerte(e.paramIndex("shim_st"))[3], "+19");
}

TEST(LorrowPresets, AlleZeilenFolgenDenRegeln)
{
    Lorrow e;
    ASSERT_EQ(e.presetAnzahl(), 75);
    EXPECT_EQ(vyxquib::lorrowPresetFehler(), 0);
    for (int r = 0; r < 75; ++r)
    {
        const auto* p = e.presetInfo(r);
        // 29 is the 31 parameters without limit and follow. Together with the strictly rising
        // indices below, this means that each other parameter appears exactly once.
        ASSERT_EQ(p->anzahl, 29) << r;
        int vorher = -1;
        for (int j = 0; j < p->anzahl; ++j)
        {
            const int i = p->paare[j].index;
            EXPECT_GT(i, vorher) << r;   // table order
            vorher = i;
            EXPECT_NE(i, 18) << r;       // never "limit"
            EXPECT_NE(i, 23) << r;       // never "follow"
            EXPECT_GE(p->paare[j].wert, e.paramInfo(i)->min) << p->name << " " << e.paramInfo(i)->id;
            EXPECT_LE(p->paare[j].wert, e.paramInfo(i)->max) << p->name << " " << e.paramInfo(i)->id;
        }
        // Wet is 40 and freeze is off in every preset, and the gain stays within a fixed band.
        EXPECT_EQ(presetWert(*p, 9), 40.0f) << p->name;
        EXPECT_EQ(presetWert(*p, 16), 0.0f) << p->name;
        EXPECT_GE(presetWert(*p, 17), 7.1f) << p->name;
        EXPECT_LE(presetWert(*p, 17), 22.6f) << p->name;
    }
    struct Name { int zeile; const char* name; const char* kategorie; };
    const Name namen[] = {{0, "Small Room", "Clean"},         {8, "Grand Ballroom", "Clean"},
                          {9, "Octave Up", "Shimmer"},        {20, "Nineteenth Sky", "Shimmer"},
                          {21, "Vocal Plate Duck", "Ducked"}, {27, "Diffuse Room", "Diffuse"},
                          {33, "Wool Chamber", "Diffuse"},    {34, "Dark Hall", "Dark"},
                          {40, "Deep Well", "Dark"},          {44, "Sub Ring", "Ring"},
                          {47, "Octave Fold", "Rectify"},     {55, "Heavy Cathedral Drive", "Drive"},
                          {56, "Drifting Hall", "Motion"},    {67, "Vast Orchestra", "Wild"},
                          {68, "Warm Crunch", "Duo"},         {74, "Shifted Fold Hall", "Duo"}};
    for (const Name& n : namen)
    {
        EXPECT_STREQ(e.presetName(n.zeile), n.name);
        EXPECT_STREQ(e.presetKategorie(n.zeile), n.kategorie);
    }
}

TEST(LorrowPresets, KennzeichnendeZeilen)
{
    Lorrow e;
    struct Wert { const char* id; float wert; };
    struct Zeile { int zeile; std::vector<Wert> werte; };
    // Picks rows from different categories and compares the values that characterise them, by id,
    // so a shifted or swapped column shows up.
    const Zeile zeilen[] = {
        {0, {{"size", 25}, {"decay", 25}, {"tone", 70}, {"predelay", 5}, {"width", 90}, {"moddepth", 10}, {"gain", 15.2f}, {"mode", 0}, {"lines", 1}}},
        {2, {{"matrix", 1}, {"size", 95}, {"decay", 85}, {"tone", 55}, {"predelay", 40}, {"width", 120}, {"moddepth", 25}, {"gain", 12.3f}}},
        {5, {{"size", 30}, {"decay", 35}, {"tone", 75}, {"predelay", 0}, {"moddepth", 10}, {"gain", 13.4f}, {"lines", 0}, {"width", 100}}},
        {13, {{"lines", 2}, {"shimmer", 60}, {"diffusion", 40}, {"highcut", 12000}, {"gain", 12.2f}, {"width", 150}}},
        {21, {{"duck", 60}, {"duck_rel", 250}, {"lowcut", 200}, {"highcut", 10000}, {"lines", 0}, {"gain", 12.6f}}},
        {41, {{"mode", 2}, {"amount", 40}, {"ring_hz", 440}, {"gain", 15.6f}, {"size", 55}}},
        {47, {{"mode", 3}, {"shape", 100}, {"decay", 55}, {"gain", 19}, {"size", 60}}},
        {58, {{"mode", 4}, {"amount", 45}, {"shift", 7}, {"matrix", 1}, {"lfo_rate", 35}, {"lfo_depth", 30}, {"lfo_target", 2}, {"gain", 15.1f}}},
        {72, {{"mode", 3}, {"amount", 60}, {"mode2", 2}, {"amount2", 35}, {"ring_hz", 800}, {"ring_hz2", 800}, {"shape", 90}, {"decay", 72}, {"tone", 62}, {"predelay", 0}, {"width", 110}, {"gain", 22.1f}, {"lowcut", 100}, {"highcut", 9000}}},
    };
    for (const Zeile& z : zeilen)
        for (const Wert& w : z.werte)
            EXPECT_FLOAT_EQ(presetWert(*e.presetInfo(z.zeile), e.paramIndex(w.id)), w.wert) << z.zeile << " " << w.id;

    // Loading a preset into the engine keeps "limit" and "follow".
    setze(e, "limit", 1);
    setze(e, "follow", 1);
    // Both indices lie just outside the 75 rows.
    e.presetLaden(75);   // ignored
    e.presetLaden(-1);   // ignored
    e.presetLaden(58);
    e.parameterUebertragen();
    // Preset 58 has a shift of 7, and no scale is set, so the value arrives unchanged.
    EXPECT_DOUBLE_EQ(e.quantisiert(), 7.0);
}

TEST(LorrowSkala, SchnapptVersatzAufStufen)
{
    const float dur[] = {0, 200, 400, 500, 700, 900, 1100};
    struct Fall { float shift; double erwartet; };
    // Shifts are in semitones, scale steps in cents. 6 lies midway between 500 and 700 and goes to
    // the lower one, as does 11.5 between 1100 and 1200. Below zero the scale repeats: -120 cents
    // is nearest to 1100 - 1200 = -100.
    const Fall faelle[] = {{6, 5}, {7, 7}, {11.5f, 11}, {-12, -12}, {12, 12}, {0.9f, 0}, {-1.2f, -1}};
    for (const Fall& f : faelle)
    {
        Lorrow e;
        e.setzeSkala(true, dur, 7, 1200);
        setze(e, "shift", f.shift);
        // Hands the parameter values on to the DSP side; the snapped shift is read after this
        // step.
        e.parameterUebertragen();
        EXPECT_DOUBLE_EQ(e.quantisiert(), f.erwartet) << f.shift;
    }

    Lorrow e;
    // Period 700 with steps 0, 200, 400: 1100 is nearer than 1400.
    const float kurz[] = {0, 200, 400};
    e.setzeSkala(true, kurz, 3, 700);
    setze(e, "shift", 12);
    e.parameterUebertragen();
    EXPECT_DOUBLE_EQ(e.quantisiert(), 11.0);

    // Unsorted list keeps 0, 700, 900: 5 semitones snap to 7.
    const float wirr[] = {700, 400, 900};
    e.setzeSkala(true, wirr, 3, 1200);
    setze(e, "shift", 5);
    e.parameterUebertragen();
    EXPECT_DOUBLE_EQ(e.quantisiert(), 7.0);

    // Trailing period with periode 0: 1200 becomes the period and is dropped as a step.
    std::vector<float> chrom;
    for (int i = 1; i <= 12; ++i) chrom.push_back(100.0f * i);
    e.setzeSkala(true, chrom.data(), 12, 0);
    setze(e, "shift", 6.4f);
    e.parameterUebertragen();
    EXPECT_DOUBLE_EQ(e.quantisiert(), 6.0);

    // Period not positive, snapping switched off, or an unusable list: raw value passes.
    const float null[] = {-5, 0};
    const float kaputt[] = {std::nanf(""), std::numeric_limits<float>::infinity()};
    // The engine is the one used above, so a leftover chromatic scale would turn 6.3 into 6 in the
    // first case.
    for (int fall = 0; fall < 4; ++fall)
    {
        if (fall == 0) e.setzeSkala(true, null, 2, 1);
        if (fall == 1) e.setzeSkala(false, dur, 7, 1200);
        if (fall == 2) e.setzeSkala(true, nullptr, 7, 1200);
        if (fall == 3) e.setzeSkala(true, kaputt, 2, std::numeric_limits<float>::infinity());
        setze(e, "shift", 6.3f);
        e.parameterUebertragen();
        EXPECT_NEAR(e.quantisiert(), 6.3, 1e-6) << fall;
    }

    // 200 rising steps: only 0 and the first 129 are kept, so 150 semitones... are clamped
    // to 24; a value inside the kept range snaps to its own step.
    std::vector<float> viele;
    for (int i = 1; i <= 200; ++i) viele.push_back(10.0f * i);
    // The period of 5000 puts the next repetition far away, so that for 2000 cents the last kept
    // step is still the nearest.
    e.setzeSkala(true, viele.data(), 200, 5000);
    setze(e, "shift", 12.84f);   // 1284 cents: nearest kept step 1280
    e.parameterUebertragen();
    EXPECT_NEAR(e.quantisiert(), 12.8, 1e-9);
    setze(e, "shift", 20);       // 2000 cents: beyond the last kept step 1290 -> 1290
    e.parameterUebertragen();
    EXPECT_NEAR(e.quantisiert(), 12.9, 1e-9);
}

namespace
{
// Reverb time from the Schroeder decay of a 1 kHz burst, fitted between -5 and -25 dB.
double nachhallZeit(float decay, float lines, float matrix, float size)
{
    Lorrow e;
    setze(e, "wet", 100);
    setze(e, "moddepth", 0);
    setze(e, "tone", 100);
    setze(e, "predelay", 0);
    setze(e, "decay", decay);
    setze(e, "lines", lines);
    setze(e, "matrix", matrix);
    setze(e, "size", size);   // short lines: enough echoes per reverb time for a clean slope
    // The same law the test expects: decay 0 gives 0.3 s, 50 gives about 1.9 s and 100 gives 12 s.
    // Here it only sizes the buffer, so that the tail has room to fall past -25 dB.
    const double t60 = 0.3 * std::pow(40.0, decay / 100.0);
    const size_t n = (size_t) ((1.1 * t60 + 0.3) * rate);
    vyxtest::Stereo s((int) n);
    for (int i = 0; i < 480; ++i)   // 10 ms Hann-windowed burst, small enough to stay linear
    {
        const double w = 0.5 - 0.5 * std::cos(2 * M_PI * i / 480.0);
        s.l[(size_t) i] = s.r[(size_t) i] = (float) (0.1 * w * std::sin(2 * M_PI * 1000.0 * i / rate));
    }
    verarbeiten(e, s.l, s.r);
    const int i5 = vyxtest::abfallZeit(s, 5), i25 = vyxtest::abfallZeit(s, 25);
    const double t5 = i5 < 0 ? -1.0 : (double) i5 / rate, t25 = i25 < 0 ? -1.0 : (double) i25 / rate;
    if (t5 < 0 || t25 <= t5) return -1;
    // From -5 to -25 dB is 20 dB, a third of 60. Starting at -5 leaves out the very beginning of
    // the decay.
    return 3.0 * (t25 - t5);
}
} // namespace

TEST(LorrowKlang, NachhallZeitFolgtDecay)
{
    struct Fall { float decay, lines, matrix, size; };
    const Fall faelle[] = {{0, 1, 0, 12}, {25, 1, 0, 30}, {50, 1, 0, 30}, {40, 0, 1, 30}, {40, 2, 0, 30}, {70, 1, 1, 40}};
    for (const Fall& f : faelle)
    {
        const double soll = 0.3 * std::pow(40.0, f.decay / 100.0);
        const double ist = nachhallZeit(f.decay, f.lines, f.matrix, f.size);
        // The tolerance is 15 percent of the target, so a short decay is held to a tighter
        // absolute limit than a long one.
        EXPECT_NEAR(ist, soll, 0.15 * soll) << "decay " << f.decay << " lines " << f.lines;
    }
}

TEST(LorrowKlang, ImpulsAntwortEndlichUndAbklingend)
{
    Lorrow e;
    setze(e, "wet", 100);
    setze(e, "decay", 20);
    std::vector<float> l(48000 * 3, 0.0f), r(48000 * 3, 0.0f);
    l[0] = r[0] = 1.0f;
    verarbeiten(e, l, r);
    double frueh = 0, spaet = 0;
    for (size_t i = 0; i < l.size(); ++i)
    {
        ASSERT_TRUE(std::isfinite(l[i]) && std::isfinite(r[i])) << i;
        // Both windows hold 24000 samples, the first and the last half second of three, so the
        // energies compare directly. The factor 1e-4 asks for a drop of at least 40 dB.
        if (i < 24000) frueh += (double) l[i] * l[i] + (double) r[i] * r[i];
        if (i >= 120000) spaet += (double) l[i] * l[i] + (double) r[i] * r[i];
    }
    EXPECT_GT(frueh, 1e-4);
    EXPECT_LT(spaet, frueh * 1e-4);
}

TEST(LorrowKlang, TrockenBleibtUnveraendert)
{
    Lorrow e;
    setze(e, "wet", 0);
    setze(e, "predelay", 0);
    std::vector<float> l(4096), r(4096);
    for (size_t i = 0; i < l.size(); ++i)
    {
        l[i] = (float) std::sin(0.01 * i);
        r[i] = (float) std::cos(0.013 * i) * 0.5f;
    }
    // Processing works in place, so the dry input must be copied beforehand. The comparison is
    // exact: with wet at 0, not even rounding may touch the signal.
    auto lo = l, ro = r;
    verarbeiten(e, l, r);
    EXPECT_EQ(l, lo);
    EXPECT_EQ(r, ro);
}

// The smoothing rests once a step moves nothing; a new target must wake it: wet from 100 to
// 0 after half a second of a settled reverb leaves only the dry input a second later.
TEST(LorrowKlang, RuhendeGlaettungFolgtNeuemZiel)
{
    Lorrow e;
    setze(e, "wet", 100);
    setze(e, "predelay", 0);
    // ab is the sample at which the tone goes on, so the second buffer joins the first without a
    // jump in phase.
    auto ton = [](size_t n, size_t ab, std::vector<float>& l, std::vector<float>& r) {
        l.resize(n);
        r.resize(n);
        for (size_t i = 0; i < n; ++i)
        {
            l[i] = (float) std::sin(0.01 * (double) (ab + i));
            r[i] = (float) std::cos(0.013 * (double) (ab + i)) * 0.5f;
        }
    };
    std::vector<float> l, r;
    ton(24000, 0, l, r);
    verarbeiten(e, l, r);
    setze(e, "wet", 0);
    ton(72000, 24000, l, r);
    // Taken before the call that overwrites the buffers. The exact match at the end requires that
    // wet has truly arrived at 0, not merely come close to it.
    const std::vector<float> lo(l.end() - 4096, l.end()), ro(r.end() - 4096, r.end());
    verarbeiten(e, l, r);
    EXPECT_EQ(std::vector<float>(l.end() - 4096, l.end()), lo);
    EXPECT_EQ(std::vector<float>(r.end() - 4096, r.end()), ro);
}

TEST(LorrowKlang, BegrenzerWeichUeber08)
{
    struct Fall { float ein; float aus; };
    // Above 0.8 the curve is 0.8 + 0.2 * tanh((x - 0.8) / 0.2), mirrored for negative input. For
    // 1.0 this is 0.8 + 0.2 * tanh(1) = 0.9523; 0.8 and below pass unchanged.
    const Fall faelle[] = {{1.0f, 0.9523f}, {2.0f, (float) (0.8 + 0.2 * std::tanh(6.0))}, {-1.0f, -0.9523f}, {0.8f, 0.8f}, {0.5f, 0.5f}};
    for (const Fall& f : faelle)
    {
        Lorrow e;
        setze(e, "wet", 0);
        setze(e, "limit", 1);
        float l = f.ein, r = f.ein;
        // One sample on a new engine: wet and limit have to hold from the very first sample,
        // without a fade from their defaults.
        e.verarbeite(&l, &r, 1);
        EXPECT_NEAR(l, f.aus, 1e-4) << f.ein;
        EXPECT_NEAR(r, f.aus, 1e-4) << f.ein;
    }
}

TEST(LorrowKlang, NichtEndlichesHineinEndlichesHeraus)
{
    Lorrow e;
    setze(e, "wet", 100);
    setze(e, "mode", 3);
    setze(e, "mode2", 4);
    setze(e, "shimmer", 80);
    setze(e, "diffusion", 60);
    e.setzeParam(e.paramIndex("decay"), std::numeric_limits<float>::quiet_NaN());
    e.setzeParam(e.paramIndex("shape"), 400.0f);   // out of range: must not reach sqrt(<0)
    std::vector<float> l(8192, 0.0f), r(8192, 0.0f);
    const float schlecht[] = {std::nanf(""), std::numeric_limits<float>::infinity(),
                              -std::numeric_limits<float>::infinity(), 3e38f};
    // Left gets the bad values at 0, 7, 14 and 21, right at 1, 6, 11 and 16, so no sample is bad
    // on both sides at once.
    for (int i = 0; i < 4; ++i) l[(size_t) i * 7] = r[(size_t) i * 5 + 1] = schlecht[i];
    // The only usable input, placed after the last bad sample. Energy in the output shows that the
    // network was not left silent or poisoned.
    l[100] = r[100] = 0.5f;
    verarbeiten(e, l, r);
    double energie = 0;
    for (size_t i = 0; i < l.size(); ++i)
    {
        ASSERT_TRUE(std::isfinite(l[i]) && std::isfinite(r[i])) << i;
        energie += (double) l[i] * l[i];
    }
    EXPECT_GT(energie, 0.0);   // the reverb still sounds after the bad samples
}

TEST(LorrowKlang, LeerenSchneidetDenNachhall)
{
    Lorrow e;
    setze(e, "wet", 100);
    // A decay of 90 means about 8.3 s, so after these 20000 samples the tail would still be
    // clearly present if anything survived the clearing.
    setze(e, "decay", 90);
    std::vector<float> l(20000, 0.0f), r(20000, 0.0f);
    l[0] = r[0] = 1.0f;
    verarbeiten(e, l, r);
    e.leeren();
    std::fill(l.begin(), l.end(), 0.0f);
    std::fill(r.begin(), r.end(), 0.0f);
    verarbeiten(e, l, r);
    for (size_t i = 0; i < l.size(); ++i)
    {
        // Compares with exact zero: any remainder in a delay line or filter would show.
        ASSERT_EQ(l[i], 0.0f) << i;
        ASSERT_EQ(r[i], 0.0f) << i;
    }
}

TEST(LorrowZustand, LeerenSchreibtNurBenutztenSpeicher)
{
    // L clears, B runs a block of 64, S one sample, 0 an empty block.
    struct Fall { const char* name; const char* folge; int leerungen; };
    // The count rises just when there is something to clear: the first L after processing counts,
    // a second L does not, and a block of length 0 does not count as use.
    const Fall faelle[] = {
        {"right after it was made, as the host does after preparing", "L", 0},
        {"twice without a sample between", "LL", 0},
        {"after an empty block", "0L", 0},
        {"after a block", "BL", 1},
        {"after one sample", "SL", 1},
        {"again before the next block", "BLL", 1},
        {"after every block", "BLBL", 2},
    };
    for (const Fall& f : faelle)
    {
        vyxquib::LorrowZustand z;
        float l[64], r[64];
        for (const char* c = f.folge; *c != 0; ++c)
        {
            // Refilled before each step because verarbeite writes its result into the same arrays.
            std::fill(std::begin(l), std::end(l), 0.25f);
            std::fill(std::begin(r), std::end(r), -0.25f);
            const double ein[2] = {0.25, -0.25};
            double aus[2];
            if (*c == 'L') z.leeren();
            if (*c == 'B') z.verarbeite(l, r, 64);
            if (*c == 'S') z.rechne(ein, aus);
            if (*c == '0') z.verarbeite(l, r, 0);
        }
        EXPECT_EQ(z.speicherLeerungen(), f.leerungen) << f.name;
    }
}

// While no control moves, a block runs in stretches whose reads of the network run ahead of
// its writes; sample by sample (rechne) every sample takes its whole path in turn. Both give
// the same bits: with the shortest lines at the deepest modulation, where a stretch barely
// fits before the reads reach its writes, with every line count, stage, matrix and output
// stage, with controls that move every sample (no stretches), and across a change of setting
// between blocks, whose smoothing runs sample by sample until it rests again.
TEST(LorrowZustand, StreckenWieEinzelneSamples)
{
    struct Fall
    {
        const char* name;
        std::vector<std::pair<const char*, float>> werte, spaeter;
    };
    const Fall faelle[] = {
        {"defaults, 8 lines", {}, {}},
        {"shortest lines, deepest modulation", {{"size", 5}, {"moddepth", 100}}, {}},
        {"4 lines, Householder, low and high cut", {{"lines", 0}, {"matrix", 1}, {"lowcut", 200}, {"highcut", 9000}}, {}},
        {"16 lines, shift and ring stages", {{"lines", 2}, {"mode", 4}, {"mode2", 2}, {"size", 20}, {"moddepth", 60}}, {}},
        {"rectifier, saturation, diffusion", {{"mode", 3}, {"mode2", 1}, {"shape", 90}, {"diffusion", 70}}, {}},
        {"ducking, limiter, half freeze", {{"duck", 80}, {"limit", 1}, {"gain", 24}, {"wet", 100}, {"freeze", 0.5f}}, {}},
        {"no modulation, no pre-delay", {{"moddepth", 0}, {"predelay", 0}}, {}},
        {"LFO on size", {{"lfo_depth", 50}, {"lfo_target", 0}, {"lfo_rate", 90}}, {}},
        {"shimmer", {{"shimmer", 40}, {"shim_st", 1}}, {}},
        {"size and lines changed halfway", {{"size", 40}}, {{"size", 8}, {"lines", 2}, {"moddepth", 100}}},
        // The LFO's phase turns in the stretches too; from halfway on it sets the tone.
        {"LFO turned on halfway", {}, {{"lfo_depth", 60}, {"lfo_target", 1}}},
    };
    // The table's defaults with the case's values, as the engine hands them on.
    const auto setzen = [](vyxquib::LorrowZustand& z, const std::vector<std::pair<const char*, float>>& werte) {
        const vyxquib::LorrowParam* p = vyxquib::lorrowParameter();
        for (int i = 0; i < vyxquib::lorrowParamZahl; ++i)
        {
            double wert = p[i].info.standard;
            // The search runs on after a match, so the last entry for an id wins. The change
            // halfway depends on this: with size 40 followed by size 8, 8 is used.
            for (const auto& [id, w] : werte)
                if (std::strcmp(id, p[i].info.id) == 0) wert = w;
            // follow has no DSP slot and is skipped. Values are clamped here because they are
            // written straight into the state, past setzeParam.
            if (p[i].dspIndex >= 0) z.param[p[i].dspIndex] = std::clamp(wert, (double) p[i].info.min, (double) p[i].info.max);
        }
    };
    // 97 does not divide the length: 371 full blocks leave a last one of 13, so block limits fall
    // at changing places and a short block is covered too.
    constexpr int laenge = 36000, block = 97;
    for (const Fall& f : faelle)
    {
        auto a = std::make_unique<vyxquib::LorrowZustand>(), b = std::make_unique<vyxquib::LorrowZustand>();
        setzen(*a, f.werte);
        setzen(*b, f.werte);
        std::vector<float> l(laenge), r(laenge);
        uint32_t zufall = 5;
        for (int i = 0; i < laenge; ++i)
        {
            // A fixed seed and unsigned wrap-around give the same noise on each run. Dropping the
            // low 8 bits leaves 24, which are scaled to -0.5 up to just under 0.5.
            zufall = zufall * 1664525u + 1013904223u;
            // After 6000 samples the noise stops and the two sine tones go on alone.
            const double rauschen = i < 6000 ? ((double) (zufall >> 8) / 16777216.0 - 0.5) : 0.0;
            l[(size_t) i] = (float) (0.6 * rauschen + 0.2 * std::sin(0.021 * i));
            r[(size_t) i] = (float) (0.5 * rauschen - 0.2 * std::cos(0.017 * i));
        }
        // a overwrites these copies, while b reads the untouched l and r, so both get the same
        // input.
        std::vector<float> la = l, ra = r;
        for (int start = 0; start < laenge; start += block)
        {
            // The window is one block wide, so exactly one block start meets it, here 18042. Both
            // states change before the same sample.
            if (start >= laenge / 2 && start < laenge / 2 + block && !f.spaeter.empty())
            {
                std::vector<std::pair<const char*, float>> alle = f.werte;
                alle.insert(alle.end(), f.spaeter.begin(), f.spaeter.end());
                setzen(*a, alle);
                setzen(*b, alle);
            }
            const int n = std::min(block, laenge - start);
            a->verarbeite(la.data() + start, ra.data() + start, n);
            for (int i = start; i < start + n; ++i)
            {
                const double ein[2] = {l[(size_t) i], r[(size_t) i]};
                double aus[2];
                b->rechne(ein, aus);
                // rechne delivers doubles; they are rounded to float as in the block output before
                // the exact comparison.
                ASSERT_EQ(la[(size_t) i], (float) aus[0]) << f.name << ", sample " << i;
                ASSERT_EQ(ra[(size_t) i], (float) aus[1]) << f.name << ", sample " << i;
            }
        }
    }
}

TEST(LorrowKlang, NachDemLeerenDieselbenBytesWieFrisch)
{
    const auto anregung = [](std::vector<float>& l, std::vector<float>& r) {
        for (size_t i = 0; i < l.size(); ++i)
        {
            l[i] = (float) (0.5 * std::sin(0.031 * (double) i) * std::exp(-1e-4 * (double) i));
            r[i] = (float) (0.4 * std::cos(0.017 * (double) i));
        }
    };
    const auto neu = [] {
        auto e = std::make_unique<Lorrow>();
        e->presetLaden(10);
        e->vorbereiten(64);
        return e;
    };
    std::vector<float> l(30000), r(30000), lf(30000), rf(30000);
    auto gespielt = neu();
    anregung(l, r);
    verarbeiten(*gespielt, l, r);
    gespielt->leeren();
    // The buffers hold the first run's output by now, so the input has to be generated again.
    anregung(l, r);
    verarbeiten(*gespielt, l, r);

    auto frisch = neu();
    frisch->leeren();   // what the host does right after preparing
    anregung(lf, rf);
    verarbeiten(*frisch, lf, rf);
    // Compares bytes rather than values, so even a zero with a different sign would count as a
    // difference.
    ASSERT_EQ(std::memcmp(l.data(), lf.data(), l.size() * sizeof(float)), 0);
    ASSERT_EQ(std::memcmp(r.data(), rf.data(), r.size() * sizeof(float)), 0);
}

TEST(LorrowKlang, FollowUndFalscheIndizesAendernNichts)
{
    Lorrow a, b;
    b.setzeParam(b.paramIndex("follow"), 1);
    // 31 is the first index past the table. Neither it nor -1 may change a neighbouring value.
    b.setzeParam(31, 77);
    b.setzeParam(-1, 77);
    std::vector<float> la(6000), ra(6000);
    // 2000 samples of tone, then silence, so the comparison also covers the tail.
    for (size_t i = 0; i < la.size(); ++i) la[i] = ra[i] = (float) std::sin(0.05 * i) * (i < 2000 ? 0.5f : 0.0f);
    auto lb = la, rb = ra;
    verarbeiten(a, la, ra);
    verarbeiten(b, lb, rb);
    EXPECT_EQ(la, lb);
    EXPECT_EQ(ra, rb);
}

TEST(LorrowKern, PresetsUndGanzzahligeParameter)
{
    vyxvst::K_lorrow k;
    EXPECT_FALSE(k.istInstrument());
    EXPECT_TRUE(k.hatLeiterParameter());
    ASSERT_EQ(k.presetZahl(), 75);
    int n = 0;
    const float* w = k.presetWerte(0, &n);
    ASSERT_EQ(n, 31);
    // NaN marks a parameter the preset does not set, here limit and follow. Code that applies
    // these values has to skip it, as the block-size test below does.
    EXPECT_TRUE(std::isnan(w[18]));
    EXPECT_TRUE(std::isnan(w[23]));
    EXPECT_FLOAT_EQ(w[17], 15.2f);
    EXPECT_FLOAT_EQ(w[9], 40.0f);
    EXPECT_STREQ(k.presetName(33), "Wool Chamber");
    EXPECT_EQ(k.presetWerte(75, &n), nullptr);
    // A row outside the table gives null and also resets the count, so a loop over n does nothing.
    EXPECT_EQ(n, 0);
    for (int i = 0; i < 31; ++i) EXPECT_EQ(k.istGanzzahlig(i), i == 18 || i == 23) << i;
    EXPECT_FALSE(k.istGanzzahlig(31));
    EXPECT_EQ(k.zustand(), "");
    EXPECT_EQ(k.anzeigeJson(), "");
    EXPECT_EQ(k.latenz(), 0);
}

TEST(LorrowKern, FolgenUndLeiterSkala)
{
    vyxvst::K_lorrow k;
    auto* e = static_cast<vyxquib::Lorrow*>(k.dsp.get());
    float l[16] = {}, r[16] = {};
    k.setzeParam(7, 6.0f);
    k.setzeFolgeGrundton(true, 5);
    // The setters alone do not show in quantisiert(); the test runs a short block after each
    // change before reading it.
    k.rechne(l, r, 16);
    // 6 is not a step of the followed scale and snaps to 5. Once following is off, the same 6
    // comes through unchanged.
    EXPECT_DOUBLE_EQ(e->quantisiert(), 5.0);
    k.setzeFolgeGrundton(false, 5);
    k.rechne(l, r, 16);
    EXPECT_DOUBLE_EQ(e->quantisiert(), 6.0);

    float chromatisch[12];
    for (int i = 0; i < 12; ++i) chromatisch[i] = 100.0f * i;
    k.setzeSkala(62, chromatisch, 12, 1200, 442.0);
    // Whole semitones lie exactly on the chromatic steps, so they must pass unchanged, including
    // both ends of the range.
    for (float s : {-12.0f, -3.0f, 0.0f, 7.0f, 12.0f})
    {
        k.setzeParam(7, s);
        k.rechne(l, r, 16);
        EXPECT_DOUBLE_EQ(e->quantisiert(), (double) s);
    }
    k.setzeParam(7, 6.4f);
    k.rechne(l, r, 16);
    EXPECT_DOUBLE_EQ(e->quantisiert(), 6.0);
}

TEST(LorrowKern, StueckeVon1024WieKleinereStuecke)
{
    vyxvst::K_lorrow a, b;
    int n = 0;
    const float* w = a.presetWerte(13, &n);   // "Angel Choir": shimmer, diffusion, 16 lines
    for (int i = 0; i < n; ++i)
        if (std::isfinite(w[i])) { a.setzeParam(i, w[i]); b.setzeParam(i, w[i]); }
    a.vorbereiten(1024);
    b.vorbereiten(1024);
    a.allesAus();
    b.allesAus();
    const size_t laenge = 48000;
    std::vector<float> la(laenge), ra(laenge);
    uint32_t s = 1;
    for (size_t i = 0; i < laenge; ++i)
    {
        s = s * 1664525u + 1013904223u;
        la[i] = i < 12000 ? ((float) (s >> 8) / 16777216.0f - 0.5f) : 0.0f;
        ra[i] = la[i] * 0.7f;
    }
    auto lb = la, rb = ra;
    for (size_t p = 0; p < laenge; p += 1024)
        a.rechne(la.data() + p, ra.data() + p, (int) std::min<size_t>(1024, laenge - p));
    for (size_t p = 0; p < laenge; p += 300)
        b.rechne(lb.data() + p, rb.data() + p, (int) std::min<size_t>(300, laenge - p));
    double energie = 0;
    for (size_t i = 0; i < laenge; ++i)
    {
        ASSERT_TRUE(std::isfinite(la[i]) && std::isfinite(ra[i]));
        ASSERT_EQ(la[i], lb[i]) << i;
        ASSERT_EQ(ra[i], rb[i]) << i;
        if (i > 24000) energie += (double) la[i] * la[i];
    }
    EXPECT_GT(energie, 1e-3);   // the tail is still there half a second after the input
}

TEST(LorrowKern, KeinZustandstextMalformiertesLaden)
{
    // All of the module's state is its parameters; a state text of any shape is ignored.
    vyxvst::K_lorrow a, b;
    b.ladeZustand("lorrow1;garbage\x01\xff");
    b.ladeZustand("");
    EXPECT_EQ(b.zustand(), "");
    std::vector<float> la(4096), ra(4096);
    for (size_t i = 0; i < la.size(); ++i) la[i] = ra[i] = i == 3 ? 1.0f : 0.0f;
    auto lb = la, rb = ra;
    // Just the first 1024 samples are processed; the rest of both buffers stays equal input.
    a.rechne(la.data(), ra.data(), 1024);
    b.rechne(lb.data(), rb.data(), 1024);
    EXPECT_EQ(la, lb);
}

TEST(LorrowKlang, DuckenSchweigtBeiLautemEingang)
{
    struct Fall { float pegel; bool still; };
    // Fully wet output carries no dry signal, so complete ducking can be tested against exact
    // zero.
    const Fall faelle[] = {{0.5f, true}, {0.01f, false}};   // -6 dB ducks fully, -40 dB not at all
    for (const Fall& f : faelle)
    {
        Lorrow e, frei;
        for (Lorrow* x : {&e, &frei})
        {
            setze(*x, "wet", 100);
            setze(*x, "predelay", 0);
        }
        setze(e, "duck", 100);
        std::vector<float> l(8192, f.pegel), r(8192, f.pegel);
        auto lf = l, rf = r;
        verarbeiten(e, l, r);
        verarbeiten(frei, lf, rf);
        double energie = 0, energieFrei = 0;
        // The first 4096 samples are left out, because the ducking needs time to close.
        for (size_t i = 4096; i < l.size(); ++i)
        {
            energie += (double) l[i] * l[i];
            energieFrei += (double) lf[i] * lf[i];
        }
        // Without this, the quiet case would also pass if neither engine made a sound.
        ASSERT_GT(energieFrei, 0.0);
        if (f.still) EXPECT_EQ(energie, 0.0);
        else EXPECT_NEAR(energie, energieFrei, 1e-9 * energieFrei);
    }
}

TEST(LorrowKlang, FreezeHaeltDenNachhall)
{
    Lorrow e;
    setze(e, "wet", 100);
    setze(e, "decay", 0);
    setze(e, "tone", 100);
    setze(e, "moddepth", 0);
    setze(e, "size", 30);
    std::vector<float> l(48000), r(48000);
    for (int i = 0; i < 480; ++i)
        l[(size_t) i] = r[(size_t) i] = (float) (0.1 * std::sin(2 * M_PI * 1000.0 * i / rate) * (0.5 - 0.5 * std::cos(2 * M_PI * i / 480.0)));
    std::vector<float> kopf(l.begin(), l.begin() + 4800), kopfR(r.begin(), r.begin() + 4800);
    // The burst must be inside the network before freeze is set. It is 480 samples long and the
    // default pre-delay of 10 ms adds 480, so it has come through by sample 960, within this block
    // of 1024.
    e.verarbeite(kopf.data(), kopfR.data(), 1024);
    setze(e, "freeze", 1);
    for (size_t a = 1024; a < kopf.size(); a += 1024)
        e.verarbeite(kopf.data() + a, kopfR.data() + a, (int) std::min<size_t>(1024, kopf.size() - a));
    std::vector<float> danach(48000 * 2, 0.0f), danachR(48000 * 2, 0.0f);
    auto energie = [&](size_t von, size_t bis)
    {
        double s = 0;
        for (size_t i = von; i < bis; ++i) s += (double) danach[i] * danach[i] + (double) danachR[i] * danachR[i];
        return s;
    };
    verarbeiten(e, danach, danachR);
    // Compares the first half second with the one from 1.5 to 2 s. The factor 0.3 allows a loss of
    // about 5 dB.
    const double frueh = energie(0, 24000), spaet = energie(72000, 96000);
    EXPECT_GT(frueh, 0.0);
    // Unfrozen, decay 0 would lose 60 dB every 0.3 s; frozen the tail holds within a few dB.
    EXPECT_GT(spaet, 0.3 * frueh);
}
