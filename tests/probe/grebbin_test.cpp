// The zone sampler's engine: its tables, display block, sample analysis, step timing
// (swing, ratchet, order modes, hold), scale snapping, slices, presets with glide and
// undo, and its state text. Samples are made in memory.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "probe/grebbin/GrebbinAnalyse.h"
#include "probe/grebbin/GrebbinImpl.h"

using namespace grebbin;

namespace
{

// A sample owned by the test: constant level, or clicks every abstand samples.
struct Probe
{
    // These vectors back the raw pointers in d, so a Probe must live as long as an engine uses it.
    // A copy's d would still point into the original's vectors.
    std::vector<float> l, r;
    SampleDaten d;
    Probe(int64_t n, float pegel, int64_t abstand = 0, bool stereo = false)
        : l(size_t(n), abstand > 0 ? 0.0f : pegel), r(stereo ? size_t(n) : 0, pegel)
    {
        if (abstand > 0)
            for (int64_t i = 0; i < n; i += abstand)
                for (int64_t k = i; k < std::min(n, i + 240); ++k)
                    l[size_t(k)] = pegel;
        d.links = l.data();
        d.rechts = stereo ? r.data() : l.data();
        d.frames = n;
        d.kanaele = stereo ? 2 : 1;
        d.name = "/x/probe.wav";
    }
};

// Only the left channel is returned; the right one is rendered and dropped. The last block takes
// the rest: 12500 samples at 512 are 24 full blocks and one of 212. Engine time runs on from call
// to call.
std::vector<float> rendern(GrebbinImpl& g, int n, int block = 512)
{
    std::vector<float> l(static_cast<size_t>(n)), r(static_cast<size_t>(n));
    for (int p = 0; p < n; p += block)
    {
        const int m = std::min(block, n - p);
        g.rechne(l.data() + p, r.data() + p, m);
    }
    return l;
}

// protokoll() copies the engine's raw log over this struct byte by byte, nine doubles to an entry.
// Order, number and type of the fields must therefore match what protokollLesen writes.
struct Treffer { double tick, zone, art, ort, ton, rueck, vel, ms, zeit; };

// protokollLesen returns the number of entries, not of doubles; the buffer has room for 8192.
// Reading leaves the log as it is, so a second call gives the old entries again; switching the log
// on once more empties it.
std::vector<Treffer> protokoll(GrebbinImpl& g)
{
    std::vector<double> roh(8192 * 9);
    const int n = g.protokollLesen(roh.data(), int(roh.size()));
    std::vector<Treffer> t(static_cast<size_t>(n));
    std::memcpy(t.data(), roh.data(), sizeof(Treffer) * size_t(n));
    return t;
}

// ASSERT leaves only this helper: an unknown id is recorded as a failure, but the calling test
// goes on without the value set.
void setze(GrebbinImpl& g, const char* id, float v)
{
    const int i = g.paramIndex(id);
    ASSERT_GE(i, 0) << id;
    g.setzeParam(i, v);
}

float lies(GrebbinImpl& g, const char* id)
{
    float v = -1e9f;
    g.leseParam(g.paramIndex(id), &v);
    return v;
}

// An engine with a 4-second sample in zone A, its log on and the transport playing at 120 bpm.
struct Laufend : ::testing::Test
{
    // Declared before the engine and so destroyed after it, since the engine is handed the address
    // of probe.d.
    Probe probe { 192000, 0.5f };
    GrebbinImpl g;
    void SetUp() override
    {
        g.setzeEinzelbereich(true);
        g.setzeSample(0, &probe.d);
        g.protokollSchalten(true);
    }
    std::vector<Treffer> spiele(int samples)
    {
        g.setzeTransport(120.0, true);
        rendern(g, samples);
        return protokoll(g);
    }
};

} // namespace

