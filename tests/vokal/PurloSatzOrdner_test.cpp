// Choosing, levelling and writing an imported set: the ranking, the crest rule, the period,
// consonant round robin, the WAV bytes, the set name and the folder placement with its undo.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <regex>
#include "PurloFixturen.h"
#include "vokal/purlo/EinleseSignal.h"
#include "vokal/purlo/SatzAuswahl.h"
#include "vokal/purlo/SatzOrdner.h"

using namespace vyxquib;
using vyxtest::tempOrdner;
namespace fs = std::filesystem;

namespace
{
// Tones are held by shared pointer, so comparing two lists in these tests compares which tones
// they hold, not equal values.
std::shared_ptr<Ton> ton(int datei, int vokal, int streuung, int dauer)
{
    auto t = std::make_shared<Ton>();
    t->dateiIndex = datei;
    t->vokal = vokal;
    t->streuung = streuung;
    t->dauerMs = dauer;
    return t;
}

// Sorted, because a directory is listed in no fixed order and the tests compare whole lists.
std::vector<std::string> inhalt(const fs::path& o)
{
    std::vector<std::string> n;
    for (const auto& e : fs::recursive_directory_iterator(o)) n.push_back(fs::relative(e.path(), o).string());
    std::sort(n.begin(), n.end());
    return n;
}

std::string lesen(const fs::path& p)
{
    std::ifstream i(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(i), {});
}

// The smallest content the folder writer takes. It writes the text as given, so the JSON needn't
// be a real set. With kons false the consonant fields stay empty and no consonant files are
// expected.
SatzDateien dateien(bool kons)
{
    SatzDateien d;
    d.satzAudio = { 0.5f, -0.5f };
    d.satzJson = "{\"neu\":1}";
    if (kons)
    {
        d.konsAudio = { 0.1f };
        d.konsJson = "{\"kons\":1}";
    }
    return d;
}
} // namespace

TEST(PurloSatzOrdner, RankingAlternatesVowelsAndFiles)
{
    const auto a = ton(0, 2, 3, 900), b = ton(0, 2, 3, 1200), c = ton(0, -1, 1, 500);
    // a and b have equal streuung, so the longer b goes first. c has another vowel and comes
    // between them, although its own streuung is the lowest of the three.
    EXPECT_EQ(toeneOrdnen({ a, b, c }), (TonListe { b, c, a }));
    const auto A1 = ton(0, 1, 1, 900), A2 = ton(0, 1, 2, 900), A3 = ton(0, 1, 3, 900), B1 = ton(1, 1, 4, 900);
    // B1 has the highest streuung but comes from another file, so it moves up to second place.
    // After that file 0 is the only one left and its tones follow in order.
    EXPECT_EQ(toeneOrdnen({ A1, A2, A3, B1 }), (TonListe { A1, B1, A2, A3 }));
    TonListe viele;
    for (int i = 0; i < 5; ++i) viele.push_back(ton(0, 0, i, 900));
    notenlisteKuerzen(viele, 1);
    EXPECT_EQ(viele.size(), 3u) << "T = 1 cuts five tones to three";
}

TEST(PurloSatzOrdner, CrestRuleDropsTonesBelowTheQuantileAndLevelsTheRest)
{
    TonListe toene;
    std::vector<double> h = { 0.05, 0.20 };
    // Together with the two values above this makes 40 levels, ending at 0.58. The 5 % quantile
    // lies at position 0.05 * 39 = 1.95, between 0.20 and 0.21, which gives 0.2095. The two lowest
    // tones fall below it and 38 remain.
    for (int i = 0; i < 38; ++i) h.push_back(0.21 + 0.01 * i);
    for (double v : h)
    {
        auto t = ton(0, 0, 0, 900);
        t->klang = { 1.0f, -1.0f };
        // The tone peaks at 1 and is brought to a peak of -1 dBFS. Dividing by that factor here
        // makes its level afterwards exactly v.
        t->pegel = v / std::pow(10.0, -1.0 / 20.0);
        toene.push_back(t);
    }
    const double L = pegelAngleichen(toene);
    EXPECT_NEAR(L, 0.2095, 1e-9);
    EXPECT_EQ(toene.size(), 38u);

    auto einzeln = ton(0, 0, 0, 900);
    einzeln->klang = { 0.5f, -0.25f, 0.1f };
    einzeln->pegel = 0.3;
    TonListe eins { einzeln };
    const double L1 = pegelAngleichen(eins);
    EXPECT_NEAR(einzeln->klang[0], std::pow(10.0, -1.0 / 20.0), 1e-6) << "peak exactly -1 dBFS";
    // The peak goes from 0.5 to about 0.8913, so the level 0.3 becomes about 0.5348. A single tone
    // is its own quantile and isn't dropped.
    EXPECT_NEAR(L1, std::pow(10.0, -1.0 / 20.0) * 0.3 / 0.5, 1e-12);
    // A constant signal has no period to measure, so the one of the note is used: note 69 is 440
    // Hz, and 48000 / 440 rounds to 109.091.
    EXPECT_NEAR(std::floor(periodeBestimmen(std::vector<float>(100, 0.1f), 0, 69) * 1000 + 0.5) / 1000, 109.091, 1e-9);
}

