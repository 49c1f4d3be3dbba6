// pyrrel's kernel: its host slots, samples dropped or browsed and analysed on the loader
// thread (every audio format the readers take, and the ones they do not), the page's
// temporary copies, the page commands and the state text with the folder part.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cmath>
#include <thread>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "Fixturen.h"
#include "bibliothek/AbwurfDatei.h"
#include "pyrrel/K_pyrrel.h"
#include "PyrrelStatus.h"
#include "support/JsonPruefung.h"
#include "support/Messen.h"
#include "support/Rendern.h"

using namespace vyxvst;
using vyxpyrrel::p::resynth;
using vyxpyrrel::p::source;

namespace
{

// A decaying sawtooth of sekunden at rate.
std::vector<float> ton(double hz, double sekunden, double rate = 48000.0)
{
    std::vector<float> x((size_t) (sekunden * rate));
    // Each period ramps from minus to plus the envelope, so x[0] is -0.6. At 110 Hz and 48 kHz a
    // period lasts about 436 samples, and after one second the envelope has fallen to exp(-1.5),
    // about 0.22 of its start.
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = (float) (0.6 * std::exp(-1.5 * i / rate) * (2.0 * std::fmod(i * hz / rate, 1.0) - 1.0));
    return x;
}

// Writes one second of ton() and returns the full path, which the tests hand to the kernel. A
// folder part in name, as in "gewaehlt/drin.wav", is created by the caller first. A failed write
// is reported by EXPECT and the path still returned, since gtest's ASSERT macros only work in
// functions returning void.
std::string schreibe(const bibtest::TempOrdner& o, const std::string& name, double hz = 110.0)
{
    const juce::File f = o.ordner().getChildFile(juce::String::fromUTF8(name.c_str()));
    EXPECT_TRUE(bibtest::schreibeAudio(f, {ton(hz, 1.0)}, 48000.0)) << name;
    return f.getFullPathName().toStdString();
}

// Records the parameter changes the kernel reports back, keeping just the latest value per index.
// Reading with werte[i] inserts 0 for an index that was never echoed, so a test for whether an
// echo came at all has to use count().
struct Echo
{
    std::map<int, float> werte;
    void binden(Kern& k)
    {
        // The callback holds this object's address, so an Echo must stay where it is once bound; a
        // copy would not receive the echoes.
        k.parameterEcho = [this](int i, float w) { werte[i] = w; };
    }
};
} // namespace

// Out-of-range parameter indices are clamped for paramInfo: -3 gives the first entry and 99 the
// last of the 56.
TEST(PyrrelKern, HostSlots)
{
    K_pyrrel k;
    EXPECT_TRUE(k.istInstrument());
    EXPECT_EQ(k.paramAnzahl(), 56);
    EXPECT_STREQ(k.paramInfo(-3)->id, "source");
    EXPECT_STREQ(k.paramInfo(99)->id, "mono");
    EXPECT_STREQ(k.presetName(70), "Harmonic Glass Horizon");
    EXPECT_STREQ(k.presetKategorie(0), "BASS");
    EXPECT_STREQ(k.presetKategorie(63), "PADS");
    int n = 0;
    EXPECT_NE(k.presetWerte(3, &n), nullptr);
    EXPECT_EQ(n, 56);
    // No clamping here: 99 answers false although the last index, 55, is a whole-number parameter.
    EXPECT_FALSE(k.istGanzzahlig(99));
    EXPECT_TRUE(k.istGanzzahlig(55));
    EXPECT_TRUE(k.hatLeiterParameter());
    EXPECT_TRUE(k.willController());
    // Neither 19.9 nor 400 becomes the tempo: after both it reads 172, while 128 below is taken as
    // given.
    k.transport(true, 19.9, 0, 4);
    k.transport(true, 400, 0, 4);
    EXPECT_EQ(k.motor.tempo(), 172.0);
    k.transport(true, 128, 0, 4);
    EXPECT_EQ(k.motor.tempo(), 128.0);
}

