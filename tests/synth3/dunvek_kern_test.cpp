// The dunvek kernel through the host's calls: parameters, presets and state; its engine
// thread on a placeholder script (lead time, runaway calls, leader words, page commands);
// the user library in a temporary root; teardown while messages arrive; and the figure
// script itself rendered offline.
#include <gtest/gtest.h>

#include <atomic>
#include <clocale>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <thread>

#include "script/Taktfunk.h"
#include "support/GehaltenerBau.h"
#include "support/JsonPruefung.h"
#include "support/Messen.h"
#include "support/Sanitizer.h"
#include "synth3/dunvek/DunvekBibliothek.h"
#include "synth3/dunvek/K_dunvek.h"

using namespace vyxvst;
namespace fs = std::filesystem;

namespace
{
// A script that plays one note on every eighth (96 ticks), notes each call it gets in a
// record the page state carries, and loops forever when asked to panic.
const char* platzhalter = R"JS(
var __rec = {pos: 0, fronwy: [], calls: [], pwahl: [], p: 0};
function bang() { __rec.calls.push("bang"); }
function run(v) {}
function tempo(v) {}
function p(id, v) { __rec.p++; }
function pos(n) {
    __rec.pos++;
    if (n % 96 === 0) { outlet(0, 0x91); outlet(0, 40); outlet(0, 100);
        var t = new Task(function () { outlet(0, 0x81); outlet(0, 40); outlet(0, 0); }); t.schedule(100); }
}
function panik() { if (__rec.endlos) for (;;) {} }
function fronwy() {
    var w = Array.prototype.slice.call(arguments).map(String);
    __rec.fronwy.push(w.join(" "));
    if (w[0] === "ask") outlet(1, "frage", 5);
}
function pwahl(i) { __rec.pwahl.push(i); }
function folge_schieben(d) { __rec.calls.push("folge_schieben:" + (d === undefined ? "-" : d)); }
function endlos() { __rec.endlos = true; }
function __echoHole() { return "[]"; }
function __anz() { return JSON.stringify(__rec); }
)JS";

// Appends zusatz to the placeholder in one source. A later function declaration of the same name
// replaces the earlier one in JavaScript, so a test changes one function by passing its new
// version and keeps the rest.
DunvekSkripte platzSkripte(std::string zusatz = {})
{
    DunvekSkripte s;
    s.quellen = {{"platz.js", std::string(platzhalter) + zusatz}};
    s.klangBank = false;
    return s;
}

// A kernel prepared for blocks of `block`, offline, pattern on, transport playing.
struct Lauf
{
    // Owned through a pointer so the kernel is built in place and lives exactly as long as this
    // Lauf; tests reach it directly for commands and queries.
    std::unique_ptr<K_dunvek> k;
    int block;
    // Song position in quarter notes at the start of the next block. It stands still while the
    // transport is stopped, whereas pos goes on counting samples.
    double ppq = 0;
    std::vector<std::pair<int64_t, KernEreignis>> midi;   // absolute 48 kHz sample, event
    int64_t pos = 0;

    // Passes an empty SchlagAnschluss, so no hub is registered. Preparing comes before the offline
    // switch, and both are done before the first block is rendered.
    explicit Lauf(DunvekSkripte s, int block = 256, bool offline = true) : k(std::make_unique<K_dunvek>(SchlagAnschluss{}, std::move(s))), block(block)
    {
        k->vorbereiten(block);
        k->setzeOffline(offline);
    }
    // Renders n samples in blocks the way a host would and returns them as one stereo buffer. MIDI
    // events collect in midi across calls, and position carries over, so successive calls continue
    // the same song.
    vyxtest::Stereo rendern(int n, bool laeuft = true)
    {
        vyxtest::Stereo s(n);
        KernEreignis ev[256];
        for (int ab = 0; ab < n; ab += block)
        {
            // The last block may be shorter: 4800 samples at block 256 give 18 full blocks (4608
            // samples) and one of 192.
            const int m = std::min(block, n - ab);
            // The transport is set before each block with the position of its first sample; ppq
            // must therefore be advanced only after the block has been computed.
            k->transport(laeuft, 120, ppq, 4);
            k->rechne(s.l.data() + ab, s.r.data() + ab, m);
            // Events are collected after every block because their offsets count from that block's
            // start. Adding pos, which still holds this start, makes them absolute; at most 256
            // are taken per block.
            const int z = k->midiAbholen(ev, 256, m);
            for (int i = 0; i < z; ++i)
                midi.push_back({pos + ev[i].versatz, ev[i]});
            // 120 bpm is two quarters a second, so a block of 256 moves the song by 256 / 48000 *
            // 2, about 0.0107 quarters.
            if (laeuft)
                ppq += m / 48000.0 * 2.0;
            pos += m;
        }
        return s;
    }
    // Renders until the page state holds text (at most sekunden of script time).
    bool bis(const std::string& text, double sekunden = 20)
    {
        // The limit counts rendered audio, not wall time: 20 seconds at block 256 are 3750 blocks.
        // The state is looked at before each block, so text already present costs no rendering.
        for (int i = 0; i < sekunden * 48000 / block; ++i)
        {
            if (k->anzeigeJson().find(text) != std::string::npos)
                return true;
            rendern(block);
        }
        // Looks once more, since the last block in the loop was rendered after its check.
        return k->anzeigeJson().find(text) != std::string::npos;
    }
};

