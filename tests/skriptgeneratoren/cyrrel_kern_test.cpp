// The drum circle's kernel through the host's calls: MIDI notes from the script's hit words,
// the hit publication, the page's file commands held to the dialogs' paths, page calls, the
// folder slots of the four sides, the browser's preview file and the state text. The engine's ticks are driven here under a stand-in script.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cmath>
#include <functional>
#include <thread>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

#include "cyrrel/CyrrelVorhoer.h"
#include "cyrrel/K_cyrrel.h"
#include "gemeinsam/SchlagZeit.h"

using vyxvst::JsWert;
using vyxvst::K_cyrrel;
using vyxvst::KernEreignis;

namespace
{
const char* standIn = R"JS(
var ready = false, LOG = [];
var PRESETNAMEN = [];
function bang() { ready = true; }
var P = {};
function p(id, v) { P[id] = v; }
function run() {}
function tempo() {}
function pos() {}
function schlag(idx, vel, winkel) { outlet(1, "schlag", 77, 0, idx, vel, winkel, 0, 500); }
function u_set() { LOG.push(Array.prototype.slice.call(arguments).join(",")); }
function u_glob(id) { LOG.push(id + "=" + P[id]); }
function __zustandSetzen(t) { LOG.push("zustand:" + t); }
function u_exportpfad(p) { var f = new File(p + (/\.[a-z]+$/.test(p) ? "" : ".json"), "write"); LOG.push("offen:" + f.isopen); }
function u_importpfad(p) { var f = new File(p, "read"); LOG.push("gelesen:" + f.readstring(100)); }
function u_sample(k, p) { LOG.push("u_sample:" + k + ":" + p); }
function hoer(pf) { var v = patcher.getnamed("vorhoer"); v.message("open", pf); v.message("int", 1); }
)JS";

struct Kern
{
    std::vector<std::vector<std::string>> hub;
    K_cyrrel k{[this](const std::vector<std::string>& w) { hub.push_back(w); }, standIn, false};
    double ms = 0.0;
    std::string anzeige;   // every page message fetched so far
    Kern()
    {
        k.vorbereiten(1024);
        k.transport(true, 120.0, 0.0, 4.0);
        ticks(3);
    }
    void ticks(int n)
    {
        for (int i = 0; i < n; ++i)
        {
            k.motor().takt(ms += 4.0);
            anzeige += k.abfrage(0);
        }
    }
    // Ticks the script while the kernel's own threads (loader, scanner) work, until the
    // condition holds or a generous bound passes.
    bool warte(const std::function<bool()>& fertig)
    {
        for (int i = 0; i < 3000; ++i)
        {
            if (fertig())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            ticks(1);
        }
        return fertig();
    }
    bool geloggt(const std::string& zeile) { return ("|" + log() + "|").find("|" + zeile + "|") != std::string::npos; }
    void schlag(int idx, int vel, int winkel)
    {
        k.motor().rufe("schlag", {JsWert(idx), JsWert(vel), JsWert(winkel)});
        ticks(1);
    }
    void rechne(int n)
    {
        std::vector<float> l(static_cast<size_t>(n)), r(static_cast<size_t>(n));
        k.rechne(l.data(), r.data(), n);
    }
    std::vector<KernEreignis> abholen(int anzahl)
    {
        std::array<KernEreignis, 256> e{};
        const int n = k.midiAbholen(e.data(), 256, anzahl);
        return {e.begin(), e.begin() + n};
    }
    std::string log() { return k.motor().auswerten("LOG.join('|')"); }
};
}

TEST(CyrrelKern, HitsBecomeDrumNotesOfTheirZone)
{
    struct Fall
    {
        int idx, vel, winkel;
        int note, staerke;
    };
    const Fall faelle[] = {{7, 200, 90, 36, 127},   // the top is the kick, whatever the list position
                           {0, 0, 180, 37, 1},
                           {3, 64, 270, 38, 64},
                           {1, 100, 0, 39, 100},
                           {2, 100, 130, 36, 100}};   // nearer the kick than the clap
    for (const auto& f : faelle)
    {
        Kern t;
        t.schlag(f.idx, f.vel, f.winkel);
        t.rechne(256);
        const auto e = t.abholen(256);
        ASSERT_EQ(e.size(), 1u) << f.winkel;
        EXPECT_EQ(e[0].status, 0x90);
        EXPECT_EQ(e[0].daten1, f.note) << f.winkel;
        EXPECT_EQ(e[0].daten2, f.staerke) << f.winkel;
        ASSERT_EQ(t.hub.size(), 1u);
        EXPECT_EQ(t.hub[0][0], "schlag");
        EXPECT_EQ(t.hub[0][3], std::to_string(f.idx));
    }
}

