/*
 * Checks the Nebbin sound engine and the K_nebbin kernel around it, partly against fixed tables
 * and partly with test tones. The signal tests set parameters, send a sine through spiele, read
 * the status list with status and pick the strongest partial with lautester. Pitches are compared
 * in cents above C4 at A4 = 440 Hz. Parameters, engine state and sine phase carry over between the
 * calls inside a test, so its steps depend on their order.
 */
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>
#include "effekt1/nebbin/K_nebbin.h"
#include "effekt1/nebbin/Nebbin.h"
#include "effekt1/nebbin/NebbinSkalen.h"

using vyxquib::Nebbin;

namespace
{
constexpr double pi = 3.14159265358979323846;

// Feeds a sine (or silence when amp is 0) through the engine in 1024-sample blocks and
// returns the mean square of the last block's output.
double spiele(Nebbin& e, double hz, double amp, int proben, double& phase)
{
    // The engine works in place: verarbeite replaces the input in l and r with its output, so the
    // loop has to fill both again for each block.
    std::vector<float> l(1024), r(1024);
    double ms = 0;
    for (int done = 0; done < proben; done += 1024)
    {
        // The last block is shorter when proben is not a multiple of 1024. 48000 samples make 46
        // full blocks and a rest of 896, and the returned mean then covers just those 896.
        const int n = std::min(1024, proben - done);
        for (int i = 0; i < n; ++i)
        {
            // The caller owns the phase, so a second call continues the sine where the first one
            // stopped, without a jump in the waveform.
            l[i] = r[i] = (float) (amp * std::sin(phase));
            phase += 2 * pi * hz / 48000.0;
        }
        e.verarbeite(l.data(), r.data(), n);
        // Starting from zero in each block drops the earlier ones, so the attack of a tone or the
        // start of a decay does not count.
        ms = 0;
        for (int i = 0; i < n; ++i) ms += 0.5 * (l[i] * l[i] + r[i] * r[i]);
        ms /= n;
    }
    return ms;
}

// The engine stores float bit patterns in 32-bit integers, so the bytes are copied; a numeric
// conversion would destroy the values. As the tests read the list, slot 1 + 3i holds the sounding
// pitch of partial i, 2 + 3i its strength and 3 + 3i its target pitch. These 64 groups fill slots
// 1 to 192, and the analysed pitches follow from 193.
std::vector<float> status(Nebbin& e)
{
    std::vector<int32_t> roh(Nebbin::statusZahl);
    const int n = e.anzeigeWerte(roh.data(), (int) roh.size());
    std::vector<float> s(n);
    std::memcpy(s.data(), roh.data(), sizeof(float) * n);
    return s;
}

// Index of the loudest partial in the status values.
int lautester(const std::vector<float>& s)
{
    // Stays -1 when no strength is above 0. The strict comparison keeps the lowest index on a tie,
    // and best is set inside the index expression, so index and strength change together.
    int best = -1;
    float a = 0;
    for (int i = 0; i < 64; ++i)
        if (s[2 + 3 * i] > a) a = s[2 + 3 * (best = i)];
    return best;
}

// 450 Hz gives about 939 cents and 1000 Hz about 2321.
double cent(double hz) { return 1200.0 * std::log2(hz / 261.6256); }
} // namespace

// The order of the rows matters as much as their content, because the other tests address
// parameters by number, such as 8 for hold. Kind 0 is a continuous range, 1 a whole number and 2 a
// switch.
TEST(Nebbin, ParameterTabelle)
{
    Nebbin e;
    struct Zeile { const char* id; float min, max, standard; int art; };
    const Zeile erwartet[] = {
        {"frost", 0, 100, 70, 0},    {"raster", 0, 100, 60, 0},    {"glide", 0, 2000, 300, 0},
        {"nebel", 0, 100, 0, 0},     {"dichte", 5, 100, 100, 0},   {"pegel", -24, 6, 0, 0},
        {"mix", 0, 100, 100, 0},     {"lock", 0, 1, 1, 2},         {"hold", 0, 1, 0, 2},
        {"grundton", 0, 11, 0, 1},   {"skala", 0, 408, 0, 1},      {"folgen", 0, 1, 1, 2},
        {"stumm", 0, 1, 0, 2},       {"octave", -3, 3, 0, 1},
    };
    ASSERT_EQ(e.paramAnzahl(), 14);
    for (int i = 0; i < 14; ++i)
    {
        const auto* p = e.paramInfo(i);
        EXPECT_STREQ(p->id, erwartet[i].id);
        EXPECT_EQ(p->min, erwartet[i].min) << i;
        EXPECT_EQ(p->max, erwartet[i].max) << i;
        EXPECT_EQ(p->standard, erwartet[i].standard) << i;
        EXPECT_EQ(e.paramArt(i), erwartet[i].art) << i;
        EXPECT_EQ(e.paramIndex(erwartet[i].id), i);
    }
    // Ids are compared with case, and an unknown one gives -1.
    EXPECT_EQ(e.paramIndex("Frost"), -1);
    // A number past the end also gives kind 0, so this result cannot serve as a range check.
    EXPECT_EQ(e.paramArt(14), 0);
    EXPECT_STREQ(e.name(), "Vyx Nebbin");
    // A value beyond the range is clamped, here 5000 to 2000, while NaN is dropped and the earlier
    // value stays.
    e.setzeParam(2, 5000);
    EXPECT_EQ(e.param(2), 2000);
    e.setzeParam(2, NAN);
    EXPECT_EQ(e.param(2), 2000);
    e.setzeParam(20, 1);   // ignored
}

