/*
 * Checks a synthesiser at two levels: the bare engine from stoquinErzeugen, and the kernel around
 * it, which adds state text, morphing, macros and an echo of the rows it writes itself. Each test
 * builds its own instruments, so nothing carries over from one test to the next. Where sound, held
 * notes or echoes are checked, changes are handed over first and a render follows before the
 * result is read, so that order matters. Sound is judged by finiteness, peak and energy, by the
 * lag at which a wave best matches itself, or by comparing two renders sample by sample. Times
 * assume 48000 samples per second.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "synth2/stoquin/K_stoquin.h"
#include "synth2/stoquin/StoquinInstrument.h"
#include "support/Messen.h"

using namespace vyxquib;
using vyxtest::noteAn;
using vyxtest::noteAus;
using vyxtest::Pegel;

namespace
{
// Level of bloecke 1024-sample blocks of the kernel.
Pegel messe(vyxvst::Kern& k, int bloecke) { return vyxtest::pegel(vyxtest::rendern(k, bloecke * vyxtest::blockLaenge)); }
} // namespace

// Pins the order of the rows as well as their contents, because the tests below address many rows
// by bare number, such as 33 for the voices or 41 for the quality.
TEST(Stoquin, ParameterTabelle)
{
    auto e = stoquinErzeugen();
    // Stops the test here on a wrong count, since the checks below dereference paramInfo for rows
    // up to 98 without testing for null.
    ASSERT_EQ(e->paramAnzahl(), 99);
    EXPECT_STREQ(e->name(), "Vyx Stoquin");
    // The field art is the kind of row: 2 marks a choice with named values, while the sampled rows
    // of kind 1 are counts and the seed, and those of kind 0 are continuous.
    struct Fall { int i; const char* id; const char* label; float min, max, std, skew; int art; };
    const Fall faelle[] = {
        {0, "points", "Points", 3, 24, 12, 1, 1},       {1, "astep", "Amp Step", 0, 0.5f, 0.12f, 1, 0},
        {5, "dist", "Distribution", 0, 5, 1, 1, 2},     {10, "drate", "Drift Rate", 0.05f, 8, 0.5f, 2, 0},
        {12, "rsmode", "Reseed", 0, 8, 0, 1, 2},        {14, "seed", "Seed", 1, 256, 1, 1, 1},
        {23, "cutoff", "Cutoff", 20, 20000, 6000, 3, 0}, {32, "gain", "Gain", -36, 12, 0, 1, 0},
        {33, "voices", "Voices", 1, 4, 4, 1, 1},        {35, "velchaos", "Vel > Chaos", 0, 100, 30, 1, 0},
        {39, "follow", "Follow", 0, 1, 1, 1, 2},        {41, "quality", "Quality", 0, 1, 1, 1, 2},
        {49, "orbit", "Orbit", 0, 1, 0, 1, 2},          {50, "damount", "Dice Amount", 0, 100, 35, 1, 0},
        {51, "ga0", "Anchor Amp 1", -1, 1, 0.38354042f, 1, 0}, {52, "ga1", "Anchor Amp 2", -1, 1, 0.19142820f, 1, 0},
        {53, "ga2", "Anchor Amp 3", -1, 1, -0.66584677f, 1, 0}, {74, "ga23", "Anchor Amp 24", -1, 1, -0.60077018f, 1, 0},
        {75, "gd0", "Anchor Dur 1", 0, 1, 0.5f, 1, 0},  {98, "gd23", "Anchor Dur 24", 0, 1, 0.5f, 1, 0},
    };
    for (const auto& f : faelle)
    {
        SCOPED_TRACE(f.id);
        const auto* p = e->paramInfo(f.i);
        EXPECT_STREQ(p->id, f.id);
        EXPECT_STREQ(p->label, f.label);
        EXPECT_FLOAT_EQ(p->min, f.min);
        EXPECT_FLOAT_EQ(p->max, f.max);
        EXPECT_NEAR(p->standard, f.std, 1e-7);
        EXPECT_FLOAT_EQ(p->skew, f.skew);
        EXPECT_EQ(e->paramArt(f.i), f.art);
        EXPECT_EQ(e->paramIndex(f.id), f.i);
    }
    for (int i = 0; i < 99; ++i)
    {
        const auto* p = e->paramInfo(i);
        EXPECT_LE(p->min, p->standard);
        EXPECT_GE(p->max, p->standard);
        // Holds in both directions: a row of kind 2 must supply names, and a row of another kind
        // must return null.
        EXPECT_EQ(e->paramWerte(i) != nullptr, e->paramArt(i) == 2) << i;
    }
    // The lookup goes by the exact id, so the label "Voices" is not found although the id "voices"
    // is row 33.
    EXPECT_EQ(e->paramIndex("Voices"), -1);
    // An index outside the table gives 0, the same answer as for a continuous row, so the result
    // does not tell a caller that the index was bad.
    EXPECT_EQ(e->paramArt(99), 0);
    EXPECT_EQ(e->paramWerte(-1), nullptr);
    EXPECT_EQ(e->paramWerte(1), nullptr);
    const char* const* w = e->paramWerte(12);
    // The list of names ends with a null pointer. Reseed runs from 0 to 8, so nine names must come
    // before it.
    int n = 0;
    while (w[n]) ++n;
    EXPECT_EQ(n, 9);
    EXPECT_STREQ(w[0], "Off");
    EXPECT_STREQ(w[8], "Free");
    EXPECT_STREQ(e->paramWerte(22)[0], "OFF");
    EXPECT_STREQ(e->paramWerte(40)[1], "MTS synth");
}

// A preset holds 39 values, one for each of rows 0 to 38 in table order. Rows from 39 on, such as
// follow, quality and the anchors, are not part of it.
TEST(Stoquin, Presets)
{
    auto e = stoquinErzeugen();
    ASSERT_EQ(e->presetAnzahl(), 74);
    const std::map<int, std::string> namen = {{0, "Cave Tone"}, {11, "Hollow Wind"}, {12, "Stoquy Lead"},
        {36, "Pulse Reseed"}, {44, "Stochastic Meltdown"}, {47, "Sub Pillar"}, {62, "Slide Fields"},
        {68, "Quarter Shimmer"}, {73, "Wide Cluster"}};
    for (auto& [i, n] : namen) EXPECT_EQ(std::string(e->presetName(i)), n);
    const float cave[39] = {8, 0.05f, 0.02f, 0.9f, 0.4f, 2, 0, 70, 100, 12, 0.2f, 0, 0, 4, 1, 0, 2, 0, 3, 6,
                            55, 0, 1, 1800, 15, 50, 1200, 400, 100, 3000, 50, 40, -0.7f, 4, -1, 30, 40, 40, 0};
    const auto* info = e->presetInfo(0);
    ASSERT_EQ(info->anzahl, 39);
    EXPECT_STREQ(info->kategorie, "Drone");
    for (int i = 0; i < 39; ++i) EXPECT_FLOAT_EQ(info->werte[i], cave[i]) << i;
    for (int aussen : {-1, 74, 1 << 20})
    {
        // Outside the table the name is an empty string but the info is null, so a caller may
        // print the name unchecked but must test the info before using it.
        EXPECT_STREQ(e->presetName(aussen), "") << aussen;
        EXPECT_EQ(e->presetInfo(aussen), nullptr) << aussen;
    }
    for (int aussen : {-1, e->paramAnzahl()}) EXPECT_EQ(e->paramInfo(aussen), nullptr) << aussen;
    EXPECT_STREQ(e->presetInfo(68)->kategorie, "Microtonal");
    EXPECT_FLOAT_EQ(e->presetInfo(68)->werte[14], 193);
    for (int r = 0; r < 74; ++r)
    {
        const auto* p = e->presetInfo(r);
        ASSERT_NE(p->beschreibung, nullptr);
        EXPECT_GT(std::strlen(p->beschreibung), 5u);
        for (int i = 0; i < 39; ++i)
        {
            // Stored values have to lie inside their rows' ranges already, so loading a preset
            // gives what the table says without any clamping.
            EXPECT_GE(p->werte[i], e->paramInfo(i)->min) << r << " " << i;
            EXPECT_LE(p->werte[i], e->paramInfo(i)->max) << r << " " << i;
        }
        // These rows are the same in all presets. Row 35, for example, is velchaos, and its 30 is
        // also the row's default. A new preset has to keep them, and row 33 allows just one voice
        // or four.
        EXPECT_EQ(p->werte[6], 0);
        EXPECT_EQ(p->werte[13], 4);
        EXPECT_EQ(p->werte[35], 30);
        EXPECT_EQ(p->werte[38], 0);
        EXPECT_TRUE(p->werte[33] == 1 || p->werte[33] == 4);
    }
    // The last preset is 73, so 74 is the first index past the end. Nothing is read back; the two
    // calls just have to return.
    e->presetLaden(74);    // ignored
    e->presetLaden(-1);
}

TEST(Stoquin, NoteKlingtUndKlingtAus)
{
    auto k = vyxvst::stoquinKernErzeugen();
    k->vorbereiten(1024);
    EXPECT_TRUE(k->istInstrument());
    EXPECT_TRUE(k->hatLeiterParameter());
    Pegel still = messe(*k, 2);
    // Compared with exact zero, so an idle instrument may not leak even a tiny offset or noise
    // before its first note.
    EXPECT_EQ(still.spitze, 0.0);
    k->ereignis(noteAn(60));
    Pegel p = messe(*k, 24);
    EXPECT_TRUE(p.endlich);
    EXPECT_GT(p.spitze, 0.01);
    EXPECT_LE(p.spitze, 1.0);
    k->ereignis(noteAus(60));
    messe(*k, 60);   // release 300 ms: gone well within 1.3 s
    Pegel danach = messe(*k, 2);
    // Exact zero again: the voice has to come to a real end after its release, not fade on at an
    // inaudible level.
    EXPECT_EQ(danach.spitze, 0.0);
}

// Takes every third preset, 0 to 72, and plays a loud and a soft note on each. The keys move with
// the preset, from 48 to 69 and from 55 to 76, so different pitches are covered too.
TEST(Stoquin, AllePresetsEndlichUndBegrenzt)
{
    auto k = vyxvst::stoquinKernErzeugen();
    k->vorbereiten(1024);
    k->transport(true, 140.0, 0.0, 4.0);
    for (int r = 0; r < 74; r += 3)
    {
        k->presetGewaehlt(r);
        k->ereignis(noteAn(48 + r % 24, 127));
        k->ereignis(noteAn(55 + r % 24, 40));
        Pegel p = messe(*k, 4);
        EXPECT_TRUE(p.endlich) << r;
        EXPECT_LE(p.spitze, 1.0) << r;
        EXPECT_GT(p.energie, 0.0) << r;
        // Clears the notes and renders one block before the next preset, so that the energy
        // measured there does not come from notes started under this one.
        k->allesAus();
        messe(*k, 1);
    }
}

TEST(Stoquin, NichtEndlicheEingaben)
{
    auto k = vyxvst::stoquinKernErzeugen();
    k->vorbereiten(1024);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Even rows get infinity and odd rows NaN, so every row of the table sees one value that is
    // not finite.
    for (int i = 0; i < 99; ++i) k->setzeParam(i, (i % 2) ? nan : inf);
    // A finite value out of range: the row dist ends at 5. The two calls after it use the indices
    // on either side of the table, 99 and -1.
    k->setzeParam(5, 7.0f);
    k->setzeParam(99, 1.0f);
    k->setzeParam(-1, 1.0f);
    k->ereignis(noteAn(64, 100, nan));
    k->notenBend(64, nan);
    k->notenDruck(64, inf);
    k->transport(true, nan, inf, 0.0);
    // The NaN sits among valid steps, and the last argument of the scale is NaN as well, so a
    // partly usable scale is tried rather than a wholly broken one.
    const float stufen[3] = {nan, 700, 1200};
    k->setzeSkala(0, stufen, 3, 1200, nan);
    Pegel p = messe(*k, 10);
    EXPECT_TRUE(p.endlich);
    EXPECT_LE(p.spitze, 1.0);
    k->notenBend(64, inf);
    k->notenBend(64, -inf);
    // A second render after the infinite bends. A NaN that enters a feedback path does not decay,
    // so damage done earlier would still show in these blocks.
    Pegel q = messe(*k, 5);
    EXPECT_TRUE(q.endlich);
    EXPECT_LE(q.spitze, 1.0);
}

// Feeds NaN straight to the engine without the kernel in front, so the engine's own setters have
// to cope with it.
TEST(Stoquin, EngineNichtEndlich)
{
    auto e = stoquinErzeugen();
    e->setzeModRad(std::nan(""));
    e->setzeKanalDruck(std::nan(""));
    e->setzeTransponierung(std::nan(""));
    e->setzeKammerton(std::nan(""));
    e->setzeParam(0, std::nanf(""));
    e->ereignis(noteAn(60), 0);
    std::vector<float> l(512), r(512);
    for (int b = 0; b < 20; ++b)
    {
        e->rechne(l.data(), r.data(), 512);
        // Asserts rather than expects, so the first bad sample ends the test instead of reporting
        // up to 512 failures for each block.
        for (int i = 0; i < 512; ++i) ASSERT_TRUE(std::isfinite(l[i]) && std::isfinite(r[i]));
    }
    int32_t out[100];
    // The return value is the number of values written: the smaller of the room offered and 48.
    // With room for 100 it is 48, with 10 it is 10.
    EXPECT_EQ(e->anzeigeWerte(out, 100), 48);
    EXPECT_EQ(e->anzeigeWerte(out, 10), 10);
    EXPECT_EQ(e->anzeigeWerte(out, 0), 0);
    EXPECT_EQ(e->gehalteneNoten(), 1);
}

TEST(Stoquin, MonoLegatoUndGehalteneNoten)
{
    auto e = stoquinErzeugen();
    // Row 33 is the voice count. With one voice sounding, the instrument still has to remember
    // each key held down, which is what the counts below look at.
    e->setzeParam(33, 1);
    std::vector<float> l(256), r(256);
    e->ereignis(noteAn(60), 0);
    // The second argument is the sample offset inside the next block, so these three notes fall at
    // samples 0, 10 and 20 of the 256 rendered below.
    e->ereignis(noteAn(64), 10);
    e->ereignis(noteAn(64), 20);   // same key twice appears once
    e->rechne(l.data(), r.data(), 256);
    EXPECT_EQ(e->gehalteneNoten(), 2);
    e->ereignis(noteAus(64), 0);
    e->rechne(l.data(), r.data(), 256);
    EXPECT_EQ(e->gehalteneNoten(), 1);
    e->ereignis(noteAus(60), 5000);   // beyond the block: handled after its last sample
    e->rechne(l.data(), r.data(), 256);
    EXPECT_EQ(e->gehalteneNoten(), 0);
    // Piles up 513 events before a single render. The keys run through 30 to 89, sixty different
    // ones, so the limit of 16 has to come from the instrument and not from a lack of keys.
    for (int i = 0; i < 513; ++i) e->ereignis(noteAn(30 + i % 60), 0);
    e->rechne(l.data(), r.data(), 256);
    EXPECT_LE(e->gehalteneNoten(), 16);
}

TEST(Stoquin, ZustandstextUndEcken)
{
    vyxvst::K_stoquin k;
    EXPECT_EQ(k.zustand(), "");
    // Four corners of five numbers each, set among other fields and with uneven spaces and
    // exponents, because the reader has to find "ecke" in text written by others.
    const std::string text = "{\"a\":1, \"ecke\" : [ [0.1,0.2,0.3,0.4,0.5], [1,0,1e0,2,-3],"
                             "[0.5,0.5,0.5,0.5,0.5],[ 0.25 , 0.75,0.125,0.875,1E-1]], \"z\":[]}";
    k.ladeZustand(text);
    // The text comes back character for character, even though the values 2 and -3 in it are
    // clamped to 1 and 0 in the corners.
    EXPECT_EQ(k.zustand(), text);
    EXPECT_FLOAT_EQ(k.ecke(0, 0), 0.1f);
    EXPECT_FLOAT_EQ(k.ecke(1, 3), 1.0f);    // clamped
    EXPECT_FLOAT_EQ(k.ecke(1, 4), 0.0f);
    EXPECT_FLOAT_EQ(k.ecke(3, 4), 0.1f);

    // Reading is all or nothing. In the case ending in "0e" nineteen numbers are good and the last
    // one fails, yet no corner may change. The overflowing 1e999 counts as broken too and is not
    // clamped as 2 was.
    const char* kaputt[] = {
        "{\"ecke\":[[0,0,0,0,0],[0,0,0,0,0],[0,0,0,0,0]]}",          // three vertices only
        "{\"ecke\":[[0,0,0,0],[0,0,0,0,0],[0,0,0,0,0],[0,0,0,0,0]]}", // four numbers
        "{\"ecke\":[[0,0,0,0,x],[0,0,0,0,0],[0,0,0,0,0],[0,0,0,0,0]]}",
        "{\"ecke\":[[1e999,0,0,0,0],[0,0,0,0,0],[0,0,0,0,0],[0,0,0,0,0]]}",
        "{\"ecke\":[[.,0,0,0,0],[0,0,0,0,0],[0,0,0,0,0],[0,0,0,0,0]]}",
        "{\"ecke\" [[0,0,0,0,0],[0,0,0,0,0],[0,0,0,0,0],[0,0,0,0,0]]}",
        "{\"ecke\":[[0,0,0,0,0],[0,0,0,0,0],[0,0,0,0,0],[0,0,0,0,0e]]}",
        "{\"ecke\":",
        "keine ecke hier",
        "\xff\xfe\"ecke\":[[",
    };
    for (const char* t : kaputt)
    {
        k.ladeZustand(t);
        // The text is kept even when its corners are rejected, so zustand() returning a text does
        // not mean that its corners are in use.
        EXPECT_EQ(k.zustand(), t);
        EXPECT_FLOAT_EQ(k.ecke(0, 0), 0.1f) << t;
        EXPECT_FLOAT_EQ(k.ecke(3, 2), 0.125f) << t;
    }
    k.ladeZustand("");
    // Unlike the broken texts, this load does replace the corners: the first goes from 0.1 to
    // 0.08, and ecke(3, 3) from 0.875 to 1.
    EXPECT_FLOAT_EQ(k.ecke(0, 0), 0.08f);
    EXPECT_FLOAT_EQ(k.ecke(3, 3), 1.0f);
    // Under this key, extra does the same as ladeZustand. Another key, as in the next call, leaves
    // both text and corners alone.
    k.extra("uizustand", text);
    EXPECT_FLOAT_EQ(k.ecke(2, 2), 0.5f);
    k.extra("anders", "");
    EXPECT_EQ(k.zustand(), text);
    std::vector<float> l(1024), r(1024);
    k.rechne(l.data(), r.data(), 1024);
}

TEST(Stoquin, MorphSchreibtUndErkenntEcho)
{
    vyxvst::K_stoquin k;
    k.vorbereiten(1024);
    std::map<int, float> echo;
    // The map keeps the last value written for each row, and its emptiness shows that the kernel
    // wrote nothing.
    k.parameterEcho = [&](int i, float w) { echo[i] = w; };
    std::vector<float> l(1024), r(1024);
    k.rechne(l.data(), r.data(), 1024);
    EXPECT_TRUE(echo.empty());
    k.setzeParam(46, 0.0f);   // Morph X to the left edge
    k.setzeParam(1, 0.3f);    // user turns Amp Step in the same block
    k.rechne(l.data(), r.data(), 1024);
    EXPECT_EQ(echo.count(46), 0u);
    EXPECT_EQ(echo.count(1), 0u);    // the user's own change wins
    ASSERT_EQ(echo.count(42), 1u);   // macros move
    // On the left edge, with the other axis in the middle, the macro is the mean of the first
    // numbers of two corners: (0.08 + 0.5) / 2 = 0.29, or 29 on the percent scale of row 42.
    EXPECT_NEAR(echo[42], (0.08 + 0.5) / 2 * 100, 0.01);
    EXPECT_EQ(echo.count(8), 1u);
    for (auto& [i, w] : echo)
    {
        EXPECT_GE(w, k.paramInfo(i)->min);
        EXPECT_LE(w, k.paramInfo(i)->max);
    }
    // Hand the echoes back as the host would: nothing new is written.
    auto zurueck = echo;
    // Emptied after the copy was taken, so anything found in it after the next render is a new
    // write. Without recognising its own values, the kernel would take the returned ones for user
    // changes.
    echo.clear();
    for (auto& [i, w] : zurueck) k.setzeParam(i, w);
    k.rechne(l.data(), r.data(), 1024);
    EXPECT_TRUE(echo.empty());
}

TEST(Stoquin, KreisenBewegtDasPad)
{
    vyxvst::K_stoquin k;
    k.vorbereiten(1024);
    // A list instead of a map, so repeated writes to the same row stay visible.
    std::vector<std::pair<int, float>> echo;
    k.parameterEcho = [&](int i, float w) { echo.push_back({i, w}); };
    k.setzeParam(49, 1.0f);
    std::vector<float> l(1024), r(1024);
    k.rechne(l.data(), r.data(), 1024);   // starts at once
    int xy = 0;
    for (auto& [i, w] : echo)
    {
        if (i == 46 || i == 47) ++xy;
        EXPECT_NE(i, 0);    // points stay while circling
        EXPECT_NE(i, 18);   // so do the stepped targets
    }
    EXPECT_GE(xy, 1);
    echo.clear();
    // The next step of the circle is due after 4800 samples. Four blocks give 4096 and stay silent
    // in the echo; the fifth reaches 5120 and has to write again.
    for (int b = 0; b < 4; ++b) k.rechne(l.data(), r.data(), 1024);   // 4096 < 4800
    EXPECT_TRUE(echo.empty());
    k.rechne(l.data(), r.data(), 1024);
    EXPECT_FALSE(echo.empty());
}

// With fixed steps and full pitch lock the wave repeats exactly at the played pitch;
// both quality modes must agree on it.
TEST(Stoquin, TonhoeheBeiFesterWelle)
{
    for (float qualitaet : {0.0f, 1.0f})
    {
        auto e = stoquinErzeugen();
        e->setzeParam(1, 0.0f);    // astep
        e->setzeParam(2, 0.0f);    // dstep
        e->setzeParam(9, 0.0f);    // drift
        e->setzeParam(18, 1.0f);   // one layer
        e->setzeParam(22, 0.0f);   // filter off
        e->setzeParam(41, qualitaet);
        e->ereignis(noteAn(69), 0);
        const auto l = vyxtest::rendern(*e, 48000, {.noten = {}, .eingang = nullptr, .block = 48000}).l;
        // Skips the first half second, so the attack does not disturb the comparison. The furthest
        // sample read is 24000 + 8191 + 159 = 32350, well inside the 48000 rendered.
        const int start = 24000, len = 8192;
        int besteLag = 0;
        double bester = -1e300;
        // Looks for the shift at which the wave best matches itself. At 440 Hz the period is about
        // 109.1 samples; the range 60 to 159 leaves out both half of it and its double, 218, which
        // would match a repeating wave just as well.
        for (int lag = 60; lag < 160; ++lag)
        {
            double s = 0.0;
            for (int i = 0; i < len; ++i) s += (double) l[start + i] * l[start + i + lag];
            if (s > bester) { bester = s; besteLag = lag; }
        }
        // Shifts are whole samples, so a tolerance of 1 around 109.09 accepts 109 and 110.
        EXPECT_NEAR(besteLag, 48000.0 / 440.0, 1.0) << qualitaet;
        // Keeps a nearly silent render, whose best shift would say little, from passing.
        EXPECT_GT(vyxtest::spitze(std::span(l).subspan(start)), 0.05);
    }
}

TEST(Stoquin, PolyStehlenUndStimmenzahl)
{
    auto e = stoquinErzeugen();
    std::vector<float> l(256), r(256);
    for (int t : {60, 62, 64, 65, 67}) e->ereignis(noteAn(t), 0);
    e->rechne(l.data(), r.data(), 256);
    EXPECT_EQ(e->gehalteneNoten(), 4);    // the fifth stole the oldest
    e->ereignis(noteAus(60), 0);               // stolen: releases nothing, not held
    e->rechne(l.data(), r.data(), 256);
    EXPECT_EQ(e->gehalteneNoten(), 4);
    e->setzeParam(33, 2.0f);
    e->rechne(l.data(), r.data(), 256);
    EXPECT_EQ(e->gehalteneNoten(), 2);     // the notes on voices 0 and 1 survive
    e->allesAus();
    e->rechne(l.data(), r.data(), 256);
    EXPECT_EQ(e->gehalteneNoten(), 0);
    float maxAbs = 0.0f;
    for (int b = 0; b < 4; ++b)
    {
        e->rechne(l.data(), r.data(), 256);
        // Just the left channel is measured, over the four blocks that follow the one in which the
        // reset was handled.
        for (float v : l) maxAbs = std::max(maxAbs, std::fabs(v));
    }
    EXPECT_EQ(maxAbs, 0.0f);   // the hard reset silences at once
}

// A preset choice resynchronises the kernel's view: the preset's values are then not
// mistaken for user changes, so a macro turned afterwards drives its targets from them.
TEST(Stoquin, PresetWahlDannMakro)
{
    vyxvst::K_stoquin k;
    k.vorbereiten(1024);
    std::map<int, float> echo;
    k.parameterEcho = [&](int i, float w) { echo[i] = w; };
    std::vector<float> l(1024), r(1024);
    k.presetGewaehlt(12);
    k.presetGewaehlt(500);   // ignored
    // Lets the kernel see the preset before the macro is turned. The empty echo shows that loading
    // it triggered no writes of the kernel's own.
    k.rechne(l.data(), r.data(), 1024);
    EXPECT_TRUE(echo.empty());
    k.setzeParam(43, 100.0f);   // Macro Tone fully up
    k.rechne(l.data(), r.data(), 1024);
    ASSERT_EQ(echo.count(23), 1u);
    EXPECT_NEAR(echo[23], 20000.0f, 1.0f);   // cutoff at the top of its range
    ASSERT_EQ(echo.count(20), 1u);
    EXPECT_NEAR(echo[20], 5.0f, 0.01f);      // smooth 0.85 -> 0.05
    // Turning one macro must not make the kernel write the neighbouring macro in row 42.
    EXPECT_EQ(echo.count(42), 0u);
}

// A leader scale in the processor's form (steps from 0, period apart) reaches the engine
// with its period: C major-fifth {0, 700} over 1200 cents keeps key 72 on C, where a
// period taken from the last step (700) would snap it to 1400 cents.
TEST(Stoquin, LeiterskalaBehaeltPeriode)
{
    auto k = vyxvst::stoquinKernErzeugen();
    // Reaches into the kernel for its engine, just to look up rows by id. The kernel still owns
    // it, so the pointer is valid no longer than k.
    auto* e = static_cast<vyxvst::K_stoquin*>(k.get())->dsp.get();
    k->vorbereiten(1024);
    for (const char* id : {"astep", "dstep", "drift", "ftype"})
        if (e->paramIndex(id) >= 0) k->setzeParam(e->paramIndex(id), 0.0f);
    k->setzeParam(e->paramIndex("layers"), 1.0f);
    k->setzeParam(e->paramIndex("snap"), 1.0f);
    k->setzeParam(e->paramIndex("follow"), 1.0f);
    const float stufen[2] = {0, 700};
    k->setzeSkala(60, stufen, 2, 1200, 440);
    k->ereignis(noteAn(72));
    const auto l = vyxtest::rendern(*k, 48000).l;
    const int start = 24000, len = 8192;
    int besteLag = 0;
    double bester = -1e300;
    for (int lag = 60; lag < 160; ++lag)
    {
        double s = 0.0;
        for (int i = 0; i < len; ++i) s += (double) l[start + i] * l[start + i + lag];
        if (s > bester) { bester = s; besteLag = lag; }
    }
    // Key 72 at 523.25 Hz has a period of about 91.7 samples. Snapped to 1400 cents it would sound
    // at about 587 Hz, with a period near 81.7, far outside the tolerance of 1.5.
    EXPECT_NEAR(besteLag, 48000.0 / 523.25, 1.5);
}

// Point count, quality, interpolation and layers changed while a chord holds: every wave
// takes the change at its next step (a period cut short, segments read anew, a crossing
// left over from the other quality) and the voices sound on, finite and bounded.
TEST(Stoquin, WechselBeiGehaltenemAkkord)
{
    struct Wechsel
    {
        const char* id;
        float vorher, nachher;
    };
    // Most rows are switched in both directions, as shrinking and growing leave different remains
    // in a running wave.
    const Wechsel faelle[] = {
        {"points", 24, 3}, {"points", 3, 17}, {"quality", 1, 0}, {"quality", 0, 1},
        {"interp", 50, 150}, {"interp", 150, 0}, {"layers", 3, 1}, {"layers", 1, 3},
    };
    const auto e = stoquinErzeugen();
    for (const auto& f : faelle)
    {
        // A new kernel for each case, so a change cannot be helped or harmed by the one before it.
        auto k = vyxvst::stoquinKernErzeugen();
        k->vorbereiten(1024);
        const int i = e->paramIndex(f.id);
        ASSERT_GE(i, 0) << f.id;
        k->setzeParam(i, f.vorher);
        for (int t : {45, 52, 57, 64}) k->ereignis(noteAn(t));
        messe(*k, 4);
        k->setzeParam(i, f.nachher);
        // Measures block by block, so one silent block cannot hide behind louder neighbours and a
        // failure names the block in which it happened.
        for (int b = 0; b < 8; ++b)
        {
            Pegel p = messe(*k, 1);
            EXPECT_TRUE(p.endlich) << f.id << " " << f.nachher << " block " << b;
            EXPECT_LE(p.spitze, 1.0) << f.id << " " << f.nachher << " block " << b;
            EXPECT_GT(p.energie, 0.0) << f.id << " " << f.nachher << " block " << b;
        }
    }
}

// A voice that has died away keeps nothing of its last note in the voices' shared lanes
// (rings, filters, segments): its next note sounds, sample for sample, as the same note on
// a fresh instrument. Reseed every 16 beats, so nothing but the note restarts the waves.
TEST(Stoquin, VerklungeneStimmeKlingtWieNeu)
{
    const auto e = stoquinErzeugen();
    auto bereit = [&] {
        auto k = vyxvst::stoquinKernErzeugen();
        k->vorbereiten(1024);
        // With a single voice, the second note must land on the voice that played the first, which
        // is the reuse being tested.
        k->setzeParam(e->paramIndex("voices"), 1);
        k->setzeParam(e->paramIndex("rsmode"), 8);
        k->setzeParam(e->paramIndex("rsfree"), 16);
        k->setzeParam(e->paramIndex("layers"), 3);
        return k;
    };
    auto frisch = bereit();
    frisch->ereignis(noteAn(60));
    const vyxtest::Stereo erwartet = vyxtest::rendern(*frisch, 24000);

    auto benutzt = bereit();
    benutzt->ereignis(noteAn(67));
    vyxtest::rendern(*benutzt, 12000);
    benutzt->ereignis(noteAus(67));
    vyxtest::rendern(*benutzt, 72000);   // release 300 ms: at rest well before
    // Key 60 starts here after 84000 samples but at once on the fresh kernel. Equal output
    // therefore also requires that the waves' random course does not depend on the time already
    // rendered.
    benutzt->ereignis(noteAn(60));
    const vyxtest::Stereo klang = vyxtest::rendern(*benutzt, 24000);
    // Two silent renders would be equal too, so the expected sound has to be audible first.
    ASSERT_GT(vyxtest::pegel(erwartet).spitze, 0.01);
    for (int i = 0; i < erwartet.laenge(); ++i)
    {
        ASSERT_EQ(klang.l[i], erwartet.l[i]) << "sample " << i;
        ASSERT_EQ(klang.r[i], erwartet.r[i]) << "sample " << i;
    }
}

// A chord played in 32-sample calls (a host at 96 kHz) hears rows changed between two calls:
// the output gain from that call on exactly as if it had been set from the start, the
// cutoff and a preset as a change of the sound.
TEST(Stoquin, AenderungZwischenAufrufenWirkt)
{
    constexpr int stueck = 32, vorher = 4800, nachher = 4800;
    const auto e = stoquinErzeugen();
    const int gain = e->paramIndex("gain"), cutoff = e->paramIndex("cutoff");
    ASSERT_GE(gain, 0);
    ASSERT_GE(cutoff, 0);
    struct Fall
    {
        const char* name;
        int zeile;       // the row set, or -1 for preset 5
        float wert;
        bool wieVonAnfang;   // the change holds no state: the render equals one set from the start
    };
    const Fall faelle[] = {{"gain", gain, -9.0f, true}, {"cutoff", cutoff, 300.0f, false}, {"preset", -1, 0, false}};
    // Advances in fixed steps of 32 samples, so n must be a multiple of 32 or the last call would
    // write past the range. Here 4800 makes 150 calls. The right channel is overwritten each time
    // and not compared.
    auto spielen = [](StoquinInstrument& q, std::vector<float>& l, int von, int n) {
        std::vector<float> r(stueck);
        for (int i = von; i < von + n; i += stueck) q.rechne(l.data() + i, r.data(), stueck);
    };
    for (const auto& f : faelle)
    {
        SCOPED_TRACE(f.name);
        auto aendern = [&](StoquinInstrument& q) {
            if (f.zeile >= 0) q.setzeParam(f.zeile, f.wert);
            else q.presetLaden(5);
        };
        // Three instruments play the same chord: one changed halfway, one left alone, and one
        // changed before its first sample. Comparing them relies on equal settings giving equal
        // sound.
        auto mit = stoquinErzeugen(), ohne = stoquinErzeugen(), vonAnfang = stoquinErzeugen();
        aendern(*vonAnfang);
        std::vector<float> a(vorher + nachher), b(a.size()), c(a.size());
        for (auto* q : {mit.get(), ohne.get(), vonAnfang.get()})
            for (int t : {45, 52, 57}) q->ereignis(noteAn(t), 0);
        spielen(*mit, a, 0, vorher);
        spielen(*ohne, b, 0, vorher);
        spielen(*vonAnfang, c, 0, vorher);
        aendern(*mit);
        spielen(*mit, a, vorher, nachher);
        spielen(*ohne, b, vorher, nachher);
        spielen(*vonAnfang, c, vorher, nachher);
        float spitze = 0, abstand = 0;
        for (int i = vorher; i < vorher + nachher; ++i)
        {
            spitze = std::max(spitze, std::fabs(b[i]));
            abstand = std::max(abstand, std::fabs(a[i] - b[i]));
        }
        // Makes sure the unchanged chord is loud enough for the difference checked next to mean
        // something.
        ASSERT_GT(spitze, 0.02f);
        EXPECT_GT(abstand, 0.01f);
        if (f.wieVonAnfang)
        {
            // Exact equality means the new gain applies in full from the first sample of the call,
            // without a ramp. The cutoff is left out because a filter carries its past output
            // along.
            for (int i = vorher; i < vorher + nachher; ++i) ASSERT_EQ(a[i], c[i]) << i;
        }
    }
}
