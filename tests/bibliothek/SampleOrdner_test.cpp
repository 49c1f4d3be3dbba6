// The folder scanner: what a walk lists (dot names, archive folders, link loops, sort
// order, unsavable names), the page commands, the state text and stale requests.
#include "Fixturen.h"
#include "SampleOrdner.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

using namespace vyxbib;
using bibtest::TempOrdner;

namespace
{

// The owner side: records every callback and collects when woken.
struct Besitzer
{
    // Guards the wake-up count, which the scanner's thread raises. The two lists need no lock
    // because they are filled on the test's own thread.
    std::mutex m;
    std::condition_variable cv;
    int wecker = 0;
    // The wake-ups already accounted for. The difference to wecker is what has arrived since.
    int gesehen = 0;
    std::vector<std::pair<int, std::string>> dateien;
    std::vector<std::pair<int, SampleOrdner::Stand>> staende;
    // Declared last so that it is destroyed first, while the lists, mutex and condition its
    // callbacks use still exist.
    std::unique_ptr<SampleOrdner> ordner;

    explicit Besitzer(int faecher, bool strikt = true)
    {
        ordner = std::make_unique<SampleOrdner>(
            faecher, [this](int f, const std::string& p) { dateien.emplace_back(f, p); },
            [this](int f, const SampleOrdner::Stand& s) { staende.emplace_back(f, s); },
            [this] {
                std::lock_guard<std::mutex> l(m);
                ++wecker;
                cv.notify_all();
            },
            strikt);
    }

    // Waits for n more wake-ups than already collected, then collects on this thread.
    bool warteUndHole(int n = 1)
    {
        std::unique_lock<std::mutex> l(m);
        // With 2 wake-ups seen and n = 1 the wait ends at the third. One that came before the call
        // counts as well, so a quick scan is not missed.
        const int ziel = gesehen + n;
        const bool ok = cv.wait_for(l, std::chrono::seconds(20), [&] { return wecker >= ziel; });
        gesehen = wecker;
        // Released before collecting, because abholen calls back into this object and a worker may
        // want to wake it meanwhile.
        l.unlock();
        ordner->abholen();
        return ok;
    }

    // Clears the records but leaves the wake-up counters, so the next wait still starts from the
    // right number.
    void vergiss()
    {
        dateien.clear();
        staende.clear();
    }
};

// The second separator is written even when arg is empty, so the command then has an empty third
// field rather than none.
std::string befehl(const std::string& wort, const std::string& fach, const std::string& arg)
{
    return wort + SampleOrdner::feldTrenner + fach + SampleOrdner::feldTrenner + arg;
}

void datei(const TempOrdner& t, const std::string& name)
{
    const auto f = t.ordner().getChildFile(juce::String::fromUTF8(name.c_str()));
    f.getParentDirectory().createDirectory();
    f.replaceWithText("x");
}

// A folder of five audio files 1.wav .. 5.wav, scanned into slot 0 and collected.
struct FuenfDateien : ::testing::Test
{
    // Declared before b, so the scanner is gone before its folder is deleted.
    TempOrdner tmp;
    Besitzer b{ 2 };
    void SetUp() override
    {
        for (int i = 1; i <= 5; ++i)
            datei(tmp, std::to_string(i) + ".wav");
    }
    // A failing ASSERT_TRUE leaves this helper, not the calling test. The records are cleared at
    // the end, so a case counts from zero.
    void scanne(const std::string& wunsch = "")
    {
        b.ordner->ordnerSetzen(0, tmp.ordner().getFullPathName().toStdString(), wunsch, true);
        ASSERT_TRUE(b.warteUndHole());
        b.vergiss();
    }
};

} // namespace