TEST(CyrrelKern, NotesAreHeldFortyMillisecondsAndReleasedOnARepeatOrStop)
{
    Kern t;
    t.schlag(0, 100, 90);
    t.rechne(512);
    t.schlag(0, 90, 90);   // again within 1920 samples: off and on at the same offset
    t.rechne(512);
    auto e = t.abholen(1024);
    ASSERT_EQ(e.size(), 3u);
    EXPECT_EQ(e[1].status, 0x80);
    EXPECT_EQ(e[2].status, 0x90);
    EXPECT_EQ(e[1].versatz, e[2].versatz);
    EXPECT_EQ(e[1].versatz, 512);
    t.rechne(1024);
    t.rechne(1024);
    e = t.abholen(2048);
    ASSERT_EQ(e.size(), 1u);
    EXPECT_EQ(e[0].status, 0x80);
    EXPECT_EQ(e[0].versatz, 1919 - 512);   // held 1920 samples from its note-on

    t.schlag(2, 100, 270);
    t.rechne(64);
    t.k.transport(false, 120.0, 0.0, 4.0);
    t.rechne(64);
    e = t.abholen(128);
    ASSERT_EQ(e.size(), 2u);
    EXPECT_EQ(e[1].status, 0x80);
    EXPECT_EQ(e[1].daten1, 38);
}

TEST(CyrrelKern, UncollectedMidiIsDroppedAndOffsetsScaleToTheBlock)
{
    Kern t;
    t.schlag(0, 100, 90);
    for (int i = 0; i < 9; ++i)
        t.rechne(1024);
    t.rechne(256);
    EXPECT_TRUE(t.abholen(256).empty());   // the span passed 8192 samples: started anew

    Kern s;
    s.rechne(256);
    s.schlag(0, 100, 90);
    s.rechne(256);
    const auto e = s.abholen(512);
    ASSERT_EQ(e.size(), 1u);
    EXPECT_EQ(e[0].versatz, 256);
}

TEST(CyrrelKern, FileCommandsOnlyTouchPathsTheDialogsReturned)
{
    namespace fs = std::filesystem;
    const fs::path ordner = fs::temp_directory_path() / ("cyrrel_kern_" + std::to_string(::getpid()));
    fs::create_directories(ordner);
    const std::string frei = (ordner / "fremd.json").string();
    const std::string gewaehlt = (ordner / "muster").string();
    Kern t;
    t.k.extra("cyrrelDatei", "write\x1f" + frei + "\x1finhalt");
    EXPECT_FALSE(fs::exists(frei));   // never offered by a dialog

    t.k.dialogGewaehlt(gewaehlt);
    t.k.extra("cyrrelDatei", "save\x1f" + gewaehlt);
    t.ticks(2);
    EXPECT_NE(t.log().find("offen:true"), std::string::npos);   // the export's ".json" form is writable
    t.k.extra("cyrrelDatei", "write\x1f" + gewaehlt + ".json\x1f{\"a\":1}\x1f" + "rest");
    std::ifstream ein(gewaehlt + ".json");
    std::string inhalt((std::istreambuf_iterator<char>(ein)), std::istreambuf_iterator<char>());
    EXPECT_EQ(inhalt, "{\"a\":1}\x1frest");
    EXPECT_EQ(std::distance(fs::directory_iterator(ordner), fs::directory_iterator()), 1);   // no temporary left behind

    t.k.extra("cyrrelDatei", "open\x1f" + frei);   // not chosen: not read
    t.k.dialogGewaehlt(gewaehlt + ".json");
    t.k.extra("cyrrelDatei", "open\x1f" + gewaehlt + ".json");
    t.ticks(2);
    EXPECT_NE(t.log().find("gelesen:{\"a\":1}"), std::string::npos);
    EXPECT_EQ(t.log().find("gelesen:", t.log().find("gelesen:") + 1), std::string::npos);
    fs::remove_all(ordner);
}

TEST(CyrrelKern, PageCallsReachTheScriptButNotItsInternals)
{
    Kern t;
    t.k.extra("cyrrelBefehl", std::string("u_set\x1f") + "3\x1fvel\x1f" + "0.5");
    t.k.extra("cyrrelBefehl", std::string("__zustandSetzen\x1f") + "boese");
    t.k.extra("cyrrelBefehl", std::string("__eval\x1f") + "geknackt=1");
    t.ticks(2);
    EXPECT_EQ(t.log(), "3,vel,0.5");
    EXPECT_EQ(t.k.motor().auswerten("typeof geknackt"), "undefined");
}

// A value the page sets and the call it makes next reach the script in that order, though no
// block runs between them to pass the value on.
TEST(CyrrelKern, APageCallMeetsTheValueThePageSetBeforeIt)
{
    Kern t;
    for (const float w : {25.0f, 75.0f})
    {
        t.k.seitenParam(0, w);
        t.k.extra("cyrrelBefehl", std::string("u_glob\x1f") + "o_raster");
        t.ticks(1);
    }
    EXPECT_EQ(t.log(), "o_raster=25|o_raster=75");
}

TEST(CyrrelKern, StateTextIsTheScriptsPartsAndLoadsAsText)
{
    Kern t;
    EXPECT_EQ(t.k.zustand(), "[]");
    t.k.ladeZustand("[\"teil\"]\x1e/ordner\tdatei\n");
    t.k.ladeZustand("\x1e/nur/ordner\n");
    // Saved right after a load: the same text; the restored folder is missing here, so its
    // line stands as the user left it.
    EXPECT_EQ(t.k.zustand(), "[\"teil\"]\x1e/ordner\tdatei\n\t\n\t\n\t\n");
    t.ticks(2);
    EXPECT_EQ(t.log(), "zustand:[\"teil\"]");
}