// Points the user library at a fresh folder through an environment variable for as long as the
// object lives. The variable belongs to the whole process, so one instance at a time; declare it
// before the Lauf, so that the kernel is destroyed before its folder goes.
struct TempWurzel
{
    fs::path p;
    TempWurzel()
    {
        // The process id keeps parallel test runs apart, the counter keeps several roots within
        // one run apart.
        p = fs::temp_directory_path() / ("dunvek_bib_" + std::to_string(::getpid()) + "_" + std::to_string(zaehler()++));
        // A process id can come round again, so a folder left by an earlier run is cleared before
        // use.
        fs::remove_all(p);
        fs::create_directories(p);
        setenv("VYXDUNVEK_USER_WURZEL", p.c_str(), 1);
    }
    ~TempWurzel()
    {
        unsetenv("VYXDUNVEK_USER_WURZEL");
        // With an error code remove_all reports failure instead of throwing; an exception leaving
        // a destructor would end the program.
        std::error_code ec;
        fs::remove_all(p, ec);
    }
    static int& zaehler()
    {
        static int z = 0;
        return z;
    }
};

// Reads the whole file as bytes, without newline translation, so contents can be compared exactly.
// A file that cannot be opened yields an empty string.
std::string lesen(const fs::path& p)
{
    std::ifstream f(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}
} // namespace

TEST(DunvekKern, ParameterUndIndexPruefung)
{
    K_dunvek k(SchlagAnschluss{}, platzSkripte());
    // The count is fixed along with the indexes below: tests, presets and repaired states address
    // parameters by number, so inserting one in the middle would shift the rest.
    ASSERT_EQ(k.paramAnzahl(), 285);
    struct Zeile
    {
        int i;
        const char* id;
        float min, max, standard;
    };
    // The rows sit mostly at the edges of parameter groups, so a shifted group shows at once.
    // Indexes 104 to 263 are 160 entries, which is five for each of the 32 steps.
    const Zeile zeilen[] = {{0, "y_pitch", -24, 24, 0},       {84, "y_width", 0, 100, 0},        {85, "len", 1, 32, 8},
                            {103, "g_folgen", 0, 1, 1},       {104, "s1_stufe", 0, 12, 1},      {263, "s32_akz", 0, 2, 1},
                            {264, "lock_figur", 0, 1, 0},     {277, "pat_an", 0, 1, 1},         {278, "wt_split", 60, 250, 120},
                            {283, "wt_pump", 0, 100, 0},      {284, "y_fpost", 0, 1, 0}};
    for (const Zeile& z : zeilen)
    {
        const ParamInfo* p = k.paramInfo(z.i);
        // Asserts rather than expects, because the next lines read through the pointer.
        ASSERT_NE(p, nullptr) << z.i;
        EXPECT_STREQ(p->id, z.id);
        EXPECT_EQ(p->min, z.min) << z.id;
        EXPECT_EQ(p->max, z.max) << z.id;
        EXPECT_EQ(p->standard, z.standard) << z.id;
    }
    EXPECT_STREQ(k.paramInfo(105)->label, "Step 1 Octave");
    // Indexes outside the lists are answered, not read past the end.
    int n = -5;
    // 285 is the first index past the end, as the valid ones run from 0 to 284.
    for (int i : {-1, 285, 100000})
        EXPECT_EQ(k.paramInfo(i), nullptr);
    // 156 is the first index past the presets. Since n starts at -5, the 0 found in the first
    // round shows that the call itself resets the count when it returns null.
    for (int i : {-1, 156, 100000})
    {
        EXPECT_STREQ(k.presetName(i), "");
        EXPECT_EQ(k.presetWerte(i, &n), nullptr);
        EXPECT_EQ(n, 0);
    }
    // Whether a parameter is whole-numbered can't be told from its bounds: 278 runs from 60 to 250
    // and is still continuous, while the switches 277 and 284 are whole.
    EXPECT_TRUE(k.istGanzzahlig(277));
    EXPECT_FALSE(k.istGanzzahlig(278));
    EXPECT_TRUE(k.istGanzzahlig(284));
    EXPECT_FALSE(k.istGanzzahlig(3));
}