// A preset row holds 11 values for parameters 0 to 10 in table order. The last three parameters,
// folgen, stumm and octave, are not part of it.
TEST(Nebbin, Presets)
{
    Nebbin e;
    ASSERT_EQ(e.presetAnzahl(), 72);
    struct Zeile { int row; float w[11]; };
    // Row 12, for example, reads frost 95, raster 60, glide 1000, nebel 0, dichte 100, pegel -3,
    // mix 100, lock on, hold off, root 4 and scale row 8.
    const Zeile erwartet[] = {
        {0, {70, 60, 300, 0, 100, 0, 100, 1, 0, 0, 0}},   {3, {85, 0, 300, 0, 100, 0, 100, 1, 0, 0, 0}},
        {4, {0, 100, 150, 0, 100, 0, 100, 1, 0, 0, 0}},   {12, {95, 60, 1000, 0, 100, -3, 100, 1, 0, 4, 8}},
        {18, {75, 55, 600, 0, 100, 0, 90, 0, 0, 0, 0}},   {19, {100, 60, 500, 0, 100, 0, 100, 1, 1, 0, 0}},
        {33, {100, 100, 600, 0, 30, 0, 100, 1, 0, 0, 47}}, {54, {100, 40, 2000, 10, 100, -2, 100, 1, 1, 7, 0}},
        {55, {100, 0, 0, 0, 20, 0, 100, 1, 0, 0, 0}},     {60, {100, 100, 0, 0, 80, 0, 100, 0, 0, 0, 0}},
        {63, {100, 50, 1800, 35, 70, -6, 90, 1, 0, 9, 1}}, {71, {80, 100, 500, 0, 55, 0, 90, 1, 0, 5, 0}},
    };
    for (const auto& z : erwartet)
    {
        const auto* p = e.presetInfo(z.row);
        ASSERT_EQ(p->anzahl, 11);
        for (int k = 0; k < 11; ++k) EXPECT_EQ(p->werte[k], z.w[k]) << "row " << z.row << " value " << k;
    }
    EXPECT_STREQ(e.presetName(0), "Default: cloud on major");
    EXPECT_STREQ(e.presetName(71), "Major halo in F");
    // Row 18 mentions the lock because it is off, and row 19 the hold because it is on. Row 19
    // leaves out its lock, which is at the default.
    EXPECT_STREQ(e.presetInfo(18)->beschreibung, "Freeze 75 - Grid 55 - Glide 600 ms - Mix 90 % - Lock off");
    EXPECT_STREQ(e.presetInfo(19)->beschreibung, "Freeze 100 - Grid 60 - Glide 500 ms - Mix 100 % - Hold on");
    EXPECT_STREQ(e.presetInfo(12)->kategorie, "Scales");
    for (int i = 0; i < 72; ++i)
        for (int k = 0; k < 11; ++k)
        {
            const auto* q = e.paramInfo(k);
            EXPECT_GE(e.presetInfo(i)->werte[k], q->min);
            EXPECT_LE(e.presetInfo(i)->werte[k], q->max);
        }
    // Row numbers outside 0 to 71 load nothing, so frost keeps its default of 70 until row 19 sets
    // it to 100.
    e.presetLaden(72);
    e.presetLaden(-1);
    EXPECT_EQ(e.param(0), 70);
    e.presetLaden(19);
    EXPECT_EQ(e.param(0), 100);
    EXPECT_EQ(e.param(8), 1);
}