TEST(CyrrelKern, TheLeadersScaleComesInEvenBeforeTheScriptStarted)
{
    // The device script itself: the host hands the scale over in the first block, long
    // before the script is ready; its question at the start brings it in.
    K_cyrrel k({}, {}, false);
    const float stufen[] = {0, 200, 400, 500, 700, 900, 1100};
    k.setzeSkala(62, stufen, 7, 1200.0f, 440.0);
    double ms = 0.0;
    for (int i = 0; i < 150; ++i)
        k.motor().takt(ms += 4.0);
    ASSERT_TRUE(k.motor().istBereit());
    EXPECT_EQ(k.motor().auswerten("String(wendrilId)"), "1990000001");
    EXPECT_EQ(k.motor().auswerten("skalaFuer(0).c.join(',')"), "200,400,500,700,900,1100,1200");
    EXPECT_EQ(k.motor().auswerten("String(skalaFuer(0).grund % 12)"), "2");
    k.setzeFolgeGrundton(false, 0);   // the host's Follow off withdraws it
    for (int i = 0; i < 5; ++i)
        k.motor().takt(ms += 4.0);
    EXPECT_EQ(k.motor().auswerten("String(skalaFuer(0).grund)"), "64");
}

namespace
{
// A mono 16-bit WAV of a decaying 200 Hz tone.
void schreibeWav(const std::string& pfad, int frames)
{
    std::ofstream a(pfad, std::ios::binary);
    auto u32 = [&](uint32_t v) { a.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](uint16_t v) { a.write(reinterpret_cast<const char*>(&v), 2); };
    a.write("RIFF", 4); u32(36 + 2 * static_cast<uint32_t>(frames)); a.write("WAVEfmt ", 8);
    u32(16); u16(1); u16(1); u32(48000); u32(96000); u16(2); u16(16);
    a.write("data", 4); u32(2 * static_cast<uint32_t>(frames));
    for (int i = 0; i < frames; ++i)
        u16(static_cast<uint16_t>(static_cast<int16_t>(20000.0 * std::exp(-i / 4800.0) * std::sin(i * 0.02618))));
}
}

TEST(CyrrelKern, SampleSidesLoadByPathAndAMissingFileKeepsItsPath)
{
    namespace fs = std::filesystem;
    const fs::path ordner = fs::temp_directory_path() / ("cyrrel_smp_" + std::to_string(::getpid()));
    fs::create_directories(ordner);
    const std::string gut = (ordner / "kick.wav").string(), weg = (ordner / "fehlt.wav").string();
    schreibeWav(gut, 9600);
    K_cyrrel k({}, {}, false);
    double ms = 0.0;
    auto ticks = [&](int n) { for (int i = 0; i < n; ++i) k.motor().takt(ms += 4.0); };
    auto js = [&](const std::string& c) { return k.motor().auswerten(c); };
    ticks(110);
    ASSERT_TRUE(k.motor().istBereit());
    k.motor().rufe("u_sample", {JsWert(0), JsWert(gut)});
    k.motor().rufe("u_sample", {JsWert(2), JsWert(weg)});
    // The loader polls on its own thread; tick the script until both sides have settled.
    for (int i = 0; i < 2000 && (js("String(SMP[0].state)") != "1" || js("String(SMP[2].state)") != "2"); ++i)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ticks(1);
    }
    EXPECT_EQ(js("String(SMP[0].state)"), "1");
    EXPECT_EQ(js("String(SMP[0].len)"), "9600");
    EXPECT_EQ(js("SMP[0].peaks.length"), "48");
    EXPECT_EQ(js("String(SMP[2].state)"), "2");   // missing, not replaced
    EXPECT_EQ(js("SMP[2].pfad"), weg);             // the user's path is kept
    EXPECT_EQ(k.motor().pfad(2), "");              // and nothing stands in for it
    // A hit on the kick anchor now plays the sample head on buffer 0 instead of the synth.
    EXPECT_EQ(js("var r = recordOf(M.pts[0], 1, 0, 1, smpAktiv()); [r[35], r[36] > 0 ? 1 : 0, r[5]].join(',')"), "0,1,0");
    fs::remove_all(ordner);
}

TEST(CyrrelKern, ProgramsAreTheScriptsPatternsWithTheirCategories)
{
    K_cyrrel k({}, {}, false);
    ASSERT_EQ(k.presetZahl(), 51);
    EXPECT_STREQ(k.presetName(0), "Base kit");
    EXPECT_STREQ(k.presetKategorie(0), "Basics");
    EXPECT_STREQ(k.presetKategorie(8), "Grooves");
    EXPECT_STREQ(k.presetKategorie(50), "Fills & Singles");
    EXPECT_STREQ(k.presetKategorie(51), "");
    ASSERT_NE(k.paramAuswahl(24), nullptr);   // Freeze is a switch
    EXPECT_EQ(k.paramAuswahl(8), nullptr);    // the preset row is the chooser's
    EXPECT_EQ(k.paramAuswahl(1), nullptr);
}