TEST(GrebbinTabelle, ZahlenIdsUndArten)
{
    GrebbinImpl g;
    EXPECT_EQ(g.paramAnzahl(), 434);
    EXPECT_EQ(g.sampleSlots(), 20);
    EXPECT_EQ(g.presetAnzahl(), 90);
    EXPECT_STREQ(g.name(), "grebbin");
    struct Fall { const char* id; int index; };
    // Zones count from 0 in an id and are letters in a label, while stages count from 1 in both:
    // a1_s2_pos is labelled "B Stufe 2 Ort". An unknown id gives -1.
    const Fall faelle[] = { { "g_gleiten", 388 }, { "octave", 430 }, { "a1_s2_pos", 106 }, { "a3_mute", 372 },
                            { "g_vol", 384 }, { "x_hoer_n", 433 }, { "gibtsnicht", -1 } };
    for (const auto& f : faelle)
        EXPECT_EQ(g.paramIndex(f.id), f.index) << f.id;
    EXPECT_STREQ(g.paramInfo(106)->label, "B Stufe 2 Ort");
    EXPECT_EQ(g.paramArt(430), 0);
    EXPECT_EQ(g.paramArt(431), 1);
    ASSERT_NE(g.paramWerte(80), nullptr);
    EXPECT_STREQ(g.paramWerte(80)[0], "Schnitt");
    EXPECT_STREQ(g.paramWerte(80)[1], "K\xc3\xb6rnig");
    EXPECT_EQ(g.paramWerte(80)[2], nullptr);
    // Values are stored as set; readers clamp.
    g.setzeParam(5, 99.0f);
    float v = 0;
    ASSERT_TRUE(g.leseParam(5, &v));
    EXPECT_EQ(v, 99.0f);
    EXPECT_FALSE(g.leseParam(434, &v));
    EXPECT_EQ(lies(g, "a1_mute"), 1.0f);
    EXPECT_EQ(lies(g, "a0_mute"), 0.0f);
    // Stage positions start out in steps of 12.5 %, so stage 8 sits at 7 * 12.5. The order tests
    // rely on this to tell from a hit's position which stage played.
    EXPECT_EQ(lies(g, "a2_s8_pos"), 87.5f);
}

TEST(GrebbinAnzeige, GroesseNachKapazitaet)
{
    GrebbinImpl g;
    std::vector<float> a(2000);
    struct Fall { int kap, ergebnis, punkte; };
    // The block is 12 header values and four zones of 72 values plus the waveform, 300 + 4 *
    // points in all. A capacity of 1900 gives the full 400 points; 1001 leaves 701 / 4 = 175
    // points, so 1000 values; 299 is too small for the fixed part and gives 0.
    const Fall faelle[] = { { 299, 0, 0 }, { 1900, 1900, 400 }, { 1001, 1000, 175 } };
    for (const auto& f : faelle)
    {
        EXPECT_EQ(g.anzeige(a.data(), f.kap), f.ergebnis) << f.kap;
        if (f.ergebnis > 0)
        {
            EXPECT_EQ(a[4], float(f.punkte));
        }
    }
    // A one-second sample gives a 200-point overview; the rest of the waveform stays 0.
    Probe p(48000, 0.5f);
    // Zone A's part starts at 12 with a sample flag and the length in seconds; its waveform
    // follows 72 values further on. 48000 samples make 200 frames of 240, one point each. The
    // constant 0.5 is shown as 1, so the points are not raw levels.
    g.setzeSample(0, &p.d);
    ASSERT_EQ(g.anzeige(a.data(), 1900), 1900);
    EXPECT_EQ(a[12], 1.0f);
    EXPECT_FLOAT_EQ(a[13], 1.0f);
    EXPECT_EQ(a[12 + 72 + 199], 1.0f);
    EXPECT_EQ(a[12 + 72 + 200], 0.0f);
    // Zone B plays zone A's sample while the single-zone switch is off.
    EXPECT_EQ(a[12 + 472], 1.0f);
    g.setzeEinzelbereich(true);
    g.anzeige(a.data(), 1900);
    EXPECT_EQ(a[12 + 472], 0.0f);
}