TEST(PyrrelKern, ADroppedSampleOfEveryReadableFormatBecomesTheUserSource)
{
    bibtest::TempOrdner o;
    // A fresh kernel and echo per format, so a state, name or echoed value left by the format
    // before cannot make the next one pass.
    for (const char* endung : {".wav", ".aiff", ".flac", ".ogg"})
    {
        SCOPED_TRACE(endung);
        K_pyrrel k;
        Echo echo;
        echo.binden(k);
        // Starts below 0.5 on purpose: installing a sample then raises the amount to 0.88, which
        // must show both in the motor and in the echo to the host.
        k.setzeParam(resynth, 0.3f);
        const std::string pfad = schreibe(o, std::string("ab c;d=efghijklmn") + endung);
        k.hostDatei("sample", pfad);
        // hostDatei() only queues the work for the loader thread; status and parameters are
        // meaningful after this wait.
        k.ladenAbwarten();
        const std::string j = k.anzeigeJson();
        EXPECT_EQ(statusWert(j, "loadState"), "2");
        EXPECT_EQ(statusWert(j, "userValid"), "1");
        // The name is upper-cased, loses ';' and '=' and is cut to ten characters, the space
        // counted: "ab c;d=efghijklmn" becomes "AB CDEFGHI". Those two characters separate the
        // fields of the state text, where the name is stored as un=.
        EXPECT_EQ(statusWert(j, "userName"), "\"AB CDEFGHI\"");
        EXPECT_EQ(k.motor.leseParam(source), 6.0f);
        EXPECT_FLOAT_EQ(k.motor.leseParam(resynth), 0.88f);
        EXPECT_EQ(echo.werte[source], 6.0f);
        EXPECT_FLOAT_EQ(echo.werte[resynth], 0.88f);
        vyxtest::rendern(k, 64);
        EXPECT_NEAR(k.motor.gespielteNutzerQuelle().f0Hz, 110.0, 5.0);
        EXPECT_TRUE(std::filesystem::exists(pfad)) << "a user's own file was deleted";
    }
    // A resynthesis amount of 0.5 or more is kept.
    K_pyrrel k;
    k.setzeParam(resynth, 0.6f);
    k.hostDatei("datei", schreibe(o, "x.wav"));
    k.ladenAbwarten();
    EXPECT_FLOAT_EQ(k.motor.leseParam(resynth), 0.6f);
}

// Four ways to fail: two endings that are not taken, a .wav without audio in it, and a path where
// no file exists. Each must end in load state 3 with a reason, never in a load that stays pending.
TEST(PyrrelKern, FilesTheReadersCannotTakeFailWithAClearStatus)
{
    bibtest::TempOrdner o;
    const std::string wav = schreibe(o, "echt.wav");
    struct Fall
    {
        const char* name;
        const char* grund;   // part of the status's loadMsg
    } faelle[] = {{"ton.m4a", ".m4a"}, {"ton.caf", ".caf"}, {"kaputt.wav", "decoded"}, {"fehlt.wav", "decoded"}};
    for (const auto& f : faelle)
    {
        SCOPED_TRACE(f.name);
        const juce::File ziel = o.ordner().getChildFile(f.name);
        // The .m4a and .caf files are byte copies of a readable WAV, so it is their ending that
        // gets them refused and not their content. "fehlt.wav" is deliberately never created.
        if (std::string(f.name) == "kaputt.wav") { ASSERT_TRUE(ziel.replaceWithText("RIFF nonsense")); }
        else if (std::string(f.name) != "fehlt.wav") { ASSERT_TRUE(juce::File(wav).copyFileTo(ziel)); }
        K_pyrrel k;
        k.hostDatei("sample", ziel.getFullPathName().toStdString());
        k.ladenAbwarten();
        const std::string j = k.anzeigeJson();
        EXPECT_EQ(statusWert(j, "loadState"), "3");
        EXPECT_EQ(statusWert(j, "userName"), "\"LOAD ERR\"");
        EXPECT_NE(statusWert(j, "loadMsg").find(f.grund), std::string::npos) << statusWert(j, "loadMsg");
        // A failed load leaves the source selection where it was; switching to the user source (6)
        // belongs to a successful one.
        EXPECT_EQ(k.motor.leseParam(source), 0.0f);
        EXPECT_TRUE(vyxtest::strengesJson(j));
    }
}

TEST(PyrrelKern, SourceNamesFromFileNames)
{
    EXPECT_EQ(pyrrelQuellenName("/a/b/ab c;d=efghijklmn.wav"), "AB CDEFGHI");
    // The bytes are three umlauts in UTF-8. Characters outside ASCII are dropped, nothing remains,
    // and the fallback name "SAMPLE" is used.
    EXPECT_EQ(pyrrelQuellenName("/a/\xc3\xa4\xc3\xb6\xc3\xbc.wav"), "SAMPLE");
    EXPECT_EQ(pyrrelQuellenName("/a/kick.wav"), "KICK");
}