TEST(SampleOrdner, WalkListetAudioSortiertUndUeberspringtVerstecktes)
{
    TempOrdner tmp, aussen;
    // Seven of these fourteen names are listed. The dot names, the text file, __MACOSX and the
    // three names with TAB, LF or 0x1F drop out. The lower-case __macosx stays, since that name is
    // compared with its case, and m4a counts here although hatAnalyseEndung refuses it.
    for (const char* n : { "Song.WAV", "a.aiff", "B.flac", "._a.wav", "notes.txt", "sub/c.ogg", "sub/tief/d.mp3",
                           ".versteckt/x.wav", "__MACOSX/y.wav", "__macosx/z.wav", "e.m4a", "Tab\tName.wav",
                           "Zeile\nName.wav", "Feld\x1fName.wav" })
        datei(tmp, n);
    datei(aussen, "fremd.wav");
    // A link back to the root must not loop; two links to one outside folder walk it once.
    const bool links = bibtest::verknuepfe(tmp.ordner().getChildFile("sub/zurueck"), tmp.ordner())
        && bibtest::verknuepfe(tmp.ordner().getChildFile("aussen1"), aussen.ordner())
        && bibtest::verknuepfe(tmp.ordner().getChildFile("sub/aussen2"), aussen.ordner());
    ASSERT_TRUE(links);

    Besitzer b(1);
    const std::string wurzel = tmp.ordner().getFullPathName().toStdString();
    b.ordner->ordnerSetzen(0, wurzel, "", false);
    ASSERT_TRUE(b.warteUndHole());
    const auto s = b.ordner->stand(0);
    EXPECT_FALSE(s.sucht);
    EXPECT_FALSE(s.begrenzt);
    EXPECT_EQ(s.nummer, 1);
    // Seven files from the folder itself plus fremd.wav once, although two links lead to it.
    EXPECT_EQ(s.anzahl, 8);

    // Which of the two links reaches the outside folder first depends on listing order.
    std::vector<std::string> namen;
    // Selects entry after entry with "go" and reads its path from the status, so the numbering is
    // checked along with the order. The substr cuts off the root and the slash.
    for (int i = 1; i <= s.anzahl; ++i)
    {
        b.ordner->befehl(befehl("go", "0", std::to_string(i)));
        namen.push_back(b.ordner->stand(0).pfad.substr(wurzel.size() + 1));
    }
    const auto fremd = std::find_if(namen.begin(), namen.end(), [](const std::string& n) {
        return n == "aussen1/fremd.wav" || n == "sub/aussen2/fremd.wav";
    });
    ASSERT_NE(fremd, namen.end());
    // Taken out because its position depends on which link was followed. The other seven names
    // have a fixed order.
    namen.erase(fremd);
    const std::vector<std::string> erwartet = { "__macosx/z.wav", "a.aiff", "B.flac", "e.m4a", "Song.WAV", "sub/c.ogg",
                                                "sub/tief/d.mp3" };
    EXPECT_EQ(namen, erwartet);
    EXPECT_TRUE(pfadVorher("a.aiff", "aussen1/x") && pfadVorher("aussen1/x", "B.flac"));
}

TEST(SampleOrdner, SortierungFaltetNurAsciiBuchstaben)
{
    struct Fall { const char* a; const char* b; bool vorher; };
    // Letters are folded to lower case: "_" (0x5F) sorts before "a" (0x61), whereas folding to
    // upper case would reverse them. The bytes of ä lie above "z" and must be compared as
    // unsigned. A and a count as equal, so A does not come before a.
    const Fall faelle[] = {
        { "/x/a.aiff", "/x/B.flac", true }, { "/x/B.flac", "/x/Song.WAV", true }, { "/x/Z", "/x/a", false },
        { "/x/a", "/x/ab", true }, { "/x/ab", "/x/a", false }, { "/x/_a", "/x/a", true }, { "/x/\xc3\xa4", "/x/z", false },
        { "/x/A", "/x/a", false },
    };
    for (const auto& f : faelle)
        EXPECT_EQ(pfadVorher(f.a, f.b), f.vorher) << f.a << " / " << f.b;
}