TEST(GrebbinAnalyse, HuelleEinsaetzeUndUebersicht)
{
    struct Fall { int64_t frames; int64_t abstand; bool stereo; size_t rahmen; size_t punkte; size_t einsaetze; };
    const Fall faelle[] = {
        { 480000, 0, true, 2000, 400, 0 },       // 10 s stereo: 2000 frames of 240, 400 points
        { 1000, 0, false, 5, 5, 0 },             // 5 frames, the last of 40 samples
        { 240000, 24000, false, 1000, 400, 9 },  // a click every 0.5 s: one onset per click after the first frame
        { 48000, 4800, false, 200, 200, 5 },     // clicks 100 ms apart from frame 20: every second one (150 ms spacing)
    };
    for (const auto& f : faelle)
    {
        Probe p(f.frames, 0.5f, f.abstand, f.stereo);
        const auto a = analysieren(&p.d);
        ASSERT_TRUE(a) << f.frames;
        EXPECT_EQ(a->rms.size(), f.rahmen);
        EXPECT_EQ(a->uebersicht.size(), f.punkte);
        EXPECT_DOUBLE_EQ(a->hopMs, 5.0);
        EXPECT_DOUBLE_EQ(a->laengeMs, double(f.frames) / 48.0);
        if (f.abstand > 0)
        {
            // Both click cases hold ten clicks, and the one at sample 0 counts as no onset. At 0.5
            // s apart the other nine count. At 20 frames apart frame 40 comes less than 30 frames
            // (150 ms) after 20 and is passed over, which leaves 20, 60, 100, 140 and 180.
            EXPECT_EQ(a->einsaetze.size(), f.einsaetze) << f.abstand;
        }
    }
    Probe leer(0, 0.0f);
    EXPECT_FALSE(analysieren(&leer.d));
    EXPECT_FALSE(analysieren(nullptr));
    // Onset positions of the clicks: set 0 of the automatic positions takes the first in each eighth.
    Probe klick(480000, 0.5f, 24000);
    const auto a = analysieren(&klick.d);
    // The clicks are 0.5 s apart, 5 % of the 10 seconds, and eighth i begins at i * 1.25 s. For i
    // = 1 the first click from there on is at 1.5 s, 15 %; for i = 2 a click falls on the border
    // itself, 25 %. Eighth 0 is left out because the click at 0 is no onset.
    for (int i = 1; i < 8; ++i)
        EXPECT_NEAR(a->autoOrte[0][i], std::ceil(i * 1.25 / 0.5) * 5.0, 1e-9) << i;
}

TEST(GrebbinAnalyse, NeueAnalyseErsetztDieAlte)
{
    // Five samples in a row into zone A: the display always shows the newest one.
    GrebbinImpl g;
    std::vector<std::unique_ptr<Probe>> proben;
    std::vector<float> a(1900);
    for (int i = 0; i < 5; ++i)
    {
        proben.push_back(std::make_unique<Probe>(48000 * (i + 1), 0.5f));
        g.setzeSample(0, &proben.back()->d);
        g.anzeige(a.data(), 1900);
        EXPECT_FLOAT_EQ(a[13], float(i + 1));
    }
    // A stem slot changes no analysis.
    g.setzeSample(3, &proben[0]->d);
    g.anzeige(a.data(), 1900);
    EXPECT_FLOAT_EQ(a[13], 5.0f);
    EXPECT_EQ(a[12 + 15], 4.0f);   // stem mask: slot 3 is stem bit 2
}