TEST(DunvekKern, PresetZeilen)
{
    K_dunvek k(SchlagAnschluss{}, platzSkripte());
    ASSERT_EQ(k.presetZahl(), 156);
    int n = 0;
    const float* w = k.presetWerte(0, &n);
    // A preset row has one value per parameter, so preset and parameter indexes are the same.
    ASSERT_EQ(n, 285);
    EXPECT_EQ(w[8], 50.0f);      // y_shape of Round Root
    EXPECT_EQ(w[9], 80.0f);      // y_body default
    // Parameters 85 to 277 hold NaN in the preset row. The check needs isnan, because NaN compares
    // unequal even to itself and an equality test would fail.
    for (int i = 85; i < 278; ++i)
        EXPECT_TRUE(std::isnan(w[i])) << i;
    // Values for 278 to 283 in order; they equal what ladeZustand reports for these six when an
    // old state lacks them.
    const float gewichte[] = {120, 0, 0, 0, 30, 0};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(w[278 + i], gewichte[i]);
    EXPECT_EQ(w[284], 0.0f);
    const float* s = k.presetWerte(149, &n);
    EXPECT_STREQ(k.presetName(149), "Skip Dunvek");
    // A second row with a different value at 282, 80 against 30, shows that the rows really differ
    // there and are not filled from one default.
    EXPECT_EQ(s[282], 80.0f);
    EXPECT_EQ(s[5], 0.0f);
    EXPECT_STREQ(k.presetName(136), "Two Step Organ");
    EXPECT_STREQ(k.presetName(155), "Sliding Sub Stab");
}

TEST(DunvekKern, AlteZustaendeWerdenRepariert)
{
    // One saved state and the parameters that loading it must report through parameterEcho, in
    // this order.
    struct Fall
    {
        const char* text;
        std::vector<std::pair<int, float>> gemeldet;
    };
    // The shorter the tag, the more is reported: DV1W gets 284, DV1 also 278 to 283, and an empty
    // state also 277, which is set to 0 although its default is 1.
    const Fall faelle[] = {
        {"DV1WP", {}},
        {"DV1W", {{284, 0}}},
        {"DV1", {{284, 0}, {278, 120}, {279, 0}, {280, 0}, {281, 0}, {282, 30}, {283, 0}}},
        {"", {{277, 0}, {284, 0}, {278, 120}, {279, 0}, {280, 0}, {281, 0}, {282, 30}, {283, 0}}},
    };
    for (const Fall& f : faelle)
    {
        K_dunvek k(SchlagAnschluss{}, platzSkripte());
        std::vector<std::pair<int, float>> echo;
        // Installed before setzeParam, so the empty list expected for DV1WP also shows that a
        // plain parameter change is not echoed.
        k.parameterEcho = [&](int i, float v) { echo.push_back({i, v}); };
        // Moves 282 off its default first. A reported 30 then comes from the repair and can't be
        // the value that happened to be there.
        k.setzeParam(282, 55);
        k.ladeZustand(f.text);
        EXPECT_EQ(echo, f.gemeldet) << "\"" << f.text << "\"";
    }
}

TEST(DunvekKern, NotenKlingenGenauDenVorlaufNachDerSkriptzeit)
{
    // 64 and 256 lie below the minimum lead of 512 samples, 1024 above it, so both sides of the
    // max are covered.
    for (int block : {64, 256, 1024})
    {
        Lauf l(platzSkripte(), block);
        l.k->extra("log", "1");
        l.rendern(48000 * 2);
        // The script sends note-ons as 0x91, but the kernel hands them out as 0x90; note-offs are
        // left aside here.
        std::vector<int64_t> an;
        for (auto& [t, e] : l.midi)
            if (e.status == 0x90)
                an.push_back(t);
        // Two seconds hold eight eighths, at 0 to 84000. Even with a lead of 1024 the eighth note
        // falls at 85024, inside the 96000 samples rendered.
        ASSERT_GE(an.size(), 8u) << block;
        const int vorlauf = std::max(512, block);
        EXPECT_EQ(l.k->vorlaufProben(), vorlauf);
        // 120 bpm: an eighth is 12000 samples; tick 0 at sample 0.
        for (size_t i = 0; i < an.size(); ++i)
            EXPECT_EQ(an[i], static_cast<int64_t>(i) * 12000 + vorlauf) << "block " << block << " note " << i;
        // Entries are matched from the start of the text: the first is note 40 with velocity 100
        // at time 0, and the comma after it shows that more follow.
        const std::string log = l.k->abfrage(1);
        EXPECT_EQ(log.rfind("[[0,1,40,100,1,0.00000],", 0), 0u) << log.substr(0, 80);
        // Reading the log empties it, so a second query without rendering in between finds
        // nothing.
        EXPECT_EQ(l.k->abfrage(1), "[]");
    }
}

