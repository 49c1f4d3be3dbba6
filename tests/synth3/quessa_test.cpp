/*
 * Tests the quessa instrument from its tables up to its sound: parameters and presets, beat clock,
 * swell, scrub repeats, voices, scale retuning and the K_quessa wrapper. A test drives either a
 * bare QuessaInstrument made by spieler or the wrapper, whose dsp member gives access to the
 * engine inside. Typically parameters are set, notes and transport are sent, audio is rendered,
 * and then the engine's readouts or the samples are checked. The engine keeps clock, voices and
 * scrub history between render calls, so sample positions add up across calls and their order
 * matters. Sample counts rest on 48 kHz, where a quarter at 120 bpm lasts 24000 samples.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "synth3/quessa/K_quessa.h"
#include "synth3/quessa/QuessaInstrument.h"
#include "support/Messen.h"

using namespace quessa;
using vyxtest::noteAn;
using vyxtest::noteAus;

namespace
{
constexpr double keinWert = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

// An engine ready to play, with some parameters set.
std::unique_ptr<QuessaInstrument> spieler(std::initializer_list<std::pair<int, float>> werte = {})
{
    auto q = quessaErzeugen();
    // Parameters go in before vorbereiten, so the engine is prepared with these values already in
    // place.
    for (auto [p, w] : werte) q->setzeParam(p, w);
    q->vorbereiten(1024);
    return q;
}

// n samples in blocks of at most 256.
vyxtest::Stereo rendern(QuessaInstrument& q, int n)
{
    // Rendering continues from where the engine stands; nothing is reset here. The last block
    // takes the rest: n = 1000 gives blocks of 256, 256, 256 and 232.
    vyxtest::Stereo s(n);
    for (int ab = 0; ab < n; ab += 256) q.rechne(s.l.data() + ab, s.r.data() + ab, std::min(256, n - ab));
    return s;
}

// Counts voices that still belong to a key. A voice fading out after being stolen is still aktiv
// but is left out, so the count is right immediately after a note event, before any audio is
// rendered.
int aktive(const QuessaInstrument& q)
{
    int n = 0;
    for (int i = 0; i < stimmenPlaetze; ++i) n += q.stimme(i).aktiv && !q.stimme(i).ausblenden ? 1 : 0;
    return n;
}

// Returns the first matching voice that is not fading, or null. The pointer refers to the engine's
// own voice, so it shows the state at the time it is read and must not outlive the engine.
const QuessaStimme* stimmeMitTaste(const QuessaInstrument& q, int taste)
{
    for (int i = 0; i < stimmenPlaetze; ++i)
        if (q.stimme(i).aktiv && !q.stimme(i).ausblenden && q.stimme(i).taste == taste) return &q.stimme(i);
    return nullptr;
}

// Scrub decisions at every grid step of a held chord: the state read after each step.
std::vector<int> scrubFolge(QuessaInstrument& q, int schritte, int rasterProben)
{
    q.ereignis(noteAn(60), 0);
    q.ereignis(noteAn(67), 0);
    // The transport starts at beat 0, so entry i of the result is the decision of grid step i,
    // provided rasterProben matches the grid chosen with pScrubSize: size 2 is 12000 samples at
    // 120 bpm, size 0 is 1500.
    q.setzeTransportGenau(true, 120, 0.0, 4);
    std::vector<int> f;
    // Each pass overwrites these buffers; only the scrub state is of interest here.
    std::vector<float> l(rasterProben), r(rasterProben);
    for (int i = 0; i < schritte; ++i)
    {
        // The grid step fires 16 samples after its beat (the decimation delay).
        for (int ab = 0; ab < rasterProben; ab += 200) q.rechne(l.data(), r.data(), std::min(200, rasterProben - ab));
        // Step i fires at i * rasterProben + 16 and this reading comes at (i + 1) * rasterProben,
        // so the decision has been made and the next one has not.
        f.push_back(q.scrubZustand());
    }
    return f;
}
} // namespace

// The table has rows 0 to 44. Asking for a row's info clamps the index to the nearest end, whereas
// reading a value outside the table reports false and writing one is ignored.
TEST(QuessaParameter, RowsClampAndIgnoreOutOfRange)
{
    auto q = quessaErzeugen();
    EXPECT_STREQ(q->paramInfo(-3)->id, "wave");
    EXPECT_STREQ(q->paramInfo(99)->id, "level");
    EXPECT_EQ(q->paramAnzahl(), 45);
    float w = 0;
    q->setzeParam(pVoices, 12);
    ASSERT_TRUE(q->leseParam(pVoices, &w));
    EXPECT_EQ(w, 8.0f);
    q->setzeParam(pCutoff, std::numeric_limits<float>::quiet_NaN());
    ASSERT_TRUE(q->leseParam(pCutoff, &w));
    EXPECT_EQ(w, 55.0f) << "not a number falls back to the default";
    // Index 45 is one past the last row, the closest value that has to be refused.
    q->setzeParam(45, 1);
    EXPECT_FALSE(q->leseParam(45, &w));
    EXPECT_FALSE(q->leseParam(-1, &w));
}

TEST(QuessaPresets, TableRowsAndEveryPresetPlays)
{
    // gtest evaluates the streamed message only when the check fails, so front() is not called on
    // an empty list.
    EXPECT_TRUE(quessaPresetFehler().empty()) << quessaPresetFehler().front();
    vyxvst::K_quessa k;
    ASSERT_EQ(k.presetZahl(), 25);
    int entworfen = 0;
    for (int i = 0; i < 25; ++i) entworfen += quessaPresetEntworfen(i) ? 1 : 0;
    EXPECT_EQ(entworfen, 18);
    // Index 30 lies beyond the 25 presets and must still give a name.
    EXPECT_STREQ(k.presetName(30), "Sub Floor");
    EXPECT_STREQ(k.presetName(0), "Twin Keys");

    // Given rows: every pair lands, everything else keeps its default.
    struct Zeile
    {
        int preset;
        std::vector<std::pair<int, float>> paare;
    };
    const Zeile gegeben[] = {
        {0, {{pLevel, -8.4f}}},
        {7, {{pVoices, 1}, {pGlide, 35}, {pWidth, 40}, {pOsc2, 70}, {pOsc2Tune, -12}, {pCutoff, 58}, {pEnvAmt, 30}, {pARelease, 180}, {pLevel, -3}}},
        {16, {{pScrub, 100}, {pScrubSize, 2}, {pScrubChance, 60}, {pScrubReverse, 25}, {pScrubStutter, 25}, {pScrubSeed, 7}, {pLevel, -8.1f}}},
    };
    // The expected row is built from the parameter defaults with the listed pairs laid over them,
    // so a stray value in any of the 45 columns shows up as well as a wrong listed one.
    for (const auto& z : gegeben)
    {
        SCOPED_TRACE(k.presetName(z.preset));
        int n = 0;
        const float* w = k.presetWerte(z.preset, &n);
        ASSERT_EQ(n, 45);
        for (int i = 0; i < 45; ++i)
        {
            float erwartet = parameter[i].standard;
            for (auto [p, v] : z.paare)
                if (p == i) erwartet = v;
            // Exact comparison is intended: the values are stored floats, not results of a
            // calculation.
            EXPECT_EQ(w[i], erwartet) << parameter[i].id;
        }
    }

    k.vorbereiten(1024);
    for (int i = 0; i < k.presetZahl(); ++i)
    {
        SCOPED_TRACE(k.presetName(i));
        int n = 0;
        const float* w = k.presetWerte(i, &n);
        for (int j = 0; j < n; ++j) k.setzeParam(j, w[j]);
        k.presetGewaehlt(i);
        // One instance plays all presets in turn. Silencing it and setting the transport back to
        // beat 0 gives each preset the same start, so notes of the preset before do not count
        // towards its level.
        k.allesAus();
        k.transport(true, 120, 0.0, 4);
        vyxtest::Spiel spiel;
        spiel.noten = {{0, 57, 100, 40000}, {0, 60, 100, 40000}, {0, 64, 100, 40000}, {24000, 72, 110, 20000}};
        const auto pg = vyxtest::pegel(vyxtest::rendern(k, 72000, spiel));
        EXPECT_TRUE(pg.endlich);
        EXPECT_GT(pg.spitze, 1e-2);
        // 0.98 is the output ceiling the tests hold the engine to; the small addition allows for
        // float rounding.
        EXPECT_LE(pg.spitze, 0.98 + 1e-6);
    }
}

// The clock runs 16 samples behind the host position. Each case lets it run for 4000 samples,
// sends a second transport call and renders a single sample, which shows whether the clock took
// the new position or simply moved on by one step.
TEST(QuessaTakt, BeatClockAnchorsDriftsAndRunsOn)
{
    const double q = 1.0 / 24000.0;   // quarters per sample at 120 bpm
    struct Fall
    {
        const char* name;
        bool laeuft;
        double bpm, ppqVersatz;   // second transport call, position relative to the running clock
        bool springt;             // the clock takes the host's position
    };
    const Fall faelle[] = {
        {"small drift while playing is ignored", true, 120, 0.015, false},
        {"a jump while playing re-anchors", true, 120, 0.5, true},
        {"a jump backwards re-anchors", true, 120, -0.05, true},
        {"stopped: the host position is not followed", false, 120, 3.0, false},
        {"stopped: a tempo change goes on without a jump", false, 90, 3.0, false},
    };
    for (const auto& f : faelle)
    {
        SCOPED_TRACE(f.name);
        auto e = spieler();
        e->setzeTransportGenau(true, 120, 8.0, 4);
        rendern(*e, 64);
        // After 64 samples the delayed clock has covered 48 of them: 8 + 48 / 24000 = 8.002.
        EXPECT_NEAR(e->schlag(), 8.0 + (64 - latenzProben) * q, 1e-9) << "the first playing block anchors at the host position";
        rendern(*e, 4000 - 64);
        const double vorher = e->schlag();
        // The host is placed where an undelayed clock would be after 4000 samples, plus the offset
        // of the case.
        const double host = 8.0 + 4000 * q + f.ppqVersatz;
        e->setzeTransportGenau(f.laeuft, f.bpm, host, 4);
        rendern(*e, 1);
        // Quarters per sample at the new tempo, bpm / (60 * 48000). At 90 bpm that is 1 / 32000.
        const double s = f.bpm / 2880000.0;
        // After a jump the one rendered sample leaves the clock 15 samples short of the host
        // position. Otherwise the tolerance is 1e-3, wide enough for a slight correction but far
        // below 0.015, the smallest offset in the table, so following the host would fail.
        if (f.springt) EXPECT_NEAR(e->schlag(), host + (1 - latenzProben) * s, 1e-9);
        else EXPECT_NEAR(e->schlag(), vorher + s, 1e-3);
    }
}

// With pSwell at 50 the level climbs from 0.5 to 1 over a bar of 96000 samples. The test follows
// it to the bar line and then sample by sample, because the drop must begin at one exact sample.
TEST(QuessaSchwell, BarShapedSwellDropsSixteenSamplesAfterTheBarLine)
{
    auto e = spieler({{pSwell, 50}, {pSwellRate, 2}, {pSwellShape, 0}});
    e->ereignis(noteAn(60), 0);
    e->setzeTransportGenau(true, 120, 0.0, 4);
    const int takt = 4 * 24000;
    rendern(*e, takt - 1000);
    // 95000 rendered samples less the delay of 16 give beat sample 94984, so the expected level is
    // 0.5 + 0.5 * 94984 / 96000, about 0.995.
    EXPECT_NEAR(e->schwellPegelAnzeige(), 0.5 + 0.5 * (takt - 1016) / (double) takt, 0.01) << "rises towards 1 over the bar";
    float l, r;
    // Stops after output sample 96015, which carries beat sample 95999, the last of the bar. The
    // single sample rendered next is the first of the new bar.
    for (int i = takt - 1000; i < takt + latenzProben; ++i) e->rechne(&l, &r, 1);
    const float oben = e->schwellPegelAnzeige();
    e->rechne(&l, &r, 1);
    EXPECT_LT(e->schwellPegelAnzeige(), oben - 0.003f) << "the drop starts with the sample whose beat is the bar line";
    rendern(*e, 2000);
    // 2000 samples into the new bar the ramp itself has only reached about 0.51, well inside the
    // tolerance.
    EXPECT_NEAR(e->schwellPegelAnzeige(), 0.5, 0.03);
}

// With a chance of 100 and the reverse and stutter shares at 0 or 100, no decision is left to the
// random draw, so each case must settle on a single state. The readings are 0 for no repeat, 1
// forward, 2 reversed and 3 stutter; the frozen cases read 4 higher, as in 5 and 7.
TEST(QuessaScrub, DecisionsPerModeAndFreeze)
{
    struct Fall
    {
        const char* name;
        float rueck, stotter, frieren;
        std::set<int> erwartet;   // states after the history has filled
    };
    const Fall faelle[] = {
        {"forward repeats", 0, 0, 0, {1}},
        {"reversed repeats", 100, 0, 0, {2}},
        {"stutters", 0, 100, 0, {3}},
        {"frozen forward", 0, 0, 1, {5}},
        {"frozen stutter", 0, 100, 1, {7}},
    };
    for (const auto& f : faelle)
    {
        SCOPED_TRACE(f.name);
        auto e = spieler({{pScrub, 100}, {pScrubSize, 2}, {pScrubChance, 100}, {pScrubReverse, f.rueck}, {pScrubStutter, f.stotter},
                          {pScrubFreeze, f.frieren}});
        const auto folge = scrubFolge(*e, 8, 12000);
        // The first three readings are dropped because the history is still filling; the remaining
        // five must all agree.
        EXPECT_EQ(std::set<int>(folge.begin() + 3, folge.end()), f.erwartet);
    }
    // Freeze off releases at the next grid step; a new repeat waits for a full refill.
    auto e = spieler({{pScrub, 100}, {pScrubSize, 2}, {pScrubChance, 100}, {pScrubReverse, 0}, {pScrubStutter, 0}, {pScrubFreeze, 1}});
    // Five steps of 12000 leave the engine at sample 60000, just before the grid step at 60016.
    EXPECT_EQ(scrubFolge(*e, 5, 12000).back(), 5);
    e->setzeParam(pScrubFreeze, 0);
    std::vector<float> l(12000), r(12000);
    // This block crosses the step at 60016, where the release takes effect. The next one runs on
    // to 72000, still ahead of the following step.
    e->rechne(l.data(), r.data(), 1000);
    e->rechne(l.data(), r.data(), 11000);
    EXPECT_EQ(e->scrubZustand(), 0) << "released, history emptied";
    // These two blocks cross the steps at 72016 and 84016. Only the state after the second is
    // checked, when the history has had time to refill.
    e->rechne(l.data(), r.data(), 12000);
    e->rechne(l.data(), r.data(), 12000);
    EXPECT_EQ(e->scrubZustand(), 1);
}

// Compares a scrubbed render with a dry one from an engine with the same sound, note and
// transport. Both runs must produce the same audio up to the repeat, which makes the dry render a
// valid source for the expected samples.
TEST(QuessaScrub, RepeatsAreTheSliceBeforeTheGridStepForwardOrBackwards)
{
    // 120 bpm, a grid of half a quarter: N = 12000 samples; step 3 fires at sample 36016.
    constexpr int N = 12000, t0 = 3 * N + latenzProben;
    const std::initializer_list<std::pair<int, float>> klang = {{pSpace, 0}, {pLevel, -12}, {pScrubSize, 2}, {pScrubChance, 100},
                                                                {pScrubStutter, 0}, {pVoices, 2}};
    // pScrub is not set here, so this reference relies on its default leaving the signal
    // unscrubbed.
    auto trocken = spieler(klang);
    trocken->ereignis(noteAn(57), 0);
    trocken->setzeTransportGenau(true, 120, 0.0, 4);
    const auto d = rendern(*trocken, t0 + N);
    for (bool rueck : {false, true})
    {
        SCOPED_TRACE(rueck ? "reversed" : "forward");
        auto e = spieler(klang);
        e->setzeParam(pScrub, 100);
        e->setzeParam(pScrubReverse, rueck ? 100 : 0);
        e->ereignis(noteAn(57), 0);
        e->setzeTransportGenau(true, 120, 0.0, 4);
        const auto s = rendern(*e, t0 + N);
        // Makes sure the source slice holds sound; otherwise two silent renders would match and
        // prove nothing.
        ASSERT_GT(vyxtest::rms(d.l, t0 - N, t0), 1e-3);
        double fehler = 0;
        // The outer 200 samples at both ends are left out, so only the body of the repeat is
        // compared.
        for (int pos = 200; pos < N - 200; ++pos)
        {
            // Forward, the sample at t0 + 200 must equal dry sample 24216; reversed, it must equal
            // 35815, counted back from 36015, the last one before the step.
            const int quelle = rueck ? t0 - 1 - pos : t0 - N + pos;
            fehler = std::max(fehler, (double) std::fabs(s.l[(size_t) (t0 + pos)] - d.l[(size_t) quelle]));
            fehler = std::max(fehler, (double) std::fabs(s.r[(size_t) (t0 + pos)] - d.r[(size_t) quelle]));
        }
        EXPECT_LT(fehler, 1e-5);
    }
}

// Two engines with the same seed must agree in their decisions and then, sample for sample, in
// 24000 further samples of audio. Grid size 0 gives 40 decisions in 60000 samples, enough to tell
// the seeds apart.
TEST(QuessaScrub, RepeatablePerSeedAndDifferentAcrossSeeds)
{
    std::set<std::vector<int>> folgen;
    for (int saat : {1, 7, 113, 404})
    {
        SCOPED_TRACE(saat);
        const std::initializer_list<std::pair<int, float>> w = {{pScrub, 100}, {pScrubSize, 0}, {pScrubSeed, (float) saat}};
        auto a = spieler(w), b = spieler(w);
        const auto fa = scrubFolge(*a, 40, 1500), fb = scrubFolge(*b, 40, 1500);
        EXPECT_EQ(fa, fb);
        const auto sa = rendern(*a, 24000), sb = rendern(*b, 24000);
        EXPECT_EQ(sa.l, sb.l);
        EXPECT_EQ(sa.r, sb.r);
        folgen.insert(fa);
    }
    // A set drops duplicates, so four entries mean that no two seeds led to the same sequence.
    EXPECT_EQ(folgen.size(), 4u) << "each seed makes its own decisions";
}

// Each case hits an engine that is already sounding, with strong settings and two notes far apart,
// so a bad value has running state to spread into. The output must stay finite and under the
// ceiling, and the same instance must play again once it gets ordinary values.
TEST(QuessaGuard, HostileInputsNeverPoisonTheEngine)
{
    struct Fall
    {
        const char* name;
        // A plain function pointer is enough because none of the lambdas captures anything.
        void (*anwenden)(QuessaInstrument&);
    };
    const Fall faelle[] = {
        {"parameters not a number", [](QuessaInstrument& e) { for (int i = 0; i < paramZahl; ++i) e.setzeParam(i, std::numeric_limits<float>::quiet_NaN()); }},
        {"parameters at +inf", [](QuessaInstrument& e) { for (int i = 0; i < paramZahl; ++i) e.setzeParam(i, (float) inf); }},
        {"parameters at -inf", [](QuessaInstrument& e) { for (int i = 0; i < paramZahl; ++i) e.setzeParam(i, (float) -inf); }},
        {"transport not a number", [](QuessaInstrument& e) { e.setzeTransportGenau(true, keinWert, keinWert, keinWert); }},
        {"transport at infinity", [](QuessaInstrument& e) { e.setzeTransportGenau(true, inf, inf, inf); }},
        {"transport far out", [](QuessaInstrument& e) { e.setzeTransportGenau(true, 300, 1e300, 0.0); }},
        {"scale of non-numbers", [](QuessaInstrument& e) {
             // Good and bad steps are mixed, so a check of the first step alone would not be
             // enough.
             const float s[] = {0, (float) keinWert, (float) inf, 350};
             e.setzeSkala(60, s, 4, (float) keinWert);
         }},
        {"scale with an infinite period", [](QuessaInstrument& e) {
             const float s[] = {0, 350, 700};
             e.setzeSkala(-100000, s, 3, (float) inf);
         }},
        {"reference pitch not a number", [](QuessaInstrument& e) { e.setzeKammertonCent(keinWert); }},
        {"note with a non-number bend", [](QuessaInstrument& e) { e.ereignis(noteAn(64, 127, (float) keinWert), 0); }},
        {"wheel and controllers at their ends", [](QuessaInstrument& e) {
             e.ereignis(vyxtest::note(4, 127, 127), 0);
             e.ereignis(vyxtest::note(5, 64, 127), 0);
             e.ereignis(vyxtest::note(5, 1, 0), 0);
         }},
    };
    for (const auto& f : faelle)
    {
        SCOPED_TRACE(f.name);
        auto e = spieler({{pReso, 100}, {pDirt, 100}, {pSpace, 100}, {pScrub, 100}, {pSwell, 100}, {pTine, 100}});
        e->ereignis(noteAn(36, 127), 0);
        e->ereignis(noteAn(96, 127), 0);
        f.anwenden(*e);
        const auto s = rendern(*e, 48000);
        const auto pg = vyxtest::pegel(s);
        EXPECT_TRUE(pg.endlich);
        EXPECT_LE(pg.spitze, 0.98 + 1e-6);
        // Afterwards the engine still plays.
        e->setzeTransportGenau(true, 120, 0, 4);
        // Transport and parameters return to ordinary values, but the engine is not rebuilt: a bad
        // value left in a filter or delay would still show in the next render.
        for (int i = 0; i < paramZahl; ++i) e->setzeParam(i, parameter[i].standard);
        e->ereignis(noteAn(60, 100), 0);
        const auto danach = vyxtest::pegel(rendern(*e, 24000));
        EXPECT_TRUE(danach.endlich);
        // Finite output alone could also be silence, hence the lower bound on the peak.
        EXPECT_GT(danach.spitze, 1e-2);
    }
}

// Separate engines cover stealing, repeated keys, pedal, decay to silence and tine ratio. Several
// checks follow an event with no render in between, so they also require that ereignis acts on the
// voices at once.
TEST(QuessaStimmen, StealingRepeatsPedalAndBend)
{
    auto e = spieler({{pVoices, 1}});
    e->ereignis(noteAn(60), 0);
    rendern(*e, 256);
    e->ereignis(noteAn(64), 0);
    EXPECT_EQ(aktive(*e), 1) << "one voice: the first key fades";
    // 256 samples are about 5.3 ms, just longer than the 5 ms fade.
    rendern(*e, 256);
    int klingend = 0;
    // Unlike aktive, this count includes fading voices, so 1 proves that the stolen voice has
    // really ended.
    for (int i = 0; i < stimmenPlaetze; ++i) klingend += e->stimme(i).aktiv ? 1 : 0;
    EXPECT_EQ(klingend, 1) << "the fade is over after 5 ms";
    e->ereignis(noteAus(64), 0);
    rendern(*e, 48000);
    EXPECT_EQ(aktive(*e), 0) << "releasing the second key does not bring back the first";

    auto z = spieler();
    z->ereignis(noteAn(60), 0);
    z->ereignis(noteAn(60), 0);
    EXPECT_EQ(aktive(*z), 1) << "a repeated key never stacks";

    auto p = spieler();
    // Controller 64 is the sustain pedal in MIDI: 127 presses it and 0 lifts it.
    p->ereignis(vyxtest::note(5, 64, 127), 0);
    p->ereignis(noteAn(60), 0);
    p->ereignis(noteAn(64), 0);
    p->ereignis(noteAus(60), 0);
    rendern(*p, 24000);
    EXPECT_EQ(aktive(*p), 2) << "the pedal holds the released key";
    p->ereignis(vyxtest::note(5, 64, 0), 0);
    // Checked first because the next line dereferences the result.
    ASSERT_NE(stimmeMitTaste(*p, 60), nullptr);
    // The readings here are 1 for a held voice and 2 for one in release.
    EXPECT_EQ(stimmeMitTaste(*p, 60)->haelften[0].ampStufe, 2) << "lifting the pedal releases the key that is up";
    EXPECT_EQ(stimmeMitTaste(*p, 64)->haelften[0].ampStufe, 1) << "and keeps the held one";

    auto s = spieler({{pASustain, 0}, {pADecay, 50}});
    s->ereignis(noteAn(60), 0);
    rendern(*s, 48000);
    EXPECT_EQ(aktive(*s), 0) << "sustain 0 ends the voice with the key held";

    // The tine modulator sits just below 5 kHz: 1 kHz gets ratio 5, 8 kHz the fundamental.
    auto t = spieler();
    // Key 83 with a bend of 0.2 semitones sounds at about 999 Hz, so five times that stays just
    // under 5 kHz and six times would not. Key 120 is above 5 kHz by itself, which leaves ratio 1.
    t->ereignis(noteAn(83, 100, 0.2f), 0);
    t->ereignis(noteAn(120), 0);
    EXPECT_EQ(stimmeMitTaste(*t, 83)->tineVerhaeltnis, 5);
    EXPECT_EQ(stimmeMitTaste(*t, 120)->tineVerhaeltnis, 1);
}

// skalaKorrektur gives the shift in semitones from a key to the nearest scale step, with steps in
// cents above the root, here key 60. A scale counts as twelve-tone in these cases when its steps
// are whole semitones and its period is 1200.
TEST(QuessaSkala, RetuningToTheLeadersScale)
{
    struct Fall
    {
        const char* name;
        std::vector<float> stufen;
        float periode;
        int taste;
        bool nichtZwoelf;
        double korrektur;
    };
    const Fall faelle[] = {
        {"major in twelve-tone leaves keys alone", {0, 200, 400, 500, 700, 900, 1100}, 1200, 64, false, 0.0},
        {"a 350-cent third pulls E down", {0, 200, 350, 500, 700, 900, 1100}, 1200, 64, true, -0.5},
        {"the nearest step wins across the period", {0, 350, 700}, 1200, 71, true, 1.0},
        {"farther than 200 cents stays", {0, 350}, 1200, 67, true, 0.0},
        {"a stretched period is not twelve-tone", {0, 200, 400}, 1210, 72, true, 0.1},
    };
    for (const auto& f : faelle)
    {
        SCOPED_TRACE(f.name);
        auto e = spieler();
        e->setzeSkala(60, f.stufen.data(), (int) f.stufen.size(), f.periode);
        EXPECT_EQ(e->nichtZwoelfTon(), f.nichtZwoelf);
        EXPECT_NEAR(e->skalaKorrektur(f.taste), f.korrektur, 1e-6);
    }
    // Per-note bend: not retuned; without bend: retuned.
    auto e = spieler();
    const float s[] = {0, 200, 350, 500, 700, 900, 1100};
    e->setzeSkala(60, s, 7, 1200);
    e->ereignis(noteAn(64), 0);
    e->ereignis(noteAn(66, 100, 0.5f), 0);
    // Key 64 is pulled from 400 to 350 cents, hence 63.5. Key 66 keeps exactly its own bend, 66 +
    // 0.5.
    EXPECT_NEAR(stimmeMitTaste(*e, 64)->ziel, 63.5, 1e-9);
    EXPECT_NEAR(stimmeMitTaste(*e, 66)->ziel, 66.5, 1e-9);
    // A null pointer with a count of 0 clears the scale.
    e->setzeSkala(60, nullptr, 0, 1200);
    EXPECT_FALSE(e->nichtZwoelfTon());
    EXPECT_EQ(e->skalaStufen(), 0);
}

// Checks what the wrapper reports to its host and passes on to the engine: fixed properties, the
// status text, ignored commands, the state text and the leader's scale.
TEST(QuessaKern, SlotsStatusAndState)
{
    vyxvst::K_quessa k;
    EXPECT_EQ(k.latenz(), 16);
    EXPECT_TRUE(k.willController());
    EXPECT_TRUE(k.hatLeiterParameter());
    EXPECT_TRUE(k.istInstrument());
    const std::set<int> ganz = {4, 23, 30, 31, 36, 40, 41};
    for (int i = 0; i < 45; ++i) EXPECT_EQ(k.istGanzzahlig(i), ganz.count(i) == 1) << i;

    k.vorbereiten(1024);
    // These settings give the status text known content: the swell is running, and a certain
    // forward repeat leads to the value 1 under sc. At grid size 0, 12000 samples span eight grid
    // steps, enough to fill the history.
    k.setzeParam(pSwell, 100);
    k.setzeParam(pSwellShape, 2);
    k.setzeParam(pScrub, 100);
    k.setzeParam(pScrubChance, 100);
    k.setzeParam(pScrubStutter, 0);
    k.setzeParam(pScrubReverse, 0);
    k.setzeParam(pScrubSize, 0);
    k.transport(true, 120, 0, 4);
    k.ereignis(noteAn(60));
    k.ereignis(noteAn(64));
    vyxtest::rendern(k, 12000);

    // Numbers stay with a decimal point whatever the process locale says.
    bool komma = false;
    // setlocale returns null for a locale that is not installed, so the first spelling the system
    // knows is used.
    for (const char* n : {"de_DE.UTF-8", "de_DE.utf8", "de_DE"})
        if (std::setlocale(LC_ALL, n)) { komma = true; break; }
    const std::string json = k.anzeigeJson();
    // The locale belongs to the whole process. It must be back to C before std::stod below, which
    // would otherwise expect a decimal comma, and before later tests run.
    std::setlocale(LC_ALL, "C");
    if (!komma) std::printf("no decimal-comma locale installed; checked in the C locale only\n");
    EXPECT_EQ(json.rfind("{\"v\":2,\"sw\":", 0), 0u) << json;
    EXPECT_NE(json.find(",\"sc\":1}"), std::string::npos) << json;
    // The 5 skips the key with its quotes and colon. The value runs up to the next comma and must
    // have the form 0.123, so a decimal comma would cut it short and fail the length check.
    const size_t a = json.find("\"sw\":") + 5;
    const std::string sw = json.substr(a, json.find(',', a) - a);
    EXPECT_EQ(sw.size(), 5u) << sw;
    EXPECT_EQ(sw[1], '.') << sw;
    EXPECT_NEAR(std::stod(sw), k.dsp->schwellPegelAnzeige(), 0.001);

    // A per-note bend does nothing; page commands are none.
    const auto ziel = stimmeMitTaste(*k.dsp, 60)->ziel;
    k.notenBend(60, 1.0f);
    k.extra("mask", "1,1,1");
    EXPECT_EQ(stimmeMitTaste(*k.dsp, 60)->ziel, ziel);

    // State: the tag alone; a foreign or empty text is refused and changes nothing.
    EXPECT_EQ(k.zustand(), "quessa1;");
    // Text after a matching tag is accepted; a wrong tag or no tag is refused.
    EXPECT_TRUE(k.dsp->zustandLaden("quessa1;and more"));
    EXPECT_FALSE(k.dsp->zustandLaden(""));
    EXPECT_FALSE(k.dsp->zustandLaden("caddrow1;1,1"));
    k.ladeZustand("glimmet1;0,0");
    EXPECT_EQ(k.zustand(), "quessa1;");

    // The leader's scale goes straight to the engine, A4 as a detune; follow clears it.
    const float s[] = {0, 200, 350, 500, 700, 900, 1100};
    k.setzeSkala(60, s, 7, 1200, 432.0);
    EXPECT_TRUE(k.dsp->nichtZwoelfTon());
    EXPECT_EQ(k.dsp->skalaStufen(), 7);
    k.setzeFolgeGrundton(true, 2);
    EXPECT_FALSE(k.dsp->nichtZwoelfTon());
    EXPECT_EQ(k.dsp->skalaStufen(), 0);
}

// The major scale has a step at 900 cents, exactly where key 69 lies above key 60, so the scale
// itself moves nothing. The whole shift, about -31.8 cents from 440 Hz, has to come from the
// reference pitch.
TEST(QuessaKern, ReferencePitchDetunesTheKeys)
{
    // A4 at 432 Hz puts a held A4 at 432 Hz.
    vyxvst::K_quessa k;
    k.vorbereiten(1024);
    for (auto [p, w] : std::initializer_list<std::pair<int, float>>{{pOsc2, 0}, {pAge, 0}, {pDetune, 0}, {pWidth, 0}, {pWave, 0},
                                                                    {pSpace, 0}, {pCutoff, 100}, {pEnvAmt, 0}, {pDirt, 0}})
        k.setzeParam(p, w);
    const float dur[] = {0, 200, 400, 500, 700, 900, 1100};
    k.setzeSkala(60, dur, 7, 1200, 432.0);
    k.ereignis(noteAn(69));
    const auto s = vyxtest::rendern(k, 48000);
    // The first 9600 samples, 0.2 s, are skipped so the start of the note does not affect the
    // measurement. The search range includes 440 Hz, so a detune that was not applied would be
    // found there and fail.
    const double hz = vyxtest::staerksteFrequenz(std::span<const float>(s.l).subspan(9600), 400, 470, 1.0, true);
    EXPECT_NEAR(hz, 432.0, 0.3);
}