namespace
{
namespace fs = std::filesystem;

// A folder of the test's own, removed at the end.
struct Ordner
{
    fs::path wurzel;
    explicit Ordner(const std::string& name) : wurzel(fs::temp_directory_path() / (name + "_" + std::to_string(::getpid())))
    {
        fs::remove_all(wurzel);
        fs::create_directories(wurzel);
    }
    ~Ordner() { fs::remove_all(wurzel); }
    std::string datei(const std::string& name)
    {
        const fs::path p = wurzel / name;
        fs::create_directories(p.parent_path());
        std::ofstream(p) << "x";
        return p.string();
    }
    std::string pfad(const std::string& name = {}) const { return name.empty() ? wurzel.string() : (wurzel / name).string(); }
};
}

TEST(CyrrelKern, DroppedFoldersFillTheFreeSidesAndStepThroughTheirFiles)
{
    Ordner o("cyrrel_abwurf");
    const std::string a = o.datei("eins/b.wav"), b = o.datei("eins/A.wav"), c = o.datei("eins/unter/c.aif");
    o.datei("eins/liesmich.txt");
    const std::string einzeln = o.datei("zwei/x.wav");
    Kern t;
    t.k.hostDatei("abwurf", o.pfad("eins"));   // no side taken yet: side 0
    ASSERT_TRUE(t.warte([&] { return t.geloggt("u_sample:0:" + b); })) << t.log();
    // The page hears the slot: first of three files, the folder's name, the walk over. Its
    // message may come a tick after the sample, on a loaded machine later still.
    EXPECT_TRUE(t.warte([&] { return t.anzeige.find("[\"cyrrelordner\",\"ordnerEin\",0,1,3,\"A\",\"eins\",0]") != std::string::npos; }))
        << t.anzeige;

    struct Schritt
    {
        const char* name;
        std::string befehl;
        std::string erwartet;
    };
    const Schritt schritte[] = {
        {"step on", std::string("cyrrelOrdner\x1f") + "step\x1f" + "0\x1f" + "1", "u_sample:0:" + a},
        {"step on, into the subfolder", std::string("cyrrelOrdner\x1f") + "step\x1f" + "0\x1f" + "1", "u_sample:0:" + c},
        {"step back through the page's script channel", std::string("cyrrelBefehl\x1f") + "__ordner\x1fstep\x1f" + "0\x1f-1", "u_sample:0:" + a},
        {"go to a number", std::string("cyrrelOrdner\x1f") + "go\x1f" + "0\x1f" + "1", "u_sample:0:" + b},
    };
    for (const auto& s : schritte)
    {
        const size_t trenn = s.befehl.find('\x1f');
        t.k.motor().auswerten("LOG = []");
        t.k.extra(s.befehl.substr(0, trenn), s.befehl.substr(trenn + 1));
        t.ticks(2);
        EXPECT_EQ(t.log(), s.erwartet) << s.name;
    }

    t.k.motor().auswerten("LOG = []");
    t.k.hostDatei("abwurf", o.pfad("zwei"));   // side 0 has a folder: side 1
    ASSERT_TRUE(t.warte([&] { return t.geloggt("u_sample:1:" + einzeln); })) << t.log();
    t.k.hostDatei("abwurf", o.pfad("eins/liesmich.txt"));   // neither audio nor a folder
    t.k.hostDatei("abwurf", o.pfad("nirgends.wav"));
    t.k.hostDatei("abwurf", a);                                // a file: the next free side
    t.k.hostDatei("abwurf", einzeln);
    t.ticks(2);
    EXPECT_EQ(t.log(), "u_sample:1:" + einzeln + "|u_sample:2:" + a + "|u_sample:3:" + einzeln);
    // Every side taken: round robin from side 0, whose folder the file replaces.
    t.k.motor().auswerten("LOG = []");
    t.k.hostDatei("abwurf", c);
    t.ticks(2);
    EXPECT_EQ(t.log(), "u_sample:0:" + c);
    const std::string z = t.k.zustand();
    EXPECT_EQ(z.substr(z.find('\x1e')), "\x1e\t\n" + o.pfad("zwei") + "\t" + einzeln + "\n\t\n\t\n");
}

TEST(CyrrelKern, TheScannerPartOfTheStateTextRoundTrips)
{
    Ordner o("cyrrel_zustand");
    const std::string a = o.datei("a.wav"), b = o.datei("b.wav"), c = o.datei("c.wav");
    std::string text;
    {
        Kern t;
        t.k.hostDatei("abwurf", o.pfad());
        ASSERT_TRUE(t.warte([&] { return t.geloggt("u_sample:0:" + a); }));
        t.k.extra("cyrrelOrdner", std::string("step\x1f") + "0\x1f" + "1");
        text = t.k.zustand();
        EXPECT_EQ(text, "[]\x1e" + o.pfad() + "\t" + b + "\n\t\n\t\n\t\n");
    }
    Kern t;
    t.k.ladeZustand(text);
    EXPECT_EQ(t.k.zustand(), text);   // while the folder is walked again
    ASSERT_TRUE(t.warte([&] { return t.anzeige.find(",\"ordnerEin\",0,2,3,") != std::string::npos; })) << t.anzeige;
    EXPECT_EQ(t.k.zustand(), text);
    EXPECT_FALSE(t.geloggt("u_sample:0:" + b));   // the script's own part restores the side's sample
    t.k.extra("cyrrelOrdner", std::string("step\x1f") + "0\x1f" + "1");   // the selection came back
    t.ticks(2);
    EXPECT_TRUE(t.geloggt("u_sample:0:" + c)) << t.log();
}

