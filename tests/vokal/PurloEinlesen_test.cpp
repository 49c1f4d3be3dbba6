// Importing folders of sung notes as a new user would: a folder becomes a user set that
// reads back and sings; bad input, a loop in the folder tree, a second import, a cancel and
// a folder the page names itself each end with their text and leave the existing sets intact.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <thread>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include "EinleseFixturen.h"
#include "PurloFixturen.h"
#include "bibliothek/AudioDatei.h"
#include "support/JsonPruefung.h"
#include "support/Messen.h"
#include "support/Rendern.h"
#include "vokal/purlo/EinleseSignal.h"
#include "vokal/purlo/K_purlo.h"
#include "vokal/purlo/PurloEinlesen.h"
#include "vokal/purlo/PurloSatzDatei.h"

using namespace vyxtest;
using vyxquib::PurloEinleseLauf;
using vyxquib::purloEinlesen;
using vyxvst::K_purlo;
namespace fs = std::filesystem;

namespace
{
// Binary mode keeps the bytes as they are on disk. A file that can't be opened reads as an empty
// string, so a missing file shows as a failed comparison rather than an exception.
std::string lesen(const fs::path& p)
{
    std::ifstream i(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(i), {});
}

// Every file below a folder with its bytes, to show a failed run changed nothing.
std::map<std::string, std::string> abbild(const fs::path& o)
{
    std::map<std::string, std::string> m;
    // The directory iterator throws on a missing path, so a missing folder gives an empty map, the
    // same as an empty folder.
    if (!fs::exists(o)) return m;
    for (const auto& e : fs::recursive_directory_iterator(o))
        m[fs::relative(e.path(), o).string()] = e.is_regular_file() ? lesen(e.path()) : "/";
    return m;
}

// The generated folder, made once for all tests of this program.
const fs::path& saenger()
{
    // The lambda runs on the first call and the static keeps its path, so later tests reuse the
    // same recordings. They must copy files out of this folder and not change it.
    static const fs::path p = [] {
        const auto o = tempOrdner("einlesen_quelle");
        gesungenerOrdner(o);
        return o;
    }();
    return p;
}

// Runs an import into ziel and returns its result, with the message in fehler. A test that watches
// or cancels the run passes its own l; with null, a throwaway run state is used.
bool einlesen(const fs::path& quelle, const fs::path& ziel, std::string& fehler, PurloEinleseLauf* l = nullptr)
{
    PurloEinleseLauf eigener;
    return purloEinlesen(quelle.string(), ziel.string(), l ? *l : eigener, fehler, {});
}

// Loads a written set the way a player would. The audio comes first because satzLesen checks the
// tones against its frame count. EXPECT is used since gtest's ASSERT needs a function that returns
// void.
vyxquib::SatzDaten zuruecklesen(const fs::path& ziel)
{
    vyxbib::GeladeneDatei d;
    EXPECT_TRUE(vyxbib::audioDateiLaden(d, (ziel / "VYX Purlo Set.wav").string(), true));
    vyxquib::SatzDaten s;
    std::string fehler;
    EXPECT_TRUE(vyxquib::satzLesen(lesen(ziel / "VYX Purlo Set.json"), d.daten.frames, s, fehler)) << fehler;
    return s;
}
} // namespace