TEST_F(Laufend, PulsraterUndSwing)
{
    struct Fall { float teiler, swing; std::vector<double> ticks; };
    // A beat has 192 ticks, and each step of g_teiler halves the pulse: 96 at 1, 24 at 3. Swing is
    // the share of a pulse pair that the first pulse takes: 75 % of 192 is 144, 78 % is 149.76 and
    // rounds to 150, and the next pair adds 192 to give 342.
    const std::vector<Fall> faelle = {
        { 1, 50, { 0, 96, 192, 288 } },
        { 1, 75, { 0, 144, 192, 336 } },
        { 1, 78, { 0, 150, 192, 342 } },
        { 3, 50, { 0, 24, 48, 72 } },
    };
    for (const auto& f : faelle)
    {
        GrebbinImpl e;
        e.setzeEinzelbereich(true);
        e.setzeSample(0, &probe.d);
        e.protokollSchalten(true);
        setze(e, "g_teiler", f.teiler);
        setze(e, "g_swing", f.swing);
        e.setzeTransport(120.0, true);
        rendern(e, 48000);
        const auto t = protokoll(e);
        ASSERT_GE(t.size(), f.ticks.size());
        for (size_t i = 0; i < f.ticks.size(); ++i)
        {
            EXPECT_EQ(t[i].tick, f.ticks[i]) << f.swing << " " << i;
            EXPECT_EQ(t[i].zeit, f.ticks[i] * 125.0);   // 120 bpm: 125 samples per tick, on the first sample of a piece
        }
    }
}

TEST_F(Laufend, RatchetUndHalten)
{
    setze(g, "a0_s1_gate", 3);
    setze(g, "a0_s1_ratchet", 3);
    setze(g, "a0_s2_gate", 2);
    setze(g, "a0_s2_pulse", 4);
    const auto t = spiele(48000 * 3);
    ASSERT_GE(t.size(), 5u);
    const double tickMs = 60000.0 / (120.0 * 192.0);
    // Stage 1 splits its 96 ticks into three hits 32 apart, each sounding for 29, which leaves a
    // gap of 3. Stage 2 is held for four pulses, 4 * 96 = 384 ticks, as one hit from 96 to 480,
    // where stage 3 starts.
    const double erwartet[][2] = { { 0, 29 }, { 32, 29 }, { 64, 29 }, { 96, 384 }, { 480, 96 } };
    for (size_t i = 0; i < 5; ++i)
    {
        EXPECT_EQ(t[i].tick, erwartet[i][0]) << i;
        EXPECT_NEAR(t[i].ms, erwartet[i][1] * tickMs, 1e-9) << i;
    }
    EXPECT_DOUBLE_EQ(t[4].ort, 25.0);   // stage 3 after the held stage
}

TEST(GrebbinLauf, ReihenfolgenUndUeberspringen)
{
    Probe probe(192000, 0.5f);
    struct Fall { int order, len; int skip; std::vector<int> stufen; };
    // Order 0 runs forwards, 1 backwards from the last stage, 2 there and back without playing the
    // end stages twice; with one stage it stays put. In the last case skip counts from 0, so 1
    // means stage 2, and a length of three leaves stages 1 and 3.
    const std::vector<Fall> faelle = {
        { 0, 8, -1, { 1, 2, 3, 4, 5, 6, 7, 8, 1 } },
        { 1, 8, -1, { 8, 7, 6, 5, 4, 3, 2, 1, 8 } },
        { 2, 4, -1, { 1, 2, 3, 4, 3, 2, 1, 2, 3 } },
        { 2, 1, -1, { 1, 1, 1 } },
        { 0, 3, 1, { 1, 3, 1, 3 } },
    };
    for (const auto& f : faelle)
    {
        GrebbinImpl g;
        g.setzeEinzelbereich(true);
        g.setzeSample(0, &probe.d);
        g.protokollSchalten(true);
        setze(g, "g_teiler", 3);
        setze(g, "a0_order", float(f.order));
        setze(g, "a0_len", float(f.len));
        if (f.skip >= 0)
            setze(g, ("a0_s" + std::to_string(f.skip + 1) + "_skip").c_str(), 1);
        g.setzeTransport(120.0, true);
        rendern(g, 48000);
        const auto t = protokoll(g);
        ASSERT_GE(t.size(), f.stufen.size());
        for (size_t i = 0; i < f.stufen.size(); ++i)
            EXPECT_EQ(int(t[i].ort / 12.5) + 1, f.stufen[i]) << f.order << " " << f.len << " " << i;
    }
    // Random order: deterministic for one seed, within the used stages.
    std::vector<double> erst, zweit;
    for (auto* ziel : { &erst, &zweit })
    {
        GrebbinImpl g;
        g.setzeEinzelbereich(true);
        g.setzeSample(0, &probe.d);
        g.protokollSchalten(true);
        setze(g, "g_teiler", 3);
        setze(g, "a0_order", 3);
        setze(g, "a0_len", 5);
        g.setzeZufallsKeim(77);
        g.setzeTransport(120.0, true);
        rendern(g, 48000);
        for (const auto& t : protokoll(g))
        {
            ziel->push_back(t.ort);
            EXPECT_LT(t.ort, 5 * 12.5);
        }
    }
    EXPECT_EQ(erst, zweit);
}