TEST_F(FuenfDateien, BlaetternSpringenUndZufall)
{
    struct Fall { const char* wort; const char* arg; bool ohneAuswahl; int vorher; int erwartet; };
    // "step" wraps around: 1 back gives 5, and 5 forward gives 1. Without a selection it starts at
    // the matching end. An empty or unreadable step counts as +1. "go" does not wrap but clamps to
    // 1..5, and reads " +3x" as 3.
    const Fall faelle[] = {
        { "step", "-1", true, 0, 5 }, { "step", "1", true, 0, 1 }, { "step", "x", false, 5, 1 }, { "step", "-1", false, 1, 5 },
        { "step", "", false, 3, 4 }, { "go", "0", false, 3, 1 }, { "go", "-7", false, 3, 1 }, { "go", "99", false, 1, 5 },
        { "go", " +3x", false, 1, 3 },
    };
    // Every case starts from a strict restore whose wish is missing: no selection.
    for (const auto& f : faelle)
    {
        SCOPED_TRACE(std::string(f.wort) + " " + f.arg);
        // In a strict slot a wish that is not in the list leaves number 0, which is how the cases
        // without a selection are set up. Otherwise the wish preselects the starting file.
        scanne(f.ohneAuswahl ? tmp.pfad("fehlt.wav") : tmp.pfad(std::to_string(f.vorher) + ".wav"));
        ASSERT_EQ(b.ordner->stand(0).nummer, f.ohneAuswahl ? 0 : f.vorher);
        b.ordner->befehl(befehl(f.wort, "0", f.arg));
        EXPECT_EQ(b.ordner->stand(0).nummer, f.erwartet);
        // One command delivers exactly one file and one status.
        ASSERT_EQ(b.dateien.size(), 1u);
        EXPECT_EQ(b.dateien[0].second, tmp.pfad(std::to_string(f.erwartet) + ".wav"));
        ASSERT_EQ(b.staende.size(), 1u);
        EXPECT_EQ(b.staende[0].second.nummer, f.erwartet);
    }
    // "go" without its number field does nothing.
    b.vergiss();
    b.ordner->befehl(std::string("go") + SampleOrdner::feldTrenner + "0");
    EXPECT_TRUE(b.dateien.empty() && b.staende.empty());

    scanne(tmp.pfad("2.wav"));
    // If a draw could repeat the current file, one in five would, and 50 draws without a repeat
    // would have a chance of only about 0.8^50, or 0.00001.
    for (int i = 0; i < 50; ++i)
    {
        const int alt = b.ordner->stand(0).nummer;
        b.ordner->befehl(befehl("rand", "0", ""));
        const int neu = b.ordner->stand(0).nummer;
        ASSERT_NE(neu, alt);
        ASSERT_GE(neu, 1);
        ASSERT_LE(neu, 5);
    }
}

TEST(SampleOrdner, ZufallBeiEinerUndZweiDateien)
{
    TempOrdner tmp;
    datei(tmp, "1.wav");
    Besitzer b(1);
    b.ordner->ordnerSetzen(0, tmp.ordner().getFullPathName().toStdString(), "", true);
    ASSERT_TRUE(b.warteUndHole(1));
    // With a single file there is no other to draw, so the command must keep number 1 and still
    // return.
    b.ordner->befehl(befehl("rand", "0", ""));
    EXPECT_EQ(b.ordner->stand(0).nummer, 1);
    datei(tmp, "2.wav");
    // The list dates from the walk, so the new file is seen only after the folder is set again.
    b.ordner->ordnerSetzen(0, tmp.ordner().getFullPathName().toStdString(), tmp.pfad("1.wav"), true);
    ASSERT_TRUE(b.warteUndHole());
    for (int i = 0; i < 20; ++i)
    {
        // Goes back to 1 before each draw. The only other file is then 2, which makes the random
        // result predictable.
        b.ordner->befehl(befehl("go", "0", "1"));
        b.ordner->befehl(befehl("rand", "0", ""));
        ASSERT_EQ(b.ordner->stand(0).nummer, 2);
    }
}