TEST(CyrrelKern, PageSentPathsReachTheScannerOnlyWhenTheUserChoseThem)
{
    Ordner o("cyrrel_seitenpfade");
    const std::string fremd = o.datei("fremd/f.wav"), fremdUnten = o.datei("fremd/unten/g.wav");
    const std::string gewaehlt = o.datei("gewaehlt/a.wav"), unten = o.datei("gewaehlt/unter/b.wav");
    const std::string abgeworfen = o.datei("abgeworfen/c.wav");
    Kern t;
    struct Seitenbefehl
    {
        const char* was;
        const char* name;
        std::string wert;
    };
    const Seitenbefehl abgelehnt[] = {
        {"a dropped folder", "abwurf", o.pfad("fremd")},
        {"a dropped file", "abwurf", fremd},
        {"a file below a folder never chosen", "abwurf", fremdUnten},
        {"a scan", "cyrrelOrdner", "scan\x1f" "0\x1f" + o.pfad("fremd")},
        {"a scan through the script channel", "cyrrelBefehl", "__ordner\x1fscan\x1f" "1\x1f" + o.pfad("fremd")},
        {"a scan of the chosen folder's parent", "cyrrelOrdner", "scan\x1f" "2\x1f" + o.pfad()},
        {"a scan climbing out of the chosen folder", "cyrrelOrdner", "scan\x1f" "3\x1f" + o.pfad("gewaehlt/../fremd")},
    };
    t.k.hostDatei("abwurf", abgeworfen);   // a real drop: it takes side 0
    ASSERT_TRUE(t.warte([&] { return t.geloggt("u_sample:0:" + abgeworfen); })) << t.log();
    t.k.dialogGewaehlt(o.pfad("gewaehlt"));
    const std::string nachAbwurf = t.k.zustand();
    for (const auto& b : abgelehnt)
    {
        t.k.motor().auswerten("LOG = []");
        t.k.extra(b.name, b.wert);
        t.ticks(2);
        EXPECT_EQ(t.log(), "") << b.was;
        EXPECT_EQ(t.k.zustand(), nachAbwurf) << b.was;
        EXPECT_NE(t.k.anzeigeJson().find("\"pathMsg\":\"path not chosen in a file dialog\""), std::string::npos) << b.was;
    }

    // The folder the dialog returned, and what lies below it, the page may name. The sides the
    // refused commands named are still free: the scan goes where it was sent, the drop to side 1.
    t.k.motor().auswerten("LOG = []");
    t.k.extra("cyrrelOrdner", "scan\x1f" "2\x1f" + o.pfad("gewaehlt"));
    ASSERT_TRUE(t.warte([&] { return t.geloggt("u_sample:2:" + gewaehlt); })) << t.log();
    t.k.extra("abwurf", unten);
    t.ticks(2);
    EXPECT_TRUE(t.geloggt("u_sample:1:" + unten)) << t.log();
    EXPECT_EQ(t.k.anzeigeJson().find("pathMsg"), std::string::npos);
    // What the drop handed over stays open to the page.
    t.k.extra("abwurf", abgeworfen);
    t.ticks(2);
    EXPECT_TRUE(t.geloggt("u_sample:3:" + abgeworfen)) << t.log();
    EXPECT_FALSE(t.geloggt("u_sample:0:" + fremd) || t.geloggt("u_sample:1:" + fremd) || t.geloggt("u_sample:0:" + fremdUnten)) << t.log();
}

TEST(CyrrelKern, MalformedScannerPartsKeepTheDefaults)
{
    struct Fall
    {
        const char* name;
        std::string text;
        std::string zustand;
        std::string meldung;   // the scanner's report once a restored walk is over
    };
    const Fall faelle[] = {
        {"empty part", std::string("[]\x1e"), "[]", ""},
        {"no tab", std::string("[]\x1e") + "nonsense", "[]", ""},
        {"no folder before the tab", std::string("[]\x1e\t") + "/a.wav\n", "[]", ""},
        {"a separator inside the folder", std::string("[]\x1e") + "/a\x1f" + "b\tc\n", "[]", ""},
        {"only line feeds", std::string("[]\x1e\n\n\n\n\n\n"), "[]", ""},
        {"separators only", std::string("\x1e\x1e\x1e"), "[]", ""},
        {"a missing folder keeps the user's line", std::string("[]\x1e\t\n") + "/nicht/da\tx.wav\n",
         std::string("[]\x1e\t\n") + "/nicht/da\tx.wav\n\t\n\t\n", "[\"cyrrelordner\",\"ordnerEin\",1,0,0,\"\",\"da\",0]"},
        {"a fifth line is not a side", std::string("[]\x1e\t\n\t\n\t\n\t\n") + "/nicht/da\tx.wav\n", "[]", ""},
    };
    for (const auto& f : faelle)
    {
        Kern t;
        t.k.ladeZustand(f.text);
        if (!f.meldung.empty())
        {
            EXPECT_TRUE(t.warte([&] { return t.anzeige.find(f.meldung) != std::string::npos; })) << f.name << t.anzeige;
        }
        t.ticks(30);
        EXPECT_EQ(t.k.zustand(), f.zustand) << f.name;
    }
}

