/*
 * Exercises the Harlune synthesizer at three levels: the instrument driven by parameters and note
 * events, the renderer alone with hand-set inputs, and the plugin kernel with its state text,
 * analysis worker and audio thread. Note events are queued and take effect in a later render call,
 * so the voice tests queue, render a short stretch and then read the display values or the voice
 * state. The small helpers below build instruments, render in blocks and turn display words back
 * into floats. Expected values are computed for 48000 samples per second, and many comparisons are
 * exact on purpose, because table values must travel unchanged.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <set>
#include <span>
#include <fstream>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/Messen.h"
#include "synth3/harlune/HarluneAnalyse.h"
#include "synth3/harlune/HarluneKlang.h"
#include "synth3/harlune/HarluneParameter.h"
#include "synth3/harlune/HarlunePresets.h"
#include "synth3/harlune/HarluneTon.h"
#include "synth3/harlune/K_harlune.h"

using namespace vyxquib;
using vyxtest::noteAn;
using vyxtest::noteAus;

namespace
{
// Two UTF-8 bytes of one character, written as escapes so that the expected texts do not depend on
// how the compiler reads the source encoding.
const std::string punkt = "\xc2\xb7";

// The pairs are row index and value, applied in list order through the same setter the host uses,
// so they are subject to its clamping.
std::unique_ptr<HarluneInstrument> spieler(std::initializer_list<std::pair<int, float>> werte = {})
{
    auto h = harluneErzeugen();
    for (auto [p, w] : werte) h->setzeParam(p, w);
    return h;
}

// n samples in blocks of at most 256.
vyxtest::Stereo rendern(Instrument& h, int n)
{
    vyxtest::Stereo s(n);
    // The last block takes what is left: 600 samples run as 256, 256 and 88.
    for (int ab = 0; ab < n; ab += 256) h.rechne(s.l.data() + ab, s.r.data() + ab, std::min(256, n - ab));
    return s;
}

// The 71 display words as floats. Words 0 to 63 hold the partial levels that the status test
// compares with the page text, 66 the sounding frequency and 70 the reference pitch in use.
struct Anzeige
{
    float w[71];
    float f0() const { return w[66]; }
    int stimmen() const { return (int) w[67]; }
    int gehalten() const { return (int) w[69]; }
};

Anzeige anzeige(HarluneInstrument& h)
{
    Anzeige a{};
    int32_t roh[71];
    EXPECT_EQ(h.anzeigeWerte(roh, 71), 71);
    // The words carry float bit patterns inside 32-bit integers, so the bytes are copied. A
    // numeric cast would turn the pattern itself into a large number.
    std::memcpy(a.w, roh, sizeof a.w);
    return a;
}

float wert(HarluneInstrument& h, int i)
{
    // Starts as NaN, so a read that fails also fails the caller's comparison instead of passing on
    // a leftover value.
    float w = std::numeric_limits<float>::quiet_NaN();
    EXPECT_TRUE(h.leseParam(i, &w));
    return w;
}

// The phase starts at zero and the length is cut to whole samples, so one second gives 48000
// values.
std::vector<float> sinusTon(double hz, double sekunden, double pegel = 0.5)
{
    std::vector<float> x((size_t) (sekunden * 48000));
    for (size_t i = 0; i < x.size(); ++i) x[i] = (float) (pegel * std::sin(2 * M_PI * hz * (double) i / 48000));
    return x;
}

std::string dateiText(const std::string& pfad)
{
    // Binary mode keeps line endings as they are, since the text is compared byte for byte. A file
    // that cannot be opened yields an empty string, which then fails that comparison.
    std::ifstream f(pfad, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// The renderer alone, its inputs at the parameter defaults and the default table.
struct KlangStand
{
    HarluneEingaben e;
    float tabelle[harluneTabelle];
    std::unique_ptr<HarluneKlang> k = std::make_unique<HarluneKlang>();

    KlangStand()
    {
        // Only the first 35 rows are inputs of the renderer. Rows such as the voice limit at 35
        // are not handed to it here.
        for (int i = 0; i < 35; ++i) e.p[i] = harluneZeile(i)->standard;
        for (int n = 0; n < harluneTabelle; ++n) tabelle[n] = harluneZeile(harluneSichtbar + n)->standard;
        // The inputs point at this object's own array, so a test may change table entries after
        // construction and the next run sees them. A copy of the object would still point at the
        // original's array.
        e.tabelle = tabelle;
    }
    void an(int v, double hz, double vel = 1.0)
    {
        e.tonhoehe[v] = hz;
        e.velocity[v] = vel;
        // The trigger is a counter: a new value tells the renderer that a note began, even when
        // pitch and velocity are the same as before. The note starts in the next run.
        ++e.ausloeser[v];
    }
    // The renderer keeps its voices between calls, so successive runs continue the same sound.
    // Tests use this to stop after a given number of samples and look at the voice state.
    vyxtest::Stereo laufen(int n, bool reset = false)
    {
        vyxtest::Stereo s(n);
        k->rechne(e, reset, s.l.data(), s.r.data(), n);
        return s;
    }
};
} // namespace

TEST(HarluneParameter, RowsRangesAndLookups)
{
    auto h = spieler();
    // 40 visible rows and 960 table rows. The table ids therefore sit 40 above their number: tb0
    // is row 40 and tb959 is row 999.
    EXPECT_EQ(h->paramAnzahl(), 1000);
    EXPECT_STREQ(h->name(), "Vyx Harlune");
    EXPECT_EQ(h->paramInfo(-1), nullptr);
    EXPECT_EQ(h->paramInfo(1000), nullptr);
    EXPECT_STREQ(h->paramInfo(35)->id, "voices");
    EXPECT_STREQ(h->paramInfo(999)->label, "Table 959");
    EXPECT_EQ(h->paramIndex("tb0"), 40);
    EXPECT_EQ(h->paramIndex("tb959"), 999);
    EXPECT_EQ(h->paramIndex("tb960"), -1);
    EXPECT_EQ(h->paramIndex(nullptr), -1);
    EXPECT_EQ(h->ersterInternerParam(), 40);
    EXPECT_EQ(h->paramArt(3), paramAuswahl);
    EXPECT_EQ(h->paramArt(36), paramGanz);
    EXPECT_EQ(h->paramArt(1000), 0);
    EXPECT_STREQ(h->paramWerte(26)[2], "HP");
    EXPECT_EQ(h->paramWerte(1), nullptr);
    EXPECT_EQ(h->paramWerte(-5), nullptr);
    float w;
    EXPECT_FALSE(h->leseParam(1000, &w));
    EXPECT_FALSE(h->leseParam(-1, &w));
    // The table defaults as the f32 rows hold them.
    EXPECT_FLOAT_EQ(wert(*h, 40), 1.0f);
    EXPECT_FLOAT_EQ(wert(*h, 41), 0.42324087f);
    EXPECT_FLOAT_EQ(wert(*h, 42), 0.23884377f);
    EXPECT_FLOAT_EQ(wert(*h, 40 + tfFormant + 127), 1.0f);

    struct Fall { int i; float v; float erwartet; };
    // Infinities and finite values beyond the range go to the nearer end, while NaN has no nearer
    // end and takes the default instead.
    const Fall faelle[] = {
        {35, 9, 8},                                             // clamped to the row's maximum
        {36, -7, -2},
        {27, std::numeric_limits<float>::quiet_NaN(), 8000},    // NaN falls back to the default
        {40, 5e9f, 1e6f},
        {41, -std::numeric_limits<float>::infinity(), -1e6f},
    };
    for (const auto& f : faelle)
    {
        h->setzeParam(f.i, f.v);
        EXPECT_EQ(wert(*h, f.i), f.erwartet) << "row " << f.i;
    }
    // Writes outside the rows must be ignored. Row 0 is watched because an index of -1 pulled up
    // to the first row would land there.
    const float vorher = wert(*h, 0);
    h->setzeParam(1000, 1);
    h->setzeParam(-1, 1);
    EXPECT_EQ(wert(*h, 0), vorher);
}

TEST(HarlunePresets, TableIsCompleteAndShapedByCategory)
{
    // The streamed message is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(harlunePresetFehler().empty()) << harlunePresetFehler().front();
    ASSERT_EQ(harlunePresetZahl(), 83);
    auto h = spieler();
    EXPECT_EQ(h->presetAnzahl(), 83);
    EXPECT_STREQ(h->presetName(0), "Glass Harmonica");
    EXPECT_STREQ(h->presetName(82), "Rumble Bed");
    EXPECT_STREQ(h->presetInfo(37)->kategorie, "Resynth");
    // Out of the list: nothing, never a row beyond the table.
    EXPECT_EQ(h->presetInfo(83), nullptr);
    EXPECT_EQ(h->presetInfo(-1), nullptr);
    EXPECT_EQ(h->presetName(83), nullptr);

    // Presets whose formant curve differs from a flat 1.0. The check below works both ways: a
    // listed preset must be shaped and an unlisted one must be flat.
    const std::set<std::string> formantGeformt = {"Frost Organ", "Ah Choir", "Oo Choir", "Vowel Sweep", "Talk Wah", "Ee Choir", "Random Vowels",
                                                  "Formant Lead", "Growl Bass", "Sax Growl", "Muted Trumpet", "Choir Pad", "Sweep Pad"};
    // These presets sound from the morph spectra alone, so their soft and loud spectra are empty.
    // Evolving Pad also morphs but keeps a loud spectrum, which is why the morph check names it
    // separately.
    const std::set<std::string> nurMorph = {"Morph Choir Cloud", "Spectral Tide", "Rising Morph"};
    int gegeben = 0;
    for (int r = 0; r < 83; ++r)
    {
        const PresetInfoZusatz* p = h->presetInfo(r);
        ASSERT_NE(p, nullptr);
        const std::string name = p->name;
        EXPECT_EQ(p->anzahl, 38);
        EXPECT_EQ(p->zusatzAnzahl, 960);
        EXPECT_GT(std::strlen(p->beschreibung), 20u) << name;
        // Counts the rows that are not marked as designed. The total of 3 checked at the end
        // matches rows 0, 20 and 30, whose values the next test pins.
        gegeben += harlunePresetEntworfen(r) ? 0 : 1;
        const float* t = p->zusatzWerte;
        // Sums magnitudes, so entries of opposite sign cannot cancel and a sum of zero means that
        // every entry is zero.
        const auto summe = [t](int von, int n) { double s = 0; for (int k = von; k < von + n; ++k) s += std::abs(t[k]); return s; };
        const bool morph = p->werte[hpMorph] >= 0.5f;
        EXPECT_EQ(morph, nurMorph.count(name) == 1 || name == "Evolving Pad") << name;
        // 128 entries from tfSoft cover the soft spectrum and the loud one behind it, 64 each.
        if (nurMorph.count(name)) { EXPECT_EQ(summe(tfSoft, 128), 0.0) << name; }
        else { EXPECT_GT(summe(tfLoud, 64), 0.0) << name; }
        // The 256 entries from tfP1 are the four morph spectra of 64 partials. Resynth rows are
        // exempt from the zero check because they fill the fourth spectrum without morphing.
        if (morph) { EXPECT_GT(summe(tfP1, 256), 0.0) << name; }
        else if (std::string(p->kategorie) != "Resynth") { EXPECT_EQ(summe(tfP1, 256), 0.0) << name; }
        bool formantFlach = true;
        for (int j = 0; j < 128; ++j) formantFlach = formantFlach && t[tfFormant + j] == 1.0f;
        EXPECT_EQ(!formantFlach, formantGeformt.count(name) == 1) << name;
        if (std::string(p->kategorie) == "Resynth")
        {
            for (int k = 0; k < 64; ++k)
            {
                EXPECT_EQ(t[tfRelT + k], 300.0f) << name;
                // The fourth morph spectrum repeats the loud spectrum, entry by entry and without
                // tolerance.
                EXPECT_EQ(t[tfP4 + k], t[tfLoud + k]) << name;
            }
        }
    }
    EXPECT_EQ(gegeben, 3);
}

TEST(HarlunePresets, GivenRowsKeepTheirValues)
{
    struct Fall { int zeile; const char* name; std::vector<float> werte; };
    // Pins the 38 row values of the three given presets. A deliberate change to one of them has to
    // be made here as well.
    const Fall faelle[] = {
        {0, "Glass Harmonica", {0, 0.5, 1, 0, 1, 0, 800, 1200, 600, 1, 0, 0, 0, 10, 400, 0.5, 400, 0.5, 0, 0, 0, 0, 0, 0.00008f, 4, 0.7f, 0, 8000, 0, 120, 300, 1, 900, 0, 4.74f, 8, 0, 2}},
        {20, "Morph Choir Cloud", {0, 0.5, 1, 0, 1, 1, 2200, 2800, 1800, 1, 0, 0, 0, 10, 400, 0.5, 400, 0.5, 0, 0, 0, 0, 0, 0, 7, 0.9f, 0, 8000, 0, 300, 300, 1, 1800, 0, 3.93f, 8, 0, 2}},
        {30, "Odd Bass", {0, 0.6f, 1, 0, 1, 0, 800, 1200, 600, 1, 0, 0, 0, 10, 400, 0.5, 400, 0.5, 0, 0, 0, -1, -4, 0, 0, 0.1f, 1, 1800, 0.12f, 2, 300, 1, 140, 45, 7.34f, 1, 0, 2}},
    };
    for (const auto& f : faelle)
    {
        const PresetInfoZusatz* p = harlunePreset(f.zeile);
        ASSERT_NE(p, nullptr);
        EXPECT_STREQ(p->name, f.name);
        EXPECT_FALSE(harlunePresetEntworfen(f.zeile));
        for (int i = 0; i < 38; ++i) EXPECT_FLOAT_EQ(p->werte[i], f.werte[(size_t) i]) << f.name << " row " << i;
    }
}

TEST(HarlunePresets, LoadingSetsRowsAndIgnoresTheRest)
{
    auto h = spieler();
    // Reference pitch following and tuning are not part of a preset. Both are moved to known
    // values first, so that a load which overwrote them would show below.
    h->setzeParam(hpFollow, 0);
    h->setzeParam(hpTuning, 1);
    // Row numbers just past either end must load nothing; the morph row would change if such a
    // load fell through to a morphing preset.
    h->presetLaden(83);
    h->presetLaden(-1);
    EXPECT_EQ(wert(*h, hpMorph), 0.0f);
    h->presetLaden(20);
    EXPECT_EQ(wert(*h, hpMorph), 1.0f);
    EXPECT_EQ(wert(*h, hpFollow), 0.0f);
    EXPECT_EQ(wert(*h, hpTuning), 1.0f);
    EXPECT_EQ(wert(*h, 40 + tfSoft), 0.0f);
    EXPECT_EQ(wert(*h, 40 + tfP1), harlunePreset(20)->zusatzWerte[tfP1]);
}

TEST(HarlunePresets, EveryPresetPlaysFiniteAndBounded)
{
    for (int r = 0; r < harlunePresetZahl(); ++r)
    {
        // A fresh instrument for each preset keeps tails and held keys of the previous one out of
        // the measurement.
        auto h = spieler();
        h->presetLaden(r);
        h->ereignis(noteAn(48, 110), 0);
        h->ereignis(noteAn(60, 127), 0);
        h->ereignis(noteAn(67, 90), 0);
        // Half a second with three keys held, then a tenth of a second after their release. The
        // peak limits apply to the held part; the tail is checked for finite values.
        auto s = rendern(*h, 24000);
        h->ereignis(noteAus(48), 0);
        h->ereignis(noteAus(60), 0);
        h->ereignis(noteAus(67), 0);
        const auto nach = rendern(*h, 4800);
        const auto p = vyxtest::pegel(s);
        EXPECT_TRUE(p.endlich && vyxtest::endlich(nach)) << h->presetName(r);
        EXPECT_LE(p.spitze, 1.0) << h->presetName(r);
        // The lower bound catches a preset that loads but is practically silent, which the other
        // two checks would let through.
        EXPECT_GT(p.spitze, 0.01) << h->presetName(r);
    }
}

TEST(HarlunePresets, ResynthRowsAreTheAnalysisOfTheSketchedTones)
{
    // The committed rows stay what the generator makes of the tones.
    EXPECT_EQ(dateiText(std::string(VYX_SOURCE_DIR) + "/src/synth3/harlune/HarluneResynth.inc"), harluneResynthText());
    for (int i = 0; i < harluneTonZahl(); ++i)
    {
        const std::vector<float> ton = harluneTon(i);
        const std::vector<double> x(ton.begin(), ton.end());
        const ResynErgebnis e = resynAnalyse(x.data(), (int) x.size(), 48000);
        ASSERT_TRUE(e.ok) << harluneTonName(i);
        EXPECT_TRUE(e.tonKlar) << harluneTonName(i);
        int zeile = -1;
        // Tones and presets are linked by name only. A renamed preset leaves the row at -1 and
        // fails the assertion that follows.
        for (int r = 0; r < harlunePresetZahl(); ++r)
            if (std::string(harlunePreset(r)->name) == harluneTonName(i)) zeile = r;
        ASSERT_GE(zeile, 0) << harluneTonName(i);
        const PresetInfoZusatz* p = harlunePreset(zeile);
        EXPECT_EQ(p->werte[hpOctave], (float) e.oktave);
        // Exact comparison works because the analysis result is narrowed to float just as the
        // stored row was. The assertion stops at the first differing entry rather than reporting
        // up to 960 of them.
        for (int k = 0; k < harluneTabelle; ++k) ASSERT_EQ(p->zusatzWerte[k], (float) e.werte[(size_t) k]) << harluneTonName(i) << " entry " << k;
    }
}

TEST(HarlunePresets, PresetCopiesBelongToTheirThread)
{
    auto h = spieler();
    const PresetInfoZusatz* hier = h->presetInfo(3);
    const PresetInfoZusatz* dort = nullptr;
    std::string dortName;
    std::thread t([&] {
        dort = h->presetInfo(40);
        // The name is copied while the thread still runs, because its preset copy may end with it.
        // After the join only the address is compared, and it is not followed.
        dortName = dort->name;
    });
    t.join();
    EXPECT_NE(hier, dort);
    // The main thread's copy must still show row 3 although the other thread asked for row 40 in
    // the meantime.
    EXPECT_STREQ(hier->name, "Frost Organ");
    EXPECT_EQ(dortName, "Resyn Aah Voice");
    EXPECT_EQ(hier->zusatzWerte[tfFormant + 100], harlunePreset(3)->zusatzWerte[tfFormant + 100]);
    // With nothing to destroy, a per-thread copy needs no destructor run when its thread ends.
    static_assert(std::is_trivially_destructible_v<PresetInfoZusatz>);
}

TEST(HarluneStimmen, AllocationRetriggerAndLimits)
{
    auto h = spieler({{hpVoices, 1}});
    h->ereignis(noteAn(60), 0);
    rendern(*h, 256);
    h->ereignis(noteAn(64), 0);
    rendern(*h, 256);
    EXPECT_EQ(h->gehalten(), 1);
    // Key 64 lies five semitones below A at 440 Hz, so 329.63 Hz is expected. Key 60 would give
    // 261.63 Hz, far outside the tolerance.
    EXPECT_NEAR(anzeige(*h).f0(), 440 * std::pow(2.0, (64 - 69) / 12.0), 0.01) << "the second key takes the single voice";
    h->ereignis(noteAus(60), 0);
    rendern(*h, 256);
    EXPECT_EQ(h->gehalten(), 1) << "releasing the cut key does nothing";

    auto v = spieler();
    for (int k = 0; k < 8; ++k)
    {
        v->ereignis(noteAn(50 + k), 0);
        // Rendering between the keys puts each note-on in a block of its own, which gives the
        // voices a clear order of age.
        rendern(*v, 64);
    }
    EXPECT_EQ(v->gehalten(), 8);
    v->ereignis(noteAn(80), 0);
    rendern(*v, 256);
    EXPECT_EQ(v->gehalten(), 8);
    // Key 80 is eleven semitones above key 69, giving 830.61 Hz.
    EXPECT_NEAR(anzeige(*v).f0(), 440 * std::pow(2.0, 11 / 12.0), 0.01) << "the ninth note sounds";
    // Key 50 had the oldest note-on, so it lost its voice: its note-off changes nothing.
    v->ereignis(noteAus(50), 0);
    rendern(*v, 64);
    EXPECT_EQ(v->gehalten(), 8);
    // Lowering the limit releases the voices above it.
    v->setzeParam(hpVoices, 2);
    rendern(*v, 64);
    // The count covers held keys, not sounding voices, so it drops at once even where a released
    // voice still rings.
    EXPECT_EQ(v->gehalten(), 2);
    v->allesAus();
    auto still = rendern(*v, 512);
    // Exactly zero: this call cuts the voices without a release tail, unlike a note-off.
    EXPECT_EQ(vyxtest::spitze(still), 0.0);
    EXPECT_EQ(v->gehalten(), 0);
}

TEST(HarluneStimmen, ReferencePitchOctaveAndQueue)
{
    struct Fall { float follow; double kammerton; float oktave; double erwartet; };
    // A reference pitch from 300 to 600 Hz is taken when following is on; otherwise 440 Hz
    // applies. The octave comes afterwards: 700 is refused, so 440 moved up one octave gives 880.
    const Fall faelle[] = {
        {1, 432, 0, 432},
        {0, 432, 0, 440},
        {1, 299.9, 0, 440},
        {1, 700, 1, 880},
        {1, std::numeric_limits<double>::quiet_NaN(), -1, 220},
    };
    for (const auto& f : faelle)
    {
        auto h = spieler({{hpFollow, f.follow}, {hpOctave, f.oktave}});
        h->setzeKammerton(f.kammerton);
        h->ereignis(noteAn(69), 0);
        rendern(*h, 512);
        EXPECT_NEAR(anzeige(*h).f0(), f.erwartet, 1e-3) << f.kammerton;
        // The display reports the reference before the octave is applied. NaN fails both range
        // comparisons, so it also ends at 440 here.
        EXPECT_EQ(anzeige(*h).w[70], (float) (f.follow > 0.5f && f.kammerton >= 300 && f.kammerton <= 600 ? f.kammerton : 440.0));
    }
    // A held note follows an octave change at the next block.
    auto h = spieler();
    h->ereignis(noteAn(69), 0);
    rendern(*h, 512);
    h->setzeParam(hpOctave, 1);
    rendern(*h, 512);
    EXPECT_NEAR(anzeige(*h).f0(), 880, 1e-3);

    // The queue holds 512 events; the rest of the block's events are lost.
    auto q = spieler();
    // Note-offs for a key that is not held fill the queue without touching a voice. The note-on
    // that follows is number 513 and is dropped; after a render has emptied the queue, the same
    // note gets through.
    for (int i = 0; i < 512; ++i) q->ereignis(noteAus(1), 0);
    q->ereignis(noteAn(60), 0);
    rendern(*q, 256);
    EXPECT_EQ(q->gehalten(), 0);
    q->ereignis(noteAn(60), 0);
    rendern(*q, 256);
    EXPECT_EQ(q->gehalten(), 1);
}

// The table's rows reach the voices at the call after they were written, however short the
// calls: the partial levels of a held note, silenced between two calls of 32 samples, are heard in
// the second.
TEST(HarluneStimmen, TableRowsWrittenBetweenCallsTakeEffectAtTheNext)
{
    // Both instruments get the same note and the same blocks, but the writes go to the first one
    // alone. The second shows what the next 32 samples would have been without them.
    auto a = spieler(), b = spieler();
    vyxtest::Stereo sa(32), sb(32);
    for (auto* h : {a.get(), b.get()})
    {
        h->ereignis(noteAn(57), 0);
        rendern(*h, 4800);
    }
    for (int h = 0; h < 64; ++h)
    {
        a->setzeParam(harluneSichtbar + tfSoft + h, 0.0f);
        a->setzeParam(harluneSichtbar + tfLoud + h, 0.0f);
    }
    // Calls the instrument directly, so that exactly one short block lies between the writes and
    // the comparison.
    a->rechne(sa.l.data(), sa.r.data(), 32);
    b->rechne(sb.l.data(), sb.r.data(), 32);
    EXPECT_NE(sa.l, sb.l) << "the silenced spectra change the very next call";
}

TEST(HarluneStimmen, HostileEventsNeverPoison)
{
    // Drift and glide are on because they carry pitch state from block to block, where a bad value
    // from one event could linger.
    auto h = spieler({{hpDrift, 30}, {hpGlide, 2000}});
    h->ereignis(noteAn(127, 127, std::numeric_limits<float>::quiet_NaN()), 0);
    h->ereignis(noteAn(0, 0, 1e30f), 0);
    h->setzeTonhoehenrad(std::numeric_limits<double>::infinity());
    // Every seventh table row goes to 1e6, so extreme entries sit beside defaults; the last one
    // hit is row 999.
    for (int i = 40; i < 1000; i += 7) h->setzeParam(i, 1e6f);
    auto s = rendern(*h, 9600);
    EXPECT_TRUE(vyxtest::endlich(s));
    EXPECT_LE(vyxtest::spitze(s), 1.0);
    EXPECT_TRUE(std::isfinite(h->pegel()));
}

TEST(HarluneKlang, PartialsInUseBandLimitAndBalance)
{
    KlangStand k;
    k.an(0, 440);
    k.laufen(64);
    const auto& s = k.k->stimme(0);
    // 49 times 440 Hz is 21560 Hz and still in use, while harmonic 50 at 22000 Hz is already left
    // out.
    EXPECT_EQ(s.inGebrauch, 49);
    // Harmonics up to 18920 Hz at full level, 49 (21560 Hz) at 1/60 of it.
    const double voll = k.tabelle[tfSoft + 48] + (k.tabelle[tfLoud + 48] - k.tabelle[tfSoft + 48]) * s.velGain;
    EXPECT_NEAR(s.aZiel[48] / (voll * s.teil[48].pegel), 1 / 60.0, 1e-9);
    EXPECT_GT(s.aZiel[42], 0);

    struct Fall { double evenodd; int stumm; };   // harmonic number silenced
    // At -1 the even harmonics fall silent: 2 and 4 are zero while 3 sounds. At +1 the odd ones
    // do, including the fundamental: 1 and 3 are zero while 2 sounds.
    for (const Fall f : {Fall{-1, 2}, Fall{1, 1}})
    {
        KlangStand e;
        e.e.p[hpEvenodd] = f.evenodd;
        e.an(0, 220);
        e.laufen(64);
        EXPECT_EQ(e.k->stimme(0).aZiel[f.stumm - 1], 0.0);
        EXPECT_EQ(e.k->stimme(0).aZiel[f.stumm + 1], 0.0);
        EXPECT_GT(e.k->stimme(0).aZiel[f.stumm], 0.0);
    }

    KlangStand mitte;
    mitte.e.p[hpSpread] = 0;
    mitte.an(0, 300);
    const auto m = mitte.laufen(4800);
    // Without spread both channels must agree sample by sample. The peak check after it rules out
    // that they agree merely because both are silent.
    EXPECT_EQ(m.l, m.r);
    EXPECT_GT(vyxtest::spitze(m), 0.01);
}

TEST(HarluneKlang, ResetSilencesAndOutputStaysBounded)
{
    KlangStand k;
    k.e.p[hpGain] = 12;
    for (int v = 0; v < 8; ++v) k.an(v, 55.0 * (v + 1));
    const auto laut = k.laufen(9600);
    EXPECT_LE(vyxtest::spitze(laut), 1.0);
    EXPECT_GT(vyxtest::spitze(laut), 0.9) << "eight loud voices drive the soft clip";
    const auto still = k.laufen(256, true);
    EXPECT_EQ(vyxtest::spitze(still), 0.0) << "the reset input silences from its sample on";
    // A note after the reset starts fresh.
    k.an(0, 440);
    k.laufen(64);
    // Eight notes came before the reset and this is the ninth, so the stamp keeps counting across
    // a reset.
    EXPECT_EQ(k.k->stimme(0).stempel, 9);
    EXPECT_TRUE(k.k->stimme(0).aktiv);
}

TEST(HarluneKlang, EnvelopeLoopsSwingBetweenTheDecayLevels)
{
    // One partial's envelope at control ticks (32 samples): attack 1 tick, d1 2 ticks to
    // 0.8, d2 4 ticks to 0.2; tick = 32 samples = 0.6667 ms.
    const double tick = 32 / 48.0;
    // Loop 1 climbs back in the second decay's 4 ticks, loop 2 in the first decay's 2. The way
    // down takes 4 ticks in both.
    struct Fall { int loop; int hinauf; };   // ticks for the way back to d1L
    for (const Fall f : {Fall{1, 4}, Fall{2, 2}})
    {
        KlangStand k;
        k.e.p[hpLoop] = f.loop;
        k.tabelle[tfAtkT] = (float) tick;
        k.tabelle[tfD1T] = (float) (2 * tick);
        k.tabelle[tfD1L] = 0.8f;
        k.tabelle[tfD2T] = (float) (4 * tick);
        k.tabelle[tfD2L] = 0.2f;
        k.an(0, 220);
        std::vector<double> pegel;
        for (int t = 0; t < 40; ++t)
        {
            // Each run is exactly one control tick, so entry t of the list is the level after tick
            // t + 1.
            k.laufen(32);
            pegel.push_back(k.k->stimme(0).teil[0].pegel);
        }
        // attack (1) + d1 (2) + d2 (4): at tick 6 (0-based) the level sits on d2L.
        const double d1 = k.tabelle[tfD1L], d2 = k.tabelle[tfD2L];
        EXPECT_NEAR(pegel[0], 1.0, 1e-12);
        EXPECT_NEAR(pegel[2], d1, 1e-12);
        EXPECT_NEAR(pegel[6], d2, 1e-12);
        // With loop 1 the level is at 0.8 after index 10, 0.2 at 14, 0.8 at 18 and 0.2 at 22. With
        // loop 2 the same turns come at 8, 12, 14 and 18.
        EXPECT_NEAR(pegel[6 + f.hinauf], d1, 1e-12) << "loop " << f.loop;
        EXPECT_GT(pegel[6 + f.hinauf - 1], d2 + 0.01) << "loop " << f.loop << ": still on the way up";
        EXPECT_NEAR(pegel[6 + f.hinauf + 4], d2, 1e-12) << "loop " << f.loop;
        EXPECT_NEAR(pegel[6 + 2 * f.hinauf + 4], d1, 1e-12) << "loop " << f.loop;
        EXPECT_NEAR(pegel[6 + 2 * (f.hinauf + 4)], d2, 1e-12) << "loop " << f.loop;
    }
    // Without a loop the level holds d2L.
    KlangStand aus;
    aus.tabelle[tfD2T] = 1;
    aus.an(0, 220);
    aus.laufen(48000);
    EXPECT_NEAR(aus.k->stimme(0).teil[0].pegel, aus.tabelle[tfD2L], 1e-6);
}

TEST(HarluneKlang, MorphWithoutLoopEndsOnTheThirdSpectrumAndReleasesToTheFourth)
{
    KlangStand k;
    k.e.p[hpMorph] = 1;
    k.e.p[hpMloop] = 0;
    k.e.p[hpMt1] = 100;
    k.e.p[hpMt2] = 100;
    k.e.p[hpMt3] = 100;
    k.an(0, 220);
    k.laufen(48000 * 3 / 10);
    // Positions count spectra from 0, so 2.0 is the third. The 0.3 seconds rendered must bring the
    // position there and leave it waiting while the note is held.
    EXPECT_DOUBLE_EQ(k.k->stimme(0).morphPos, 2.0);
    // Velocity zero with an unchanged trigger count releases the note, and this lets the position
    // move on from 2 to 3.
    k.e.velocity[0] = 0;
    k.laufen(48000 * 2 / 10);
    EXPECT_DOUBLE_EQ(k.k->stimme(0).morphPos, 3.0);
}

TEST(HarluneAnalyse, TonesGiveTheirStatusAndTable)
{
    struct Fall { const char* name; std::vector<float> ton; std::string text; int oktave; };
    // The fixed seed gives the same noise on every run, so this case cannot change its result by
    // chance.
    std::mt19937 zufall(7);
    std::uniform_real_distribution<float> gleich(-0.5f, 0.5f);
    std::vector<float> rauschen(48000);
    for (auto& x : rauschen) x = gleich(zufall);
    const Fall faelle[] = {
        // Octave: log2(f / C3) rounded, so A3 (0.75 octaves above C3) gives 1.
        {"sine 440", sinusTon(440, 1), "A3 440 Hz " + punkt + " ", 1},
        {"C5", sinusTon(1046.5, 1), "C5 1047 Hz " + punkt + " ", 2},
        {"low C", sinusTon(65.4, 1), "C1 6", -2},
        {"noise", rauschen, "No clear pitch " + punkt + " C3 " + punkt + " ", 0},
    };
    for (const auto& f : faelle)
    {
        const std::vector<double> x(f.ton.begin(), f.ton.end());
        const ResynErgebnis e = resynAnalyse(x.data(), (int) x.size(), 48000);
        ASSERT_TRUE(e.ok) << f.name;
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test. The rest of the status text is left open.
        EXPECT_EQ(resynStatusText(e).rfind(f.text, 0), 0u) << f.name << ": " << resynStatusText(e);
        EXPECT_EQ(e.oktave, f.oktave) << f.name;
    }
    EXPECT_EQ(harluneNotenName(261.63), "C3");
    const std::vector<double> sinus(48000, 0.0);
    EXPECT_EQ(resynAnalyse(sinus.data(), 48000, 48000).text, "Sample too short or silent");
}

TEST(HarluneAnalyse, RunsOnTheWorkerAndTheTablePlaysBack)
{
    vyxvst::K_harlune k;
    std::vector<std::pair<int, float>> echos;
    k.parameterEcho = [&](int i, float w) { echos.emplace_back(i, w); };
    k.vorbereiten(1024);
    const std::vector<float> vorher = k.tabelle();

    // Silence: refused, nothing changes.
    ASSERT_TRUE(k.analyseStarten(std::vector<float>(48000, 0.0f)));
    k.analyseAbwarten();
    EXPECT_EQ(k.dsp->resynStand(), resynFehler);
    EXPECT_EQ(k.dsp->resynText(), "Sample too short or silent");
    EXPECT_EQ(k.tabelle(), vorher);

    // Opposite channels cancel to silence.
    std::vector<float> l = sinusTon(440, 1), r = l;
    for (auto& x : r) x = -x;
    ASSERT_TRUE(k.analyseStarten(l, r));
    k.analyseAbwarten();
    EXPECT_EQ(k.dsp->resynText(), "Sample too short or silent");

    // A 440 Hz sine: its table arrives in the engine and in the kernel's state.
    ASSERT_TRUE(k.analyseStarten(sinusTon(440, 1)));
    k.analyseAbwarten();
    EXPECT_EQ(k.dsp->resynStand(), resynFertig);
    EXPECT_EQ(k.dsp->resynText().rfind("A3 440 Hz " + punkt + " ", 0), 0u) << k.dsp->resynText();
    const std::vector<float> t = k.tabelle();
    // The strongest partial of the loud spectrum stands at 1, and for a plain sine that is the
    // fundamental.
    EXPECT_EQ(t[tfLoud], 1.0f);
    for (int h = 1; h < 64; ++h)
        if (t[tfLoud + h] == 0.0f)
        {
            EXPECT_EQ(t[tfAtkT + h], 10.0f);
            EXPECT_EQ(t[tfD1T + h], 200.0f);
            EXPECT_EQ(t[tfD2T + h], 800.0f);
        }
    for (int i = 0; i < harluneTabelle; ++i)
    {
        float w;
        ASSERT_TRUE(k.dsp->leseParam(40 + i, &w));
        // Table entry i is parameter row 40 + i. Engine and kernel must hold the same float,
        // without tolerance.
        ASSERT_EQ(w, t[(size_t) i]);
    }
    // The list has been collecting since before the first analysis, so a count of 2 also shows
    // that the two refused samples sent nothing to the host.
    EXPECT_EQ(echos.size(), 2u) << "octave and gain reach the host";
    vyxtest::Spiel spiel;
    // The measured octave (+1 for A3) puts the tone back on its pitch an octave below the key.
    EXPECT_EQ(wert(*k.dsp, hpOctave), 1.0f);
    spiel.noten = {{0, 57, 100, 9600}};
    const auto s = vyxtest::rendern(k, 24000, spiel);
    EXPECT_GT(vyxtest::spitze(s), 0.05);
    // Skips the first 2000 samples, where the attack would blur the measurement. Key 57 alone
    // would be 220 Hz; the measured octave brings it to 440.
    EXPECT_NEAR(vyxtest::staerksteFrequenz(std::span<const float>(s.l).subspan(2000, 8000), 300, 1000, 5, true), 440, 1.0);

    // Slot 0 only; no sample, no change, not even of the status.
    k.dsp->setzeSample(1, nullptr);
    k.dsp->setzeSample(0, nullptr);
    EXPECT_EQ(k.dsp->resynStand(), resynFertig);
}

TEST(HarluneKern, StateRoundTripsAndRefusesWhatItCannotRead)
{
    vyxvst::K_harlune k;
    k.presetGewaehlt(12);
    const std::string text = k.zustand();
    // Each of the 960 table entries takes eight hex digits.
    ASSERT_EQ(text.size(), 7680u);
    const std::vector<float> t = k.tabelle();
    for (int i = 0; i < harluneTabelle; ++i) ASSERT_EQ(t[(size_t) i], harlunePreset(12)->zusatzWerte[i]);

    vyxvst::K_harlune b;
    b.ladeZustand(text);
    EXPECT_EQ(b.zustand(), text);
    EXPECT_EQ(b.tabelle(), t);
    float w;
    ASSERT_TRUE(b.dsp->leseParam(40 + tfD1T + 5, &w));
    EXPECT_EQ(w, t[tfD1T + 5]);

    // Every factory table survives the state text bit for bit.
    for (int r = 0; r < harlunePresetZahl(); ++r)
    {
        vyxvst::K_harlune quelle, ziel;
        quelle.presetGewaehlt(r);
        ziel.ladeZustand(quelle.zustand());
        ASSERT_EQ(ziel.tabelle(), std::vector<float>(harlunePreset(r)->zusatzWerte, harlunePreset(r)->zusatzWerte + harluneTabelle))
            << harlunePreset(r)->name;
    }

    std::string nan = text;
    // Overwrites the fourth entry with the bit pattern of a quiet NaN: the length and digits are
    // valid, but the value is not.
    nan.replace(8 * 3, 8, "7fc00000");
    std::string gross = text;
    // Position 17 lies in the third entry. An upper-case digit is refused, so a state text has one
    // accepted spelling.
    gross[17] = 'A';
    const std::string boese[] = {text.substr(0, 7679), text + "0", "", "nan", nan, gross, "glimmet1;" + text};
    for (const auto& s : boese)
    {
        b.ladeZustand(s);
        // A refused text leaves the state that was loaded before in place, not a default or a
        // partly read table.
        EXPECT_EQ(b.zustand(), text) << "refused: " << s.substr(0, 20);
    }
    // Hidden rows start at the table; the reference pitch alone comes from the leader.
    EXPECT_FALSE(k.istVerborgen(39));
    EXPECT_TRUE(k.istVerborgen(40));
    EXPECT_TRUE(k.hatLeiterParameter());
    EXPECT_EQ(k.latenz(), 0);
    EXPECT_EQ(k.presetZahl(), 83);
    int n = 0;
    EXPECT_NE(k.presetWerte(5, &n), nullptr);
    EXPECT_EQ(n, 38);
    k.vorbereiten(1024);
    const float stufen[] = {0, 200, 400};
    k.setzeSkala(62, stufen, 3, 1200, 432);
    // The reference pitch is checked after a render, so that the engine has run a block with the
    // new scale.
    vyxtest::rendern(k, 256);
    EXPECT_EQ(k.dsp->kammertonWirksam(), 432.0);
}

TEST(HarluneKlang, RotationsMatchThePartialFrequencies)
{
    // The plain series takes its rotations by recurrence, drift by a short series: both must
    // stay on the true frequency of every partial.
    struct Fall { double drift, stretch, hrange; };
    for (const Fall f : {Fall{0, 0, 0}, Fall{30, 0, 0}, Fall{0, 0, 1}, Fall{12, 0.0005, 0}, Fall{0, 0.001, 0}})
    {
        KlangStand k;
        k.e.p[hpDrift] = f.drift;
        k.e.p[hpStretch] = f.stretch;
        k.e.p[hpHrange] = f.hrange;
        k.an(0, 97.0);
        // Twenty control ticks give drift time to move away from zero before the rotations are
        // compared.
        k.laufen(32 * 20);
        const auto& s = k.k->stimme(0);
        ASSERT_GT(s.inGebrauch, 10);
        for (int p = 0; p < s.inGebrauch; ++p)
        {
            // The harmonic number of partial p: the range setting shifts the series by 64, so at 1
            // the first partial is harmonic 65, or 6305 Hz at this pitch.
            const double n = p + 1 + 64 * f.hrange;
            // Stretch raises high partials and drift is in cents. With stretch 0.001, harmonic 10
            // is multiplied by the square root of 1.1, from 970 Hz to about 1017 Hz.
            const double hz = std::sqrt(f.stretch * n * n + 1) * n * s.f0 * std::exp2(s.drift[p] / 1200);
            // Cosine and sine of the angle a partial advances per sample. The tolerance is tight
            // because an error in them would act again on every sample.
            EXPECT_NEAR(s.rc[p], std::cos(2 * M_PI * hz / 48000), 1e-12) << "partial " << p << " drift " << f.drift;
            EXPECT_NEAR(s.rs[p], std::sin(2 * M_PI * hz / 48000), 1e-12) << "partial " << p << " drift " << f.drift;
        }
        // Confirms that drift really moved, since with zero drift the comparison would not test
        // the drift series at all.
        if (f.drift > 0) { EXPECT_NE(s.drift[3], 0.0); }
    }
}

TEST(HarluneKern, PresetsStateAndAnalysisWhileTheAudioThreadRenders)
{
    // The host's threads meet at the engine: presets and state texts from the message thread,
    // an analysis on the worker, blocks on the audio thread. Values travel as single stores.
    vyxvst::K_harlune k;
    k.vorbereiten(1024);
    // The notes go in before the audio thread starts, so events do not overlap with rendering
    // here.
    for (int t : {48, 55, 60, 64}) k.ereignis(noteAn(t));
    const std::string text = k.zustand();
    std::atomic<bool> fertig{false};
    // Peak and flag are plain variables: the audio thread alone writes them, and they are read
    // after the join, which orders the accesses.
    double spitze = 0;
    bool endlich = true;
    std::thread audio([&] {
        std::vector<float> l(256), r(256);
        while (!fertig.load())
        {
            k.rechne(l.data(), r.data(), 256);
            for (int i = 0; i < 256; ++i)
            {
                // Finite values are tracked separately because std::max with the peak as first
                // argument keeps the old peak when the sample is NaN.
                endlich = endlich && std::isfinite(l[(size_t) i]) && std::isfinite(r[(size_t) i]);
                spitze = std::max(spitze, (double) std::abs(l[(size_t) i]));
            }
        }
    });
    ASSERT_TRUE(k.analyseStarten(sinusTon(220, 1)));
    for (int runde = 0; runde < 40; ++runde)
    {
        k.presetGewaehlt(runde % harlunePresetZahl());
        // Rounds 0, 3, 6 and so on load an unreadable text, so refusals are mixed in with valid
        // loads while blocks are rendered.
        k.ladeZustand(runde % 3 ? text : std::string("kaputt"));
        EXPECT_EQ(k.zustand().size(), 7680u);
    }
    // Waits for the worker before stopping the audio thread, so that the result arrives while
    // blocks are still being rendered.
    k.analyseAbwarten();
    fertig.store(true);
    audio.join();
    EXPECT_TRUE(endlich);
    EXPECT_LE(spitze, 1.0);
    EXPECT_EQ(k.dsp->resynStand(), resynFertig);
}

// The page's status: the sounding voice's partials as the renderer shows them, the table's
// spectra and formant curve as the state text keeps them, the analysis text in ASCII.
TEST(HarluneKern, StatusCarriesTheSoundingPartialsAndTheTable)
{
    vyxvst::K_harlune k;
    k.vorbereiten(256);
    k.presetGewaehlt(12);
    k.ereignis(noteAn(69));
    vyxtest::rendern(k, 4800);
    const std::string s = k.anzeigeJson();
    ASSERT_FALSE(s.empty());
    EXPECT_EQ(s.front(), '{');
    EXPECT_EQ(s.back(), '}');
    for (char c : s) ASSERT_TRUE(c >= 0x20 && c <= 0x7e) << (int) c;
    // Reads one number array out of the text by plain searching, which is enough for flat arrays.
    // A missing field is reported and comes back empty, so the size checks fail as well.
    auto feld = [&](const std::string& name) {
        std::vector<double> v;
        const size_t a = s.find("\"" + name + "\":[");
        EXPECT_NE(a, std::string::npos) << name;
        if (a == std::string::npos) return v;
        size_t i = s.find('[', a) + 1;
        const size_t e = s.find(']', i);
        while (i < e)
        {
            const size_t j = s.find_first_of(",]", i);
            v.push_back(std::stod(s.substr(i, j - i)));
            // After the last number j sits on the closing bracket, so i moves past e and the loop
            // ends.
            i = j + 1;
        }
        return v;
    };
    // Taken without rendering in between, so these display words and the text describe the same
    // moment of the note.
    const Anzeige an = anzeige(*k.dsp);
    const auto a = feld("a");
    ASSERT_EQ(a.size(), 64u);
    double summe = 0;
    for (int p = 0; p < 64; ++p)
    {
        // The text holds rounded decimals: the relative part allows for that on large levels and
        // the absolute part on those near zero.
        EXPECT_NEAR(a[(size_t) p], an.w[p], 1e-5 + 1e-4 * std::fabs(an.w[p])) << p;
        summe += a[(size_t) p];
    }
    EXPECT_GT(summe, 1e-3) << "a held note has partials";
    const std::vector<float> t = k.tabelle();
    // Each field name with the table offset where its values begin; the formant curve has 128
    // entries, the two spectra 64 each.
    const std::pair<const char*, int> familien[] = {{"soft", 0}, {"loud", 64}, {"form", tfFormant}};
    for (auto [name, anfang] : familien)
    {
        const auto f = feld(name);
        ASSERT_EQ(f.size(), name == std::string("form") ? 128u : 64u) << name;
        for (size_t i = 0; i < f.size(); ++i)
            EXPECT_NEAR(f[i], t[(size_t) anfang + i], 1e-5 + 1e-4 * std::fabs(t[(size_t) anfang + i])) << name << ' ' << i;
    }
    EXPECT_NE(s.find("\"v\":1,"), std::string::npos) << s.substr(0, 80);
    EXPECT_NE(s.find("\"rs\":0,"), std::string::npos);
    EXPECT_NE(s.find("\"a4\":440.00"), std::string::npos);
    EXPECT_EQ(s.find("nan"), std::string::npos);
}