TEST(PurloSatzOrdner, ConsonantsAreTakenRoundRobinOverFiles)
{
    std::vector<KonsonantKandidat> klassen[4];
    // 65 candidates from three files, all in class 1, of which 40 are kept. Taken in turn, the
    // third file runs out after 5 and the other two share the rest.
    const int je[3] = { 30, 30, 5 };
    for (int d = 0; d < 3; ++d)
        for (int i = 0; i < je[d]; ++i)
        {
            KonsonantKandidat k;
            k.klang = { 0.5f, 0.2f };
            k.vokalPegel = 0.2;
            k.dateiIndex = d;
            klassen[1].push_back(k);
        }
    const auto e = konsonantenBauen(klassen, 0.1, -20.0);
    // Each consonant takes its 2 samples and a gap of 64 frames, so 40 of them fill 2640 frames.
    EXPECT_EQ(e.audio.size(), 40u * 66u);
    EXPECT_NE(e.json.find("\"kons\":[0,40,0,0]"), std::string::npos) << e.json;
    // The set's level of -20 dB is 0.1, half the vowel level of 0.2. The gain is therefore 0.5 and
    // the first sample goes from 0.5 to 0.25.
    EXPECT_FLOAT_EQ(e.audio[0], 0.25f) << "scaled so the vowel would sit at the set's level";
    std::vector<KonsonantKandidat> keine[4];
    EXPECT_TRUE(konsonantenBauen(keine, 0.1, -20.0).audio.empty());
}

TEST(PurloSatzOrdner, WavBytesAndSetNames)
{
    const std::string w = wavKodieren({ 1.0f, -0.5f }, 48000);
    // 44 header bytes and two samples of 3 bytes each. The RIFF size at byte 4 leaves out the
    // first 8 bytes, which gives 42, and the data size at byte 40 is 6.
    ASSERT_EQ(w.size(), 50u);
    EXPECT_EQ(w.substr(0, 4), "RIFF");
    EXPECT_EQ((unsigned char) w[4], 42);
    EXPECT_EQ((unsigned char) w[40], 6);
    // Samples are scaled by 8388607 and stored low byte first. -0.5 gives -4194303.5, which is
    // rounded up to -4194303, the bytes 01 00 C0. The length 6 is passed because the text contains
    // a zero byte.
    EXPECT_EQ(w.substr(44), std::string("\xFF\xFF\x7F\x01\x00\xC0", 6));
    // Values beyond full scale are held at the ends of the 24-bit range, 7FFFFF and 800000, and
    // NaN becomes silence.
    EXPECT_EQ(wavKodieren({ 2.0f, -2.0f, 0.5f, NAN }, 48000).substr(44), std::string("\xFF\xFF\x7F\x00\x00\x80\x00\x00\x40\x00\x00\x00", 12));

    struct Fall
    {
        const char* quelle;
        const char* name;
    };
    // The name is the last part of the path, with either kind of slash, cut to ten characters.
    // Underscores and dots turn into spaces, accents are dropped, and signs without a plain letter
    // are left out. Nothing usable, such as three underscores or broken UTF-8, gives an empty
    // name.
    const Fall faelle[] = { { "/x/Chor Alt 2024/", "Chor Alt 2" }, { "/x/a_b.c", "a b c" }, { "/x/___", "" },
                            { "C:\\x\\Take\\", "Take" },        { "/x/\xC3\x89t\xC3\xA9", "Ete" },  { "/x/\xE2\x82\xAC uro", "uro" },
                            { "/x/\xFF\xFE", "" } };
    for (const auto& f : faelle) EXPECT_EQ(satzNameBilden(f.quelle), f.name) << f.quelle;
    // The time uses hyphens in place of colons, so the stamp can be part of a file name on other
    // systems too.
    EXPECT_TRUE(std::regex_match(zeitStempel(), std::regex("\\d{4}-\\d\\d-\\d\\dT\\d\\d-\\d\\d-\\d\\d-\\d{3}Z")));
}