TEST_F(Laufend, AlleUebersprungenOderStummSpieltNichts)
{
    for (int s = 1; s <= 8; ++s)
        setze(g, ("a0_s" + std::to_string(s) + "_skip").c_str(), 1);
    EXPECT_TRUE(spiele(48000).empty());
}

TEST_F(Laufend, WahrscheinlichkeitMitModulation)
{
    setze(g, "g_teiler", 3);
    for (int s = 1; s <= 8; ++s)
        setze(g, ("a0_s" + std::to_string(s) + "_prob").c_str(), 50);
    // m_dest 7 points the modulation row at the step probability. 50 % with +100 on top plays
    // every pulse, 50 % with -100 plays none, so neither result hangs on chance.
    setze(g, "m_dest", 7);
    for (int s = 1; s <= 8; ++s)
        setze(g, ("m_s" + std::to_string(s)).c_str(), 100);
    const auto immer = spiele(48000);
    EXPECT_EQ(immer.size(), 17u);   // ticks 0 .. 384 in steps of 24; tick 384 is due at the block's end
    for (int s = 1; s <= 8; ++s)
        setze(g, ("m_s" + std::to_string(s)).c_str(), -100);
    g.setzeTransport(120.0, false);
    rendern(g, 512);
    // Switching the log on again empties it; the 17 hits of the first run would otherwise still be
    // there and the last check would fail.
    g.protokollSchalten(true);
    EXPECT_TRUE(spiele(48000).empty());
}

TEST(GrebbinSkala, EinrastenAufDDur)
{
    Probe probe(192000, 0.5f);
    const float dur[] = { 200, 400, 500, 700, 900, 1100, 1200 };
    struct Fall { float semi; double ton; };
    // Semitone 0 is note 60, a C, which D major lacks; B and C sharp lie equally far from it. In
    // such a tie the lower note wins: 0 goes to -1, 3 to 2 (D) and 5 to 4 (E). -24 goes to -25, so
    // the scale also repeats below its root.
    const Fall faelle[] = { { 1, 1 }, { 0, -1 }, { 2, 2 }, { 3, 2 }, { 5, 4 }, { 6, 6 }, { -24, -25 } };
    for (const auto& f : faelle)
    {
        GrebbinImpl g;
        g.setzeEinzelbereich(true);
        g.setzeSample(0, &probe.d);
        g.protokollSchalten(true);
        g.setzeSkala(62, dur, 7);
        setze(g, "a0_semi", f.semi);
        g.setzeTransport(120.0, true);
        rendern(g, 512);
        const auto t = protokoll(g);
        ASSERT_FALSE(t.empty());
        EXPECT_DOUBLE_EQ(t[0].ton, f.ton) << f.semi;
    }
    // A list of 0 alone switches the scale off.
    GrebbinImpl g;
    g.setzeEinzelbereich(true);
    g.setzeSample(0, &probe.d);
    g.protokollSchalten(true);
    const float null[] = { 0 };
    // D major is set first: without it the unmoved 0 would only show that a new engine has no
    // scale.
    g.setzeSkala(62, dur, 7);
    g.setzeSkala(62, null, 1);
    setze(g, "a0_semi", 0);
    g.setzeTransport(120.0, true);
    rendern(g, 512);
    ASSERT_FALSE(protokoll(g).empty());
    EXPECT_EQ(protokoll(g)[0].ton, 0.0);
}