// The five tones lie 20 Hz apart, from 110 to 190 Hz, so the measured pitch tells which file was
// really installed, independently of the name in the status.
TEST(PyrrelKern, ABurstOfRequestsInstallsOnlyTheNewest)
{
    bibtest::TempOrdner o;
    std::vector<std::string> pfade;
    for (int i = 0; i < 5; ++i) pfade.push_back(schreibe(o, "t" + std::to_string(i) + ".wav", 110.0 + 20.0 * i));
    K_pyrrel k;
    int installiert = 0;
    // An install selects the user source, so counting echoes of that one parameter counts the
    // installs.
    k.parameterEcho = [&](int i, float) { installiert += i == source ? 1 : 0; };
    for (const auto& p : pfade) k.hostDatei("sample", p);
    // Each request returns at once with the new load announced; none waits for the one before.
    EXPECT_EQ(statusWert(k.anzeigeJson(), "loadState"), "1");
    k.ladenAbwarten();
    EXPECT_EQ(statusWert(k.anzeigeJson(), "userName"), "\"T4\"");
    // Two and not one, because an earlier analysis may already be complete when the next request
    // arrives.
    EXPECT_LE(installiert, 2) << "superseded analyses were installed";
    vyxtest::rendern(k, 64);
    EXPECT_NEAR(k.motor.gespielteNutzerQuelle().f0Hz, 190.0, 8.0);
}

TEST(PyrrelKern, TemporaryCopiesAreDeletedOnEveryPath)
{
    bibtest::TempOrdner o;
    juce::MemoryBlock wav;
    ASSERT_TRUE(juce::File(schreibe(o, "quelle.wav")).loadFileAsData(wav));
    const std::string basis = o.pfad("tmp");
    std::filesystem::create_directories(basis);
    // The third argument may be a bare ending or the whole name of the dropped file; in the second
    // case the copy's path carries the name on to the status.
    auto kopie = [&](const void* d, size_t n, const char* endung) {
        const std::string p = vyxbib::abwurfDateiSchreiben(d, n, endung, basis);
        EXPECT_FALSE(p.empty());
        return p;
    };
    {
        SCOPED_TRACE("decoded");
        K_pyrrel k;
        const auto p = kopie(wav.getData(), wav.getSize(), "Mein Ton.WAV");
        k.hostDatei("sample", p);
        k.ladenAbwarten();
        EXPECT_EQ(statusWert(k.anzeigeJson(), "loadState"), "2");
        EXPECT_EQ(statusWert(k.anzeigeJson(), "userName"), "\"MEIN TON\"") << "the copy lost the dropped file's name";
        EXPECT_FALSE(std::filesystem::exists(p));
    }
    {
        SCOPED_TRACE("not decodable");
        K_pyrrel k;
        const auto p = kopie("junk", 4, ".wav");
        k.hostDatei("sample", p);
        k.ladenAbwarten();
        EXPECT_EQ(statusWert(k.anzeigeJson(), "loadState"), "3");
        EXPECT_FALSE(std::filesystem::exists(p));
    }
    {
        // The paths are kept outside the inner scope so they can be checked once the kernel is
        // gone. No ladenAbwarten() here: the destructor meets requests in any stage, and copies
        // that were never analysed must vanish as well.
        SCOPED_TRACE("superseded and destroyed");
        std::vector<std::string> p;
        {
            K_pyrrel k;
            for (int i = 0; i < 4; ++i)
            {
                p.push_back(kopie(wav.getData(), wav.getSize(), ".wav"));
                k.hostDatei("sample", p.back());
            }
        }
        for (const auto& q : p) EXPECT_FALSE(std::filesystem::exists(q)) << q;
    }
}