TEST(DunvekKern, EndloserAufrufEndetAnDerGrenze)
{
    Lauf l(platzSkripte());
    l.rendern(4800);
    l.k->extra("fn", "panik");   // allowed name; the placeholder loops only once asked to
    l.rendern(2400);
    {
        // Switch the placeholder into its endless mode through a message, then panic.
        l.k->liste({"x"});
    }
    DunvekSkripte s = platzSkripte("function fronwy() { for (;;) {} }");
    Lauf h(std::move(s));
    h.rendern(4800);
    // Counted before the message, so notes already played do not help the check below.
    const size_t vorher = h.midi.size();
    // Each message reaches the script as a call of fronwy, which here never returns by itself; the
    // kernel has to break it off.
    h.k->liste({"leiter", "1"});
    h.rendern(48000);
    EXPECT_NE(h.k->meldungen().find("fronwy"), std::string::npos) << h.k->meldungen();
    // One second holds four eighths, each with a note-on and a note-off, so about eight events are
    // due. More than four means that notes still come after the broken call.
    EXPECT_GT(h.midi.size(), vorher + 4);   // it keeps playing
}

TEST(DunvekKern, OfflineStauWirdGemeldet)
{
    // Three calls a block that each run to the CPU limit: the block waits its 4 s, renders
    // with what the ring holds, and the stall is logged.
    Lauf l(platzSkripte("function tempo() { for (;;) {} } function run() { for (;;) {} } function pos() { for (;;) {} }"));
    // Ends the loop at the first report, because every stalled block costs seconds of real time.
    bool gemeldet = false;
    for (int i = 0; i < 12 && !gemeldet; ++i)
    {
        const auto s = l.rendern(256);
        EXPECT_TRUE(vyxtest::endlich(s));
        gemeldet = l.k->meldungen().find("offline: the script had not caught up") != std::string::npos;
    }
    EXPECT_TRUE(gemeldet) << l.k->meldungen();
}

TEST(DunvekKern, OfflineWartetAufDasSpaetGebauteSkript)
{
    // The script's build outlasts the block's bound: the first block waits it out, and the
    // notes leave on the samples they would without it.
    vyxtest::gleichMitGehaltenemBau([] {
        // The kernel is made inside the lambda, so each run of it starts with its own script
        // build.
        Lauf l(platzSkripte());
        l.rendern(24000);
        // Just the time, status and first data byte of each event go into the comparison.
        vyxtest::BauEreignisse v;
        for (const auto& [zeit, e] : l.midi)
            v.push_back({zeit, e.status, e.daten1});
        return v;
    });
}

TEST(DunvekKern, ZahlenOhneGebietsschema)
{
    // Under a decimal-comma locale the play log, the status and the library still write points.
    const char* komma = std::setlocale(LC_ALL, "de_DE.UTF-8");
    // Systems spell the same locale differently, so the second form is tried before the test is
    // skipped.
    if (!komma)
        komma = std::setlocale(LC_ALL, "de_DE.utf8");
    if (!komma)
        GTEST_SKIP() << "no decimal-comma locale here";
    {
        // The inner block ends the kernel and its temporary root while the comma locale still
        // holds; the locale is put back afterwards.
        TempWurzel w;
        // The bend bytes 64 and 64 make 64 * 128 + 64 = 8256, which is 64 above the centre 8192.
        // With 48 semitones for a full bend that is 64 / 8192 * 48 = 0.375, a number whose decimal
        // sign shows in the log.
        Lauf l(platzSkripte("function pos(n) { if (n % 96 === 0) { outlet(0, 0xE1); outlet(0, 64); outlet(0, 64);"
                            " outlet(0, 0x91); outlet(0, 40); outlet(0, 100); } }"));
        l.k->extra("log", "1");
        l.k->extra("usave", "sounds\tKomma\t{\"n\":\"Komma\",\"w\":{\"y_cut\":0.5}}");
        l.rendern(24000);
        const std::string log = l.k->abfrage(1);
        EXPECT_NE(log.find(",0.37500]"), std::string::npos) << log.substr(0, 120);
        EXPECT_EQ(log.find("0,375"), std::string::npos);
        // Saving is not finished when the command returns, so the test renders until the name
        // turns up in the page state.
        ASSERT_TRUE(l.bis("Komma", 60));
        EXPECT_TRUE(vyxtest::strengesJson(l.k->anzeigeJson()));
        EXPECT_NE(l.k->anzeigeJson().find("0.5"), std::string::npos);
    }
    std::setlocale(LC_ALL, "C");
}