TEST(GrebbinKlang, ScheibeVon125MsUeberTaste)
{
    // A key with the clock stopped plays the selected stage: one pulse of 48 ticks = 6000 samples.
    Probe probe(192000, 0.5f);
    GrebbinImpl g;
    g.setzeEinzelbereich(true);
    g.setzeSample(0, &probe.d);
    // setzeTransport is never called here, so the 6000 samples rest on the tempo the engine starts
    // with, 125 samples a tick or 120 bpm.
    setze(g, "g_tasten", 1);
    setze(g, "g_teiler", 2);
    setze(g, "g_decay", 100);
    rendern(g, 1024);
    vyxquib::NotenEreignis an;
    an.typ = 1;
    an.a = 64;
    an.b = 100;
    // The offset counts from the start of the next block, so the event belongs to index 100 of the
    // next rendern call. The fade starts from 0 there, which is why the first sound is at 101.
    g.ereignis(an, 100);
    const auto l = rendern(g, 8192, 8192 > 1024 ? 1024 : 8192);
    EXPECT_EQ(l[100], 0.0f);
    EXPECT_GT(l[101], 0.0f);
    EXPECT_LT(l[200], l[340]);     // fades in over 240 samples
    EXPECT_GT(l[100 + 5999], 0.0f);
    EXPECT_EQ(l[100 + 6000], 0.0f);
    EXPECT_EQ(l[100 + 7000], 0.0f);
}

TEST(GrebbinKlang, StummschaltenUndNichtEndlich)
{
    Probe probe(192000, 0.5f);
    GrebbinImpl g;
    g.setzeSample(0, &probe.d);
    // setzeParam stores NaN and infinity as they are, so the readers have to deal with them. NaN
    // fails every ordered comparison and can slip through a plain range check.
    g.setzeParam(g.paramIndex("g_vol"), std::nanf(""));
    g.setzeParam(g.paramIndex("a0_gsize"), INFINITY);
    g.setzeParam(g.paramIndex("x_hoer_n"), std::nanf(""));
    g.setzeTransport(std::nan(""), true);
    const auto l = rendern(g, 48000);
    for (float v : l)
        ASSERT_TRUE(std::isfinite(v));
}

TEST(GrebbinPresets, LadenSperrenUndRueckgaengig)
{
    GrebbinImpl g;
    setze(g, "a0_s1_pos", 33);
    setze(g, "g_vol", 20);
    g.presetLaden(15);
    EXPECT_EQ(lies(g, "g_swing"), 64.0f);
    EXPECT_EQ(lies(g, "a0_s1_pos"), 0.0f);   // every unlocked value returns to its default
    EXPECT_EQ(lies(g, "g_vol"), 20.0f);      // excluded
    // Undo swaps the current values with the saved ones, so calling it a second time brings the
    // loaded set back.
    g.rueckgaengig();
    EXPECT_EQ(lies(g, "g_swing"), 50.0f);
    EXPECT_EQ(lies(g, "a0_s1_pos"), 33.0f);
    g.rueckgaengig();
    EXPECT_EQ(lies(g, "g_swing"), 64.0f);

    setze(g, "sperre_steps0", 1);
    setze(g, "a0_s3_prob", 10);
    setze(g, "a1_s3_prob", 10);
    // The lock covers zone A's steps alone: its 10 survives the load, while zone B's goes back to
    // the default of 100.
    g.presetLaden(1);
    EXPECT_EQ(lies(g, "a0_s3_prob"), 10.0f);
    EXPECT_EQ(lies(g, "a0_s1_stem"), 0.0f);
    EXPECT_EQ(lies(g, "a1_s3_prob"), 100.0f);

    setze(g, "schloss1", 1);
    g.presetLaden(52);
    EXPECT_EQ(lies(g, "a1_mute"), 1.0f);
    EXPECT_EQ(lies(g, "a2_mute"), 0.0f);
    EXPECT_EQ(lies(g, "a2_vol"), 40.0f);

    g.presetLaden(85);
    for (const char* id : { "rolle0", "rolle1", "rolle2", "rolle3" })
        EXPECT_EQ(lies(g, id), 3.0f);
    EXPECT_EQ(lies(g, "a1_vol"), 70.0f);

    const float vorher = lies(g, "g_swing");
    // Sets run from 0 to 89; 90 is one past the end and must change nothing.
    g.presetLaden(90);
    EXPECT_EQ(lies(g, "g_swing"), vorher);
    // Every row names its English text.
    for (int i = 0; i < 90; ++i)
    {
        const auto* t = g.presetTexte(i);
        EXPECT_GT(std::strlen(t->nameEn), 0u);
        EXPECT_GT(std::strlen(t->beschreibungEn), 0u) << i;
    }
}