// A copy's folder and file are for the owner alone, two copies of the same bytes get different
// paths, and the name passed in cannot steer where the file lands.
TEST(PyrrelKern, TemporaryCopiesArePrivateAndExclusive)
{
    bibtest::TempOrdner o;
    const std::string basis = o.pfad("tmp");
    std::filesystem::create_directories(basis);
    const std::string a = vyxbib::abwurfDateiSchreiben("abc", 3, ".WAV", basis);
    // Path parts and ';' are stripped from the name, leaving "xy", so the copy lies beside the
    // first one instead of two folders higher.
    const std::string b = vyxbib::abwurfDateiSchreiben("abc", 3, "../../x;y", basis);
    EXPECT_EQ(vyxbib::abwurfName(a), "");
    EXPECT_EQ(vyxbib::abwurfName(b), "xy");
    ASSERT_FALSE(a.empty());
    ASSERT_FALSE(b.empty());
    EXPECT_NE(a, b);
    EXPECT_EQ(std::filesystem::path(a).extension(), ".wav");
    EXPECT_EQ(std::filesystem::path(b).parent_path(), std::filesystem::path(a).parent_path());
    struct stat st {};
    ASSERT_EQ(::stat(a.c_str(), &st), 0);
    // The mask keeps just the permission bits, since st_mode also holds the file type. 0600 lets
    // the owner read and write; the folder's 0700 below also lets the owner enter it.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(std::filesystem::path(a).parent_path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_TRUE(vyxbib::istAbwurfDatei(a));
    // Only such copies are ever deleted.
    const std::string fremd = schreibe(o, "drop-fremd.wav");
    vyxbib::abwurfDateiLoeschen(fremd);
    EXPECT_TRUE(std::filesystem::exists(fremd));
    // The foreign file has the "drop-" prefix but the wrong folder; this link has prefix and
    // folder but is no regular file. Neither may be deleted, and the link's target must survive
    // too.
    const std::string link = std::filesystem::path(a).parent_path().string() + "/drop-link.wav";
    std::filesystem::create_symlink(fremd, link);
    vyxbib::abwurfDateiLoeschen(link);
    EXPECT_TRUE(std::filesystem::exists(fremd));
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    // A drop folder others may enter is not used.
    const std::string offen = o.pfad("offen");
    std::filesystem::create_directories(offen);
    const std::string ordner = vyxbib::abwurfOrdner(offen);
    ASSERT_FALSE(ordner.empty());
    ::chmod(ordner.c_str(), 0755);
    // An empty string is the refusal. The same call succeeded before the mode was widened to 0755,
    // so the folder's permissions are examined on each call and not just when it is created.
    EXPECT_EQ(vyxbib::abwurfOrdner(offen), "");
    EXPECT_EQ(vyxbib::abwurfDateiSchreiben("abc", 3, ".wav", offen), "");
}