TEST(Nebbin, SkalenBibliothek)
{
    Nebbin e;
    EXPECT_EQ(e.skalaZahl(), 409);
    EXPECT_EQ(e.familienZahl(), 11);
    // Starts at an impossible count so that the 0 written for a bad row is visible.
    int n = -5;
    EXPECT_EQ(e.skalaCent(409, &n), nullptr);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(e.skalaCent(-1, &n), nullptr);
    EXPECT_STREQ(e.skalaName(-1), "");
    EXPECT_STREQ(e.familienName(11), "");
    // A row lists its steps above the root and ends with its period; the root itself is not
    // listed. The 22 entries here are therefore 21 steps and the closing 1200.
    const float* c = e.skalaCent(408, &n);
    ASSERT_EQ(n, 22);
    EXPECT_EQ(c[21], 1200.0f);
    EXPECT_STREQ(e.skalaName(408), "MOS Pajara 22 (12L 10s)");
    c = e.skalaCent(347, &n);
    ASSERT_EQ(n, 4);
    EXPECT_EQ(c[0], 300.0f);
    EXPECT_EQ(c[3], 1200.0f);
    c = e.skalaCent(0, &n);
    const float dur[] = {200, 400, 500, 700, 900, 1100, 1200};
    ASSERT_EQ(n, 7);
    for (int i = 0; i < 7; ++i) EXPECT_EQ(c[i], dur[i]);
    EXPECT_EQ(e.skalaFamilie(350), 10);
    EXPECT_EQ(e.skalaFamilie(361), 9);
    EXPECT_EQ(e.skalaFamilie(346), 9);
    EXPECT_EQ(e.skalaFamilie(207), 7);
    EXPECT_STREQ(e.familienName(0), "Klassisch (12 Töne · exakt)");
    EXPECT_STREQ(e.skalaName(73), "Indian Raga Kafi");
    // periods that differ from the octave
    struct P { int row; float periode; int anzahl; };
    const P perioden[] = {{70, 2380.794f, 14}, {318, 600.0f, 11}, {205, 696.578f, 11}, {108, 1901.955f, 13},
                          {203, 1206.548f, 12}, {73, 1200.0f, 12}, {128, 1200.0f, 12}, {344, 1169.475f, 15}};
    for (const auto& p : perioden)
    {
        c = e.skalaCent(p.row, &n);
        ASSERT_EQ(n, p.anzahl) << p.row;
        EXPECT_NEAR(c[n - 1], p.periode, 0.01) << p.row;
    }
    // A step can lie below the root, so code that reads these lists must not expect the first
    // entry to be positive.
    c = e.skalaCent(203, &n);
    EXPECT_NEAR(c[0], -30.997f, 1e-3);
    // rule rows: 17-EDO and the harmonics 4..8
    int zeile17 = -1, zeileOber = -1;
    for (int i = 0; i < 409; ++i)
    {
        if (std::string(e.skalaName(i)) == "17-EDO") zeile17 = i;
        if (std::string(e.skalaName(i)) == "Obertöne 4–8") zeileOber = i;
    }
    // Only the first search result needs its own check. If the second name were not found,
    // skalaCent(-1) would set n to 0 and the count check would stop the test before c is read.
    ASSERT_GE(zeile17, 0);
    c = e.skalaCent(zeile17, &n);
    ASSERT_EQ(n, 17);
    EXPECT_NEAR(c[0], 1200.0 / 17, 1e-3);
    c = e.skalaCent(zeileOber, &n);
    ASSERT_EQ(n, 4);
    // Harmonics 4 to 8 give the ratios 5/4, 6/4, 7/4 and 8/4, so there are four entries and the
    // first is about 386.3 cents.
    EXPECT_NEAR(c[0], 1200 * std::log2(5.0 / 4.0), 1e-3);
    // every row: 3..72 steps, last step positive, every value finite
    for (int i = 0; i < 409; ++i)
    {
        c = e.skalaCent(i, &n);
        ASSERT_GE(n, 3) << i;
        ASSERT_LE(n, 72) << i;
        EXPECT_GT(c[n - 1], 500.0f) << i;
        for (int k = 0; k < n; ++k) EXPECT_TRUE(std::isfinite(c[k]));
    }
}