TEST_F(Laufend, GleitenUeberTakte)
{
    setze(g, "g_gleiten", 2);
    setze(g, "a0_s1_gate", 0);
    rendern(g, 512);
    g.setzeTransport(120.0, true);
    rendern(g, 512);
    // The defaults move stage 1 from 50 % to 0 in steps of 24 ticks over 2 bars = 1536 ticks;
    // its gate switches back to 1 only at the end.
    setze(g, "a0_s1_pos", 50);
    // Loaded while the clock runs, so the values move rather than jump. After 100 ticks about 4 of
    // the 64 steps are done, which puts an even glide from 50 to 0 near 47.
    g.presetLaden(0);
    rendern(g, 125 * 100);
    EXPECT_GT(lies(g, "a0_s1_pos"), 40.0f);
    EXPECT_LT(lies(g, "a0_s1_pos"), 50.0f);
    EXPECT_EQ(lies(g, "a0_s1_gate"), 0.0f);
    rendern(g, 125 * 1536);
    EXPECT_EQ(lies(g, "a0_s1_pos"), 0.0f);
    EXPECT_EQ(lies(g, "a0_s1_gate"), 1.0f);
    // With the clock stopped the set applies at once.
    g.setzeTransport(120.0, false);
    rendern(g, 512);
    setze(g, "a0_s1_gate", 0);
    g.presetLaden(0);
    EXPECT_EQ(lies(g, "a0_s1_gate"), 1.0f);
}

TEST(GrebbinZustand, TextSchreibenUndLesen)
{
    GrebbinImpl g;
    EXPECT_EQ(g.zustandText(), "grebbin1\nsel 0 0 0 0\n");
    Probe p(4800, 0.5f);
    g.setzeSample(0, &p.d);
    g.waehleStufe(1, 5);
    EXPECT_EQ(g.zustandText(), "grebbin1\nsel 0 5 0 0\npfad 0 /x/probe.wav\n");
    // Zone 4 does not exist and the choice is dropped, while stage 9 in the next call is pulled
    // down to 7, the last one.
    g.waehleStufe(4, 3);
    g.waehleStufe(2, 9);
    EXPECT_EQ(g.zustandText(), "grebbin1\nsel 0 5 7 0\npfad 0 /x/probe.wav\n");

    struct Fall { const char* text; const char* sel; int fach; const char* pfad; };
    // The cases share one engine, so their order matters. 9 is cut to 7, and an unreadable sel
    // keeps that 7; the header line may be missing, and a path may hold blanks. Slot 20 is out of
    // range, and after the last text slot 3 is empty again while the selection stays.
    const Fall faelle[] = {
        { "grebbin1\nsel 9\n", "sel 7 0 0 0", -1, "" },
        { "sel x\n", "sel 7 0 0 0", -1, "" },
        { "sel 1 2 3 4\npfad 3 /a b/c.wav\n", "sel 1 2 3 4", 3, "/a b/c.wav" },
        { "pfad 20 /z.wav\npfad 3\n", "sel 1 2 3 4", -1, "" },
    };
    GrebbinImpl h;
    for (const auto& f : faelle)
    {
        h.zustandLaden(f.text);
        const std::string t = h.zustandText();
        EXPECT_EQ(t.substr(9, t.find('\n', 9) - 9), f.sel) << f.text;
        for (int i = 0; i < 20; ++i)
            EXPECT_EQ(*h.gespeicherterPfad(i), i == f.fach ? f.pfad : "") << f.text << " " << i;
    }
}