TEST(DunvekKern, SeitenBefehle)
{
    Lauf l(platzSkripte());
    l.rendern(4800);
    l.k->extra("fn", "folge_schieben 1");
    // Without an argument the script must see undefined, which the placeholder records as a dash,
    // and not 0 or an empty string.
    l.k->extra("fn", "folge_schieben");
    l.k->extra("fn", "endlos");   // not on the list
    // The index is read leniently: a leading blank is skipped, and text that is no number counts
    // as 0.
    l.k->extra("pwahl", " 3");
    l.k->extra("pwahl", "x");
    // Waits for the commands sent last; those before them have then been through the same path, so
    // the missing endlos call can be checked at once.
    ASSERT_TRUE(l.bis("\"pwahl\":[3,0]"));
    const std::string j = l.k->anzeigeJson();
    EXPECT_NE(j.find("\"folge_schieben:1\",\"folge_schieben:-\""), std::string::npos) << j;
    // Had endlos run, it would have set a key of that name in the record, and the record is part
    // of this text.
    EXPECT_EQ(j.find("endlos"), std::string::npos);
    EXPECT_NE(j.find(",\"user\":{"), std::string::npos);
    EXPECT_TRUE(vyxtest::strengesJson(j));
    for (auto [w, an] : std::vector<std::pair<const char*, bool>>{{"1", true}, {"0", false}, {"", false}, {"11", false}})
    {
        l.k->extra("log", w);
        // Drops what the log gathered before the switch, so the query after rendering sees this
        // round's notes alone. Exactly "1" turns logging on; "11" and an empty word do not.
        l.k->abfrage(1);
        l.rendern(24000);
        EXPECT_EQ(l.k->abfrage(1) != "[]", an) << w;
    }
    // An unknown query number answers with an empty string, unlike the "[]" of an empty log.
    EXPECT_EQ(l.k->abfrage(7), "");
}

TEST(DunvekKern, SeitenStandOhneKlammerOhneBibliothek)
{
    // The state turns into an array once p has been called. An array can't take a "user" key, so
    // the kernel must pass it on unchanged.
    Lauf l(platzSkripte("function __anz() { return __rec.p > 0 ? '[1,2]' : '{}'; }"));
    ASSERT_TRUE(l.bis("[1,2]"));
    EXPECT_EQ(l.k->anzeigeJson(), "[1,2]");
    // With an empty object the library becomes the first key, and a comma in front of it would
    // make the JSON invalid.
    Lauf leer(platzSkripte("function __anz() { return '{}'; }"));
    leer.rendern(4800);
    EXPECT_EQ(leer.k->anzeigeJson().rfind("{\"user\":{", 0), 0u) << leer.k->anzeigeJson();
}

TEST(DunvekKern, LeiterWorteUndAntwortAufFrage)
{
    Lauf l(platzSkripte());
    l.rendern(4800);
    // Cents above the root, starting with 0 and without the octave. The words sent to the script
    // drop the 0 and end with the period 1200, so there are seven steps in both forms.
    const float stufen[] = {0, 200, 300, 500, 700, 900, 1000};
    l.k->setzeSkala(62, stufen, 7, 1200, 440);
    const std::string leiter = "leiter 1990000001 0 3 1 0 62 1200 7 200 300 500 700 900 1000 1200 VYX_Tessick Tessick_A Tessick_scale";
    ASSERT_TRUE(l.bis(leiter));
    // The two messages must stand next to each other in this order.
    EXPECT_NE(l.k->anzeigeJson().find("\"wendril 1990000001 1 1 \",\"" + leiter), std::string::npos);
    // The script asks: the stored pair comes again.
    l.k->liste({"ask"});
    // The first pair is still in the record, so the search includes the "ask" in front of it;
    // otherwise the old pair would satisfy it.
    ASSERT_TRUE(l.bis("\"ask\",\"wendril 1990000001 1 1 \",\"" + leiter));
    l.k->setzeFolgeGrundton(false, 60);
    // The withdrawal carries the same number as the scale it takes back.
    ASSERT_TRUE(l.bis("\"leiterweg 1990000001\",\"weg 1990000001\""));
}

TEST(DunvekKern, FolgenOderGrundtonZiehenDieLeiterSkalaZurueck)
{
    const struct
    {
        const char* name;
        bool folgen;
        int grundton;
    } faelle[] = {
        {"Follow off", false, 0},
        {"Root changed, Follow on", true, 5},
        {"the host's leader gone, Follow on", true, 0},
    };
    const float stufen[] = {0, 200, 300, 500, 700, 900, 1000};
    // Every case gets its own kernel, so a scale withdrawn in one can't affect the next.
    for (const auto& f : faelle)
    {
        Lauf l(platzSkripte());
        l.rendern(4800);
        l.k->setzeSkala(62, stufen, 7, 1200, 440);
        ASSERT_TRUE(l.bis("leiter 1990000001 0 3 1 0 62")) << f.name;
        l.k->setzeFolgeGrundton(f.folgen, f.grundton);
        // One second of audio is the limit here, 188 blocks of 256, so the withdrawal has to come
        // promptly.
        EXPECT_TRUE(l.bis("\"leiterweg 1990000001\",\"weg 1990000001\"", 1)) << f.name;
    }
}