TEST(SampleOrdner, BefehleOhneWirkung)
{
    TempOrdner leer;
    Besitzer b(4);
    // Slot 1 has a folder without audio files, so the paging commands meet an empty list rather
    // than an empty slot.
    b.ordner->ordnerSetzen(1, leer.ordner().getFullPathName().toStdString(), "", true);
    ASSERT_TRUE(b.warteUndHole());
    b.vergiss();
    const std::string T(1, SampleOrdner::feldTrenner);
    // Covers paging in an empty list, a scan with an empty or missing path, slots 9 and -1 outside
    // the four, a command word in the wrong case, missing fields, and paths with TAB or LF.
    for (const std::string& t : { befehl("step", "1", "1"), befehl("rand", "1", ""), befehl("go", "1", "3"),
                                  befehl("scan", "0", ""), befehl("scan", "9", "/tmp"), "scan" + T + "9",
                                  befehl("step", "-1", "1"), befehl("Step", "1", "1"), std::string("step"),
                                  std::string(""), befehl("scan", "0", "/a\tb"), befehl("scan", "0", "/a\nb") })
        b.ordner->befehl(t);
    EXPECT_TRUE(b.dateien.empty());
    EXPECT_TRUE(b.staende.empty());
    // The refused scans aimed at slot 0 must not have left a folder there.
    EXPECT_FALSE(b.ordner->hatOrdner(0));

    // A slot field without digits means slot 0; "sync" reports every slot in order.
    b.ordner->befehl(befehl("scan", "x", leer.ordner().getFullPathName().toStdString()));
    // The folder shows at once, before its walk has been collected.
    EXPECT_TRUE(b.ordner->hatOrdner(0));
    b.vergiss();
    b.ordner->befehl("sync");
    // Exactly four, one per slot, even for those without a folder. The pending scan adds none
    // because abholen is not called.
    ASSERT_EQ(b.staende.size(), 4u);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(b.staende[size_t(i)].first, i);
}

TEST(SampleOrdner, PfadeMitTrennzeichenWerdenAbgelehnt)
{
    Besitzer b(1);
    // TAB and LF separate the fields and lines of the state text, so a folder containing them
    // could not be read back.
    for (const std::string& p : { std::string("/tmp/a\tb"), std::string("/tmp/a\nb"), std::string("/tmp/a\x1f b") })
    {
        b.ordner->ordnerSetzen(0, p, "", true);
        EXPECT_FALSE(b.ordner->hatOrdner(0)) << p;
        EXPECT_FALSE(b.ordner->stand(0).sucht);
    }
    EXPECT_TRUE(SampleOrdner::pfadTragbar("/tmp/ä ö/x.wav"));
    EXPECT_FALSE(SampleOrdner::pfadTragbar("x\ty"));
}