namespace
{
namespace fs = std::filesystem;

// A 16-bit WAV at 48 kHz holding the same value in every frame of each channel.
void schreibeGleichWav(const std::string& pfad, int frames, const std::vector<int16_t>& kanalWerte)
{
    std::ofstream a(pfad, std::ios::binary);
    const auto c = static_cast<uint16_t>(kanalWerte.size());
    const uint32_t bytes = 2u * c * static_cast<uint32_t>(frames);
    auto u32 = [&](uint32_t v) { a.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](uint16_t v) { a.write(reinterpret_cast<const char*>(&v), 2); };
    a.write("RIFF", 4); u32(36 + bytes); a.write("WAVEfmt ", 8);
    u32(16); u16(1); u16(c); u32(48000); u32(96000u * c); u16(static_cast<uint16_t>(2 * c)); u16(16);
    a.write("data", 4); u32(bytes);
    for (int i = 0; i < frames; ++i)
        for (int16_t v : kanalWerte)
            u16(static_cast<uint16_t>(v));
}

std::vector<int16_t> pcmAus(const std::string& antwort)
{
    const std::string vor = "\"pcm\":\"";
    const size_t a = antwort.find(vor);
    if (a == std::string::npos)
        return {};
    const std::string b64 = antwort.substr(a + vor.size(), antwort.find('"', a + vor.size()) - a - vor.size());
    const std::string abc = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::vector<unsigned char> bytes;
    uint32_t w = 0;
    int bits = 0;
    for (char z : b64)
    {
        const size_t i = abc.find(z);
        if (i == std::string::npos)
            break;
        w = (w << 6) | static_cast<uint32_t>(i);
        if ((bits += 6) >= 8)
            bytes.push_back(static_cast<unsigned char>((w >> (bits -= 8)) & 0xff));
    }
    std::vector<int16_t> s;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2)
        s.push_back(static_cast<int16_t>(bytes[i] | (bytes[i + 1] << 8)));
    return s;
}

// The kernel with a folder of the test's own for the files the preview opens.
struct CyrrelVorhoer : ::testing::Test, Kern
{
    fs::path ordner = fs::temp_directory_path() / ("cyrrel_vorhoer_" + std::to_string(::getpid()));

    void SetUp() override { fs::create_directories(ordner); }
    void TearDown() override { fs::remove_all(ordner); }
    std::string pfad(const std::string& name) { return (ordner / name).string(); }
    // The script's preview opens pf.
    void hoer(const std::string& pf)
    {
        k.motor().rufe("hoer", {JsWert(pf)});
        ticks(1);
    }
    std::string hole(const std::string& wert = "0")
    {
        k.extra("cyrrelVorhoer", wert);
        return k.abfrage(5);
    }
};
}

TEST_F(CyrrelVorhoer, OnlyTheOpenedFileIsServedAndAnythingElseGivesTheErrorText)
{
    const std::string gut = pfad("kick.wav"), anders = pfad("snare.wav"), kaputt = pfad("notiz.wav");
    schreibeGleichWav(gut, 4800, {8000});
    schreibeGleichWav(anders, 4800, {-8000});
    std::ofstream(kaputt) << "not a sound file at all";

    EXPECT_NE(hole().find("\"fehler\":\"Preview failed: no file was opened\""), std::string::npos);
    // A page cannot name the file itself: neither as the request's word nor through the script's internals.
    k.extra("cyrrelBefehl", std::string("__vorhoer\x1f") + anders);
    ticks(1);
    EXPECT_NE(hole(anders).find("no file was opened"), std::string::npos);

    hoer(gut);
    const std::string a = hole(anders);
    EXPECT_NE(a.find("\"ok\":1"), std::string::npos) << a;
    const auto s = pcmAus(a);
    ASSERT_FALSE(s.empty());
    EXPECT_NEAR(s[s.size() / 2], 8000, 2);   // the opened file, not the one the page named
    EXPECT_EQ(k.abfrage(5), "");              // handed out once

    struct Fall
    {
        std::string pf, text;
    };
    const Fall faelle[] = {
        {pfad("fehlt.wav"), "Preview failed: file missing - fehlt.wav"},
        {kaputt, "Preview failed: cannot read - notiz.wav"},
        {ordner.string(), "Preview failed: file missing - "},
    };
    for (const auto& f : faelle)
    {
        hoer(f.pf);
        const std::string t = hole();
        EXPECT_NE(t.find("\"ok\":0"), std::string::npos) << f.pf;
        EXPECT_NE(t.find(f.text), std::string::npos) << t;
    }
}