TEST(DunvekKern, NachNeuemVorbereitenHoertDasSkriptDenLeiterSofort)
{
    Lauf l(platzSkripte());
    l.rendern(4800);
    const float stufen[] = {0, 200, 300, 500, 700, 900, 1000};
    l.k->setzeSkala(62, stufen, 7, 1200, 440);
    const std::string leiter = "leiter 1990000001 0 3 1 0 62 1200 7 200 300 500 700 900 1000 1200 VYX_Tessick Tessick_A Tessick_scale";
    ASSERT_TRUE(l.bis(leiter));
    // The host prepares again: a new script, whose first block already knows the leader.
    l.k->vorbereiten(l.block);
    // A single block, so the leader must be there at the start and can't arrive later unnoticed.
    l.rendern(l.block);
    const std::string a = l.k->anzeigeJson();
    // The lone "bang" shows that the record started afresh and the script was really rebuilt.
    EXPECT_NE(a.find("\"calls\":[\"bang\"]"), std::string::npos) << a;
    // The brackets on both sides make this the complete list: the pair arrives once, with nothing
    // before or after it.
    EXPECT_NE(a.find("\"fronwy\":[\"wendril 1990000001 1 1 \",\"" + leiter + "\"]"), std::string::npos) << a;
}

TEST(DunvekKern, ZweiOfflineRendersGleich)
{
    auto lauf = [] {
        Lauf l(DunvekSkripte::eingebettet(), 512);
        const auto s = l.rendern(48000 * 3);
        return std::make_pair(s, l.midi);
    };
    const auto a = lauf(), b = lauf();
    // Compares every sample exactly, with no tolerance; anything depending on time of day or
    // thread timing in the offline path would show here.
    EXPECT_EQ(a.first.l, b.first.l);
    EXPECT_EQ(a.first.r, b.first.r);
    ASSERT_EQ(a.second.size(), b.second.size());
    for (size_t i = 0; i < a.second.size(); ++i)
    {
        EXPECT_EQ(a.second[i].first, b.second[i].first);
        EXPECT_EQ(a.second[i].second.daten1, b.second[i].second.daten1);
    }
    const auto p = vyxtest::pegel(a.first);
    EXPECT_TRUE(p.endlich);
    // Two silent renders would also be equal, so there has to be real sound.
    EXPECT_GT(p.energie, 1.0);
    EXPECT_LE(p.spitze, 1.0);
    int an = 0;
    for (auto& m : a.second)
        if (m.second.status == 0x90)
        {
            ++an;
            EXPECT_EQ(m.second.daten1, 40);   // the default figure on the root note
        }
    EXPECT_GE(an, 10);
}

TEST(DunvekKern, SeiteZustandUndBusWaehrendDesRenderns)
{
    // The figure script renders while another thread sends page commands, loads states,
    // passes leader scales and bus words and reads the page: the output stays finite, the
    // figure plays offline, and a ThreadSanitizer build reports nothing.
    // Under a sanitizer the script runs many times slower than the page's clock: there the
    // page waits for the blocks (at most two rounds of commands a block), so the commands
    // still come while the script renders but never pile up beyond what it gets through.
    for (bool offline : {false, true})
    {
        Lauf l(DunvekSkripte::eingebettet(), 256, offline);
        std::atomic<bool> fertig{false};
        std::atomic<int> gerendert{0};
        std::thread seite([&] {
            const float dorisch[7] = {200, 300, 500, 700, 900, 1000, 1200};
            for (int i = 0; !fertig; ++i)
            {
                if constexpr (vyxtest::unterSanitizer)
                {
                    // With no block rendered yet, round 0 goes through and round 1 waits; after b
                    // calls of rendern the page may go up to round 2b.
                    while (!fertig && i > 2 * gerendert.load())
                        std::this_thread::sleep_for(std::chrono::milliseconds(1));
                    // The wait also ends when the test is over, and then no further commands are
                    // sent.
                    if (fertig)
                        break;
                }
                l.k->extra("fn", i % 2 ? "nwuerfeln" : "folge_schieben 1");
                l.k->extra("pwahl", std::to_string(i % 7));
                l.k->extra("log", i % 3 ? "1" : "0");
                l.k->abfrage(1);
                l.k->anzeigeJson();
                // Every fourth round loads the older DV1 state, which makes the kernel repair and
                // report parameters while it renders.
                l.k->ladeZustand(i % 4 ? "DV1WP" : "DV1");
                l.k->setzeSkala(36 + i % 12, dorisch, 7, 1200, 440);
                l.k->setzeFolgeGrundton(i % 5 != 0, 0);
                l.k->presetGewaehlt(i % 9);
                l.k->liste({"akkord", "555", "0", "0", "0", "0", std::to_string(40 + i % 5), "1200", "2", "0", "700", "C"});
                l.k->nachrichtEmpfangen({"puls", "77", "480", "0", "100", "0"});
                l.k->meldungen();
                std::this_thread::sleep_for(std::chrono::milliseconds(15));
            }
        });
        for (int b = 0; b < 100; ++b)
        {
            l.k->setzeParam(277, 1);   // the host's parameter sync runs on the audio thread
            l.k->setzeParam(24, 3000.0f + 40.0f * (b % 50));
            // 2048 samples are about 43 ms of audio, which the 40 ms pause below roughly matches.
            const auto s = l.rendern(256 * 8);
            gerendert.store(b + 1);
            EXPECT_TRUE(vyxtest::pegel(s).endlich) << "block " << b;
            // In real time the blocks come at about the pace a host gives them.
            if (!offline)
                std::this_thread::sleep_for(std::chrono::milliseconds(40));
        }
        // Must be set before the join, since the page thread loops until it sees this; the join
        // must come before l goes out of scope, because the thread uses it by reference.
        fertig = true;
        seite.join();
        // Offline the blocks wait for the script, so its notes are there; in real time a slow
        // machine may leave them all behind the last block.
        int an = 0;
        for (auto& m : l.midi)
            an += m.second.status == 0x90;
        if (offline)
        {
            EXPECT_GT(an, 0);
        }
    }
}