TEST(PurloEinlesen, AFolderOfSungNotesBecomesASetThatReadsBack)
{
    // The target is one level below the test's own folder, so the search for ".tmp-" names at the
    // end also sees leftovers beside the target.
    const auto ziel = tempOrdner("einlesen_ziel") / "User";
    PurloEinleseLauf lauf;
    std::vector<float> anteile;
    std::atomic<bool> fertig { false };
    // Samples the progress about every millisecond while the import runs on the test thread. Only
    // this thread touches anteile until the join, so the vector needs no lock.
    std::thread beobachter([&] {
        while (!fertig.load())
        {
            anteile.push_back(lauf.anteil.load());
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    std::string fehler;
    const bool ok = einlesen(saenger(), ziel, fehler, &lauf);
    // The observer is stopped and joined before the first ASSERT. An early return with the thread
    // still joinable would end the whole test program.
    fertig.store(true);
    beobachter.join();
    ASSERT_TRUE(ok) << fehler;
    EXPECT_EQ(fehler, "");
    EXPECT_EQ(lauf.zeileLesen(), "done");
    EXPECT_EQ(lauf.anteil.load(), 1.0f);
    for (size_t i = 1; i < anteile.size(); ++i) ASSERT_GE(anteile[i], anteile[i - 1]) << "progress never goes back";
    // A running import may report at most 0.99, and exactly 1 belongs to a finished one. A sample
    // such as 0.995 fails here.
    for (float a : anteile) ASSERT_TRUE(a <= 0.99f || a == 1.0f);

    const auto s = zuruecklesen(ziel);
    // One singer per source file, numbered as the chosen tones first name them.
    EXPECT_EQ(std::set<std::string>(s.saenger.begin(), s.saenger.end()), (std::set<std::string> { "Alt", "Tenor", "chor stereo" }));
    std::set<int> noten;
    for (const auto& t : s.toene) noten.insert(t.note);
    EXPECT_EQ(noten, (std::set<int> { 57, 60, 64 }));
    // tempOrdner names the source "purlo_einlesen_quelle_" plus the process number. With
    // underscores turned into spaces and ten characters kept, that gives "purlo einl", so the
    // result doesn't depend on the process number.
    EXPECT_EQ(lesen(ziel / "VYX Purlo Name.txt"), "purlo einl\n") << "from the folder's name";
    EXPECT_TRUE(fs::exists(ziel / "VYX Purlo Kons.json")) << "the tenor's hisses before his notes";
    for (const auto& [n, b] : abbild(ziel.parent_path())) EXPECT_EQ(n.find(".tmp-"), std::string::npos) << n;
}

TEST(PurloEinlesen, BadInputEndsWithItsTextAndLeavesTheExistingSet)
{
    const auto o = tempOrdner("einlesen_fehler");
    const auto ziel = o / "User";
    std::string fehler;
    ASSERT_TRUE(einlesen(saenger() / "Alt.wav", ziel, fehler)) << "one file alone, whatever its extension";
    // This snapshot of the set made from one file is the reference for every failing case below,
    // since they all aim at the same target.
    const auto vorher = abbild(ziel);

    fs::create_directories(o / "leer");
    fs::create_directories(o / "kaputt");
    // A plain WAV header has 44 bytes, so 30 bytes break off inside the format chunk.
    std::ofstream(o / "kaputt" / "halb.wav", std::ios::binary) << lesen(saenger() / "Alt.wav").substr(0, 30);
    fs::create_directories(o / "riesig");
    std::ofstream(o / "riesig" / "lang.wav", std::ios::binary) << lesen(saenger() / "Alt.wav").substr(0, 44);
    // Grows a file that has just a WAV header to 4096 bytes beyond einleseHoechstBytes. The added
    // part reads as zeros and on most file systems takes hardly any disk space.
    fs::resize_file(o / "riesig" / "lang.wav", (uintmax_t) vyxquib::einleseHoechstBytes + 4096);
    fs::create_directories(o / "stumm");
    // A complete, readable WAV with nothing sung in it, as opposed to the damaged and oversized
    // files.
    wavDateiSchreiben(o / "stumm" / "nichts.wav", stille(2.0), 48000);
    struct Fall
    {
        fs::path quelle;
        const char* text;
    };
    // The expected texts tell three situations apart: no folder, a folder without audio files, and
    // audio files that yield no tones. The last one counts the files found, so a broken, an
    // oversized and a silent file share one text.
    const Fall faelle[] = {
        { o / "gibtsnicht", "import: folder not found" },
        { o / "leer", "no audio files in that folder" },
        { o / "kaputt", "no straight sung tones in 1 files" },
        { o / "riesig", "no straight sung tones in 1 files" },
        { o / "stumm", "no straight sung tones in 1 files" },
    };
    for (const auto& f : faelle)
    {
        EXPECT_FALSE(einlesen(f.quelle, ziel, fehler)) << f.quelle;
        EXPECT_EQ(fehler, f.text) << f.quelle;
        // Comparing after each case, and not once at the end, shows which input touched the set.
        EXPECT_EQ(abbild(ziel), vorher) << f.quelle;
    }

    // A broken file beside a good one is skipped; the good one makes the set.
    fs::copy_file(saenger() / "Tenor.wav", o / "kaputt" / "Tenor.wav");
    // The folder now holds halb.wav and Tenor.wav. The same folder failed above, so the added file
    // alone makes the difference, and the set from Alt.wav has to move aside for the new one.
    ASSERT_TRUE(einlesen(o / "kaputt", ziel, fehler)) << fehler;
    EXPECT_EQ(zuruecklesen(ziel).saenger, (std::vector<std::string> { "Tenor" }));
    EXPECT_TRUE(fs::is_directory(ziel / "Previous sets")) << "the first set was kept";
}

TEST(PurloEinlesen, AFolderLinkedBackIntoItselfIsReadOnce)
{
    const auto o = tempOrdner("einlesen_schleife");
    fs::create_directories(o / "quelle" / "tiefer");
    fs::copy_file(saenger() / "Alt.wav", o / "quelle" / "tiefer" / "Alt.wav");
    // The link hoch points back to quelle, so a search that simply followed it would go through
    // quelle/tiefer/hoch/tiefer/hoch and so on without end.
    fs::create_directory_symlink(o / "quelle", o / "quelle" / "tiefer" / "hoch");
    PurloEinleseLauf lauf;
    std::string fehler;
    ASSERT_TRUE(einlesen(o / "quelle", o / "User", fehler, &lauf)) << fehler;
    EXPECT_EQ(zuruecklesen(o / "User").saenger, (std::vector<std::string> { "Alt" }));
}

TEST(PurloEinlesen, ASecondImportIntoTheSameFolderFailsWhileTheFirstHoldsIt)
{
    const auto o = tempOrdner("einlesen_sperre");
    std::string fehler;
    ASSERT_TRUE(einlesen(saenger() / "Alt.wav", o / "User", fehler));
    const auto vorher = abbild(o / "User");
    // Another instance's run holds the lock of this folder.
    const int fd = ::open(vyxquib::einleseSperrPfad((o / "User").string()).c_str(), O_RDWR | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
    // The source differs from the first import and the target is the same, which shows that the
    // lock guards the target folder.
    EXPECT_FALSE(einlesen(saenger(), o / "User", fehler));
    EXPECT_EQ(fehler, "import: another import is writing this set");
    EXPECT_EQ(abbild(o / "User"), vorher);
    ::close(fd);
    // Closing the descriptor released the lock. The lock file itself may stay behind without
    // blocking the next import.
    EXPECT_TRUE(einlesen(saenger() / "Tenor.wav", o / "User", fehler)) << "the lock ends with its holder: " << fehler;
}

TEST(PurloEinlesen, CancellingLeavesTheFolderUnchanged)
{
    const auto o = tempOrdner("einlesen_abbruch");
    std::string fehler;
    ASSERT_TRUE(einlesen(saenger() / "Alt.wav", o / "User", fehler));
    // Takes in the parent folder as well as the set, so temporary files left beside the target
    // would show up too.
    const auto vorher = abbild(o);
    // Cancels once while files are being read and once in the later checking phase, when more work
    // has to be undone.
    for (const char* wann : { "reading ", "checking " })
    {
        PurloEinleseLauf lauf;
        std::thread abbrecher([&] {
            // rfind with position 0 tests whether the line begins with the wanted word. The wait
            // also ends on "done", so a run that gets past the phase unseen fails the check below
            // instead of blocking the join.
            while (lauf.zeileLesen().rfind(wann, 0) != 0 && lauf.zeileLesen() != "done")
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            lauf.abbrechen.store(true);
        });
        EXPECT_FALSE(einlesen(saenger(), o / "User", fehler, &lauf));
        abbrecher.join();
        EXPECT_EQ(fehler, "import cancelled") << wann;
        EXPECT_EQ(lauf.zeileLesen(), "cancelled");
        EXPECT_EQ(abbild(o), vorher) << wann;
    }
}

// ---- Through the kernel, as the page and the host drive it --------------------------------

namespace
{
// Polls f about every 5 ms until it holds or ms milliseconds have passed. f is asked before the
// clock is, so it runs at least once even with ms 0. The steady clock keeps changes of the system
// time out of it.
bool warteAuf(const std::function<bool()>& f, int ms = 60000)
{
    const auto ende = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!f())
    {
        if (std::chrono::steady_clock::now() > ende) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}
} // namespace

TEST(PurloEinlesen, TheKernelImportsADialogFolderIntoTheChosenSlotAndSingsIt)
{
    const auto wurzel = tempOrdner("einlesen_kern");
    // The variables are set before the kernel is built. Locals are destroyed in reverse order, so
    // the kernel is gone before the old values return.
    Umgebung u("VYXPURLO_USER_WURZEL", wurzel.string());
    Umgebung w("VYXPURLO_WERKSATZ", "");
    K_purlo k;
    // Choice 10 appears as platz 2 in the status below, and choice 11 would likewise be slot 3.
    // That is why the test ends its import part by checking that no "User 3" folder exists.
    k.extra("satzwahl", "10.000000");
    k.hostDatei("import", saenger().string());
    // A second request while the first runs is dropped, whatever slot it names.
    k.extra("satzwahl", "11.000000");
    k.hostDatei("import", (saenger() / "Alt.wav").string());
    // Read right after the second request, while the first import is still running: the slot shown
    // has to be 2 and not 3.
    std::string j = k.anzeigeJson();
    EXPECT_NE(j.find("\"imp\":{\"aktiv\":1,"), std::string::npos) << j;
    EXPECT_NE(j.find("\"platz\":2}"), std::string::npos) << j;
    ASSERT_TRUE(k.importAbwarten(120000));
    j = k.anzeigeJson();
    std::string fehler;
    EXPECT_TRUE(strengesJson(j, &fehler)) << fehler;
    // fertig names the slot that was filled, and zaehler stands at 1 although two imports were
    // asked for.
    EXPECT_NE(j.find("\"imp\":{\"aktiv\":0,\"anteil\":1.000000,\"zeile\":\"done\",\"fehler\":\"\",\"fertig\":2,\"zaehler\":1"),
              std::string::npos)
        << j;
    EXPECT_FALSE(fs::exists(wurzel / "User 3"));

    // The set worker installs it; played from set A it sings.
    k.setzeParam(k.dsp->paramIndex("satz"), 10);
    // The set is installed in the background after the parameter changes, so the test waits for
    // satzDa before it plays. Rendering earlier could give silence.
    ASSERT_TRUE(warteAuf([&] { return k.dsp->satzDa(10); }));
    k.vorbereiten(1024);
    Spiel s;
    s.noten = { { 0, 60, 110, 24000 } };
    const auto aus = rendern(k, 48000, s);
    // The level is measured over the first 24000 frames, where the note is held. The bound 1e-3 is
    // -60 dBFS, enough to tell singing from silence.
    EXPECT_GT(rms(aus.l, 0, 24000), 1e-3);
    EXPECT_LE(spitze(aus), 1.0);
}

TEST(PurloEinlesen, ThePageReachesOnlyFoldersTheHostHandedOver)
{
    const auto heim = tempOrdner("einlesen_heim");
    // HOME points to a folder of the test's own, so the search by name finds the prepared Music
    // folder and not the recordings of whoever runs the tests.
    Umgebung h("HOME", heim.string());
    Umgebung u("VYXPURLO_USER_WURZEL", (heim / "wurzel").string());
    Umgebung w("VYXPURLO_WERKSATZ", "");
    fs::create_directories(heim / "Music" / "Aufnahmen");
    fs::copy_file(saenger() / "Alt.wav", heim / "Music" / "Aufnahmen" / "Alt.wav");
    K_purlo k;
    // A path the page sends itself is refused and named in the status; nothing is written.
    k.extra("import", (heim / "Music" / "Aufnahmen").string());
    EXPECT_NE(k.anzeigeJson().find("\"fehler\":\"path not chosen in a file dialog\""), std::string::npos);
    EXPECT_FALSE(fs::exists(heim / "wurzel" / "User"));
    // Found by name under HOME/Music, still refused until the host's dialog chose it.
    k.extra("importname", "Aufnahmen");
    ASSERT_TRUE(k.importAbwarten(60000));
    EXPECT_NE(k.anzeigeJson().find("\"fehler\":\"path not chosen in a file dialog\""), std::string::npos);
    // A name that isn't found gets a different text from a folder that is found but not yet
    // chosen.
    k.extra("importname", "Nirgends");
    ASSERT_TRUE(k.importAbwarten(60000));
    EXPECT_NE(k.anzeigeJson().find("\"fehler\":\"folder not found - use SCAN FOLDER\""), std::string::npos);
    // The dialog chose Music, and the import then takes Aufnahmen, which lies below it. Choosing a
    // folder therefore opens its subfolders too.
    k.dialogGewaehlt((heim / "Music").string());
    k.extra("importname", "Aufnahmen");
    ASSERT_TRUE(k.importAbwarten(60000));
    // zaehler is 1 here, so the refused and unsuccessful requests before it weren't counted.
    EXPECT_NE(k.anzeigeJson().find("\"fertig\":1,\"zaehler\":1"), std::string::npos) << k.anzeigeJson();

    // A stop while it runs ends the run with the cancel text.
    k.hostDatei("abwurf", saenger().string());
    k.extra("importstop", "");
    ASSERT_TRUE(k.importAbwarten(60000));
    EXPECT_NE(k.anzeigeJson().find("\"fehler\":\"import cancelled\""), std::string::npos) << k.anzeigeJson();
    // The set from the earlier import is still in place after the cancelled one.
    EXPECT_EQ(zuruecklesen(heim / "wurzel" / "User").saenger, (std::vector<std::string> { "Alt" }));
}

TEST(PurloEinlesen, SearchRootsAreTheLinuxFoldersAndMountedVolumes)
{
    // The test doesn't create this home folder, so its roots are listed whether or not they exist.
    Umgebung h("HOME", "/home/sue");
    Umgebung u("USER", "sue");
    const auto w = K_purlo::suchWurzeln();
    // An ASSERT, because begin() + 5 on a shorter list would be undefined. Only the first five
    // entries are compared, as mounted volumes differ from machine to machine.
    ASSERT_GE(w.size(), 5u);
    EXPECT_EQ(std::vector<std::string>(w.begin(), w.begin() + 5),
              (std::vector<std::string> { "/home/sue/Desktop", "/home/sue/Downloads", "/home/sue/Music", "/home/sue/Documents",
                                          "/home/sue/Videos" }));
}
