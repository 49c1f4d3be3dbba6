// amdrel's engine and device script driven headless on virtual time: the engine's clock,
// MIDI reading and note bookkeeping, the script's chords, voicing, rhythm and leader
// following, and golden event traces of seeded runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "amdrel/Amdrel.h"

using vyxquib::Amdrel;
using vyxquib::AmdrelNotesNote;
using vyxvst::JsWert;

namespace
{
// One scripted run: it owns the device, records each note event the engine reports, and keeps the
// virtual time, so a test can set parameters, start the transport, advance and read back results.
// The constructor stores a callback holding this object's address, so a Lauf has to stay where it
// was built. Copying or moving one would leave the callback writing into the old object.
struct Lauf
{
    explicit Lauf(int spur = 0, double id = 0.0) : m(spur, id)
    {
        m.notiz = [this](const AmdrelNotesNote& n) { noten.push_back(n); };
    }
    std::string js(const std::string& code) { return m.auswerten(code); }
    // Wraps the expression in String() and parses the text. Text that is not a number, such as
    // "undefined" or "true", comes back as 0, so an expected value of 0 proves less than other
    // values do. Tests for booleans compare the text from js() instead.
    double zahl(const std::string& code) { return std::atof(js("String(" + code + ")").c_str()); }
    void setze(const std::string& id, double v) { m.setzeParam(t, id, v); }
    // Starts the transport at the current virtual time. At 120 bpm and 48 samples per millisecond
    // a tick lasts 125 samples, so one second is 384 ticks. Many numbers below rest on this.
    void spielen(double bpm = 120.0) { m.transport(t, true, bpm); }
    // Advances in blocks of at most 256 samples, the way a host fetches audio, and shortens the
    // last block so that t lands exactly on ende. If ende is not later than t, nothing happens.
    void bis(int64_t ende)
    {
        while (t < ende)
        {
            t = std::min<int64_t>(t + 256, ende);
            m.zeit(t);
        }
    }
    // Filters the record down to note-ons. The upper four bits of the status hold the kind of
    // message and the lower four the channel, so the mask finds note-ons on all channels and
    // leaves out releases and bends.
    std::vector<AmdrelNotesNote> an() const
    {
        std::vector<AmdrelNotesNote> v;
        for (const auto& n : noten)
            if ((n.status & 0xF0) == 0x90)
                v.push_back(n);
        return v;
    }
    // Declared before the record, yet the callback is set in the constructor body, when both
    // members already exist.
    Amdrel m;
    std::vector<AmdrelNotesNote> noten;
    // Virtual time in samples, moved on by bis() alone. Calls made directly on m, such as
    // m.zeit(1), do not change it, so mixing the two styles in one test needs care.
    int64_t t = 0;
};

// ---- engine ---------------------------------------------------------------------------

TEST(AmdrelMotor, TableAndProgramsComeFromTheData)
{
    Lauf l;
    ASSERT_TRUE(l.m.istBereit()) << l.m.meldungen();
    // The counts are asserted before the last entries are read: with 407 parameters the last valid
    // index is 406, and a shorter table would otherwise be read past its end.
    ASSERT_EQ(l.m.paramAnzahl(), 407);
    EXPECT_EQ(l.m.paramInfo(0).id, "g_uebergang");
    EXPECT_EQ(l.m.paramInfo(0).name, "Transition");
    EXPECT_EQ(l.m.paramInfo(0).werte.size(), 6u);
    EXPECT_EQ(l.m.paramInfo(406).id, "g_level");
    ASSERT_EQ(l.m.presetAnzahl(), 147);
    EXPECT_EQ(l.m.presetName(0), "Init");
    EXPECT_EQ(l.m.presetName(77), "Poly Major 4:5:6");
    ASSERT_EQ(l.m.skalenNamen().size(), 409u);
    EXPECT_EQ(l.m.skalenNamen()[100], "slendro_s1");
    // The list leaves out the root at 0 and ends with the period, so five values describe a scale
    // of five steps. The slendro voice test further down relies on these same cents.
    EXPECT_EQ(l.js("LIB.c[100].join(' ')"), "231.174 498.045 729.219 968.826 1200");
    // Entries 155 and 203 have no chord entry while entry 0 has one. The degree fallback tested
    // with scale 155 below depends on that gap in the data.
    EXPECT_EQ(l.js("String(!!LIB.eintrag[155]) + String(!!LIB.eintrag[203]) + String(!!LIB.eintrag[0])"),
              "falsefalsetrue");
    // Comes last so that it also catches anything logged by the calls above, not just by loading.
    EXPECT_EQ(l.m.meldungen(), "");
}

TEST(AmdrelMotor, TicksFollowTheTempoFromTheirAnchor)
{
    Lauf l;
    // Wraps the script's pos() to note the time of each tick before handing on to the old
    // function. The factor 48 turns milliseconds into samples at 48 kHz.
    l.js("var __ticks = {}; var __vorPos = pos; pos = function (n) { __ticks[n] = __now * 48; __vorPos(n); };");
    l.spielen(120.0);
    l.bis(48000);
    EXPECT_NEAR(l.zahl("__ticks[1]"), 125.0, 1e-6);
    EXPECT_NEAR(l.zahl("__ticks[384]"), 48000.0, 1e-6);
    // The tempo change falls exactly on tick 384. At 60 bpm a tick lasts 250 samples, and counting
    // goes on from the anchor: 48000 + 250 = 48250 for tick 385. Computing all ticks from zero
    // with the new tempo would put it at 96250.
    l.m.transport(48000, true, 60.0);
    l.bis(48000 * 2);
    EXPECT_NEAR(l.zahl("__ticks[385]"), 48250.0, 1e-6);
    EXPECT_NEAR(l.zahl("__ticks[386]"), 48500.0, 1e-6);
}

// The script's MIDI as the engine reads it: bend range from RPN 0/0, velocities, CC 123
// and bends on a sounding channel.
TEST(AmdrelMotor, ReadsTheScriptsMidi)
{
    // One row per rule. The default bend range is 48 semitones, so data byte 80 gives (80 * 128 -
    // 8192) / 8192 * 48 = 12 semitones. In the first row controllers 101 and 100 select the range,
    // 6 sets 12 semitones and 38 adds 50 cents, so the range is 12.5. A bend of 127,127 is 16383,
    // which is 8191 above the centre.
    struct Fall
    {
        const char* name;
        const char* code;
        std::vector<std::array<double, 3>> erwartet;   // status, key, velocity; bend checked apart
        // Expected bend of the first event, in semitones, and checked just when that event is a
        // note-on. A note carries the bend its channel holds at that moment, including one sent
        // before the note.
        double bend;
    };
    const Fall faelle[] = {
        {"fine bend range", "midi3(0xB2,101,0);midi3(0xB2,100,0);midi3(0xB2,6,12);midi3(0xB2,38,50);midi3(0xE2,127,127);midi3(0x92,60,100);",
         {{0x92, 60, 100}}, 12.5 * 8191.0 / 8192.0},
        {"velocity 0 is an off", "midi3(0x93,61,90);midi3(0x93,61,0);", {{0x93, 61, 90}, {0x83, 61, 0}}, 0.0},
        {"velocity clamped", "midi3(0x94,62,200);", {{0x94, 62, 127}}, 0.0},
        {"all notes off per count", "midi3(0x95,63,80);midi3(0x95,63,80);midi3(0xB5,123,0);",
         {{0x95, 63, 80}, {0x95, 63, 80}, {0x85, 63, 0}, {0x85, 63, 0}}, 0.0},
        {"slide bend travels", "midi3(0x96,64,70);midi3(0xE6,0,80);", {{0x96, 64, 70}, {0xE6, 0, 0}}, 0.0},
        {"bend without a note stays with the channel", "midi3(0xE7,0,80);midi3(0x97,65,70);", {{0x97, 65, 70}},
         48.0 * (80 * 128 - 8192) / 8192.0},
    };
    for (const auto& f : faelle)
    {
        Lauf l;
        // Drops whatever the start of the script may have emitted, so the counts below cover the
        // row's code alone.
        l.noten.clear();
        l.js(f.code);
        // The script's messages reach the callback when time advances, so one sample has to pass
        // before the record is read.
        l.m.zeit(1);
        ASSERT_EQ(l.noten.size(), f.erwartet.size()) << f.name;
        for (size_t i = 0; i < f.erwartet.size(); ++i)
        {
            EXPECT_EQ(l.noten[i].status, f.erwartet[i][0]) << f.name << " " << i;
            // For a bend event the data bytes are not compared: the table writes 0 there as a
            // filler, and the value travels in the bend field.
            if ((l.noten[i].status & 0xF0) != 0xE0)
            {
                EXPECT_EQ(l.noten[i].daten1, f.erwartet[i][1]) << f.name << " " << i;
                EXPECT_EQ(l.noten[i].daten2, f.erwartet[i][2]) << f.name << " " << i;
            }
        }
        if ((l.noten[0].status & 0xF0) == 0x90)
        {
            EXPECT_NEAR(l.noten[0].bend, f.bend, 1e-4) << f.name;
        }
    }
    // The table checks the bend of the first event only, and here the bend is the second. With a
    // note sounding on channel 6, the bend is passed on as an event of its own worth 12 semitones.
    Lauf s;
    s.js("midi3(0x96,64,70);midi3(0xE6,0,80);");
    s.m.zeit(1);
    ASSERT_EQ(s.noten.size(), 2u);
    EXPECT_NEAR(s.noten[1].bend, 48.0 * (80 * 128 - 8192) / 8192.0, 1e-4);
}

TEST(AmdrelMotor, StopReleasesEverySoundingKeyAtTheFetchBound)
{
    Lauf l;
    // Key 70 is struck twice on the same channel. A stop releases it once, unlike controller 123
    // in the table above, which sends one release per count.
    l.js("midi3(0x92,60,100);midi3(0x93,70,100);midi3(0x93,70,90);");
    l.m.zeit(100);
    ASSERT_EQ(l.noten.size(), 3u);
    l.noten.clear();
    l.m.stopp(200);
    ASSERT_EQ(l.noten.size(), 2u);   // one release per sounding key
    EXPECT_EQ(l.noten[0].status, 0x82);
    EXPECT_EQ(l.noten[0].daten1, 60);
    EXPECT_EQ(l.noten[1].status, 0x83);
    EXPECT_EQ(l.noten[1].daten1, 70);
    // The releases lie one sample after the bound given to stopp(), 200 + 1, so they cannot fall
    // before events already fetched up to that bound.
    EXPECT_EQ(l.noten[0].zeit, 201);
    l.noten.clear();
    // Advancing further must yield nothing: the stop has emptied the note bookkeeping, so no key
    // is released a second time.
    l.m.zeit(300);
    EXPECT_TRUE(l.noten.empty());
}

TEST(AmdrelMotor, BusWordsAreSplitAtBlanks)
{
    Lauf l;
    // Replaces the script's bus handler with one that just keeps its arguments, so the test sees
    // them as the script would, before any of them is interpreted.
    l.js("var __w = null; var __vor = fronwy; fronwy = function () { __w = Array.prototype.slice.call(arguments); };");
    // One text word with a blank becomes two arguments, while the number stays a number. Names
    // sent over the bus therefore have to avoid blanks, which is why the scale names further down
    // use underscores.
    l.m.busWorte(0, {JsWert("x y"), JsWert(3.5)});
    EXPECT_EQ(l.js("JSON.stringify(__w)"), "[\"x\",\"y\",3.5]");
}

TEST(AmdrelMotor, TrackSlotAndIdPerInstance)
{
    Lauf drei(3);
    ASSERT_TRUE(drei.m.istBereit());
    EXPECT_EQ(drei.js("String(__spur)"), "3");
    // Two instances on the same track slot still need distinct ids, so the id given to the
    // constructor has to decide. The same constructor id must give the same script id again, or
    // runs could not be repeated.
    Lauf a(0, 1001.0), b(0, 2002.0);
    EXPECT_NE(a.js("String(MEINE_ID)"), b.js("String(MEINE_ID)"));
    EXPECT_EQ(a.js("String(MEINE_ID)"), Lauf(0, 1001.0).js("String(MEINE_ID)"));
}

TEST(AmdrelMotor, RunawayCallIsStoppedAndLogged)
{
    Lauf l;
    // A loop without an exit: the call returns at all because the engine breaks it off. The log
    // has to name the function, and playing afterwards shows that the script context is still
    // usable.
    l.js("function endlos() { for (;;) {} }");
    l.m.aufruf(0, "endlos", {});
    EXPECT_NE(l.m.meldungen().find("endlos"), std::string::npos);
    l.spielen();
    l.bis(24000);
    EXPECT_FALSE(l.an().empty());   // the engine goes on after the stopped call
}

// ---- chords ---------------------------------------------------------------------------

TEST(AmdrelAkkorde, DegreeChordsAndVoicing)
{
    // The expected lists are cents above the root in the major scale. Inversion 1 lifts the lowest
    // note an octave, 0 to 1200. Wide voicing lifts the middle one, 400 to 1600. Stacking 1 takes
    // neighbouring degrees instead of every second one. Degree -1 starts on the seventh below the
    // root, hence -100.
    struct Fall
    {
        const char* name;
        std::vector<std::pair<const char*, double>> werte;
        int stufe;
        const char* erwartet;
    };
    const Fall faelle[] = {
        {"degree 0", {}, 0, "[0,400,700]"},
        {"degree 4", {}, 4, "[700,1100,1400]"},
        {"inversion 1", {{"s1_umk", 1}}, 0, "[400,700,1200]"},
        {"wide voicing", {{"a_weit", 1}}, 0, "[0,700,1600]"},
        {"octave down", {{"s1_okt", -1}}, 0, "[-1200,-800,-500]"},
        {"bass below", {{"a_bass", 1}}, 0, "[-1200,0,400,700]"},
        {"stacking 1, four notes", {{"a_sprung", 1}, {"a_stufn", 4}}, 0, "[0,200,400,500]"},
        {"negative degree", {}, -1, "[-100,200,500]"},
    };
    for (const auto& f : faelle)
    {
        Lauf l;
        // With 0 the stage's chord is built from scale degrees. With 1 it can come from the chord
        // list instead, as the two scale tests below show.
        l.setze("g_leiterwahl", 0);
        for (const auto& [id, v] : f.werte)
            l.setze(id, v);
        // Parameter names count stages from 1 while the script's functions count from 0, so
        // s1_stufe is read back through stage 0.
        l.setze("s1_stufe", f.stufe);
        EXPECT_EQ(l.js("JSON.stringify(lage(0, stufenAkkord(0)))"), f.erwartet) << f.name;
    }
}

TEST(AmdrelAkkorde, SmoothVoicingStaysNearTheLastChord)
{
    Lauf l;
    l.setze("g_leiterwahl", 0);
    // Smoothing picks the inversion and octave with the least movement. From [0,400,700] the G
    // chord [700,1100,1400] becomes [-100,200,700], where the voices move by 100, 200 and 0 cents.
    // The F chord between them is voiced with false as the last argument, so the G is still
    // measured against C.
    l.setze("a_glatt", 1);
    EXPECT_EQ(l.js("JSON.stringify(lage(0, stufenAkkord(0, 0), true))"), "[0,400,700]");    // first: as set
    EXPECT_EQ(l.js("JSON.stringify(lage(0, stufenAkkord(0, 3), false))"), "[0,500,900]");   // F near C
    EXPECT_EQ(l.js("JSON.stringify(lage(0, stufenAkkord(0, 4), true))"), "[-100,200,700]"); // G near C
    EXPECT_EQ(l.js("JSON.stringify(lage(0, stufenAkkord(0, 4), true))"), "[-100,200,700]"); // the same again
}

TEST(AmdrelAkkorde, StrangePullsTowardsTheSemitone)
{
    Lauf l;
    l.setze("g_root", 0);
    l.setze("g_okt", 3);   // root note 60
    // At 0 the pitch sits on the nearest semitone and at 100 on the scale's own pitch. 386 cents
    // above 60 is 63.86, 0.14 below 64, so 50 leaves half of that distance: 64 - 0.07 = 63.93.
    l.setze("g_fremd", 0);
    EXPECT_NEAR(l.zahl("tonhoehe(386)"), 64.0, 1e-9);
    l.setze("g_fremd", 50);
    EXPECT_NEAR(l.zahl("tonhoehe(386)"), 63.93, 1e-9);
    l.setze("g_fremd", 100);
    EXPECT_NEAR(l.zahl("tonhoehe(386)"), 63.86, 1e-9);
}

TEST(AmdrelAkkorde, ChordListsOfLeaderScales)
{
    Lauf l;
    // Puts a scale straight into the script, bypassing the bus and the scale parameter, so the
    // chord list is tested alone. Twelve equal steps have chords to offer.
    l.js("skala = skalaAus([100,200,300,400,500,600,700,800,900,1000,1100,1200], 'edo', undefined);");
    EXPECT_GT(l.zahl("akkordListe().length"), 0.0);
    // A scale repeating at 1902 cents instead of 1200 yields an empty chord list. Even with
    // g_leiterwahl at 1 the stage then stacks every second degree, 0, 292.6 and 585.2, so it still
    // has something to play.
    l.js("skala = skalaAus([146.3,292.6,438.9,585.2,731.5,877.8,1024.1,1170.4,1316.7,1463,1609.3,1755.6,1902], 'bp', undefined);");
    EXPECT_EQ(l.zahl("akkordListe().length"), 0.0);
    l.setze("g_leiterwahl", 1);
    EXPECT_EQ(l.js("JSON.stringify(stufenAkkord(0).c)"), "[0,292.6,585.2]");   // degrees instead
}

TEST(AmdrelAkkorde, LibraryScaleWithoutEntryPlaysDegrees)
{
    Lauf l;
    l.setze("g_leiterwahl", 1);
    // Scale 155 has cents but no chord entry, so chord mode has to report false although
    // g_leiterwahl asks for it. Scale 0 has an entry and turns it back on.
    l.setze("g_skala", 155);
    EXPECT_EQ(l.js("String(akkordModus())"), "false");
    l.setze("g_skala", 0);
    EXPECT_EQ(l.js("String(akkordModus())"), "true");
}

TEST(AmdrelAkkorde, AccumulatorWrapsWithinTheScale)
{
    Lauf l;
    l.setze("g_leiterwahl", 0);
    // Each pass adds 2 degrees and the sum stays within -7 to 7. After 6 comes 8, which is past
    // the end and wraps by the 15 values of that range: 8 - 15 = -7.
    l.setze("s1_akku", 2);
    std::string folge;
    for (int i = 0; i < 6; ++i)
    {
        l.js("akkuSchritt(0)");
        folge += l.js("String(akku[0])") + " ";
    }
    EXPECT_EQ(folge, "2 4 6 -7 -5 -3 ");
}

TEST(AmdrelAkkorde, CalmOrdersConsonanceAboveClusters)
{
    Lauf l;
    // Both triads, tempered and pure, must rate calmer than three adjacent semitones. Which triad
    // rates higher is left open on purpose here: the test does not compare them. A single note has
    // nothing to clash with and gets the full 1.
    const double dur = l.zahl("ruheAkkord([0,400,700], 60)");
    const double rein = l.zahl("ruheAkkord([0,386.3,702], 60)");
    const double traube = l.zahl("ruheAkkord([0,100,200], 60)");
    EXPECT_GT(dur, traube);
    EXPECT_GT(rein, traube);
    EXPECT_EQ(l.zahl("ruheAkkord([0], 60)"), 1.0);
}

// ---- rhythm and voices ----------------------------------------------------------------

TEST(AmdrelRhythmus, SwingAndRatchets)
{
    Lauf l;
    l.setze("a_teiler", 2);
    // Swing moves the second step of a pair. Two steps of 48 ticks make 96, and 67 percent of that
    // is 64 after rounding, so the step at 48 is 16 ticks late. The step at 96 opens the next pair
    // and stays put.
    l.setze("a_swing", 67);
    l.js("origin = 0;");
    EXPECT_EQ(l.zahl("swing(48)"), 16.0);
    EXPECT_EQ(l.zahl("swing(96)"), 0.0);

    Lauf r;
    r.setze("a_len", 1);
    r.setze("a_teiler", 1);
    r.setze("s1_gate", 3);
    r.setze("s1_ratchet", 3);
    r.setze("g_leiterwahl", 0);
    // Emptying ereignisse() keeps the queue in EV from being played, so stageStart() can be called
    // by hand and its plan read back. origin fixes where the tick grid begins.
    r.js("ereignisse = function () {}; running = true; origin = 0; stage = 0; stageStart(0);");
    // The stage lasts 96 ticks and three ratchets share it, 32 ticks apart. Each is held for 24 of
    // its 32 ticks, so a release comes before the next strike.
    EXPECT_EQ(r.js("JSON.stringify(EV.map(function (e) { return [e.t, e.v > 0 ? 1 : 0]; }))"),
              "[[0,1],[24,0],[32,1],[56,0],[64,1],[88,0]]");
}

TEST(AmdrelRhythmus, PolyCountsFollowTheRatios)
{
    // Chords as pure ratios 4:5:6 and in equal temperament. Both must give the voices 4, 5 and 6
    // strikes in one stage, so 400 and 700 cents have to be matched to the simple ratios 5:4 and
    // 3:2 nearby.
    const char* akkorde[] = {"[0,386.3,702]", "[0,400,700]"};
    for (const char* c : akkorde)
    {
        Lauf l;
        l.setze("a_len", 1);
        l.setze("s1_gate", 4);
        l.setze("s1_pulse", 8);
        // lage() is replaced to return the chord under test regardless of the stage's settings. In
        // the queue, pv is the voice's index within that chord.
        l.js(std::string("lage = function () { return ") + c + "; }; ereignisse = function () {}; running = true; origin = 0; stage = 0; stageStart(0);");
        EXPECT_EQ(l.js("JSON.stringify([0,1,2].map(function (j) { return EV.filter(function (e) { return e.pv === j && e.v > 0; }).length; }))"),
                  "[4,5,6]")
            << c;
    }
}

TEST(AmdrelRhythmus, PresetTransitionGlidesOverTwoBars)
{
    Lauf l;
    l.setze("g_uebergang", 2);   // 2 bars
    l.setze("s1_chance", 100);
    // Puts the script at tick 100 in a running state and moves the next stage start out of reach,
    // so no stage interferes with the glide.
    l.js("running = true; init = true; nK = 100; origin = 0; next = 1e9;");
    // Replaces the first factory preset by one with just two values, one that can glide and one
    // that cannot, so the outcome does not depend on the preset data.
    l.js("werk = (function (alt) { return function () { var w = alt(); w[0] = {n: 'x', b: '', w: {s1_chance: 50, s2_stufe: 4}}; return w; }; })(werk);");
    l.js("preset(0)");
    // The glide starts at the next bar line after tick 100, which is 768, and lasts two bars of
    // 768 ticks: 768 + 1536 = 2304.
    EXPECT_EQ(l.js("JSON.stringify([uebergang.ab, uebergang.bis])"), "[768,2304]");
    std::string werte;
    // Samples the tick before the start, the start, the middle and near the end. At 2280 the glide
    // is 1512 / 1536 done, so 100 falls by about 49.2 and 50.8 is rounded to 51.
    for (int k : {767, 768, 1536, 2280})
    {
        l.js("tickVerarbeiten(" + std::to_string(k) + ")");
        werte += l.js("String(pv('s1_chance', 0))") + "/" + l.js("String(pv('s2_stufe', 0))") + " ";
    }
    EXPECT_EQ(werte, "100/0 100/0 75/0 51/0 ");   // ints glide rounded; the degree waits for the end
    l.js("tickVerarbeiten(2304)");
    EXPECT_EQ(l.js("String(pv('s1_chance', 0)) + '/' + String(pv('s2_stufe', 0))"), "50/4");
}

TEST(AmdrelRhythmus, BarFromTimeSignature)
{
    Lauf l;
    // A quarter is 192 ticks, so an eighth is 96 and seven of them make 672. A signature with zero
    // beats has no usable bar length and leaves the earlier one in place.
    l.js("zeit(7, 8)");
    EXPECT_EQ(l.zahl("BAR"), 672.0);
    l.js("zeit(0, 4)");
    EXPECT_EQ(l.zahl("BAR"), 672.0);
}

TEST(AmdrelStimmen, NeverMoreThanFifteenAndFoldedIntoRange)
{
    Lauf l;
    // Sixteen notes for fifteen voices: the last one pushes out the first, key 48. The limit
    // matches the fifteen channels left when the first one is kept free of notes.
    l.js("var L = []; for (var i = 0; i < 16; i++) stimmeNeu(48 + i, 100, V, 0, null);");
    EXPECT_EQ(l.zahl("V.length"), 15.0);
    EXPECT_EQ(l.js("String(V.some(function (v) { return v.note === 48; }))"), "false");   // the oldest ended
    // 130.25 lies above the highest MIDI key, 127, so it drops an octave to 118.25. The key
    // becomes 118 and the quarter of a semitone stays as the deviation, so folding does not change
    // the tuning.
    l.js("alleAus(V); stimmeNeu(130.25, 100, V, 0, null);");
    EXPECT_EQ(l.zahl("V[0].note"), 118.0);
    EXPECT_NEAR(l.zahl("V[0].dev"), 0.25, 1e-9);
}

TEST(AmdrelStimmen, EachVoiceOnItsOwnChannelWithItsBendFirst)
{
    Lauf l;
    l.setze("g_fremd", 100);
    l.setze("g_leiterwahl", 0);
    l.setze("g_skala", 100);   // slendro: far from the semitones
    l.spielen();
    l.bis(12000);
    const auto an = l.an();
    ASSERT_GE(an.size(), 3u);
    std::vector<int> kanaele;
    for (size_t i = 0; i < 3; ++i)
    {
        kanaele.push_back(an[i].status & 0x0F);
        // Channel bits 0 stand for the first MIDI channel, which the voices leave alone. Each
        // voice needs a channel of its own because a pitch bend acts on a whole channel.
        EXPECT_GE(an[i].status & 0x0F, 1);
    }
    EXPECT_NE(kanaele[0], kanaele[1]);
    EXPECT_NE(kanaele[1], kanaele[2]);
    // Stacked in two steps of slendro: 0, 498.045 and 968.826 cents, the last 31 cents below
    // the semitone grid; each voice carries its own deviation (bend steps of 48/8192).
    EXPECT_NEAR(an[0].bend, 0.0, 0.006);
    EXPECT_NEAR(an[1].bend, -0.01955, 0.006);
    EXPECT_NEAR(an[2].bend, -0.31174, 0.006);
}

TEST(AmdrelStimmen, MuteKeepsTheSequenceRunningSilently)
{
    Lauf l;
    l.setze("g_stumm", 1);
    l.spielen();
    l.bis(48000);
    EXPECT_TRUE(l.an().empty());
    // One second at 120 bpm is 384 ticks, so a position above 100 shows that the sequence kept
    // counting while muted. Without this check a device that never started would pass too.
    EXPECT_GT(l.zahl("stage + nK"), 100.0);
}

// ---- leader ----------------------------------------------------------------------------

std::vector<JsWert> leiterWorte(int stufen, double periode = 1200.0)
{
    std::vector<JsWert> w = {JsWert("leiter"), JsWert("1990000001"), JsWert(0), JsWert(3), JsWert(1), JsWert(0),
                             JsWert(62), JsWert(periode), JsWert(stufen)};
    for (int i = 1; i <= stufen; ++i)
        w.push_back(JsWert(periode * i / stufen));
    for (const char* s : {"VYX_Tessick", "Tessick_A", "Tessick_scale"})
        w.push_back(JsWert(s));
    return w;
}

TEST(AmdrelLeiter, FollowsTheHostLeaderUpToSeventyTwoSteps)
{
    for (int stufen : {7, 36, 39, 40, 72})
    {
        Lauf l;
        // The leader announces itself before its scale is sent, under the same id in both
        // messages. The two messages at the end withdraw the scale and then the leader, after
        // which the device's own scale has to be back.
        l.m.busWorte(0, {JsWert("wendril"), JsWert("1990000001"), JsWert(1), JsWert(1)});
        l.m.busWorte(0, leiterWorte(stufen));
        EXPECT_EQ(l.zahl("skala.n"), stufen) << stufen;
        // The last of the three names is the one shown. The underscore arrives in place of a
        // blank, since blanks would split the word, and is turned back into one.
        EXPECT_EQ(l.js("skala.name"), "Tessick scale") << stufen;
        EXPECT_EQ(l.zahl("grundton()"), 62.0) << stufen;
        l.m.busWorte(0, {JsWert("leiterweg"), JsWert("1990000001")});
        l.m.busWorte(0, {JsWert("weg"), JsWert("1990000001")});
        EXPECT_EQ(l.js("skala.name"), "Major (Ionian)") << stufen;
    }
}

TEST(AmdrelLeiter, FollowOffIgnoresTheHostLeader)
{
    Lauf l;
    l.setze("g_folgen", 0);
    l.m.busWorte(0, {JsWert("wendril"), JsWert("1990000001"), JsWert(1), JsWert(1)});
    l.m.busWorte(0, leiterWorte(5));
    EXPECT_EQ(l.js("skala.name"), "Major (Ionian)");
    l.setze("g_folgen", 1);
    // The announcement is sent again after following is switched on, so the test does not depend
    // on whether the ignored one was remembered.
    l.m.busWorte(0, leiterWorte(5));
    EXPECT_EQ(l.zahl("skala.n"), 5.0);
}

TEST(AmdrelLeiter, AnUnansweredWendrilIsForgottenAfterThreeQuestions)
{
    Lauf l;
    std::vector<std::string> fragen;
    // Collects the script's questions from its bus output. The empty check comes before the access
    // to the first word.
    l.m.ausgabe = [&](const std::vector<JsWert>& w) {
        if (!w.empty() && w[0].text == "frage")
            fragen.push_back(w[0].text);
    };
    l.m.busWorte(0, {JsWert("wendril"), JsWert("1990000001"), JsWert(1), JsWert(1)});
    l.m.busWorte(0, leiterWorte(5));
    l.spielen();   // a transport start asks the known wendril
    // 48 samples are a millisecond, so these are 8.9 seconds. The leader never answers here, and
    // the pair of checks at 8.9 and 9.1 seconds pins the moment it is given up.
    l.bis(48 * 8900);
    EXPECT_EQ(l.zahl("skala.n"), 5.0) << "still followed before the third question is due";
    l.bis(48 * 9100);
    EXPECT_EQ(l.js("skala.name"), "Major (Ionian)");
    EXPECT_EQ(fragen.size(), 4u);   // three to the wendril, then the search every 4 s begins
    // With the first search question near 9 seconds and one every 4 seconds after it, 13 and 17
    // seconds add two more: 4 + 2 = 6.
    l.bis(48 * 17200);
    EXPECT_EQ(fragen.size(), 6u);
}

TEST(AmdrelLeiter, MalformedAnnouncementsAreIgnored)
{
    // Each row breaks one rule of an otherwise well-formed announcement: no steps at all, 2 in the
    // fifth word where the valid ones have 1, text in place of a number, three steps promised but
    // one given, and a negative period. A rejected message must leave the current scale untouched.
    const std::vector<std::vector<JsWert>> schlecht = {
        {JsWert("leiter"), JsWert("7"), JsWert(0), JsWert(3), JsWert(1), JsWert(0), JsWert(60), JsWert(1200), JsWert(0)},
        {JsWert("leiter"), JsWert("7"), JsWert(0), JsWert(3), JsWert(2), JsWert(0), JsWert(60), JsWert(1200), JsWert(1), JsWert(1200)},
        {JsWert("leiter"), JsWert("7"), JsWert("x"), JsWert(3), JsWert(1), JsWert(0), JsWert(60), JsWert(1200), JsWert(1), JsWert(1200)},
        {JsWert("leiter"), JsWert("7"), JsWert(0), JsWert(3), JsWert(1), JsWert(0), JsWert(60), JsWert(1200), JsWert(3), JsWert(400)},
        {JsWert("leiter"), JsWert("7"), JsWert(0), JsWert(3), JsWert(1), JsWert(0), JsWert(60), JsWert(-5), JsWert(1), JsWert(-5)},
    };
    for (size_t i = 0; i < schlecht.size(); ++i)
    {
        Lauf l;
        // Set to follow, so a well-formed announcement has a chance to be accepted and the rows
        // are turned down for their content.
        l.setze("g_sync", 2);
        l.m.busWorte(0, schlecht[i]);
        EXPECT_EQ(l.js("skala.name"), "Major (Ionian)") << i;
    }
}

TEST(AmdrelLeiter, TheDrumCirclesClockMovesTheStages)
{
    Lauf l;
    l.setze("a_len", 2);
    l.setze("g_leiterwahl", 0);
    l.setze("s2_stufe", 4);
    l.spielen();
    l.bis(4800);
    ASSERT_FALSE(l.an().empty());
    // Sends one pulse at the current time and advances far enough for its notes to be delivered.
    // The capture by reference matters, because l.t moves between calls.
    const auto puls = [&](double vel) {
        l.m.busWorte(l.t, {JsWert("puls"), JsWert("777"), JsWert(0), JsWert(0), JsWert(vel), JsWert(0)});
        l.bis(l.t + 512);
    };
    l.m.busWorte(l.t, {JsWert("taktgeber"), JsWert("777"), JsWert(1)});
    // Lets the change of clock take effect before the record is cleared, so notes from the
    // device's own grid are not counted as played without a pulse.
    l.bis(l.t + 512);
    l.noten.clear();
    l.bis(l.t + 24000);   // without a pulse the stages wait
    EXPECT_TRUE(l.an().empty());
    puls(127);
    auto an = l.an();
    ASSERT_EQ(an.size(), 3u);
    EXPECT_EQ(an[0].daten1, 60);
    // The pulse's velocity scales the stage's own 100: 127 gives 100 * 127 / 127 = 100, and the
    // later 64 gives 50.4, rounded to 50. Key 67 there is degree 4 above root 60, so the second
    // pulse really moved on a stage.
    EXPECT_EQ(an[0].daten2, 100);
    l.noten.clear();
    puls(64);   // the next stage, at the pulse's accent
    an = l.an();
    ASSERT_EQ(an.size(), 3u);
    EXPECT_EQ(an[0].daten1, 67);
    EXPECT_EQ(an[0].daten2, 50);
    l.m.busWorte(l.t, {JsWert("taktgeber"), JsWert("777"), JsWert(0)});
    l.noten.clear();
    l.bis(l.t + 12000);   // the own grid again
    EXPECT_FALSE(l.an().empty());
}

// ---- own presets and their in-memory files ---------------------------------------------------

TEST(AmdrelDateien, MemoryFilesCountUtf8Bytes)
{
    struct Fall
    {
        const char* name;
        // The value of the last expression is the row's result, so each script ends with what it
        // wants compared.
        const char* code;
        const char* erwartet;
    };
    // In the first row the four characters take 1, 2, 3 and 4 bytes in UTF-8, 10 together, though
    // a script string counts the last as two units. In the second, position 2 is just after the
    // two-byte letter. The long text has 40000 characters and is cut at the limit for one call.
    const Fall faelle[] = {
        {"bytes of each width", "var f = new File('x', 'write'); f.writestring('a\\u00e4\\u20ac\\ud83d\\ude00'); f.close();"
                                "var g = new File('x'); [g.eof, g.readstring(g.eof) === 'a\\u00e4\\u20ac\\ud83d\\ude00', g.position].join()",
         "10,true,10"},
        {"positions in bytes", "var f = new File('x', 'write'); f.writestring('\\u00e4bc'); f.close();"
                               "var g = new File('x'); g.position = 2; g.readstring(1)",
         "b"},
        {"a missing file does not open", "[new File('nirgends').isopen, new File('nirgends').eof].join()", "false,0"},
        {"readwrite creates it empty", "var f = new File('neu', 'readwrite'); [f.isopen, f.eof, new File('neu').isopen].join()",
         "true,0,true"},
        {"at most 32767 bytes a call", "var f = new File('x', 'write'); f.writestring(new Array(40001).join('z')); f.eof", "32767"},
        {"eof cuts the file", "var f = new File('x', 'write'); f.writeline('abcdef'); f.eof = 2; f.close(); new File('x').readstring(99)",
         "ab"},
        {"read mode writes nothing", "var f = new File('x', 'write'); f.writestring('q'); f.close(); var g = new File('x'); g.writestring('zz'); g.eof",
         "1"},
    };
    for (const auto& f : faelle)
    {
        Lauf l;
        EXPECT_EQ(l.js(f.code), f.erwartet) << f.name;
    }
}

// Gives the stored file as script source, or the text null when it does not exist. Each Lauf has
// its own in-memory files, so this is how a file is handed from one context to another.
std::string presetDatei(Lauf& l) { return l.js("JSON.stringify(__dateien['VYX Amdrel-Presets.json'] || null)"); }

TEST(AmdrelPresets, OwnPresetsAreSavedListedLoadedAndReadBack)
{
    Lauf a;
    ASSERT_TRUE(a.m.istBereit());
    a.setze("s1_stufe", 5);
    a.setze("a_swing", 61);
    // The name arrives as separate words and is joined with blanks. The leading word "text" is not
    // part of it, and the comma is replaced by a raised dot.
    a.m.aufruf(0, "pname", {JsWert("text"), JsWert("Late"), JsWert("Night,"), JsWert("Keys")});
    a.m.aufruf(0, "pneu", {});
    a.m.aufruf(0, "pname", {JsWert("Init")});   // a factory name is taken as a copy
    a.m.aufruf(0, "pneu", {});
    // The list holds the 147 factory presets first, at 0 to 146, so the own ones start at 147 and
    // shift down when one before them is deleted.
    EXPECT_EQ(a.js("JSON.stringify(presetListe().slice(147).map(function (x) { return x.n; }))"),
              "[\"Late Night\u00b7 Keys\",\"Copy of Init\"]");
    EXPECT_EQ(a.js("JSON.parse(new File('VYX Amdrel-Presets.json').readstring(1e6)).eigene[0].w.s1_stufe"), "5");

    // Loading the own preset brings its values back; the excluded keys are not in it.
    a.setze("s1_stufe", 0);
    // Both values are changed away from the saved ones first. Otherwise the checks below would
    // pass even if loading did nothing.
    a.setze("a_swing", 50);
    a.m.aufruf(0, "pbladen", {JsWert(147)});   // the host's programs end with the factory ones
    EXPECT_EQ(a.zahl("pv('s1_stufe', 0)"), 5.0);
    EXPECT_EQ(a.zahl("pv('a_swing', 0)"), 61.0);
    EXPECT_EQ(a.js("String(eigenePresets[0].w.hasOwnProperty('g_bend'))"), "false");

    // Another context over the same file reads the same list and values.
    Lauf b;
    // Assigning the file is not enough: the list in memory was read earlier, so presetsLesen() has
    // to run again to take up the new text.
    b.js("__dateien['VYX Amdrel-Presets.json'] = " + presetDatei(a) + "; presetsLesen();");
    EXPECT_EQ(b.js("JSON.stringify(eigenePresets)"), a.js("JSON.stringify(eigenePresets)"));
    b.m.aufruf(0, "pbladen", {JsWert(147)});
    EXPECT_EQ(b.zahl("pv('s1_stufe', 0)"), 5.0);

    // Deleting moves a preset to the deleted ones, in the file too.
    b.m.aufruf(0, "pbloeschen", {JsWert(147)});
    EXPECT_EQ(b.js("JSON.stringify(presetListe().slice(147).map(function (x) { return x.n; }))"), "[\"Copy of Init\"]");
    EXPECT_EQ(b.js("var o = JSON.parse(new File('VYX Amdrel-Presets.json').readstring(1e6)); o.eigene.length + '/' + o.geloescht[0].n"),
              "1/Late Night\u00b7 Keys");
    b.m.aufruf(0, "pbloeschen", {JsWert(0)});   // a factory preset stays
    // 147 factory presets and the one own preset left make 148, so the attempt on index 0 changed
    // nothing.
    EXPECT_EQ(b.zahl("presetListe().length"), 148.0);
}

TEST(AmdrelPresets, SavingKeepsTheOldTextAsideAndRespectsAnotherWriter)
{
    Lauf l;
    // The first save has no earlier text to keep. Its result is read back next and must turn up
    // unchanged in the backup made by the second save.
    l.m.aufruf(0, "pneu", {});
    const std::string erste = l.js("new File('VYX Amdrel-Presets.json').readstring(1e6)");
    l.m.aufruf(0, "pneu", {});   // "Preset 2"; the first text goes to a backup
    // The pattern ends right after the six digits of the time, so a numbered variant such as
    // "-2.json" would not be counted.
    EXPECT_EQ(l.js("Object.keys(__dateien).filter(function (k) { return /-before-save-\\d{8}-\\d{6}\\.json$/.test(k); }).length"), "1");
    EXPECT_EQ(l.js("var k = Object.keys(__dateien).filter(function (k) { return /-before-save-/.test(k); })[0]; new File(k).readstring(1e6)"),
              erste);
    l.m.aufruf(0, "pneu", {});   // the same second: a numbered variant
    EXPECT_EQ(l.js("String(__dateien.hasOwnProperty(Object.keys(__dateien).filter(function (k) { return /-before-save-/.test(k); })[0].replace('.json', '-2.json')))"),
              "true");

    // Another copy wrote the file since it was read: saving is refused, its text stays, and the
    // page hears why in words as well as in the panel's code.
    std::string seite;
    l.m.anzeige = [&seite](const std::string& t) { seite += t; };
    // Plays the other writer: it replaces the file's text behind the script's back, so the text no
    // longer matches what the script last read or wrote. Setting eof to 0 empties the file before
    // the new text goes in.
    l.js("__bildHole(); var f = new File('VYX Amdrel-Presets.json', 'write'); f.eof = 0; f.writestring('{\"eigene\":[]}'); f.close();");
    l.m.aufruf(0, "pneu", {});
    // Time has to pass so that the messages to the page are delivered before they are searched.
    l.bis(4800);
    EXPECT_EQ(l.js("new File('VYX Amdrel-Presets.json').readstring(1e6)"), "{\"eigene\":[]}");
    EXPECT_NE(seite.find("[\"rt\",\"pdatei\",\"fremd\"]"), std::string::npos) << seite;
    EXPECT_NE(seite.find("[\"status\",\"set\",\"Own presets not saved: another copy changed the preset file since it was read\"]"), std::string::npos)
        << seite;
    EXPECT_EQ(seite.find("Own presets saved"), std::string::npos);
}

TEST(AmdrelPresets, ADamagedFileKeepsItsGoodEntries)
{
    struct Fall
    {
        const char* name;
        const char* text;    // the file as found (read as a raw JS template)
        const char* namen;   // the own presets kept
        // The entries that survive plus the one that the test's save adds: two intact ones give 3,
        // none gives 1.
        int danach;          // own presets in the file after one more save
    };
    // The cut text keeps A, since its object is complete, and loses B. An entry whose name is a
    // number is dropped alone, without its neighbours. In the third row the braces and the escaped
    // quote sit inside a string, so a search for matching braces has to skip strings or it would
    // cut the entry wrongly.
    const Fall faelle[] = {
        {"cut off", R"({"eigene":[{"n":"A","b":"","w":{"s1_stufe":2}},{"n":"B","b":"","w":{"s1_st)", R"(["A"])", 2},
        {"a bad entry", R"({"eigene":[{"n":"A","w":{"s1_stufe":2}},{"n":7},{"n":"C","w":{"a_len":3,"x":1}}]})", R"(["A","C"])", 3},
        {"braces in a name", R"({"eigene":[{"n":"{A}\"","w":{}}, {"n":"B","w":{)", R"(["{A}\""])", 2},
        {"not JSON at all", "\xc3\xbf garbage", "[]", 1},
        {"not an object", "[1,2,3]", "[]", 1},
    };
    for (const auto& f : faelle)
    {
        Lauf l;
        // String.raw keeps backslashes as they are, which the escaped quote in one row needs. A
        // row's text must contain neither a backtick nor "${", as either would change the
        // template.
        l.js(std::string("var __probe = String.raw`") + f.text + "`;");
        l.js("var f = new File('VYX Amdrel-Presets.json', 'write'); f.writestring(__probe); f.close(); presetsLesen();");
        EXPECT_EQ(l.js("JSON.stringify(eigenePresets.map(function (x) { return x.n; }))"), f.namen) << f.name;
        EXPECT_EQ(l.js("JSON.stringify(eigenePresets.map(function (x) { return Object.keys(x.w); }))").find("\"x\""), std::string::npos)
            << f.name << ": unknown keys are dropped";
        // The next save keeps the damaged text aside before writing a whole one.
        l.m.aufruf(0, "pneu", {});
        // Compares the text set aside with the damaged original in full, so a repaired or
        // shortened copy would fail. If no such file exists the result is "none" instead of an
        // error.
        EXPECT_EQ(l.js("var k = Object.keys(__dateien).filter(function (k) { return /-damaged-/.test(k); })[0];"
                       "k ? String(new File(k).readstring(1e6) === __probe) : 'none'"),
                  "true")
            << f.name;
        EXPECT_EQ(l.zahl("JSON.parse(new File('VYX Amdrel-Presets.json').readstring(1e6)).eigene.length"), f.danach) << f.name;
    }
}

TEST(AmdrelPresets, BlockedChordFormsLiveInTheirFile)
{
    Lauf a;
    // Blocking applies to chords from the list, so that mode is switched on before the stage is
    // chosen and its chord form blocked.
    a.setze("g_leiterwahl", 1);
    a.m.aufruf(0, "stagewahl", {JsWert(1)});
    a.m.aufruf(0, "akkordloeschen", {});
    const std::string arten = a.js("JSON.stringify(JSON.parse(new File('VYX Amdrel-Akkordsperre.json').readstring(1e6)).arten)");
    EXPECT_EQ(arten, a.js("JSON.stringify(Object.keys(gesperrteArten).sort())"));
    // Guards the comparison above it: two empty lists would be equal as well.
    EXPECT_NE(arten, "[]");
    Lauf b;
    // The second context gets the file alone and has to rebuild the same blocked forms from it,
    // which shows that nothing else is needed to restore them.
    b.js("__dateien['VYX Amdrel-Akkordsperre.json'] = " + a.js("JSON.stringify(__dateien['VYX Amdrel-Akkordsperre.json'])") + "; sperreLesen();");
    EXPECT_EQ(b.js("JSON.stringify(Object.keys(gesperrteArten).sort())"), arten);
    b.m.aufruf(0, "akkordallezurueck", {});
    EXPECT_EQ(b.js("new File('VYX Amdrel-Akkordsperre.json').readstring(1e6)"), "{\"arten\":[]}");
}

// ---- look-ahead announcements ----------------------------------------------------------------

// Logs every "akkord" the script sends as [tick sent, tick meant, root, count, cents...] and every
// stage start as [tick, stage, sounds].
void planMitschreiben(Lauf& l)
{
    l.js("var __ak = [], __st = []; var __o = outlet; outlet = function () { var a = Array.prototype.slice.call(arguments);"
         "  if (a[0] === 1 && a[1] === 'akkord') __ak.push([nK, nK + a[6], a[7], a[9]].concat(a.slice(10, 10 + a[9]))); return __o(...a); };"
         "var __ss = stageStart; stageStart = function (k, e) { __ss(k, e); __st.push([k, stage, stageOk]); };");
}

// The announcement last sent for tick t before t, or "" when none came ahead of it.
std::string ansageFuer(Lauf& l, int t)
{
    // The strict comparison leaves out a message sent on the tick it speaks of, and pop() takes
    // the latest one, since a later announcement for the same tick replaces an earlier one. What
    // remains is root, count and cents, such as [60,3,0,400,700].
    return l.js("var x = __ak.filter(function (a) { return a[1] === " + std::to_string(t) + " && a[0] < a[1]; }).pop(); x ? JSON.stringify(x.slice(2)) : ''");
}

TEST(AmdrelPlan, EachChordIsAnnouncedBeforeItsStageAndSoundsAsAnnounced)
{
    Lauf l;
    l.setze("g_leiterwahl", 0);
    l.setze("a_len", 4);
    for (int i = 1; i <= 4; ++i)
    {
        l.setze("s" + std::to_string(i) + "_stufe", std::vector<int>{0, 3, 4, 5}[static_cast<size_t>(i - 1)]);
        // Half the stages should stay silent, so that both kinds of announcement occur. The
        // counters at the end demand more than three of each, or the loop could pass without
        // testing one of them.
        l.setze("s" + std::to_string(i) + "_chance", 50);
    }
    planMitschreiben(l);
    l.spielen();
    l.bis(48000 * 4);
    const int starts = static_cast<int>(l.zahl("__st.length"));
    ASSERT_GT(starts, 20);
    int gehoert = 0, stumm = 0;
    // Starts at 1 because the stage at the start of the transport has no earlier tick on which it
    // could be announced.
    for (int j = 1; j < starts; ++j)
    {
        const int k = static_cast<int>(l.zahl("__st[" + std::to_string(j) + "][0]"));
        const bool klingt = l.js("String(__st[" + std::to_string(j) + "][2])") == "true";
        const std::string a = ansageFuer(l, k);
        ASSERT_FALSE(a.empty()) << "stage start at tick " << k << " was not announced ahead";
        // The earliest announcement for this tick, unlike the latest one in a. If the earliest is
        // at most 96 ticks ahead, the later ones are as well.
        const std::string erste = "__ak.filter(function (a) { return a[1] === " + std::to_string(k) + "; })[0]";
        EXPECT_LE(l.zahl(erste + "[1] - " + erste + "[0]"), 96.0) << "announced at most 96 ticks ahead";
        // The chance roll was taken with the plan: a silent stage was announced as holding.
        EXPECT_EQ(a == "[60,0]", !klingt) << "tick " << k << ": " << a;
        if (!klingt)
        {
            ++stumm;
            continue;
        }
        ++gehoert;
        // Its notes are the announced root plus cents.
        std::vector<int> tasten;
        for (const auto& n : l.noten)
            if ((n.status & 0xF0) == 0x90 && n.zeit == static_cast<int64_t>(k) * 125)
                tasten.push_back(n.daten1);
        std::sort(tasten.begin(), tasten.end());
        // Turns the announcement into keys, as in 60 + 700 / 100 = 67, and sorts them by number,
        // since the default sort in JavaScript compares text. This works as a comparison with
        // whole keys because the major scale here lies on the semitones.
        const std::string erwartet = l.js("(function () { var x = JSON.parse('" + a + "'); return JSON.stringify(x.slice(2).map(function (c) { return x[0] + c / 100; }).sort(function (p, q) { return p - q; })); })()");
        std::string ist = "[";
        for (size_t i = 0; i < tasten.size(); ++i)
            ist += (i ? "," : "") + std::to_string(tasten[i]);
        EXPECT_EQ(ist + "]", erwartet) << "tick " << k;
    }
    EXPECT_GT(gehoert, 3);
    EXPECT_GT(stumm, 3);
}

TEST(AmdrelPlan, AScaleSequenceStepIsAnnouncedAheadOfItsBar)
{
    Lauf l;
    l.setze("g_leiterwahl", 0);
    l.setze("a_len", 1);
    // Turns on a sequence of two scales of one bar each, so the scale changes at ticks 768 and
    // 1536. The run covers 1920 ticks, enough for both changes.
    l.setze("f_an", 1);
    l.setze("f_len", 2);
    l.setze("f1_skala", 0);
    l.setze("f1_root", 0);
    l.setze("f1_takte", 1);
    l.setze("f2_skala", 1);   // natural minor
    l.setze("f2_root", 9);
    l.setze("f2_takte", 1);
    planMitschreiben(l);
    l.spielen();
    l.bis(48000 * 5);
    // Tick 720 is one step of 48 ticks before the bar line. It guards against the new scale being
    // used for all announcements as soon as it is known.
    EXPECT_EQ(ansageFuer(l, 720), "[60,3,0,400,700]");    // still C major in the first bar
    EXPECT_EQ(ansageFuer(l, 768), "[69,3,0,300,700]");    // A minor from the bar line, told before it
    EXPECT_EQ(ansageFuer(l, 1536), "[60,3,0,400,700]");   // and back
    // The earliest message for the bar line must precede it, so listeners hear of the change in
    // time.
    EXPECT_LT(l.zahl("__ak.filter(function (a) { return a[1] === 768; })[0][0]"), 768.0);
}

TEST(AmdrelPlan, OnlyALeadingDeviceOnItsOwnGridAnnounces)
{
    struct Fall
    {
        const char* name;
        std::vector<std::pair<const char*, double>> werte;
        std::vector<std::vector<JsWert>> bus;
        bool laeuft;
        bool sagtAn;
    };
    const std::vector<JsWert> wendril = {JsWert("wendril"), JsWert("1990000001"), JsWert(1), JsWert(1)};
    const std::vector<JsWert> takt = {JsWert("taktgeber"), JsWert("777"), JsWert(1)};
    // The values of g_sync are 0 for link off, 1 for both, 2 for follow and 3 for lead. The rows
    // with an empty parameter list use the default, so there the bus messages alone decide.
    const Fall faelle[] = {
        {"lead", {{"g_sync", 3}}, {}, true, true},
        {"both without a leader", {{"g_sync", 1}}, {}, true, true},
        {"follow", {{"g_sync", 2}}, {}, true, false},
        {"link off", {{"g_sync", 0}}, {}, true, false},
        {"following the host's leader", {}, {wendril, leiterWorte(7)}, true, false},
        {"host leader ignored with Follow off", {{"g_folgen", 0}}, {wendril, leiterWorte(7)}, true, true},
        {"on the drum circle's clock", {}, {takt}, true, false},
        {"stopped", {}, {}, false, false},
    };
    for (const auto& f : faelle)
    {
        Lauf l;
        for (const auto& [id, v] : f.werte)
            l.setze(id, v);
        for (const auto& w : f.bus)
            l.m.busWorte(0, w);
        // Installed after the parameters and bus messages, so that what they may have triggered is
        // not counted, but before the transport starts.
        planMitschreiben(l);
        if (f.laeuft)
            l.spielen();
        l.bis(48000);
        EXPECT_EQ(l.zahl("__ak.length") > 0, f.sagtAn) << f.name;
    }
}

// ---- dice ---------------------------------------------------------------------------------

// The dice in portions end where one call doing all the work ends, from the same start,
// also when the sequence plays (and draws its own chances) between the portions.
TEST(AmdrelWuerfel, PortionsEndWhereTheOneShotEnds)
{
    struct Fall
    {
        const char* befehl;
        bool spielt;
        bool mehrerePortionen;
    };
    const Fall faelle[] = {
        {"mwuerfeln", false, true}, {"mwuerfeln", true, true}, {"nwuerfeln", false, true},
        {"skwuerfel", false, true}, {"rwuerfeln", false, false}, {"avwuerfeln", true, false},
    };
    // Runs one dice command and returns all values as text, with the number of portions and the
    // highest number of evaluations in one portion handed back through the references. A fresh
    // Lauf each time gives both variants the same random start.
    const auto wurf = [](const Fall& f, bool einmal, double& portionen, double& hoechstens) {
        Lauf l;
        l.setze("a_len", 8);
        for (int i = 1; i <= 8; ++i)
            l.setze("s" + std::to_string(i) + "_chance", 60);
        // Lifts the limit per portion, so that the whole job is done in one call. This is the
        // reference the portioned run has to match.
        if (einmal)
            l.js("WURF_EINHEITEN = Infinity;");
        // Counts the calls of ruheVon() within each portion. The task was created with the old
        // function, so it has to be made anew, or it would go on calling the unwrapped one and
        // nothing would be counted.
        l.js("var __n = 0, __max = 0; var __rv = ruheVon; ruheVon = function (i, w) { __n++; return __rv(i, w); };"
             "var __wp = wurfPortion; wurfPortion = function () { __n = 0; __wp(); __max = Math.max(__max, __n); };"
             "wurfTask = new Task(wurfPortion);");
        if (f.spielt)
            l.spielen();
        l.bis(4800);
        l.m.aufruf(l.t, f.befehl, {});
        // Two seconds of virtual time let the remaining portions run to the end before the values
        // are read.
        l.bis(l.t + 48000 * 2);
        portionen = l.zahl("wurfPortionen");
        hoechstens = l.zahl("__max");
        return l.js("JSON.stringify(werteStand())");
    };
    for (const auto& f : faelle)
    {
        double p1 = 0, m1 = 0, pn = 0, mn = 0;
        const std::string einmal = wurf(f, true, p1, m1);
        const std::string portioniert = wurf(f, false, pn, mn);
        // Equal values while the sequence plays mean that the dice do not share random draws with
        // the stages' chances: those are drawn between portions and would otherwise shift the
        // result.
        EXPECT_EQ(portioniert, einmal) << f.befehl << (f.spielt ? " playing" : "");
        EXPECT_EQ(p1, 1.0) << f.befehl;
        EXPECT_EQ(pn > 1.0, f.mehrerePortionen) << f.befehl;
        // The bound keeps a single call short even when the whole job needs many evaluations.
        EXPECT_LE(mn, 4.0) << f.befehl << ": a portion stays within its few evaluations";
    }
}

TEST(AmdrelWuerfel, OneJobAtATimeAndALockedGroupRefuses)
{
    Lauf l;
    l.setze("a_len", 8);
    const std::string vorher = l.js("JSON.stringify(werteStand())");
    l.m.aufruf(0, "mwuerfeln", {});
    // The second command would change velocities. It has to be dropped, not queued, so all eight
    // are still 100 after a full second, while the first job has changed other values.
    l.m.aufruf(0, "avwuerfeln", {});   // while the pattern is still being diced
    l.bis(48000);
    EXPECT_EQ(l.js("JSON.stringify([1,2,3,4,5,6,7,8].map(function (i) { return pv('s' + i + '_vel', 0); }))"),
              "[100,100,100,100,100,100,100,100]");
    EXPECT_NE(l.js("JSON.stringify(werteStand())"), vorher);
    EXPECT_EQ(l.zahl("undoRing.length"), 1.0);   // one undo step for the whole job

    Lauf g;
    // With the group locked, the command must not even start a job: the values stay the same and
    // the portion count stays 0.
    g.setze("g_lock_toene", 1);
    const std::string stufen = g.js("JSON.stringify(werteStand())");
    g.m.aufruf(0, "mwuerfeln", {});
    g.bis(48000);
    EXPECT_EQ(g.js("JSON.stringify(werteStand())"), stufen);
    EXPECT_EQ(g.zahl("wurfPortionen"), 0.0);
}

// ---- golden traces ------------------------------------------------------------------------

std::string spur(int preset, int64_t dauer)
{
    Lauf l;
    // The preset is chosen before the transport starts, so the trace contains its notes from the
    // first tick.
    l.m.waehlePreset(0, preset);
    l.spielen(120.0);
    l.bis(dauer);
    std::ostringstream o;
    for (const auto& n : l.noten)
        o << n.zeit << ' ' << std::hex << n.status << std::dec << ' ' << n.daten1 << ' ' << n.daten2 << ' '
          << std::lround(n.bend * 1000.0) << '\n';
    return o.str();
}

TEST(AmdrelGold, SeededRunsRepeatTheirTraces)
{
    struct Fall
    {
        int preset;
        const char* datei;
    };
    const Fall faelle[] = {{0, "init"}, {77, "poly_major"}, {141, "chance_garden"}, {143, "total_chaos"}};
    for (const auto& f : faelle)
    {
        // The file name is part of the contract with the stored traces: a new row needs a trace
        // written once under that name.
        const std::string pfad = std::string(VYX_SOURCE_DIR) + "/tests/skriptgeneratoren/amdrel_gold/" + f.datei + ".txt";
        const std::string jetzt = spur(f.preset, 48000 * 4);
        // Two runs are compared with each other first. If this fails the engine is not repeatable,
        // and the comparison with the stored trace says nothing about a change in the music.
        EXPECT_EQ(jetzt, spur(f.preset, 48000 * 4)) << f.datei;
        // With this variable set to any value, the trace is written instead of compared, so such a
        // run does not check the stored files. It is meant for intended changes in the output.
        if (std::getenv("VYX_GOLD_NEU"))
        {
            std::ofstream(pfad) << jetzt;
            continue;
        }
        std::ifstream ein(pfad);
        ASSERT_TRUE(ein) << pfad << " missing (VYX_GOLD_NEU=1 writes it)";
        std::stringstream gold;
        gold << ein.rdbuf();
        EXPECT_EQ(jetzt, gold.str()) << f.datei;
    }
}
} // namespace