TEST(SampleOrdner, StriktBehaeltDenWunschOhneTreffer)
{
    TempOrdner tmp;
    datei(tmp, "a.wav");
    datei(tmp, "b.wav");
    const std::string ordner = tmp.ordner().getFullPathName().toStdString();
    // One line of state text: folder, TAB, wished file, LF. The file does not exist.
    const std::string text = ordner + "\t" + tmp.pfad("weg.wav") + "\n";

    Besitzer strikt(1, true);
    strikt.ordner->zustandSetzen(text, true);
    // A strict slot shows the new folder and wish while the walk is pending.
    EXPECT_TRUE(strikt.ordner->hatOrdner(0));
    EXPECT_EQ(strikt.ordner->zustand(), text);
    ASSERT_TRUE(strikt.warteUndHole());
    EXPECT_TRUE(strikt.dateien.empty());
    ASSERT_EQ(strikt.staende.size(), 1u);
    EXPECT_EQ(strikt.staende[0].second.nummer, 0);
    EXPECT_EQ(strikt.staende[0].second.anzahl, 2);
    // The missing wish is still there after the walk, so saving again does not lose it.
    EXPECT_EQ(strikt.ordner->zustand(), text);

    Besitzer locker(1, false);
    locker.ordner->zustandSetzen(text, true);
    ASSERT_TRUE(locker.warteUndHole());
    // A slot that is not strict falls back to the first file, delivers it and stores it in place
    // of the wish, as the state text below shows.
    ASSERT_EQ(locker.dateien.size(), 1u);
    EXPECT_EQ(locker.dateien[0].second, tmp.pfad("a.wav"));
    EXPECT_EQ(locker.ordner->zustand(), ordner + "\t" + tmp.pfad("a.wav") + "\n");

    // Found wish: selected and reported.
    Besitzer treffer(1, true);
    // The last line may lack its LF.
    treffer.ordner->zustandSetzen(ordner + "\t" + tmp.pfad("b.wav"), true);
    ASSERT_TRUE(treffer.warteUndHole());
    ASSERT_EQ(treffer.dateien.size(), 1u);
    EXPECT_EQ(treffer.dateien[0].second, tmp.pfad("b.wav"));
    EXPECT_EQ(treffer.ordner->stand(0).nummer, 2);
}

TEST(SampleOrdner, ZustandstextJeFach)
{
    TempOrdner tmp;
    datei(tmp, "k.wav");
    Besitzer b(2);
    // With no folder in any slot the text is empty, not a row of blank lines.
    EXPECT_EQ(b.ordner->zustand(), "");
    const std::string ordner = tmp.ordner().getFullPathName().toStdString();
    b.ordner->ordnerSetzen(1, ordner, "", false);
    ASSERT_TRUE(b.warteUndHole());
    const std::string text = b.ordner->zustand();
    // The empty slot 0 still writes its TAB and LF, because a slot is recognised by its line
    // number.
    EXPECT_EQ(text, "\t\n" + ordner + "\t" + tmp.pfad("k.wav") + "\n");
    // Without melden no file callback, only the status.
    EXPECT_TRUE(b.dateien.empty());
    ASSERT_EQ(b.staende.size(), 1u);

    Besitzer c(2);
    c.ordner->zustandSetzen(text, false);
    EXPECT_FALSE(c.ordner->hatOrdner(0));
    EXPECT_TRUE(c.ordner->hatOrdner(1));
    ASSERT_TRUE(c.warteUndHole());
    EXPECT_EQ(c.ordner->zustand(), text);
    // A line whose TAB comes first, and lines beyond the slots, change nothing.
    c.ordner->zustandSetzen("\tx\n\n/ignoriert\tz\n", true);
    EXPECT_EQ(c.ordner->zustand(), text);
}

TEST(SampleOrdner, StandFelder)
{
    TempOrdner tmp;
    datei(tmp, "Kick 01.flac");
    Besitzer b(1);
    // The trailing slash is deliberate: the full path must not get a second one, and the folder
    // name shown is then the whole path.
    const std::string ordner = tmp.ordner().getFullPathName().toStdString() + "/";
    b.ordner->ordnerSetzen(0, ordner, "", true);
    ASSERT_TRUE(b.warteUndHole());
    const auto s = b.ordner->stand(0);
    EXPECT_EQ(s.name, "Kick 01");
    EXPECT_EQ(s.dateiname, "Kick 01.flac");
    EXPECT_EQ(s.ordnerName, ordner);
    EXPECT_EQ(s.ordner, ordner);
    EXPECT_EQ(s.pfad, ordner + "Kick 01.flac");
    // A slot number outside the range gives an empty status instead of reading past the slots.
    EXPECT_EQ(b.ordner->stand(5).anzahl, 0);
    EXPECT_EQ(b.ordner->stand(-1).pfad, "");

    b.vergiss();
    b.ordner->leeren(0);
    // Clearing reports its status at once, without a wake-up or abholen.
    ASSERT_EQ(b.staende.size(), 1u);
    EXPECT_EQ(b.staende[0].second.ordner, "");
    EXPECT_EQ(b.ordner->zustand(), "");
}