TEST(Nebbin, SinusWirdAlsTeiltonVerfolgt)
{
    Nebbin e;
    e.setzeParam(1, 0);   // no grid: the partial sits at its own pitch
    double ph = 0;
    spiele(e, 1000, 0.5, 48000, ph);
    const auto s = status(e);
    const int i = lautester(s);
    // Without this stop an index of -1 would make the next lines read slots that belong to
    // something else.
    ASSERT_GE(i, 0);
    EXPECT_NEAR(s[193 + i], cent(1000), 5.0);
    EXPECT_NEAR(s[1 + 3 * i], cent(1000), 5.0);
    EXPECT_GT(s[0], 0.5f);
}

TEST(Nebbin, RasterZiehtAufDieSkalenstufe)
{
    Nebbin e;
    e.setzeParam(1, 100);
    // With no glide the sounding pitch can reach its target at once, so target and sounding pitch
    // can both be checked.
    e.setzeParam(2, 0);
    double ph = 0;
    spiele(e, 450, 0.4, 48000, ph);   // 939 cents above C4: nearest major step is A (900)
    auto s = status(e);
    int i = lautester(s);
    ASSERT_GE(i, 0);
    EXPECT_NEAR(s[3 + 3 * i], 900.0, 0.01);
    EXPECT_NEAR(s[1 + 3 * i], 900.0, 5.0);

    // an external whole-tone scale replaces the library while following
    const float ganz[] = {0, 200, 400, 600, 800, 1000, 1200};
    // The whole-tone scale has no 900, so 939 now goes to 1000, which is 61 cents away, instead of
    // 800 at 139. The changed target shows which scale is in use.
    e.setzeSkala(60, ganz, 7, 0.0);
    spiele(e, 450, 0.4, 24000, ph);
    s = status(e);
    i = lautester(s);
    EXPECT_NEAR(s[3 + 3 * i], 1000.0, 0.01);
    // a falling scale is refused and the last one stays
    const float falsch[] = {200, 100, 1200};
    e.setzeSkala(60, falsch, 3, 0.0);
    spiele(e, 450, 0.4, 12000, ph);
    s = status(e);
    EXPECT_NEAR(s[3 + 3 * lautester(s)], 1000.0, 0.01);
    // switching it off returns to the library scale
    e.setzeSkala(0, nullptr, -1, 0.0);
    spiele(e, 450, 0.4, 12000, ph);
    s = status(e);
    EXPECT_NEAR(s[3 + 3 * lautester(s)], 900.0, 0.01);
    // not following: the "skala" parameter picks the library row
    e.setzeParam(11, 0);
    e.setzeParam(10, 43);   // whole tone on C: 1000 is nearest
    spiele(e, 450, 0.4, 12000, ph);
    s = status(e);
    EXPECT_NEAR(s[3 + 3 * lautester(s)], 1000.0, 0.01);
}

TEST(Nebbin, FreezeHaeltDasSpektrum)
{
    // Each run gets its own engine, so nothing of the held cloud can leak into the free one. The
    // result is the level at the end of three seconds of silence.
    auto nachStille = [](bool halten) {
        Nebbin e;
        e.setzeParam(8, halten ? 1.0f : 0.0f);
        e.setzeParam(0, 70);
        double ph = 0;
        // with hold the cloud must be caught before holding starts
        if (halten)
        {
            e.setzeParam(8, 0);
            spiele(e, 660, 0.4, 48000, ph);
            e.setzeParam(8, 1);
        }
        spiele(e, 660, 0.4, 48000, ph);
        return spiele(e, 0, 0, 3 * 48000, ph);
    };
    const double gehalten = nachStille(true);
    const double frei = nachStille(false);
    EXPECT_GT(gehalten, 1e-3);
    // A thousandth of the power is 30 dB less: at 70 percent freeze without hold the cloud has to
    // die away.
    EXPECT_LT(frei, gehalten * 1e-3);
}

TEST(Nebbin, NichtEndlicheEingabe)
{
    Nebbin e;
    std::vector<float> l(1024), r(1024);
    double ph = 0;
    // A tone goes first, so the bad samples meet an engine that already carries sound.
    spiele(e, 500, 0.3, 24000, ph);
    for (int b = 0; b < 10; ++b)
    {
        for (int i = 0; i < 1024; ++i)
        {
            l[i] = (i % 3 == 0) ? NAN : (i % 3 == 1 ? INFINITY : -INFINITY);
            // The right input stays finite, yet both outputs are checked, since bad values on one
            // side must not spread to the other.
            r[i] = (float) std::sin(i * 0.1);
        }
        e.verarbeite(l.data(), r.data(), 1024);
        for (int i = 0; i < 1024; ++i)
        {
            ASSERT_TRUE(std::isfinite(l[i]));
            ASSERT_TRUE(std::isfinite(r[i]));
        }
    }
    EXPECT_GT(spiele(e, 500, 0.3, 24000, ph), 1e-4);   // still sounding afterwards
}

