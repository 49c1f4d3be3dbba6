// The index builder with a stand-in analyser: walk, progress, reuse on the second run,
// broken files, failures and an intermediate write error healed by the final write.
#include "Fixturen.h"
#include "NolmScanner.h"
#include "support/JsonPruefung.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>

using namespace nolm;
using bibtest::TempOrdner;

namespace
{

// Records carry the file size in their first bytes; names with "kaputt" fail.
struct Zaehler
{
    // Atomic because analysers on the scanner's threads count into this one number while the test
    // runs beside them.
    std::atomic<int> aufrufe{ 0 };
    // Set before starten and left alone during a run, so this plain int and the flag below need no
    // lock.
    int verzoegerungMs = 0;
    bool defektBeimBau = false;
};

// Instances hold no state of their own. They share one Zaehler by reference, so the count adds up
// over several analysers and over successive runs until a test sets it back to 0.
class FalscherAnalysator : public Analysator
{
public:
    explicit FalscherAnalysator(Zaehler& z) : z(z) {}
    // On failure it hands back both false and a text. The test Fehlschlaege expects that text
    // behind the prefix "analysis engine failed: ".
    bool bereit(std::string& fehler) const override
    {
        if (z.defektBeimBau)
            fehler = "Vorspann kaputt";
        return !z.defektBeimBau;
    }
    bool datei(const std::string& pfad, std::vector<uint8_t>& satz, std::string& fehler) override
    {
        // Counted before the broken-name check, so a broken file counts as a call too: six good
        // files and one broken one give 7.
        ++z.aufrufe;
        if (z.verzoegerungMs)
            std::this_thread::sleep_for(std::chrono::milliseconds(z.verzoegerungMs));
        // The whole path is searched, so a folder with "kaputt" in its name would make the files
        // below it fail as well.
        if (pfad.find("kaputt") != std::string::npos)
        {
            fehler = "leer";
            return false;
        }
        satz.assign(404, 0);
        satz[O_HIST] = 255;
        satz[O_TON] = 255;
        // Byte 1 takes the length of the path, cut to eight bits: a path of 260 characters would
        // store 4.
        satz[1] = uint8_t(pfad.size());
        return true;
    }

private:
    // The Zaehler must outlive the scanner's threads. The tests declare it before the Scanner,
    // which is therefore destroyed first.
    Zaehler& z;
};

// The returned factory keeps a reference to z, makes a fresh analyser per call and ignores the
// flag it is handed.
AnalysatorFabrik fabrik(Zaehler& z)
{
    return [&z](const std::atomic<bool>&) { return std::make_unique<FalscherAnalysator>(z); };
}

// Creates missing parent folders and overwrites an existing file, so a second call with other text
// changes the size of a file that is already indexed.
void datei(const TempOrdner& t, const std::string& name, const std::string& inhalt = "x")
{
    const auto f = t.ordner().getChildFile(name);
    f.getParentDirectory().createDirectory();
    f.replaceWithText(inhalt);
}

// Polls for at most 3000 x 10 ms, about 30 seconds, and then returns false, so a stuck scan fails
// the test instead of hanging it.
bool warte(const Scanner& s)
{
    for (int i = 0; i < 3000 && s.laeuft(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return !s.laeuft();
}

} // namespace

TEST(NolmScanner, ErsterLaufAnalysiertZweiterUebernimmt)
{
    TempOrdner quelle, index;
    // Seven of these eleven names count: a.wav, B.FLAC, c.ogg, d.Mp3, e.aif, f.aiff and
    // kaputt.wav. The two under dot names, the text file and the m4a are left out.
    for (const char* n : { "a.wav", "B.FLAC", "sub/c.ogg", "sub/tief/d.Mp3", "e.aif", "f.aiff", "kaputt.wav", ".x.wav",
                           ".versteckt/y.wav", "text.txt", "g.m4a" })
        datei(quelle, n);
    // The link leads from sub back to the root. If the walk followed it again, it would loop or
    // find more than seven files.
    ASSERT_TRUE(bibtest::verknuepfe(quelle.ordner().getChildFile("sub/zurueck"), quelle.ordner()));
    const std::string q = quelle.ordner().getFullPathName().toStdString();
    // The folder "neu" does not exist yet, so a successful run also shows that the index folder
    // gets created.
    const std::string ix = index.ordner().getFullPathName().toStdString() + "/neu";

    Zaehler z;
    // Seven files at 30 ms make 210 ms of sleeping, long enough for the 5 ms polling below to see
    // the counters move and for the second starten to meet a running scan.
    z.verzoegerungMs = 30;
    Scanner s(fabrik(z));
    EXPECT_EQ(s.phase(), Scanner::leerlauf);
    std::atomic<int> fertig{ 0 };
    // The folder given twice and a folder inside it are walked once.
    ASSERT_TRUE(s.starten({ q, q, q + "/sub", q + "/fehlt" }, ix, "", 2, [&] { ++fertig; }));
    // A start during a run is refused with false and must not disturb the run, whose callback and
    // counts are checked below.
    EXPECT_FALSE(s.starten({ q }, ix, "", 2, nullptr));
    std::set<int> phasen;
    std::vector<int> erledigt;
    while (s.laeuft())
    {
        phasen.insert(s.phase());
        erledigt.push_back(s.erledigt());
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(warte(s));
    EXPECT_EQ(fertig.load(), 1);
    EXPECT_TRUE(phasen.count(Scanner::analysieren)) << "no analysing phase seen";
    // The progress count may stand still between two samples but must not go back. The next check
    // wants at least three distinct values, such as 0, 3 and 7.
    EXPECT_TRUE(std::is_sorted(erledigt.begin(), erledigt.end()));
    EXPECT_GT(std::set<int>(erledigt.begin(), erledigt.end()).size(), 2u) << "counters did not move";
    EXPECT_EQ(s.phase(), Scanner::fertig);
    EXPECT_EQ(s.gefunden(), 7);
    // The broken file was analysed too, so it is part of analysiert and erledigt and is counted in
    // defekt as well.
    EXPECT_EQ(s.analysiert(), 7);
    EXPECT_EQ(s.erledigt(), 7);
    EXPECT_EQ(s.defekt(), 1);
    EXPECT_EQ(z.aufrufe.load(), 7);
    EXPECT_EQ(s.fehler(), "");

    std::string fehler;
    auto geladen = Index::laden(ix, true, fehler);
    ASSERT_TRUE(geladen) << fehler;
    // Loading leaves the broken file out: 7 found minus 1 broken gives 6.
    EXPECT_EQ(geladen->anzahl, 6u);
    EXPECT_EQ(geladen->pool.size(), 3u);
    // The index holds resolved paths, and the temporary folder may itself lie behind a link, so
    // the lookup needs the resolved root.
    const std::string echt = echterPfad(q);
    EXPECT_GE(geladen->findePfad(echt + "/sub/tief/d.Mp3"), 0);

    // Second run: every record and the broken mark are reused, nothing is analysed.
    z.aufrufe = 0;
    ASSERT_TRUE(s.starten({ q }, ix, "", 3, nullptr));
    ASSERT_TRUE(warte(s));
    EXPECT_EQ(s.phase(), Scanner::fertig);
    EXPECT_EQ(z.aufrufe.load(), 0);
    // Reused files count as done although none was analysed, so progress still reaches the total.
    EXPECT_EQ(s.erledigt(), s.gefunden());
    EXPECT_EQ(s.defekt(), 1);
    EXPECT_EQ(s.analysiert(), 0);
    std::vector<Eintrag> vorige;
    ASSERT_TRUE(Index::vorigeLesen(ix, vorige));
    // Unlike laden, vorigeLesen also returns the broken entry: 6 + 1 = 7. Its mark has to be
    // stored for the next run to skip that file.
    EXPECT_EQ(vorige.size(), 7u);

    // A changed file (new size) and a touched broken file are analysed again.
    datei(quelle, "a.wav", "laenger");
    // Here the content stays the same and the modification time moves by 5 seconds, so the time
    // alone must trigger the new analysis. For a.wav the size goes from 1 to 7 bytes.
    const auto k = quelle.ordner().getChildFile("kaputt.wav");
    k.setLastModificationTime(k.getLastModificationTime() + juce::RelativeTime::seconds(5));
    ASSERT_TRUE(s.starten({ q }, ix, "", 1, nullptr));
    ASSERT_TRUE(warte(s));
    // The count was still 0 after the second run, so 2 means exactly a.wav and kaputt.wav.
    EXPECT_EQ(z.aufrufe.load(), 2);
    EXPECT_EQ(s.analysiert(), 2);
}

TEST(NolmScanner, VorigerIndexAusZweitemOrdner)
{
    TempOrdner quelle, a, b;
    datei(quelle, "x.wav");
    const std::string q = quelle.ordner().getFullPathName().toStdString();
    Zaehler z;
    Scanner s(fabrik(z));
    ASSERT_TRUE(s.starten({ q }, a.ordner().getFullPathName().toStdString(), "", 1, nullptr));
    ASSERT_TRUE(warte(s));
    z.aufrufe = 0;
    // The new index goes to b, which is empty, while the third argument names a as the source of
    // earlier records. Zero calls prove that they were taken from there.
    ASSERT_TRUE(s.starten({ q }, b.ordner().getFullPathName().toStdString(), a.ordner().getFullPathName().toStdString(), 0,
                          nullptr));
    ASSERT_TRUE(warte(s));
    EXPECT_EQ(s.phase(), Scanner::fertig);
    EXPECT_EQ(z.aufrufe.load(), 0);
}

TEST(NolmScanner, Fehlschlaege)
{
    TempOrdner leer, quelle, index;
    datei(leer, "nur.txt");
    datei(quelle, "a.wav");
    const std::string ix = index.ordner().getFullPathName().toStdString();
    Zaehler z;
    Scanner s(fabrik(z));
    // One Scanner serves all three cases, so a failed run must leave it startable. starten itself
    // still returns true, and the failure shows later in phase and fehler.
    ASSERT_TRUE(s.starten({ leer.ordner().getFullPathName().toStdString() }, ix, "", 1, nullptr));
    ASSERT_TRUE(warte(s));
    EXPECT_EQ(s.phase(), Scanner::gescheitert);
    EXPECT_EQ(s.fehler(), "no audio files found");
    EXPECT_FALSE(index.ordner().getChildFile("index.bin").exists());

    // The index folder cannot be made below a plain file.
    datei(index, "datei");
    ASSERT_TRUE(s.starten({ quelle.ordner().getFullPathName().toStdString() }, ix + "/datei/unter", "", 1, nullptr));
    ASSERT_TRUE(warte(s));
    EXPECT_EQ(s.phase(), Scanner::gescheitert);
    EXPECT_EQ(s.fehler(), "could not write index: cannot create folder");

    // An analyser that is not ready ends the run as gestoppt, not as gescheitert like the two
    // cases before.
    z.defektBeimBau = true;
    ASSERT_TRUE(s.starten({ quelle.ordner().getFullPathName().toStdString() }, ix, "", 3, nullptr));
    ASSERT_TRUE(warte(s));
    EXPECT_EQ(s.phase(), Scanner::gestoppt);
    EXPECT_EQ(s.fehler(), "analysis engine failed: Vorspann kaputt");
}

// Intermediate writes fail while a folder blocks the name index.bin; once it is gone the
// final write succeeds and the error text goes with it.
TEST(NolmScanner, ZwischenfehlerHeiltMitDemLetztenSchreiben)
{
    TempOrdner quelle, index;
    // Twelve files at 100 ms give up to 1.2 seconds of work, the window in which the error must be
    // seen and the obstacle removed.
    for (int i = 0; i < 12; ++i)
        datei(quelle, std::to_string(i) + ".wav");
    const auto sperre = index.ordner().getChildFile("index.bin");
    // Creating the child also creates the folder index.bin around it. Being non-empty, it has to
    // be removed recursively later.
    sperre.getChildFile("drin").createDirectory();
    Zaehler z;
    z.verzoegerungMs = 100;
    Scanner s(fabrik(z));
    // Has to be set before starten. With zero, intermediate writes come due within this short run.
    s.zwischenIntervall = 0.0;
    ASSERT_TRUE(s.starten({ quelle.ordner().getFullPathName().toStdString() }, index.ordner().getFullPathName().toStdString(),
                          "", 1, nullptr));
    bool fehlerGesehen = false;
    while (s.laeuft() && !fehlerGesehen)
    {
        fehlerGesehen = s.fehler() == "could not write index: write failed";
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Must happen while files are still outstanding, so that the final write finds the name free.
    sperre.deleteRecursively();
    ASSERT_TRUE(warte(s));
    EXPECT_TRUE(fehlerGesehen);
    EXPECT_EQ(s.phase(), Scanner::fertig);
    EXPECT_EQ(s.fehler(), "");
    std::string fehler;
    EXPECT_TRUE(Index::laden(index.ordner().getFullPathName().toStdString(), true, fehler)) << fehler;
}

// Names from disk are bytes. One with TAB, LF or 0x1F (in the file's name or a folder's)
// never enters the index; any other does, and the index files stay strict UTF-8 JSON with
// bytes that are no UTF-8 read back as U+FFFD, broken files' names included.
TEST(NolmScanner, DateinamenImIndex)
{
    const std::string ersatz = "\xef\xbf\xbd";
    struct Fall { std::string name; bool drin; std::string gelesen; };
    // Each invalid byte becomes its own U+FFFD, so \xff\xfe gives two. Control characters such as
    // \x01 are valid UTF-8 and come back unchanged.
    const Fall faelle[] = {
        { "tab\there.wav", false, "" },
        { "lf\nhere.wav", false, "" },
        { "us\x1fhere.wav", false, "" },
        { "tab\tdir/a.wav", false, "" },
        { "roh \xff\xfe.wav", true, "roh " + ersatz + ersatz + ".wav" },
        { "latin1 \xe9t\xe9.wav", true, "latin1 " + ersatz + "t" + ersatz + ".wav" },
        { "ctrl \x01\x1b\x7f.wav", true, "ctrl \x01\x1b\x7f.wav" },
        { "quote \"a\" back\\slash.wav", true, "quote \"a\" back\\slash.wav" },
        { "\xc3\xa4 \xf0\x9f\x8e\xb5.wav", true, "\xc3\xa4 \xf0\x9f\x8e\xb5.wav" },
        { "roh\xff/kaputt \x02.wav", true, "roh" + ersatz + "/kaputt \x02.wav" },
    };
    TempOrdner quelle, index;
    const std::string q = echterPfad(quelle.ordner().getFullPathName().toStdString());
    for (const auto& f : faelle)
    {
        // Built from raw bytes through std::filesystem instead of the datei helper, which takes
        // its name through a juce string.
        const auto pfad = std::filesystem::path(q + "/" + f.name);
        std::filesystem::create_directories(pfad.parent_path());
        std::ofstream(pfad, std::ios::binary) << "x";
    }
    Zaehler z;
    Scanner s(fabrik(z));
    const std::string ix = index.ordner().getFullPathName().toStdString();
    ASSERT_TRUE(s.starten({ q }, ix, "", 2, nullptr));
    ASSERT_TRUE(warte(s));
    EXPECT_EQ(s.phase(), Scanner::fertig) << s.fehler();
    // Four of the ten names carry a separator, which leaves 6. The one with "kaputt" is found and
    // counted as broken too.
    EXPECT_EQ(s.gefunden(), 6);
    EXPECT_EQ(s.defekt(), 1);

    for (const char* name : { "meta.json", "stat.json" })
    {
        std::ifstream ein(std::filesystem::path(ix + "/" + name), std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(ein)), std::istreambuf_iterator<char>());
        std::string fehler;
        EXPECT_TRUE(vyxtest::strengesJson(text, &fehler)) << name << ": " << fehler << "\n" << text;
    }
    std::vector<Eintrag> vorige;
    ASSERT_TRUE(Index::vorigeLesen(ix, vorige));
    std::set<std::string> gelesen, erwartet;
    for (const auto& e : vorige)
        gelesen.insert(e.pfad);
    for (const auto& f : faelle)
        if (f.drin)
            erwartet.insert(q + "/" + f.gelesen);
    // Comparing whole sets also catches a refused name that slipped in, not just a missing one.
    EXPECT_EQ(gelesen, erwartet);
}

TEST(NolmScanner, Dateihelfer)
{
    for (const char* n : { "a.WAV", "b.Flac", "c.aif", "d.aiff", "e.mp3", "f.ogg" })
        EXPECT_TRUE(hatAnalyseEndung(n)) << n;
    // The ending is what follows the last dot, and a name needs something before it: ".wav" and
    // "i.wav.txt" both fail.
    for (const char* n : { "g.m4a", "h.caf", ".wav", "wav", "i.wav.txt" })
        EXPECT_FALSE(hatAnalyseEndung(n)) << n;
    EXPECT_TRUE(scanVerfuegbar());
    EXPECT_EQ(echterPfad("/gibt/es/nicht"), "");
    EXPECT_FALSE(dateiStatus("/gibt/es/nicht"));
    TempOrdner t;
    datei(t, "x.wav", "12345");
    const auto st = dateiStatus(t.pfad("x.wav"));
    ASSERT_TRUE(st);
    EXPECT_EQ(st->art, 2);
    EXPECT_EQ(st->groesse, 5);
    // The time is in nanoseconds since 1970. A present-day value in milliseconds, about 1.7e12,
    // would fall far below this bound of 1.6e18.
    EXPECT_GT(st->mtime, 1600000000LL * 1000000000LL);
    // The kind is 1 for a folder and 2 for a plain file, as checked above.
    EXPECT_EQ(dateiStatus(t.ordner().getFullPathName().toStdString())->art, 1);
}