// Only the newest request of a slot is stored; a missing folder gives an empty list.
TEST(SampleOrdner, NurDieNeuesteAnfrageZaehlt)
{
    TempOrdner a, z;
    // Three hundred folders give the first walk enough to do that the second request can overtake
    // it.
    for (int i = 0; i < 300; ++i)
        datei(a, "d" + std::to_string(i) + "/x.wav");
    datei(z, "ziel.wav");
    Besitzer b(1);
    b.ordner->ordnerSetzen(0, a.ordner().getFullPathName().toStdString(), "", true);
    b.ordner->ordnerSetzen(0, z.ordner().getFullPathName().toStdString(), "", true);
    ASSERT_TRUE(b.warteUndHole());
    ASSERT_EQ(b.dateien.size(), 1u);
    EXPECT_EQ(b.dateien[0].second, z.pfad("ziel.wav"));
    // No second result follows.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    b.ordner->abholen();
    EXPECT_EQ(b.dateien.size(), 1u);
    // The replaced request must not even wake the owner, so one wake-up is the total for both.
    EXPECT_EQ(b.wecker, 1);

    b.vergiss();
    b.ordner->ordnerSetzen(0, z.pfad("gibtsnicht"), "", true);
    // A missing folder still ends in a wake-up and a result, so an owner waiting for it does not
    // hang.
    ASSERT_TRUE(b.warteUndHole());
    EXPECT_TRUE(b.dateien.empty());
    EXPECT_EQ(b.ordner->stand(0).anzahl, 0);
    EXPECT_EQ(b.ordner->stand(0).nummer, 0);
}

TEST(SampleOrdner, ZerstoerenWaehrendEinesLaufs)
{
    TempOrdner a;
    // Ten files in each of twenty folders: file 45 goes to d5.
    for (int i = 0; i < 200; ++i)
        datei(a, "d" + std::to_string(i % 20) + "/x" + std::to_string(i) + ".wav");
    // Repeated because the moment at which the destructor meets the walk varies from round to
    // round.
    for (int k = 0; k < 5; ++k)
    {
        Besitzer b(1);
        b.ordner->ordnerSetzen(0, a.ordner().getFullPathName().toStdString(), "", true);
        // Destroys only the scanner. The lists live on in b, so a callback during the teardown
        // would show up in them.
        b.ordner.reset();
        EXPECT_TRUE(b.dateien.empty() && b.staende.empty());
    }
}

TEST_F(FuenfDateien, MarkierenWaehltOhneLiefern)
{
    scanne();
    const std::string wurzel = tmp.ordner().getFullPathName().toStdString();
    // The result was collected in scanne, so none is left waiting.
    EXPECT_FALSE(b.ordner->hatFertige());
    struct Fall { std::string pfad; int nummer; };
    // A path that is not in the list, or an empty one, clears the selection instead of keeping
    // number 4.
    const Fall faelle[] = { { wurzel + "/4.wav", 4 }, { wurzel + "/fremd.wav", 0 }, { "", 0 } };
    for (const auto& f : faelle)
    {
        b.ordner->markieren(0, f.pfad);
        EXPECT_EQ(b.ordner->stand(0).nummer, f.nummer) << f.pfad;
    }
    EXPECT_TRUE(b.dateien.empty());
    ASSERT_FALSE(b.staende.empty());   // the status is reported
    // A slot without a folder is left alone.
    b.ordner->markieren(1, wurzel + "/4.wav");
    EXPECT_FALSE(b.ordner->hatOrdner(1));
}