TEST_F(CyrrelVorhoer, StereoIsKeptOrMixedToMonoAtHalfTheRate)
{
    const std::string pf = pfad("loop.wav");
    schreibeGleichWav(pf, 9600, {16000, -8000});
    hoer(pf);

    const std::string stereo = hole("0");
    EXPECT_NE(stereo.find("\"rate\":24000,\"kanaele\":2,\"quelle\":2,\"frames\":4800"), std::string::npos) << stereo.substr(0, 120);
    auto s = pcmAus(stereo);
    ASSERT_EQ(s.size(), 9600u);
    EXPECT_NEAR(s[4800], 16000, 2);
    EXPECT_NEAR(s[4801], -8000, 2);

    const std::string mono = hole("1");
    EXPECT_NE(mono.find("\"kanaele\":1,\"quelle\":2,\"frames\":4800"), std::string::npos) << mono.substr(0, 120);
    s = pcmAus(mono);
    ASSERT_EQ(s.size(), 4800u);
    EXPECT_NEAR(s[2400], 4000, 2);
}

TEST(CyrrelVorhoerText, Base64MatchesTheStandardAlphabetAndPadding)
{
    struct Fall
    {
        std::string ein, aus;
    };
    for (const Fall& f : {Fall{"", ""}, Fall{"f", "Zg=="}, Fall{"fo", "Zm8="}, Fall{"foo", "Zm9v"}, Fall{"\xff\xfe\x7f", "//5/"}})
        EXPECT_EQ(vyxvst::cyrrelvorhoer::base64(reinterpret_cast<const unsigned char*>(f.ein.data()), f.ein.size()), f.aus) << f.ein;
}

// Offline, a sample the script asks for reaches it at its next tick after the block that
// asked, however long the loader's disk and poll take in wall time: two bounces agree.
TEST(CyrrelKern, OfflineASampleArrivesAtTheTickAfterTheBlockThatAskedForIt)
{
    namespace fs = std::filesystem;
    const fs::path ordner = fs::temp_directory_path() / ("cyrrel_wunsch_" + std::to_string(::getpid()));
    fs::create_directories(ordner);
    const std::string datei = (ordner / "kick.wav").string();
    schreibeWav(datei, 9600);
    std::string skript = R"JS(
var ready = false, ankunft = -1, PRESETNAMEN = [];
function bang() { ready = true; var t = new Task(function () { __smpWunsch(0, "PFAD"); }, this); t.schedule(100); }
function p() {}
function run() {}
function tempo() {}
function pos() {}
function u_sample(k, n) { if (ankunft < 0) ankunft = __now; }
function u_sclear(k) {}
function u_sfehlt(k, n) { if (ankunft < 0) ankunft = -2; }
)JS";
    skript.replace(skript.find("PFAD"), 4, datei);
    const auto ankunft = [&] {
        K_cyrrel k({}, skript, true);
        k.setzeOffline(true);
        k.vorbereiten(512);
        k.transport(true, 120.0, 0.0, 4.0);
        std::array<float, 512> l{}, r{};
        for (int b = 0; b < 40; ++b)
            k.rechne(l.data(), r.data(), 512);
        k.motor().anhalten();
        return std::atof(k.motor().auswerten("String(ankunft)").c_str());
    };
    const double a = ankunft();
    EXPECT_GT(a, 100.0);
    EXPECT_LE(a, 100.0 + 512 / 48.0 + 8.0) << "the sample came blocks late";
    EXPECT_EQ(ankunft(), a);
    fs::remove_all(ordner);
}

// Offline each hit goes onto the hub with the 48 kHz sample of the tick that fired it (the
// block's first tick, which takes the call), counted from the slot's last preparation as the
// slot counts the samples it renders; live the words go without one.
TEST(CyrrelKern, OfflineAHitTravelsWithTheSampleOfItsTick)
{
    std::mutex sperre;
    std::vector<std::vector<std::string>> hub;
    const auto melder = [&](const std::vector<std::string>& w) {
        std::lock_guard<std::mutex> l(sperre);
        hub.push_back(w);
    };
    const auto letzter = [&] {
        std::lock_guard<std::mutex> l(sperre);
        return hub.empty() ? std::vector<std::string>{} : hub.back();
    };
    std::array<float, 500> l{}, r{};
    {
        K_cyrrel k(melder, standIn, true);
        k.setzeOffline(true);
        k.vorbereiten(512);
        k.transport(true, 120.0, 0.0, 4.0);
        k.rechne(l.data(), r.data(), 500);
        k.rechne(l.data(), r.data(), 500);
        struct Fall
        {
            bool vorbereiten;
            int64_t probe;   // ticks every 192 samples; a preparation after 1500 samples
        };
        for (const Fall f : {Fall{false, 1152}, Fall{true, 1536 - 1500}, Fall{false, 2112 - 1500}})
        {
            if (f.vorbereiten)
                k.vorbereiten(512);
            k.motor().rufe("schlag", {JsWert(3), JsWert(100), JsWert(90)});
            k.rechne(l.data(), r.data(), 500);
            auto w = letzter();
            ASSERT_EQ(w.size(), 9u) << "no hit, or one without its time";
            EXPECT_EQ(vyxvst::schlagZeitNehmen(w).probe, f.probe);
            EXPECT_EQ(w, (std::vector<std::string>{"schlag", "77", "0", "3", "100", "90", "0", "500"}));
        }
        k.motor().anhalten();
    }
    hub.clear();
    K_cyrrel k(melder, standIn, true);
    k.vorbereiten(512);
    k.rechne(l.data(), r.data(), 500);
    k.motor().rufe("schlag", {JsWert(3), JsWert(100), JsWert(90)});
    for (int i = 0; i < 2000 && letzter().empty(); ++i)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        k.rechne(l.data(), r.data(), 500);
    }
    auto w = letzter();
    ASSERT_FALSE(w.empty()) << "live, no hit in 10 s";
    EXPECT_EQ(vyxvst::schlagZeitNehmen(w).probe, -1) << "live, a hit with a time";
    k.motor().anhalten();
}