TEST(PyrrelKern, PageCommandsAtTheKernel)
{
    K_pyrrel k;
    Echo echo;
    echo.binden(k);
    k.extra("note_on", "57:1");
    const auto s = vyxtest::rendern(k, 9600);
    EXPECT_GT(vyxtest::rms(s.l, 2400), 1e-3);
    EXPECT_EQ(statusWert(k.anzeigeJson(), "note"), "57");
    k.extra("all_off", "");
    // The voices need time to fade after all_off, so the count is read only after 48000 further
    // samples.
    vyxtest::rendern(k, 48000);
    EXPECT_EQ(statusWert(k.anzeigeJson(), "vox"), "0");
    k.extra("clear_stem", "");
    // Asks whether hold was echoed, whatever its value; indexing the map would create the entry
    // being looked for.
    EXPECT_EQ(echo.werte.count(vyxpyrrel::p::hold), 1u);
    k.extra("scale", "5");
    EXPECT_EQ(statusWert(k.anzeigeJson(), "fbScale"), "5");
    EXPECT_EQ(statusWert(k.anzeigeJson(), "scLabel"), "\"C MAJOR\"");
    // Folder commands reach the browser; an empty folder scan leaves a valid status.
    bibtest::TempOrdner o;
    schreibe(o, "a.wav");
    schreibe(o, "b.wav");
    k.hostDatei("abwurf", o.ordner().getFullPathName().toStdString());
    // The scan runs on its own thread, so its listing is polled for, up to 200 times 20 ms or
    // about 4 s.
    for (int i = 0; i < 200 && statusWert(k.anzeigeJson(), "od") == "<missing>"; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const auto j = k.anzeigeJson();
    EXPECT_TRUE(vyxtest::strengesJson(j)) << j.substr(j.size() - 200);
}

TEST(PyrrelKern, StateTextWithTheFolderAndARefusal)
{
    bibtest::TempOrdner o;
    K_pyrrel k;
    k.hostDatei("sample", schreibe(o, "quelle.wav"));
    k.ladenAbwarten();
    k.extra("scale", "3");
    const std::string text = k.zustand();
    // rfind(..., 0) only matches at position 0, which makes this a prefix test; the data after ud=
    // is covered by the round trip below.
    ASSERT_EQ(text.rfind("PYR4;sc=3;uv=1;un=QUELLE;ud=", 0), 0u) << text.substr(0, 40);
    K_pyrrel n;
    n.ladeZustand(text);
    EXPECT_EQ(n.zustandFehler(), "");
    EXPECT_EQ(n.zustand(), text);
    // Only ud= is unreadable here, yet the text is refused as a whole: scale 1 and name X must not
    // be applied either. The final comparison shows this, as the state still equals the earlier
    // one with scale 3 and QUELLE.
    n.ladeZustand("PYR4;sc=1;uv=1;un=X;ud=zz");
    EXPECT_NE(n.zustandFehler(), "");
    EXPECT_NE(statusWert(n.anzeigeJson(), "stateMsg"), "<missing>");
    EXPECT_EQ(n.zustand(), text);
}

// The page may name only paths the host handed over: a dialog's answer, a drop, or a file in
// the folder the folder dialog returned. Any other path (also one that climbs out of the
// chosen folder, or a private drop copy the page guessed) is refused with a status text and
// left alone: nothing is read, scanned or deleted.
TEST(PyrrelKern, PagePathsOnlyForFilesTheHostHandedOver)
{
    namespace fs = std::filesystem;
    bibtest::TempOrdner o;
    const std::string gewaehlt = o.pfad("gewaehlt"), fremd = o.pfad("fremd");
    fs::create_directories(gewaehlt);
    fs::create_directories(fremd);
    const std::string drinnen = schreibe(o, "gewaehlt/drin.wav");
    const std::string draussen = schreibe(o, "fremd/aus.wav");
    std::string wav;
    {
        std::ifstream ein(draussen, std::ios::binary);
        wav.assign(std::istreambuf_iterator<char>(ein), {});
    }
    fs::create_directories(o.pfad("tmp"));
    const std::string kopie = vyxbib::abwurfDateiSchreiben(wav.data(), wav.size(), "ton.wav", o.pfad("tmp"));
    ASSERT_TRUE(vyxbib::istAbwurfDatei(kopie));

    K_pyrrel k;
    k.dialogGewaehlt(gewaehlt);
    // Absolute, climbing and relative paths, files and folders, each through the page's commands.
    // In the last row the literal is split after \x1f because a hex escape takes in every hex
    // digit that follows, so "\x1f0" would not be the separator and a 0.
    const std::pair<const char*, std::string> abgelehnt[] = {
        {"sample", draussen}, {"datei", draussen}, {"sample", gewaehlt + "/../fremd/aus.wav"},
        {"sample", "fremd/aus.wav"}, {"sample", kopie}, {"abwurf", fremd}, {"abwurf", draussen},
        {"ordner", std::string("scan\x1f" "0\x1f") + fremd}};
    for (const auto& [name, wert] : abgelehnt)
    {
        SCOPED_TRACE(std::string(name) + " " + wert);
        k.extra(name, wert);
        // Waits although no load is expected: one started by mistake would otherwise finish unseen
        // after the checks.
        k.ladenAbwarten();
        const std::string j = k.anzeigeJson();
        EXPECT_EQ(statusWert(j, "loadState"), "0");
        EXPECT_EQ(statusWert(j, "pathMsg"), "\"path not chosen in a file dialog\"");
        EXPECT_EQ(j.find("\"od\":"), std::string::npos);
    }
    EXPECT_TRUE(fs::exists(kopie)) << "a drop copy the page named was deleted";

    // The chosen folder is browsed, and a file in it is taken; the refusal's text then goes.
    // The finished scan hands its first file to the loader on the folder's own thread, a
    // little after the listing shows: it is waited for, or its load would come after the
    // page's own below.
    k.extra("ordner", std::string("scan\x1f" "0\x1f") + gewaehlt);
    // Waits up to 5 s for a listing with exactly one file; running out of time shows in the check
    // after the loop.
    for (int i = 0; i < 250 && k.anzeigeJson().find("\"n\":1,") == std::string::npos; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_NE(k.anzeigeJson().find("\"n\":1,"), std::string::npos) << k.anzeigeJson().substr(0, 200);
    for (int i = 0; i < 250 && statusWert(k.anzeigeJson(), "userName") != "\"DRIN\""; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    k.ladenAbwarten();
    k.extra("sample", drinnen);
    k.ladenAbwarten();
    std::string j = k.anzeigeJson();
    EXPECT_EQ(statusWert(j, "userName"), "\"DRIN\"");
    // An accepted path removes the refusal's message from the status, rather than leaving it
    // beside a successful load.
    EXPECT_EQ(statusWert(j, "pathMsg"), "<missing>");
    // A file the dialog returned, and the host's own drop of a private copy (read, then deleted).
    k.dialogGewaehlt(draussen);
    // The same path was refused above; what changed is that the dialog has now returned it.
    k.extra("datei", draussen);
    k.ladenAbwarten();
    EXPECT_EQ(statusWert(k.anzeigeJson(), "userName"), "\"AUS\"");
    // Through extra() this copy was refused and left in place. hostDatei() is the host's own way
    // in and needs no earlier dialog, so here the copy is loaded and then removed.
    k.hostDatei("sample", kopie);
    k.ladenAbwarten();
    j = k.anzeigeJson();
    EXPECT_EQ(statusWert(j, "loadState"), "2");
    EXPECT_EQ(statusWert(j, "userName"), "\"TON\"");
    EXPECT_FALSE(fs::exists(kopie));
}
