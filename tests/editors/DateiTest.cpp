/*
 * Checks how files reach a module: chosen in a dialog, sent by the page as base64 text, or dropped
 * on the window. Each test hands input to a function of the file service and then reads the
 * commands recorded in TestModul's k.befehle, their order included, and its start flag. The Ordner
 * fixture registers the file rules and gives each test a directory of its own, since several tests
 * write files, change permissions or plant links.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include "DateiDienst.h"
#include "TestModul.h"
#include "host/ModulBeschreibung.h"
#include "zandrup/ModulAnmeldungen.h"

using namespace vyxvst;
using vyxtest::TestModul;

namespace
{
using F = juce::FileBrowserComponent;
juce::Array<juce::var> A(std::initializer_list<juce::var> l) { return juce::Array<juce::var>(l); }
using Seite = DateiAnnahme::Seite;

// The file rules of the sample-taking modules, as their descriptions give them; the
// modules already built register their real descriptions.
void dateiModuleRegistrieren()
{
    grebbinAnmelden();
    struct Zeile { const char* kennung; DateiAnnahme dateien; std::vector<std::string> arten; };
    const Zeile zeilen[] = {
        { "moffra", { true, false, false, Seite::keine, "" }, {} },
        { "cyrrel", { true, false, false, Seite::keine, "" }, {} },
        { "yorvald", { true, false, false, Seite::keine, "" }, {} },
        { "purlo", { true, false, true, Seite::keine, "" }, {} },
        { "scrivane", { true, true, false, Seite::ablegen, "" }, {} },
        { "pyrrel", { true, true, false, Seite::wegwerfKopie, "" }, {} },
        { "colvane", { true, true, false, Seite::fitDrop, "Choose a one-shot or Colvane fit patch" }, { ".json" } },
    };
    // Runs again for each test that needs the rules, so within one process the same kennung is
    // registered repeatedly.
    for (const auto& z : zeilen)
    {
        ModulBeschreibung b;
        b.kennung = z.kennung;
        // A null Kern will do, because the commands checked here land in TestModul's own k.
        b.kernFabrik = [] { return std::unique_ptr<Kern>(); };
        b.dateien = z.dateien;
        b.dateiArten = z.arten;
        registriereModul(std::move(b));
    }
}

struct Ordner : ::testing::Test
{
    // Supplies only an unused name; SetUp makes a directory of it. TearDown deletes recursively
    // because TemporaryFile's own cleanup does not remove a directory that still has content.
    juce::TemporaryFile tmp;
    juce::File wurzel;
    void SetUp() override
    {
        dateiModuleRegistrieren();
        wurzel = tmp.getFile();
        wurzel.createDirectory();
    }
    void TearDown() override { wurzel.deleteRecursively(); }
    // Returns the absolute path of a one-character file, so a name such as a.wav is judged by its
    // extension and not by any audio in it.
    juce::String datei(const char* name)
    {
        auto f = wurzel.getChildFile(name);
        f.replaceWithText("x");
        return f.getFullPathName();
    }
};
} // namespace

TEST(Dialog, RowsByKind)
{
    // A plain TEST has no SetUp to register the rules, and the colvane row takes its title and its
    // *.json pattern from them.
    dateiModuleRegistrieren();
    struct Fall { const char* art; const char* kennung; const char* titel; const char* muster; int flags; };
    // The kind is matched first: cyrrel_dir gives the folder dialog even for grebbin. fit_sample
    // depends on the module as well: colvane gets its own title and *.json, while pyrrel gets the
    // general audio dialog. Kinds are case-sensitive, so IMPORT ends up at the audio dialog too.
    const Fall faelle[] = {
        { "import", "purlo", "Import vocals: choose a folder", "*", F::openMode | F::canSelectFiles | F::canSelectDirectories },
        { "cyrrel_save", "cyrrel", "Export: choose a file name", "*", F::saveMode | F::warnAboutOverwriting },
        { "cyrrel_open", "cyrrel", "Import: choose a file", "*", F::openMode | F::canSelectFiles },
        { "cyrrel_dir", "grebbin", "Choose a folder", "*", F::openMode | F::canSelectDirectories },
        { "datei", "yorvald", "Load audio", "*.wav;*.aif;*.aiff;*.flac;*.mp3;*.ogg;*.m4a;*.caf", F::openMode | F::canSelectFiles },
        { "fit_sample", "colvane", "Choose a one-shot or Colvane fit patch",
          "*.wav;*.aif;*.aiff;*.flac;*.mp3;*.ogg;*.m4a;*.caf;*.json", F::openMode | F::canSelectFiles },
        { "fit_sample", "pyrrel", "Load audio", "*.wav;*.aif;*.aiff;*.flac;*.mp3;*.ogg;*.m4a;*.caf", F::openMode | F::canSelectFiles },
        { "IMPORT", "purlo", "Load audio", "*.wav;*.aif;*.aiff;*.flac;*.mp3;*.ogg;*.m4a;*.caf", F::openMode | F::canSelectFiles },
    };
    for (auto& f : faelle)
    {
        const auto d = dialogArt(f.art, f.kennung);
        EXPECT_EQ(d.titel, f.titel) << f.art;
        EXPECT_EQ(d.muster, f.muster) << f.art;
        EXPECT_EQ(d.flags, f.flags) << f.art;
    }
    // With an empty kennung the suggested name can only come from the kind.
    EXPECT_EQ(dialogArt("cyrrel_save", "").start.getFileName(), "cyrrel.txt");
}

TEST_F(Ordner, DialogResultsAndActions)
{
    const auto wav = juce::File(datei("a.wav"));
    // An empty File is what a cancelled dialog yields. An open dialog for audio also turns down a
    // folder and a path that does not exist.
    EXPECT_FALSE(ergebnisGueltig(dialogArt("datei", ""), juce::File()));
    EXPECT_TRUE(ergebnisGueltig(dialogArt("datei", ""), wav));
    EXPECT_FALSE(ergebnisGueltig(dialogArt("datei", ""), wurzel));
    EXPECT_FALSE(ergebnisGueltig(dialogArt("datei", ""), wurzel.getChildFile("fehlt.wav")));
    EXPECT_TRUE(ergebnisGueltig(dialogArt("import", ""), wurzel));
    // A save dialog must accept a file that is not there yet.
    EXPECT_TRUE(ergebnisGueltig(dialogArt("cyrrel_save", ""), wurzel.getChildFile("neu.txt")));

    TestModul m;
    m.id = "purlo";
    ergebnisAnwenden(m, "import", dialogArt("import", "purlo"), wurzel);
    ASSERT_EQ(m.k.befehle.size(), 2u);
    // The choice has to reach the kernel before the import it applies to. The value is text with
    // six decimals, as std::to_string writes a float; WindowDrops sets werte[2] to 3 and expects
    // 3.000000 here.
    EXPECT_EQ(m.k.befehle[0], std::make_pair(std::string("satzwahl"), std::string("2.000000")));
    EXPECT_EQ(m.k.befehle[1].first, "import");
    // The flag starts out true and is cleared once a file has been handed over, which takes the
    // start card away.
    EXPECT_FALSE(m.start.load());

    TestModul g;
    g.id = "grebbin";
    ergebnisAnwenden(g, "slot3", dialogArt("slot3", "grebbin"), wav);
    // For a slot the dialog kind itself becomes the command name, with the full path as its value.
    EXPECT_EQ(g.k.befehle.at(0), std::make_pair(std::string("slot3"), wav.getFullPathName().toStdString()));
    EXPECT_FALSE(g.start.load());

    TestModul c;
    c.id = "cyrrel";
    ergebnisAnwenden(c, "cyrrel_dir", dialogArt("cyrrel_dir", "cyrrel"), wurzel);
    // A dialog whose answer goes to the page only tells the kernel the chosen path, which its
    // page file commands are then held to; the start card stays.
    ASSERT_EQ(c.k.befehle.size(), 1u);
    EXPECT_EQ(c.k.befehle[0], std::make_pair(std::string("dialogGewaehlt"), wurzel.getFullPathName().toStdString()));
    EXPECT_TRUE(c.start.load());
}

TEST(Base64, StopsAtTheFirstInvalidCharacter)
{
    struct Fall { const char* ein; std::string aus; };
    // Padding may be missing: the last group bG8 still yields "lo". In aGFs!bG8= the group aGFs
    // gives "hal" and everything from the exclamation mark on is dropped. The last row covers the
    // two special characters: / is 63, + is 62 and 8 is 60, which make the bytes ff and ef.
    const Fall faelle[] = { { "aGFsbG8=", "hallo" }, { "aGFsbG8", "hallo" }, { "aGFs!bG8=", "hal" }, { "", "" },
                            { "%%%", "" }, { "/+8=", "\xff\xef" } };
    for (auto& f : faelle)
        EXPECT_EQ(base64Lesen(f.ein).toString().toStdString(), f.aus) << f.ein;
}

TEST_F(Ordner, DropFolderIsPrivate)
{
    const auto o = dropOrdner(wurzel);
    ASSERT_TRUE(o.isDirectory());
    EXPECT_TRUE(o.getFileName().startsWith("VYX_Scrivane_Drop-"));
    struct stat st {};
    // lstat looks at the entry itself, where stat would follow a link and report its target.
    ASSERT_EQ(::lstat(o.getFullPathName().toRawUTF8(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // A folder that others may write into is refused.
    ::chmod(o.getFullPathName().toRawUTF8(), 0777);
    EXPECT_EQ(dropOrdner(wurzel), juce::File());
    // The path must be free again, or symlink would fail with EEXIST and the last check would meet
    // the old folder instead of a link.
    o.deleteRecursively();
    // So is a link planted in its place.
    wurzel.getChildFile("ziel").createDirectory();
    ::symlink(wurzel.getChildFile("ziel").getFullPathName().toRawUTF8(), o.getFullPathName().toRawUTF8());
    // The link leads to a real directory, so a check that followed it would find nothing to object
    // to.
    EXPECT_EQ(dropOrdner(wurzel), juce::File());
}

TEST_F(Ordner, PageDropOfFileContents)
{
    const auto o = dropOrdner(wurzel);
    struct Fall { const char* kennung; juce::Array<juce::var> a; bool schreibt; const char* befehl; };
    // Only the first row may write. The others fail on empty content, content that decodes to no
    // bytes, a missing second argument, a name made of dots alone, and a module without a row in
    // the rules above.
    const Fall faelle[] = {
        { "scrivane", A({ "a/b:c.wav", "aGFsbG8=" }), true, "sample" },
        { "scrivane", A({ "leer.wav", "" }), false, nullptr },
        { "scrivane", A({ "kaputt.wav", "!!!" }), false, nullptr },
        { "scrivane", A({ "nur.wav" }), false, nullptr },
        { "scrivane", A({ "..", "aGFsbG8=" }), false, nullptr },
        { "tavrik", A({ "x.wav", "aGFsbG8=" }), false, nullptr },
    };
    for (auto& f : faelle)
    {
        TestModul m;
        m.id = f.kennung;
        const auto antwort = vyxDrop(m, f.a, o).toString();
        if (f.schreibt)
        {
            ASSERT_EQ(m.k.befehle.size(), 1u);
            EXPECT_EQ(m.k.befehle[0].first, f.befehl);
            // The page is told the same path that the kernel received.
            EXPECT_EQ(antwort.toStdString(), m.k.befehle[0].second);
            EXPECT_EQ(juce::File(antwort).getParentDirectory(), o);
            EXPECT_EQ(juce::File(antwort).loadFileAsString(), "hallo");
            // Unlike a window drop, a drop through the page leaves the start flag set.
            EXPECT_TRUE(m.start.load());
        }
        else
        {
            EXPECT_EQ(antwort, "") << f.a[0].toString();
            EXPECT_TRUE(m.k.befehle.empty());
        }
    }
    // The slash and the colon are removed from a/b:c.wav rather than treated as a path, leaving
    // abc.wav directly in the drop folder.
    EXPECT_TRUE(o.getChildFile("abc.wav").existsAsFile());

    // A private temporary copy: a random name kept apart from the drop folder, readable by
    // the user alone, never a file the page named.
    for (int i = 0; i < 2; ++i)
    {
        TestModul m;
        m.id = "pyrrel";
        const auto antwort = vyxDrop(m, A({ "../x.WAV", "aGFsbG8=" }), o).toString();
        ASSERT_EQ(m.k.befehle.size(), 1u);
        EXPECT_EQ(m.k.befehle[0].first, "sample");
        EXPECT_EQ(antwort.toStdString(), m.k.befehle[0].second);
        const juce::File f(antwort);
        EXPECT_TRUE(f.getFileName().startsWith("drop-"));
        // Of the page's name only the extension survives, in lower case.
        EXPECT_EQ(f.getFileExtension(), ".wav");
        EXPECT_NE(f.getParentDirectory(), o);
        // The copy lies exactly one directory below wurzel, in a sibling of the drop folder.
        EXPECT_EQ(f.getParentDirectory().getParentDirectory(), wurzel);
        EXPECT_EQ(f.loadFileAsString(), "hallo");
        struct stat st {};
        ASSERT_EQ(::lstat(antwort.toRawUTF8(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        EXPECT_FALSE(o.getChildFile("x.WAV").exists());
    }
    // The temporary-copy route must refuse the same bad input as the drop folder does, without
    // sending a command.
    for (const auto& a : { A({ "leer.wav", "" }), A({ "kaputt.wav", "!!!" }), A({ "nur.wav" }) })
    {
        TestModul m;
        m.id = "pyrrel";
        EXPECT_EQ(vyxDrop(m, a, o).toString(), "");
        EXPECT_TRUE(m.k.befehle.empty());
    }

    TestModul c;
    c.id = "colvane";
    EXPECT_EQ(vyxDrop(c, A({ "fit:1.json", "e30=" }), o).toString(), "fit1.json");
    ASSERT_EQ(c.k.befehle.size(), 1u);
    EXPECT_EQ(c.k.befehle[0].first, "fit_drop");
    // The fit patch travels inside the command: cleaned name, separator 0x1f, then the base64 text
    // still encoded (e30= stands for {}). The literal is split because a hex escape takes in every
    // hex digit that follows, so \x1fe30 would be read as one character.
    EXPECT_EQ(c.k.befehle[0].second, "fit1.json\x1f" "e30=");
}

TEST_F(Ordner, WindowDrops)
{
    const auto wav = datei("s.WAV");
    const auto txt = datei("t.txt");
    const auto json = datei("fit.json");
    const auto ordner = wurzel.getFullPathName();
    struct Fall { const char* kennung; juce::StringArray pfade; bool nimmt; const char* befehl; juce::String pfad; };
    // The first path the module accepts wins and the rest are ignored: grebbin passes over the
    // text file to reach the wav, and for pyrrel the order decides between folder and file. A
    // folder is sent as abwurf; a single file is abwurf for grebbin but sample for pyrrel and
    // colvane. The upper-case extension of s.WAV counts as audio, and the moffra row shows that
    // relative and missing paths are refused.
    const Fall faelle[] = {
        { "grebbin", { txt }, false, nullptr, {} },
        { "grebbin", { ordner }, true, "abwurf", ordner },
        { "grebbin", { txt, wav }, true, "abwurf", wav },
        { "pyrrel", { ordner, wav }, true, "abwurf", ordner },
        { "pyrrel", { wav, ordner }, true, "sample", wav },
        { "pyrrel", { json }, false, nullptr, {} },
        { "colvane", { json }, true, "sample", json },
        { "scrivane", { ordner }, true, "abwurf", ordner },
        { "tavrik", { wav }, false, nullptr, {} },
        { "moffra", { "relative.wav", wurzel.getChildFile("fehlt.wav").getFullPathName() }, false, nullptr, {} },
    };
    for (auto& f : faelle)
    {
        TestModul m;
        m.id = f.kennung;
        // The answer given while files hover must agree with what the drop then does, or the
        // window would offer a drop it refuses.
        EXPECT_EQ(abwurfInteressant(f.kennung, f.pfade), f.nimmt) << f.kennung;
        EXPECT_EQ(dateienAbwerfen(m, f.pfade), f.nimmt) << f.kennung;
        // An accepted drop clears the start flag; a refused one must leave it set.
        EXPECT_EQ(m.start.load(), ! f.nimmt);
        if (f.nimmt)
        {
            ASSERT_EQ(m.k.befehle.size(), 1u);
            EXPECT_EQ(m.k.befehle[0].first, f.befehl);
            EXPECT_EQ(m.k.befehle[0].second, f.pfad.toStdString());
        }
        else
            EXPECT_TRUE(m.k.befehle.empty());
    }
    TestModul p;
    p.id = "purlo";
    // This value has to turn up as 3.000000 in the satzwahl command, which again comes before the
    // drop itself.
    p.werte[2] = 3.0f;
    EXPECT_TRUE(dateienAbwerfen(p, { ordner }));
    ASSERT_EQ(p.k.befehle.size(), 2u);
    EXPECT_EQ(p.k.befehle[0], std::make_pair(std::string("satzwahl"), std::string("3.000000")));
    EXPECT_EQ(p.k.befehle[1].first, "abwurf");
}