namespace
{
// The drum circle with its own script, bounced offline: 0.8 s with the transport stopped,
// then 3.2 s playing. vorher runs on the fresh kernel, before its script is ready;
// nachher after the first 0.6 s. The note-ons of the playing part (sample, note): the
// pattern; their velocities follow how long the script has run since its pattern came.
std::vector<std::array<int64_t, 2>> gespielteNoten(const std::function<void(K_cyrrel&)>& vorher,
                                                   const std::function<void(K_cyrrel&)>& nachher = {})
{
    K_cyrrel k({}, {}, true);
    if (vorher)
        vorher(k);
    k.setzeOffline(true);
    k.vorbereiten(480);
    k.transport(false, 120.0, 0.0, 4.0);
    std::array<float, 480> l{}, r{};
    std::array<KernEreignis, 256> e{};
    std::vector<std::array<int64_t, 2>> noten;
    for (int b = 0; b < 100 + 300; ++b)
    {
        if (b == 60 && nachher)
            nachher(k);
        if (b == 80)
            k.transport(true, 120.0, 0.0, 4.0);
        k.rechne(l.data(), r.data(), 480);
        const int n = k.midiAbholen(e.data(), 256, 480);
        for (int i = 0; i < n && b >= 80; ++i)
            if ((e[static_cast<size_t>(i)].status & 0xF0) == 0x90 && e[static_cast<size_t>(i)].daten2 > 0)
                noten.push_back({(b - 80) * 480LL + e[static_cast<size_t>(i)].versatz, e[static_cast<size_t>(i)].daten1});
    }
    k.motor().anhalten();
    return noten;
}
}

// A host chooses the program right after making the instance and an offline bounce starts at
// once: the choice, or a state loaded then, reaches the script when it is ready, the latest
// one winning, and a state saved meanwhile keeps it.
TEST(CyrrelKern, AProgramOrStateSetBeforeTheScriptIsReadyIsTheOneThatPlays)
{
    const auto werk = gespielteNoten({});
    ASSERT_GE(werk.size(), 4u) << "nothing played";
    std::string gespeichert;
    const auto spaet = gespielteNoten({}, [&](K_cyrrel& k) { k.presetGewaehlt(8); });
    ASSERT_GE(spaet.size(), 4u);
    ASSERT_NE(spaet, werk) << "program 8 plays the default pattern even when chosen late";
    const auto spaet3 = gespielteNoten({}, [&](K_cyrrel& k) { k.presetGewaehlt(3); });
    ASSERT_NE(spaet3, spaet);

    // A state saved from a kernel that played program 8.
    {
        K_cyrrel k({}, {}, true);
        k.setzeOffline(true);
        k.vorbereiten(480);
        std::array<float, 480> l{}, r{};
        for (int b = 0; b < 200; ++b)
        {
            if (b == 60)
                k.presetGewaehlt(8);
            k.rechne(l.data(), r.data(), 480);
        }
        gespeichert = k.zustand();
        k.motor().anhalten();
    }
    ASSERT_NE(gespeichert.substr(0, 2), "[]") << "no pattern saved";

    struct Fall
    {
        const char* name;
        std::function<void(K_cyrrel&)> vorher;
        const std::vector<std::array<int64_t, 2>>* erwartet;
    };
    const Fall faelle[] = {
        {"program", [](K_cyrrel& k) { k.presetGewaehlt(8); }, &spaet},
        {"the later of two programs", [](K_cyrrel& k) { k.presetGewaehlt(3); k.presetGewaehlt(8); }, &spaet},
        {"state", [&](K_cyrrel& k) { k.ladeZustand(gespeichert); }, &spaet},
        {"program after a state", [&](K_cyrrel& k) { k.ladeZustand(gespeichert); k.presetGewaehlt(3); }, &spaet3},
        {"state after a program", [&](K_cyrrel& k) { k.presetGewaehlt(3); k.ladeZustand(gespeichert); }, &spaet},
        // What a fresh kernel saves while its program waits brings that program back.
        {"state saved while the program waited", [](K_cyrrel& k) {
             K_cyrrel frisch({}, {}, true);
             frisch.presetGewaehlt(8);
             const std::string text = frisch.zustand();
             frisch.motor().anhalten();
             k.ladeZustand(text);
         }, &spaet},
    };
    for (const auto& f : faelle)
    {
        const auto v = gespielteNoten(f.vorher);
        EXPECT_EQ(v, *f.erwartet) << f.name << (v == werk ? ": the default pattern played" : "");
    }
}