TEST(DunvekKern, OhnePatternSpieltDerHost)
{
    Lauf l(platzSkripte());
    // With the pattern off, notes come from the host's events alone, even though the placeholder
    // script is loaded.
    l.k->setzeParam(277, 0);
    NotenEreignis rad{};
    rad.typ = 5;
    rad.a = 1;
    rad.b = 64;
    l.k->ereignis(rad);
    // A wheel event without a note must leave the output at exactly zero, not merely quiet.
    const auto still = l.rendern(4800, false);
    EXPECT_EQ(vyxtest::spitze(still), 0.0);
    NotenEreignis an{};
    an.typ = 1;
    an.a = 40;
    an.b = 100;
    l.k->ereignis(an);
    const auto laut = l.rendern(4800, false);
    EXPECT_GT(vyxtest::rms(laut.l), 0.01);
    // The host's note is heard but not handed back as a MIDI note-on, and the script adds none of
    // its own.
    for (auto& m : l.midi)
        EXPECT_NE(m.second.status, 0x90);
}

TEST(DunvekBibliothek, RundgangInTemporaererWurzel)
{
    TempWurzel w;
    {
        Lauf l(platzSkripte());
        // The fields are folder, name and content, separated by tabs. The file name comes from the
        // trimmed name with its dots replaced, while the content is stored byte for byte.
        l.k->extra("usave", "sounds\t  My.Sound..  \t{\"n\":\"My.Sound..\",\"w\":{\"y_cut\":500}}");
        l.k->extra("usave", "patterns\tFigure A\t{\"n\":\"Figure A\",\"w\":{}}");
        // This command has no tab and the next names an unknown folder; both must be dropped
        // without disturbing the ones after them.
        l.k->extra("usave", "sounds no tab");
        l.k->extra("usave", "elsewhere\tX\t{}");
        l.k->extra("ufav", "{\"sounds\":[\"My.Sound..\"],\"patterns\":[]}");
        // The favourites are carried as a JSON text inside a JSON string, which is why their
        // quotes appear escaped.
        ASSERT_TRUE(l.bis("\"fav\":\"{\\\"sounds\\\":[\\\"My.Sound..", 60)) << l.k->anzeigeJson();
        ASSERT_TRUE(l.bis("Figure A", 60));
        EXPECT_TRUE(fs::exists(w.p / "sounds" / "My_Sound__.json"));
        EXPECT_EQ(lesen(w.p / "sounds" / "My_Sound__.json"), "{\"n\":\"My.Sound..\",\"w\":{\"y_cut\":500}}");
        EXPECT_FALSE(fs::exists(w.p / "elsewhere"));
        const std::string j = l.k->anzeigeJson();
        EXPECT_TRUE(vyxtest::strengesJson(j)) << j;
        EXPECT_NE(j.find("\"sounds\":[\"{\\\"n\\\":\\\"My.Sound..\\\""), std::string::npos) << j;
        // Deleting takes the name shown on the page, not the file name, so it has to go through
        // the same conversion as saving.
        l.k->extra("udel", "sounds\tMy.Sound..");
        ASSERT_TRUE(l.bis("\"sounds\":[]", 60));
        // Only folders and .json files may remain, so a temporary file left behind by a save would
        // be caught.
        for (auto& e : fs::recursive_directory_iterator(w.p))
            EXPECT_EQ(e.path().extension(), e.is_directory() ? "" : ".json") << e.path();
    }
}

TEST(DunvekBibliothek, FehlerStehenImStatus)
{
    TempWurzel w;
    // The stream is a temporary and closes at the end of the statement, so the blocking file is
    // complete before the kernel starts.
    std::ofstream(w.p / "sounds") << "a file where the folder should be";
    Lauf l(platzSkripte());
    l.k->extra("usave", "sounds\tDeep\t{}");
    ASSERT_TRUE(l.bis("Save failed", 60)) << l.k->anzeigeJson();
}