TEST(Nebbin, BegrenzerUndStumm)
{
    Nebbin e;
    e.setzeParam(0, 0);
    e.setzeParam(1, 0);
    std::vector<float> l(1024, 4.0f), r(1024, -4.0f);
    for (int b = 0; b < 20; ++b)
    {
        // The buffers hold the output of the last block, so the overload of 4.0 has to be written
        // again each time.
        std::fill(l.begin(), l.end(), 4.0f);
        std::fill(r.begin(), r.end(), -4.0f);
        e.verarbeite(l.data(), r.data(), 1024);
        for (int i = 0; i < 1024; ++i)
        {
            ASSERT_LE(std::abs(l[i]), 0.86f);
            ASSERT_LE(std::abs(r[i]), 0.86f);
        }
    }
    // mute: linear ramp to silence over 960 samples
    e.setzeParam(12, 1);
    std::fill(l.begin(), l.end(), 0.5f);
    std::fill(r.begin(), r.end(), 0.5f);
    e.verarbeite(l.data(), r.data(), 1024);
    // Halfway through the 960-sample ramp the gain is about 0.5, so an input of 0.5 should come
    // out near 0.25.
    EXPECT_NEAR(l[479], 0.25f, 0.02f);
    EXPECT_EQ(l[960], 0.0f);
    EXPECT_EQ(l[1023], 0.0f);
    // after a reset the mute state applies at once
    e.leeren();
    std::fill(l.begin(), l.end(), 0.5f);
    e.verarbeite(l.data(), r.data(), 1024);
    EXPECT_EQ(l[0], 0.0f);
}

TEST(Nebbin, AnzeigeWerte)
{
    Nebbin e;
    std::vector<int32_t> z(1000);
    EXPECT_EQ(e.anzeigeWerte(z.data(), 10), 10);
    // The result is the number of values written: the smaller of the given capacity and the 358
    // available.
    EXPECT_EQ(e.anzeigeWerte(z.data(), 1000), 358);
    EXPECT_EQ(e.anzeigeWerte(z.data(), 0), 0);
}

TEST(KNebbin, KernRechnetInStueckenUndZeigtStatus)
{
    vyxvst::K_nebbin k;
    EXPECT_FALSE(k.istInstrument());
    EXPECT_TRUE(k.hatLeiterParameter());
    EXPECT_EQ(k.paramAnzahl(), 14);
    EXPECT_EQ(k.presetZahl(), 72);
    int n = 0;
    // The count comes back through the pointer and matches the 11 values of an engine preset.
    EXPECT_NE(k.presetWerte(3, &n), nullptr);
    EXPECT_EQ(n, 11);
    EXPECT_STREQ(k.presetName(0), "Default: cloud on major");

    k.vorbereiten(1024);
    k.allesAus();
    for (int i = 0; i < 14; ++i) k.setzeParam(i, k.paramInfo(i)->standard);
    k.setzeFolgeGrundton(true, 2);
    std::vector<float> l(48000 * 2), r(48000 * 2);
    for (size_t i = 0; i < l.size(); ++i) l[i] = r[i] = (float) (0.3 * std::sin(2 * pi * 330 * i / 48000.0));
    for (size_t p = 0; p < l.size(); p += 1024)
    {
        const int m = (int) std::min<size_t>(1024, l.size() - p);
        k.rechne(l.data() + p, r.data() + p, m);
    }
    for (float v : l) ASSERT_TRUE(std::isfinite(v));
    double ms = 0;
    // Only the last 4800 samples, a tenth of a second, are measured, which leaves the build-up of
    // the cloud out.
    for (size_t i = l.size() - 4800; i < l.size(); ++i) ms += l[i] * l[i];
    EXPECT_GT(ms / 4800, 1e-4);

    std::string j = k.anzeigeJson();
    // Searching backwards from position 0 can match only at the very start, so this is a test for
    // the prefix.
    EXPECT_EQ(j.rfind("{\"l\":[", 0), 0u);
    // The display splits a scale differently from the library: the period stands in "per", and
    // "st" holds the steps without it.
    EXPECT_NE(j.find("\"per\":1200.0,\"root\":2,\"st\":[200.0,400.0,500.0,700.0,900.0,1100.0]}"), std::string::npos) << j;
    EXPECT_EQ(j.find(' '), std::string::npos);

    // falling leader steps are kept unfiltered for display; a period of 0 counts as 1200
    const float fallend[] = {300, 200, 700};
    // MIDI note 60 appears as root 0, so the display shows the pitch class and not the note.
    k.setzeSkala(60, fallend, 3, 0.0f, 442.0);
    j = k.anzeigeJson();
    EXPECT_NE(j.find("\"per\":1200.0,\"root\":0,\"st\":[300.0,200.0,700.0]}"), std::string::npos) << j;

    // not following: the library row chosen by the mirrored "skala"
    k.setzeParam(11, 0);
    // 407.6 is rounded to row 408 and not cut to 407. Row 408 has 22 entries, which leaves 21
    // steps once the period is taken off.
    k.setzeParam(10, 407.6f);
    k.setzeFolgeGrundton(false, 0);
    j = k.anzeigeJson();
    const auto st = j.find("\"st\":[");
    ASSERT_NE(st, std::string::npos);
    int kommas = 0;
    // Counting runs to the end of the text, which works because "st" is the last field.
    for (size_t i = st; i < j.size(); ++i) kommas += j[i] == ',';
    EXPECT_EQ(kommas, 20);   // 21 steps
    EXPECT_NE(j.find("\"per\":1200.0"), std::string::npos);
}