TEST(PurloSatzOrdner, ASecondSetMovesTheFirstIntoPreviousSets)
{
    const auto o = tempOrdner("zweimal");
    const auto ziel = o / "User";
    // An empty return text means success; otherwise it is the message for the user.
    ASSERT_EQ(satzOrdnerSchreiben(ziel.string(), "/quelle/Erste", dateien(true)), "");
    EXPECT_EQ(inhalt(ziel), (std::vector<std::string> { "VYX Purlo Kons.json", "VYX Purlo Kons.wav", "VYX Purlo Name.txt",
                                                         "VYX Purlo Set.json", "VYX Purlo Set.wav" }));
    EXPECT_EQ(lesen(ziel / "VYX Purlo Name.txt"), "Erste\n");
    ASSERT_EQ(satzOrdnerSchreiben(ziel.string(), "/quelle/Zweite", dateien(false)), "");
    EXPECT_EQ(lesen(ziel / "VYX Purlo Name.txt"), "Zweite\n");
    EXPECT_FALSE(fs::exists(ziel / "VYX Purlo Kons.wav")) << "the old consonants went with the old set";
    std::vector<fs::path> vorige;
    // The subfolder's name isn't known beforehand, so it is found by listing. There must be
    // exactly one after a single replacement.
    for (const auto& e : fs::directory_iterator(ziel / "Previous sets")) vorige.push_back(e.path());
    ASSERT_EQ(vorige.size(), 1u);
    EXPECT_EQ(lesen(vorige[0] / "VYX Purlo Name.txt"), "Erste\n");
    EXPECT_TRUE(fs::exists(vorige[0] / "VYX Purlo Kons.json"));

    // Only old consonants: they go aside under "-k"; a lone name file is just replaced.
    const auto k = o / "NurKons";
    fs::create_directories(k);
    std::ofstream(k / "VYX Purlo Kons.wav") << "alt";
    std::ofstream(k / "VYX Purlo Kons.json") << "alt";
    ASSERT_EQ(satzOrdnerSchreiben(k.string(), "/q/Neu", dateien(false)), "");
    EXPECT_FALSE(fs::exists(k / "VYX Purlo Kons.wav"));
    const auto kv = fs::directory_iterator(k / "Previous sets")->path().filename().string();
    EXPECT_EQ(kv.substr(kv.size() - 2), "-k");
    const auto n = o / "NurName";
    fs::create_directories(n);
    std::ofstream(n / "VYX Purlo Name.txt") << "alt";
    ASSERT_EQ(satzOrdnerSchreiben(n.string(), "/q/Neu", dateien(false)), "");
    EXPECT_FALSE(fs::exists(n / "Previous sets"));
}

// Running as root, permissions do not stop a write: a file where a folder is expected does.
TEST(PurloSatzOrdner, FailuresLeaveTheFolderAsItWasWithoutTemporaryFiles)
{
    const auto o = tempOrdner("fehler");
    std::ofstream(o / "Datei") << "kein Ordner";
    EXPECT_EQ(satzOrdnerSchreiben((o / "Datei" / "User").string(), "/q/x", dateien(false)), "import: cannot create target folder");

    const auto ziel = o / "User";
    ASSERT_EQ(satzOrdnerSchreiben(ziel.string(), "/q/Erste", dateien(false)), "");
    const auto vorher = inhalt(ziel);
    // With a plain file under this name the first set can't be moved aside, so the second write
    // has to give up and undo what it had prepared.
    std::ofstream(ziel / "Previous sets") << "a file in the way";
    // This set brings consonants and the first had none, so a half-finished write would show as
    // extra files in the list below.
    EXPECT_EQ(satzOrdnerSchreiben(ziel.string(), "/q/Zweite", dateien(true)), "import: cannot create Previous sets folder");
    auto nachher = inhalt(ziel);
    EXPECT_EQ(nachher, (std::vector<std::string> { "Previous sets", "VYX Purlo Name.txt", "VYX Purlo Set.json", "VYX Purlo Set.wav" }));
    EXPECT_EQ(lesen(ziel / "VYX Purlo Name.txt"), "Erste\n");
    fs::remove(ziel / "Previous sets");

    for (const auto& n : inhalt(ziel)) EXPECT_EQ(n.find(".tmp-"), std::string::npos) << n;

    // Cancelled after the temporary files: a folder made for this run is gone again.
    std::atomic<bool> flagge { true };
    // laufAbbruch is shared by the whole program and points to a local flag here. It must be
    // cleared before flagge goes out of scope, or later tests would read a dead variable.
    laufAbbruch = &flagge;
    // EXPECT and not ASSERT, so the pointer is cleared on the next line even when nothing is
    // thrown.
    EXPECT_THROW(satzOrdnerSchreiben((o / "Neu").string(), "/q/x", dateien(false)), Abbruch);
    laufAbbruch = nullptr;
    EXPECT_FALSE(fs::exists(o / "Neu"));
}