TEST(DunvekBibliothek, ListeIstBegrenzt)
{
    TempWurzel w;
    fs::create_directories(w.p / "sounds");
    // 250 files with 50 reported as not shown means that the list stops at 200.
    for (int i = 0; i < 250; ++i)
        std::ofstream(w.p / "sounds" / ("s" + std::to_string(i) + ".json")) << "{\"n\":\"s" << i << "\"}";
    const std::string j = dunvekbib::bibliothekLesen(w.p.string(), "");
    EXPECT_TRUE(vyxtest::strengesJson(j));
    EXPECT_NE(j.find("50 library files not shown"), std::string::npos) << j.substr(j.size() - 200);
}

TEST(DunvekBibliothek, NamenUndWurzel)
{
    // Outer blanks are trimmed, and dots and slashes each become an underscore, so a name can't
    // lead into another folder. Hyphens, digits and UTF-8 bytes stay, and a name of blanks gives
    // an empty result.
    const std::pair<const char*, const char*> namen[] = {{"  My.Sound..  ", "My_Sound__"}, {"A/B", "A_B"}, {"   ", ""},
                                                         {"Deep-Sub_2", "Deep-Sub_2"}, {"x\xc3\xa4y", "x\xc3\xa4y"}};
    for (auto [ein, aus] : namen)
        EXPECT_EQ(dunvekbib::dateiName(ein), aus) << ein;
    // Long names are cut to 80 bytes.
    EXPECT_EQ(dunvekbib::dateiName(std::string(100, 'a')).size(), 80u);
    EXPECT_EQ(dunvekbib::jsonMaskiert("a\"b\\c\x01"), "a\\\"b\\\\c\\u0001");

    const char* home = std::getenv("HOME");
    // Copied at once, because the text getenv points to may change or vanish when the environment
    // is altered below.
    const std::string alt = home ? home : "";
    unsetenv("VYXDUNVEK_USER_WURZEL");
    // A variable that is set but empty must count as not set; otherwise the root would be an empty
    // path.
    setenv("VYXDUNVEK_USER_WURZEL", "", 1);
    unsetenv("HOME");
    // No HOME: the account's home folder, never the filesystem root.
    const std::string w = dunvekbib::userWurzel();
    // Joining an empty home with the rest would give a path starting with /Library/, which is what
    // this rules out.
    EXPECT_NE(w.rfind("/Library/", 0), 0u) << w;
    EXPECT_NE(w.find("/Library/Application Support/Vyx/Dunvek/User"), std::string::npos) << w;
    setenv("HOME", "/tmp/dunvekheim", 1);
    EXPECT_EQ(dunvekbib::userWurzel(), "/tmp/dunvekheim/Library/Application Support/Vyx/Dunvek/User");
    // HOME is put back if it existed, since later tests share this environment.
    if (home)
        setenv("HOME", alt.c_str(), 1);
    unsetenv("VYXDUNVEK_USER_WURZEL");
}

TEST(DunvekKern, AbbauWaehrendNachrichtenKommen)
{
    // A hub that delivers from its own thread until the listener leaves, and the in-process
    // link sending from another: the kernel goes while both are busy.
    for (int runde = 0; runde < 5; ++runde)
    {
        std::mutex hubSperre;
        std::function<void(const std::vector<std::string>&)> hoerer;
        SchlagAnschluss hub;
        hub.anmelden = [&](std::function<void(const std::vector<std::string>&)> f) {
            std::lock_guard<std::mutex> l(hubSperre);
            hoerer = std::move(f);
            return 1;
        };
        // Takes the lock that is also held during delivery, so once this returns no call into the
        // kernel is running and none will follow. The kernel must therefore not hold a lock its
        // listener needs while it signs off.
        hub.abmelden = [&](int) {
            std::lock_guard<std::mutex> l(hubSperre);
            hoerer = nullptr;
        };
        std::atomic<bool> stopp{false};
        auto k = std::make_unique<K_dunvek>(hub, platzSkripte());
        k->vorbereiten(256);
        std::thread hubFaden([&] {
            while (!stopp)
            {
                std::lock_guard<std::mutex> l(hubSperre);
                if (hoerer)
                    hoerer({"schlag", "1", "2"});
            }
        });
        std::thread linkFaden([&] {
            while (!stopp)
                taktfunk::verteilen({"takthoerer", "77", "x"});
        });
        float l[256], r[256];
        for (int b = 0; b < 8 * runde; ++b)
            k->rechne(l, r, 256);
        // Destroyed before stopp is set, so both threads are still sending during the whole
        // teardown.
        k.reset();
        stopp = true;
        hubFaden.join();
        linkFaden.join();
    }
}