// The status has to be readable on a fresh kernel, without vorbereiten or a first block, and then
// shows zeros.
TEST(KNebbin, StatusVorDemErstenBlock)
{
    vyxvst::K_nebbin k;
    const std::string j = k.anzeigeJson();
    EXPECT_NE(j.find("\"fr\":0"), std::string::npos);
    EXPECT_EQ(j.rfind("{\"l\":[0.0,0.00000,0.0,0.0,", 0), 0u) << j.substr(0, 40);
}

TEST(Nebbin, WetPegelFolgtDemEingang)
{
    // the loudness step keeps the cloud near the input's level
    for (double amp : {0.05, 0.2})
    {
        Nebbin e;
        double ph = 0;
        const double ms = spiele(e, 392, amp, 96000, ph);
        // A sine of amplitude a has the mean square a * a / 2, so 0.2 gives 0.02 and the allowed
        // range is 0.002 to 0.08, or -10 to +6 dB.
        const double ein = amp * amp / 2;
        EXPECT_GT(ms, ein * 0.1) << amp;
        EXPECT_LT(ms, ein * 4.0) << amp;
    }
}

TEST(Nebbin, VolleStarreAnalysiertNichts)
{
    Nebbin e;
    e.setzeParam(1, 0);
    double ph = 0;
    spiele(e, 800, 0.3, 48000, ph);
    // The cloud has to be caught at the default freeze first, because at 100 the engine takes in
    // nothing new.
    e.setzeParam(0, 100);
    spiele(e, 800, 0.3, 48000, ph);
    auto s = status(e);
    EXPECT_EQ(s[257], 1.0f);
    const int i = lautester(s);
    ASSERT_GE(i, 0);
    // a new tone is not picked up while fully frozen: the held partial stays at 800 Hz
    spiele(e, 1200, 0.3, 48000, ph);
    s = status(e);
    EXPECT_NEAR(s[193 + lautester(s)], cent(800), 5.0);
}

TEST(KNebbin, LeiterSkalaMitKammerton)
{
    // A4 = 442 Hz moves every step up by 1200 log2(442/440) = 7.851 cents
    vyxvst::K_nebbin k;
    k.vorbereiten(1024);
    k.setzeParam(1, 100);
    const float dur[] = {0, 200, 400, 500, 700, 900, 1100};
    // This list starts with 0 and leaves the period to its own argument. The 450 Hz tone lies 939
    // cents above C4, so its nearest step is 900 + 7.851, shown as 907.9.
    k.setzeSkala(60, dur, 7, 1200.0f, 442.0);
    std::vector<float> l(1024), r(1024);
    double ph = 0;
    for (int b = 0; b < 60; ++b)
    {
        for (int i = 0; i < 1024; ++i)
        {
            l[i] = r[i] = (float) (0.3 * std::sin(ph));
            ph += 2 * pi * 450 / 48000.0;
        }
        k.rechne(l.data(), r.data(), 1024);
    }
    const std::string j = k.anzeigeJson();
    // the loudest row's target pitch appears as the third number of some partial row
    EXPECT_NE(j.find(",907.9,"), std::string::npos) << j.substr(0, 200);
}
