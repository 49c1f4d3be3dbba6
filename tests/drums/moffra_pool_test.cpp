// moffra's sample pool and loader through the kernel: a folder tree made here (tiny WAVs,
// links, hidden and archive folders) gives the list, labels, counts and cap; references
// resolve inside the pool folders only; dropped and referenced samples load on the worker,
// become audible on their track, and failed ones are tried again.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>
#include <sys/stat.h>
#include "../bibliothek/Fixturen.h"
#include "drums/moffra/K_moffra.h"
#include "drums/moffra/KlangAnalyse.h"
#include "drums/moffra/NamenText.h"
#include "support/SeitenPfadFall.h"

using vyxvst::K_moffra;
namespace fs = std::filesystem;

namespace
{
juce::var status(K_moffra& k) { return juce::JSON::parse(juce::String(k.anzeigeJson())); }
juce::var pool(K_moffra& k) { return status(k)["pool"]; }

// Waits, with room for a loaded machine, until the condition holds.
bool warte(const std::function<bool()>& bedingung, double sekunden = 60)
{
    const auto ende = std::chrono::steady_clock::now() + std::chrono::duration<double>(sekunden);
    while (!bedingung())
    {
        if (std::chrono::steady_clock::now() > ende)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

bool fertig(K_moffra& k) { return (int) pool(k)["busy"] == 0; }

std::vector<std::string> texte(const juce::var& v)
{
    std::vector<std::string> s;
    for (int i = 0; v.isArray() && i < v.size(); ++i)
        s.push_back(v[i].toString().toStdString());
    return s;
}

// A state text with this "ui", over the kernel's own pattern.
std::string mitUi(K_moffra& k, const juce::var& ui)
{
    juce::var z = juce::JSON::parse(juce::String(k.zustand()));
    z.getDynamicObject()->setProperty("ui", ui);
    return juce::JSON::toString(z, true).toStdString();
}

juce::var bezug(const std::string& wurzel, const std::string& pfad)
{
    auto* o = new juce::DynamicObject();
    o->setProperty("root", juce::String::fromUTF8(wurzel.c_str()));
    o->setProperty("path", juce::String::fromUTF8(pfad.c_str()));
    return juce::var(o);
}

// "ui" with the given folders and track 0's sample reference.
juce::var ui(const std::vector<std::string>& ordner, const juce::var& probe = {})
{
    auto* u = new juce::DynamicObject();
    juce::Array<juce::var> f, spuren;
    for (const auto& o : ordner)
        f.add(juce::String::fromUTF8(o.c_str()));
    for (int t = 0; t < 5; ++t)
    {
        auto* s = new juce::DynamicObject();
        if (t == 0 && probe.isObject())
            s->setProperty("sample", probe);
        spuren.add(juce::var(s));
    }
    u->setProperty("folders", f);
    u->setProperty("tracks", spuren);
    return juce::var(u);
}

struct Pool : ::testing::Test
{
    bibtest::TempOrdner tmp;
    std::unique_ptr<K_moffra> k = std::make_unique<K_moffra>();

    // The user chose the test's folder in the host's dialog: the page may name what lies in it.
    void SetUp() override
    {
        k->vorbereiten(1024);
        k->dialogGewaehlt(tmp.ordner().getFullPathName().toStdString());
    }

    std::string pfad(const std::string& rel) const { return tmp.pfad(rel); }
    void wav(const std::string& rel, std::vector<float> x = bibtest::sinus(2400, 220, 48000))
    {
        // Written under a plain name and renamed: JUCE's writer knows no ".WAVE" nor byte names.
        fs::create_directories(fs::u8path(pfad(rel)).parent_path());
        ASSERT_TRUE(bibtest::schreibeAudio(juce::File(juce::String::fromUTF8(pfad("neu.wav").c_str())), { std::move(x) }, 48000));
        fs::rename(fs::u8path(pfad("neu.wav")), fs::u8path(pfad(rel)));
    }
    void datei(const std::string& rel, const std::string& inhalt = "x")
    {
        fs::create_directories(fs::u8path(pfad(rel)).parent_path());
        std::ofstream(fs::u8path(pfad(rel)), std::ios::binary) << inhalt;
    }
    // Class and how of each listed file, keyed by label TAB path.
    std::map<std::string, std::pair<int, int>> liste()
    {
        std::map<std::string, std::pair<int, int>> m;
        const juce::var l = juce::JSON::parse(juce::String::fromUTF8(k->abfrage(2).c_str()));
        for (int i = 0; i < l.size(); ++i)
            m[l[i][0].toString().toStdString() + "\t" + l[i][1].toString().toStdString()] = { (int) l[i][2], (int) l[i][3] };
        return m;
    }
    void ordner(const std::string& p)
    {
        k->extra("moffra_ordner", p);
        ASSERT_TRUE(warte([&] { return fertig(*k); }));
    }
    int sv() { return (int) status(*k)["sv"]; }
};
} // namespace

TEST_F(Pool, FolderTreeGivesListLabelsAndCounts)
{
    wav("Drums/Kick/808.wav");
    wav("Drums/Kick Loop 120.wav");
    wav("Drums/OH 01.wav");
    wav("Drums/kick.WAVE");
    datei("Drums/snare.Mp3");
    datei("Drums/song.m4a");
    wav("Drums/001.wav", bibtest::sinus(4800, 3000, 48000));
    datei("Drums/002.wav", "not audio at all");
    wav("Drums/.hidden.wav");
    wav("Drums/.git/kick.wav");
    wav("Drums/__MACOSX/snare.wav");
    wav("Drums/Sub/__MACOSX/Deep/clap.wav");
    datei("Drums/kick.caf");
    datei("Drums/notes.txt");
    wav("Elsewhere/Snare 9.wav");
    wav("Elsewhere/Deep/clap.wav");
    ASSERT_TRUE(bibtest::verknuepfe(juce::File(pfad("Drums/Linked Snare.wav")), juce::File(pfad("Elsewhere/Snare 9.wav"))));
    ASSERT_TRUE(bibtest::verknuepfe(juce::File(pfad("Drums/LinkedDir")), juce::File(pfad("Elsewhere/Deep"))));
    ASSERT_EQ(::mkfifo(pfad("Drums/pipe.wav").c_str(), 0600), 0);
    wav("Second/Drums/Tom 1.wav");
    ASSERT_TRUE(bibtest::verknuepfe(juce::File(pfad("Third")), juce::File(pfad("Elsewhere/Deep"))));

    const int v0 = (int) pool(*k)["v"];
    ordner(pfad("Drums"));
    ordner(pfad("Second/Drums"));
    ordner(pfad("Missing"));
    ordner(pfad("Third"));
    const auto l = liste();
    const std::map<std::string, std::pair<int, int>> erwartet = {
        { "Drums\tKick/808.wav", { 0, 0 } },      { "Drums\tKick Loop 120.wav", { 10, 0 } },
        { "Drums\tOH 01.wav", { 4, 0 } },         { "Drums\tkick.WAVE", { 0, 0 } },
        { "Drums\tsnare.Mp3", { 1, 0 } },         { "Drums\tsong.m4a", { 10, 0 } },
        { "Drums\tLinked Snare.wav", { 1, 0 } },  { "Drums\t002.wav", { 10, 3 } },
        { "Drums~2\tTom 1.wav", { 6, 0 } },       { "Third\tclap.wav", { 2, 0 } },
    };
    for (const auto& [name, klasse] : erwartet)
    {
        ASSERT_TRUE(l.count(name)) << name;
        EXPECT_EQ(l.at(name), klasse) << name;
    }
    // The unnamed tone was classified by its sound: a drum class, not unknown.
    ASSERT_TRUE(l.count("Drums\t001.wav"));
    EXPECT_EQ(l.at("Drums\t001.wav").second, 1);
    EXPECT_LE(l.at("Drums\t001.wav").first, 8);
    EXPECT_EQ(l.size(), erwartet.size() + 1);

    const juce::var p = pool(*k);
    EXPECT_EQ((int) p["n"], (int) l.size());
    EXPECT_EQ((int) p["done"], (int) l.size());
    EXPECT_EQ((int) p["cap"], 0);
    EXPECT_EQ((int) p["ana"], 0);
    EXPECT_GT((int) p["v"], v0);
    const std::vector<int> zaehler = { 2, 2, 1, 0, 1, 0, 1, 0, 0, 0, 3 };
    int summe = 0;
    for (int c = 0; c < 11; ++c)
        summe += (int) p["counts"][c];
    EXPECT_EQ(summe, (int) l.size());
    for (int c : { 0, 1, 2, 4, 6, 10 })
        EXPECT_EQ((int) p["counts"][c], zaehler[(size_t) c] + (l.at("Drums\t001.wav").first == c ? 1 : 0)) << c;
    EXPECT_EQ(texte(p["folders"]), (std::vector<std::string> { "Drums", "Drums~2", "Missing", "Third" }));
    EXPECT_EQ(texte(p["missing"]), (std::vector<std::string> { pfad("Missing") }));
}

TEST_F(Pool, FolderCommandsKeepTheListAndAlwaysRescan)
{
    fs::create_directories(fs::u8path(pfad("a/Drums")));
    fs::create_directories(fs::u8path(pfad("b/Drums")));
    const auto marken = [&] { return texte(pool(*k)["folders"]); };
    ordner(pfad("a/Drums"));
    ordner(pfad("b/Drums"));
    EXPECT_EQ(marken(), (std::vector<std::string> { "Drums", "Drums~2" }));
    const struct { const char* befehl; std::string wert; std::vector<std::string> danach; } schritte[] = {
        { "moffra_ordner", pfad("a/Drums"), { "Drums", "Drums~2" } },        // already listed
        { "moffra_ordner_weg", "Nothing", { "Drums", "Drums~2" } },          // no such label
        { "moffra_ordner", pfad("b") + "/", { "Drums", "Drums~2", "root" } }, // trailing separator
        { "moffra_ordner_weg", "Drums", { "Drums", "root" } },               // the other moves up
        { "moffra_rescan", "", { "Drums", "root" } },
    };
    for (const auto& s : schritte)
    {
        const int v = (int) pool(*k)["v"];
        k->extra(s.befehl, s.wert);
        ASSERT_TRUE(warte([&] { return fertig(*k); }));
        EXPECT_EQ(marken(), s.danach) << s.befehl << " " << s.wert;
        EXPECT_GT((int) pool(*k)["v"], v) << s.befehl;
    }
    for (int i = 0; i < 25; ++i)
        k->extra("moffra_ordner", pfad("x" + std::to_string(i)));
    ASSERT_TRUE(warte([&] { return fertig(*k); }));
    EXPECT_EQ(marken().size(), 20u);
    // The folders are saved with the state, in the user's text.
    const juce::var z = juce::JSON::parse(juce::String(k->zustand()));
    EXPECT_EQ(z["ui"]["folders"][1].toString().toStdString(), pfad("b") + "/");
}

TEST_F(Pool, ListingStopsAtTwentyThousandFiles)
{
    fs::create_directories(fs::u8path(pfad("Viele")));
    for (int i = 0; i < 20000; ++i)
        std::ofstream(fs::u8path(pfad("Viele/kick " + std::to_string(i) + ".wav")));
    ordner(pfad("Viele"));
    EXPECT_EQ((int) pool(*k)["n"], 20000);
    EXPECT_EQ((int) pool(*k)["cap"], 0);
    std::ofstream(fs::u8path(pfad("Viele/kick extra.wav")));
    k->extra("moffra_rescan", "");
    // Whenever the status shows the listing running, its entries come in whole batches behind the files found.
    ASSERT_TRUE(warte([&] {
        const juce::var p = pool(*k);
        if ((int) p["busy"] == 1 && (int) p["ana"] == 0)
        {
            EXPECT_LE((int) p["done"], 20000);
            EXPECT_LE((int) p["n"], (int) p["done"]);
            EXPECT_EQ((int) p["n"] % 500, 0);
        }
        return (int) p["busy"] == 0;
    }));
    EXPECT_EQ((int) pool(*k)["done"], 20000);
    EXPECT_EQ((int) pool(*k)["n"], 20000);
    EXPECT_EQ((int) pool(*k)["cap"], 1);
    EXPECT_EQ((int) pool(*k)["counts"][0], 20000);
}

TEST_F(Pool, ReferencesResolveInsidePoolFoldersOnly)
{
    wav("x/Drums/Kick/808.wav");
    wav("y/Drums/Kick/808.wav");
    wav("y/Drums/Only/here.wav");
    wav("secret.wav");
    datei("x/Drums/plain.txt");
    ASSERT_EQ(::mkfifo(pfad("x/Drums/pipe.wav").c_str(), 0600), 0);
    ordner(pfad("x/Drums"));
    ordner(pfad("y/Drums"));
    const std::string x = pfad("x/Drums"), y = pfad("y/Drums");
    const struct { std::string bezug, datei; } faelle[] = {
        { "Drums\nKick/808.wav", x + "/Kick/808.wav" },
        { "Drums~2\nKick/808.wav", y + "/Kick/808.wav" },
        { "Drums\nOnly/here.wav", y + "/Only/here.wav" },     // another folder, same relative path
        { "\nKick/808.wav", x + "/Kick/808.wav" },
        { "\n" + pfad("secret.wav"), pfad("secret.wav") },    // a dropped file
        { "Drums\n../../secret.wav", "" },
        { "Drums\nKick/../../../secret.wav", "" },
        { "\n../secret.wav", "" },
        { "Drums\n" + pfad("secret.wav"), "" },               // absolute paths only without a label
        { "\n" + x + "/plain.txt", "" },                      // no audio file
        { "\n" + x + "/pipe.wav", "" },                       // no regular file
        { "Drums\npipe.wav", "" },
        { "Drums\nKick", "" },                                // a folder
        { "Kick/808.wav", "" },
        { "", "" },
    };
    for (const auto& f : faelle)
        EXPECT_EQ(k->sampleAufloesen(f.bezug), f.datei) << f.bezug;
}

TEST_F(Pool, LoadedStateWalksNeitherRootNorHome)
{
    wav("heim/Kick.wav");
    const char* alt = std::getenv("HOME");
    const std::string altHeim = alt ? alt : "";
    ::setenv("HOME", pfad("heim").c_str(), 1);
    k->ladeZustand(mitUi(*k, ui({ "/", pfad("heim") })));
    ASSERT_TRUE(warte([&] { return fertig(*k); }));
    EXPECT_EQ((int) pool(*k)["n"], 0);
    EXPECT_EQ(texte(pool(*k)["skipped"]), (std::vector<std::string> { "/", pfad("heim") }));
    // The user's own rescan walks them (here the home folder, after taking the root away).
    k->extra("moffra_ordner_weg", "root");
    ASSERT_TRUE(warte([&] { return fertig(*k); }));
    EXPECT_EQ((int) pool(*k)["n"], 1);
    EXPECT_EQ(texte(pool(*k)["skipped"]), std::vector<std::string> {});
    ::setenv("HOME", altHeim.c_str(), 1);
}

TEST_F(Pool, FolderCommandAddsNeitherRootNorHome)
{
    wav("heim/Kick.wav");
    wav("Drums/Snare.wav");
    struct Heim
    {
        std::string alt = std::getenv("HOME") ? std::getenv("HOME") : "";
        ~Heim() { ::setenv("HOME", alt.c_str(), 1); }
    } heim;
    ::setenv("HOME", pfad("heim").c_str(), 1);
    for (const std::string& o : { std::string("/"), pfad("heim"), pfad("heim") + "/", pfad("Drums/../heim") })
    {
        ordner(o);
        EXPECT_EQ(texte(pool(*k)["folders"]), std::vector<std::string> {}) << o;
        EXPECT_EQ((int) pool(*k)["n"], 0) << o;
    }
    // A dropped folder goes the same way.
    k->extra("abwurf", pfad("heim"));
    ASSERT_TRUE(warte([&] { return fertig(*k); }));
    EXPECT_EQ(texte(pool(*k)["folders"]), std::vector<std::string> {});
    ordner(pfad("Drums"));
    EXPECT_EQ(texte(pool(*k)["folders"]), (std::vector<std::string> { "Drums" }));
    EXPECT_EQ((int) pool(*k)["n"], 1);
}

TEST_F(Pool, DroppedWavBecomesAudibleOnItsTrack)
{
    std::vector<float> ton = bibtest::sinus(24000, 440, 48000, 0.8f);
    wav("drop/Thing.wav", ton);
    const auto stimmen = [&](K_moffra& kern) {
        kern.extra("preview", "2:0.9");
        float l[256], r[256];
        kern.rechne(l, r, 256);
        return kern.klingendeStimmen();
    };
    auto ohne = std::make_unique<K_moffra>();
    ohne->vorbereiten(1024);
    const int synth = stimmen(*ohne);

    std::vector<std::pair<int, float>> echos;
    k->parameterEcho = [&](int i, float v) { echos.push_back({ i, v }); };
    k->extra("spur", "2");
    const int sv0 = sv(), ab0 = (int) status(*k)["ab"];
    k->extra("abwurf", pfad("drop/Thing.wav"));
    EXPECT_EQ((int) status(*k)["ab"], ab0 + 1);
    EXPECT_EQ(echos, (std::vector<std::pair<int, float>> { { 37, 0.5f } }));
    const juce::var spur = juce::JSON::parse(juce::String(k->zustand()))["ui"]["tracks"][2];
    EXPECT_EQ(spur["sample"]["root"].toString(), "");
    EXPECT_EQ(spur["sample"]["path"].toString().toStdString(), pfad("drop/Thing.wav"));
    EXPECT_EQ(spur["kit"].size(), 1);
    ASSERT_TRUE(warte([&] { return sv() > sv0 && (int) status(*k)["ss"][2] == 2; }));
    EXPECT_EQ(stimmen(*k), synth + 1);
    const juce::var huellen = juce::JSON::parse(juce::String(k->abfrage(4)));
    EXPECT_TRUE(huellen[0].isVoid());
    EXPECT_NEAR((double) huellen[2]["dur"], 0.5, 0.001);
    EXPECT_GT(huellen[2]["a"].size(), 10);
    // A file that is no audio, and a missing one, change nothing.
    datei("drop/notes.txt");
    k->extra("abwurf", pfad("drop/notes.txt"));
    k->extra("abwurf", pfad("drop/gone.wav"));
    EXPECT_EQ((int) status(*k)["ab"], ab0 + 1);
}

TEST_F(Pool, FailedSamplesHaveAClearStateAndAreTriedAgain)
{
    datei("P/song.m4a", std::string(4096, 'm'));
    wav("P/Quiet Kick.wav", std::vector<float>(4800, 0.0f));
    ordner(pfad("P"));
    int sv0 = sv();
    // The m4a is listed but does not load; the page sees the attempt and the track's state.
    k->ladeZustand(mitUi(*k, ui({ pfad("P") }, bezug("P", "song.m4a"))));
    ASSERT_TRUE(warte([&] { return sv() > sv0; }));
    EXPECT_EQ((int) status(*k)["ss"][0], 3);
    EXPECT_TRUE(juce::JSON::parse(juce::String(k->abfrage(4)))[0].isVoid());

    // A silent file fails, and loads once it is repaired.
    sv0 = sv();
    k->ladeZustand(mitUi(*k, ui({ pfad("P") }, bezug("P", "Quiet Kick.wav"))));
    ASSERT_TRUE(warte([&] { return sv() > sv0; }));
    EXPECT_EQ((int) status(*k)["ss"][0], 3);
    sv0 = sv();
    k->extra("moffra_rescan", "");   // a rescan tries it again
    ASSERT_TRUE(warte([&] { return sv() > sv0; }));
    EXPECT_EQ((int) status(*k)["ss"][0], 3);
    wav("P/Quiet Kick.wav", bibtest::sinus(9600, 100, 48000));
    ASSERT_TRUE(warte([&] { return (int) status(*k)["ss"][0] == 2; }));
    EXPECT_FALSE(juce::JSON::parse(juce::String(k->abfrage(4)))[0].isVoid());
    // A reference into nowhere is not found.
    k->ladeZustand(mitUi(*k, ui({ pfad("P") }, bezug("P", "nothing.wav"))));
    EXPECT_EQ((int) status(*k)["ss"][0], 4);
}

TEST_F(Pool, NamesThatAreNoUtf8ComeBackFromThePage)
{
    const std::string name = "Kick \xFF\xFE.wav";
    wav("Roh\xE9/" + name);
    ordner(pfad("Roh\xE9"));
    const std::string liste = k->abfrage(2);
    ASSERT_TRUE(juce::CharPointer_UTF8::isValidString(liste.c_str(), (int) liste.size()));
    const juce::var l = juce::JSON::parse(juce::String::fromUTF8(liste.c_str(), (int) liste.size()));
    ASSERT_EQ(l.size(), 1);
    EXPECT_EQ((int) l[0][2], 0);
    const std::string st = k->anzeigeJson();
    EXPECT_TRUE(juce::CharPointer_UTF8::isValidString(st.c_str(), (int) st.size()));
    // The page sends the row back as the track's sample, together with the folders the state carries.
    const int sv0 = sv();
    const juce::var z = juce::JSON::parse(juce::String::fromUTF8(k->zustand().c_str()));
    k->ladeZustand(mitUi(*k, ui(texte(z["ui"]["folders"]), bezug(l[0][0].toString().toStdString(), l[0][1].toString().toStdString()))));
    ASSERT_TRUE(warte([&] { return sv() > sv0; }));
    EXPECT_EQ((int) status(*k)["ss"][0], 2);
    EXPECT_EQ(moffra::namenRoh(texte(z["ui"]["folders"])[0]), pfad("Roh\xE9"));
}

TEST_F(Pool, DroppedFolderBecomesTheSelectedTracksPoolFolder)
{
    wav("Mine/Kicks/a.wav");
    k->extra("spur", "3");
    const int ab0 = (int) status(*k)["ab"];
    k->extra("abwurf", pfad("Mine/Kicks"));
    ASSERT_TRUE(warte([&] { return fertig(*k); }));
    EXPECT_EQ(texte(pool(*k)["folders"]), std::vector<std::string> { "Kicks" });
    EXPECT_EQ((int) pool(*k)["n"], 1);
    EXPECT_EQ((int) status(*k)["ab"], ab0 + 1);
    const juce::var z = juce::JSON::parse(juce::String(k->zustand()));
    EXPECT_EQ(z["ui"]["tracks"][3]["ordner"].toString(), "Kicks");
    // The same through the page's command, for another track; a bad track number does nothing.
    k->extra("spur_ordner", "1|" + pfad("Mine/Kicks"));
    k->extra("spur_ordner", "7|" + pfad("Mine"));
    ASSERT_TRUE(warte([&] { return fertig(*k); }));
    EXPECT_EQ(juce::JSON::parse(juce::String(k->zustand()))["ui"]["tracks"][1]["ordner"].toString(), "Kicks");
    EXPECT_EQ(texte(pool(*k)["folders"]), std::vector<std::string> { "Kicks" });
    EXPECT_EQ((int) status(*k)["ab"], ab0 + 2);
}

// The page may name only paths the host handed over: a folder the folder dialog returned, a
// drop, or a file in a chosen folder. Any other path in a folder command, a drop or a page's
// pattern text ("muster") is refused with a status text: no folder is added, no track gets
// the file, and the saved state keeps neither. Paths the kernel holds from a state stay.
TEST(PoolSeite, PagePathsOnlyForWhatTheHostHandedOver)
{
    const vyxtest::SeitenPfadFall f([](const std::string& p) {
        ASSERT_TRUE(bibtest::schreibeAudio(juce::File(juce::String::fromUTF8(p.c_str())), { bibtest::sinus(2400, 220, 48000) }, 48000));
    });
    K_moffra k;
    k.vorbereiten(1024);
    k.dialogGewaehlt(f.gewaehlt);
    const auto spurProbe = [&](int t) { return juce::JSON::parse(juce::String(k.zustand()))["ui"]["tracks"][t]["sample"]; };
    for (const auto& pfad : f.abgelehnt())
    {
        const std::pair<const char*, std::string> befehle[] = {
            { "moffra_ordner", moffra::namenJson(pfad) }, { "spur_ordner", "1|" + pfad }, { "abwurf", pfad },
            { "muster", mitUi(k, ui({ pfad }, bezug("", pfad))) } };
        for (const auto& [name, wert] : befehle)
        {
            SCOPED_TRACE(std::string(name) + " " + pfad);
            k.extra(name, wert);
            ASSERT_TRUE(warte([&] { return fertig(k); }));
            const juce::var s = status(k);
            EXPECT_EQ(s["pathMsg"].toString(), "path not chosen in a file dialog");
            EXPECT_EQ(texte(s["pool"]["folders"]), std::vector<std::string> {});
            EXPECT_EQ((int) s["ab"], 0);
            // A relative reference may stay: it names a file inside the pool's folders only.
            EXPECT_FALSE(spurProbe(0)["path"].toString().startsWithChar('/')) << k.zustand();
        }
    }
    EXPECT_TRUE(fs::exists(f.kopie)) << "a drop copy the page named was touched";

    // The chosen folder, a track's folder in it, a file in it dropped on the page's track.
    k.extra("moffra_ordner", moffra::namenJson(f.gewaehlt));
    ASSERT_TRUE(warte([&] { return fertig(k) && (int) pool(k)["n"] == 1; }));
    EXPECT_EQ(texte(pool(k)["folders"]), std::vector<std::string> { "gewaehlt" });
    EXPECT_FALSE(status(k).hasProperty("pathMsg"));
    k.extra("spur_ordner", "2|" + f.gewaehlt);
    EXPECT_EQ(juce::JSON::parse(juce::String(k.zustand()))["ui"]["tracks"][2]["ordner"].toString(), "gewaehlt");
    k.extra("abwurf", f.drinnen);
    EXPECT_EQ(spurProbe(0)["path"].toString().toStdString(), f.drinnen);
    // A saved state's absolute path: the page may clear it and send it back (its undo).
    k.ladeZustand(mitUi(k, ui({ f.gewaehlt }, bezug("", f.draussen))));
    k.extra("muster", mitUi(k, ui({ f.gewaehlt })));
    EXPECT_FALSE(spurProbe(0).isObject());
    k.extra("muster", mitUi(k, ui({ f.gewaehlt }, bezug("", f.draussen))));
    EXPECT_EQ(spurProbe(0)["path"].toString().toStdString(), f.draussen);
    EXPECT_FALSE(status(k).hasProperty("pathMsg"));
}

TEST(Laden, WaveformOverview)
{
    const auto punkte = [](const std::string& j) {
        const auto a = j.find('['), b = j.find(']');
        return b == a + 1 ? 0 : (int) std::count(j.begin() + (long) a, j.begin() + (long) b, ',') + 1;
    };
    std::vector<float> x(100, 0.25f);
    EXPECT_EQ(vyxvst::K_moffra::huellenJson(x, 100 / 48000.0), "{\"a\":[1.000],\"dt\":0.0100,\"dur\":0.0021}");
    // 1000 samples: two points over samples 0..959; the loud tail past them is not looked at.
    x.assign(1000, 0.5f);
    x[100] = 1.0f;
    x[999] = 4.0f;
    EXPECT_EQ(vyxvst::K_moffra::huellenJson(x, 1), "{\"a\":[1.000,0.500],\"dt\":0.0100,\"dur\":1.0000}");
    x.assign((size_t) moffra::maxSampleLaenge, 0.1f);
    const std::string j = vyxvst::K_moffra::huellenJson(x, 5.9);
    EXPECT_EQ(punkte(j), 295);
    EXPECT_NE(j.find("\"dt\":0.0200"), std::string::npos);
    EXPECT_EQ(vyxvst::K_moffra::huellenJson(std::vector<float>(10, 0.0f), 0), "{\"a\":[0.000],\"dt\":0.0100,\"dur\":0.0000}");
}
