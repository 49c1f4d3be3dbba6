// The zone sampler's "Match": the weighted pick among ranked index records, the scale of a
// key, the message, and the whole search over an index the library's builder made from
// generated files, with the user folder under a temporary HOME.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>
#include <unistd.h>

#include "probe/grebbin/GrebbinSuche.h"
#include "probe/grebbin/K_grebbin.h"
#include "support/WavKopf.h"

namespace fs = std::filesystem;
using grebbin::kandidatWaehlen;

namespace
{
std::vector<nolm::Treffer> rang(std::initializer_list<float> werte)
{
    std::vector<nolm::Treffer> t;
    int nr = 0;
    for (float w : werte)
        t.push_back({nr++, w, 100.0f * (float) nr});
    return t;
}

const auto alleGut = [](int) { return true; };
} // namespace

TEST(GrebbinSuche, PickSkipsTheExcludedAndPrefersWhatWasNotPickedLately)
{
    std::mt19937 z(7);
    std::vector<int> verlauf;
    for (int i = 0; i < 50; ++i)
    {
        const auto r = kandidatWaehlen(rang({1.0f, 1.0f, 1.0f}), {0}, verlauf, z, 40, alleGut);
        ASSERT_NE(r.nr, 0) << "the current sample is never picked again";
    }
    // With 1 and 2 both in the history the history is all that is left: it is used.
    verlauf = {1, 2};
    EXPECT_GE(kandidatWaehlen(rang({1, 1, 1}), {0}, verlauf, z, 40, alleGut).nr, 1);
    // Record 3 is new: it wins over everything in the history.
    verlauf = {0, 1, 2};
    EXPECT_EQ(kandidatWaehlen(rang({1, 1, 1, 0.01f}), {}, verlauf, z, 40, alleGut).nr, 3);
    EXPECT_EQ(verlauf.back(), 3);
    // The history keeps the last sixteen picks.
    verlauf.clear();
    for (int i = 0; i < 40; ++i)
        kandidatWaehlen(rang({1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}), {}, verlauf, z, 40, alleGut);
    EXPECT_EQ(verlauf.size(), 16u);
}

TEST(GrebbinSuche, PickWeighsByTheSquareOfTheScoreAmongTheBest)
{
    std::mt19937 z(11);
    std::map<int, int> zahl;
    for (int i = 0; i < 2000; ++i)
    {
        std::vector<int> verlauf;
        zahl[kandidatWaehlen(rang({1.0f, 0.5f, 0.0f}), {}, verlauf, z, 40, alleGut).nr]++;
    }
    // Weights 1.001 : 0.251 : 0.001.
    EXPECT_NEAR(zahl[0] / 2000.0, 1.001 / 1.253, 0.04);
    EXPECT_NEAR(zahl[1] / 2000.0, 0.251 / 1.253, 0.04);
    EXPECT_LT(zahl[2], 10);
    // Only the first maxKandidaten entries take part.
    for (int i = 0; i < 200; ++i)
    {
        std::vector<int> verlauf;
        EXPECT_LT(kandidatWaehlen(rang({0.1f, 0.1f, 1.0f, 1.0f}), {}, verlauf, z, 2, alleGut).nr, 2);
    }
}

TEST(GrebbinSuche, UnreadableCandidatesLeaveTheListAndSixtyFourTestsAtMost)
{
    std::mt19937 z(3);
    std::vector<int> verlauf;
    int tests = 0;
    std::vector<nolm::Treffer> viele;
    for (int i = 0; i < 100; ++i)
        viele.push_back({i, 0.5f, 0.0f});
    EXPECT_EQ(kandidatWaehlen(viele, {}, verlauf, z, 40, [&](int) { ++tests; return false; }).nr, -1);
    EXPECT_EQ(tests, 64);
    EXPECT_TRUE(verlauf.empty());
    // A refused record is not drawn again: with one good record among three it is found.
    tests = 0;
    EXPECT_EQ(kandidatWaehlen(rang({1, 1, 1}), {}, verlauf, z, 40, [&](int nr) { ++tests; return nr == 2; }).nr, 2);
    EXPECT_LE(tests, 3);
}

TEST(GrebbinSuche, KeysScalesAndMessages)
{
    struct Fall { int modus; std::vector<double> stufen; };
    for (const auto& f : std::vector<Fall>{ {1, {0, 200, 400, 500, 700, 900, 1100}},
                                            {2, {0, 200, 300, 500, 700, 800, 1000}},
                                            {0, {0, 200, 400, 700, 900}}, {7, {0, 200, 400, 700, 900}} })
    {
        const auto s = grebbin::skalaAusTonart(9, f.modus);
        EXPECT_EQ(s.grundton, 9);
        EXPECT_EQ(s.periodeCent, 1200);
        EXPECT_EQ(s.stufenCent, f.stufen) << f.modus;
    }
    EXPECT_EQ(grebbin::treffMeldung("/a/b/Pad C.wav", 3), "Pad C.wav (+3 st)");
    EXPECT_EQ(grebbin::treffMeldung("/a/b/Pad C.wav", -2), "Pad C.wav (-2 st)");
    EXPECT_EQ(grebbin::treffMeldung("/a/b/Pad C.wav", 0), "Pad C.wav");
    EXPECT_EQ(grebbin::treffMeldung("@start", 0), "Start set");
}

namespace
{
// A mono 16-bit WAV of a steady tone.
void tonSchreiben(const fs::path& pfad, double hz, double sekunden)
{
    const int frames = (int) (48000 * sekunden);
    std::ofstream f(pfad, std::ios::binary);
    auto u16 = [&](uint16_t v) { f.write(reinterpret_cast<const char*>(&v), 2); };
    const auto kopf = vyxtest::wavKopf16Mono(48000, uint32_t(frames) * 2);
    f.write(kopf.data(), (std::streamsize) kopf.size());
    for (int i = 0; i < frames; ++i)
        u16(uint16_t(int16_t(10000.0 * std::sin(i * 2.0 * M_PI * hz / 48000.0))));
}

template <class F>
bool warte(F bedingung, int sekunden)
{
    const auto ende = std::chrono::steady_clock::now() + std::chrono::seconds(sekunden);
    while (std::chrono::steady_clock::now() < ende)
    {
        if (bedingung())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

std::string feld(const std::string& json, const std::string& name)
{
    const auto i = json.find("\"" + name + "\":");
    if (i == std::string::npos)
        return {};
    auto a = i + name.size() + 3;
    if (json[a] == '"')
        return json.substr(a + 1, json.find('"', a + 1) - a - 1);
    return json.substr(a, json.find_first_of(",}]", a) - a);
}
} // namespace

// The whole search: a folder of generated tones is scanned and indexed by the library's
// builder, "Match" picks one of them as the main sample, a second "Match" another one, and
// two clicks in a row never run two searches at once.
TEST(GrebbinSuche, MatchLoadsAFileFromTheBuiltIndex)
{
    const fs::path heim = fs::temp_directory_path() / ("grebbin_suche_" + std::to_string(::getpid()));
    fs::remove_all(heim);
    fs::create_directories(heim / "Klaenge");
    setenv("HOME", heim.c_str(), 1);
    unsetenv("XDG_CONFIG_HOME");
    // A lone sine establishes no key, and the key model's guesses for four of them need not fit
    // each other's scales; the names give each a key with a relative partner among the others.
    const std::pair<double, const char*> toene[] = {{220.0, "Am"}, {261.63, "Cmaj"}, {329.63, "Em"}, {392.0, "Gmaj"}};
    std::vector<std::string> dateien;
    for (const auto& [hz, tonart] : toene)
    {
        const auto p = heim / "Klaenge" / ("Tone " + std::to_string((int) hz) + " " + tonart + ".wav");
        tonSchreiben(p, hz, 2.0);
        dateien.push_back(p.string());
    }
    {
        vyxvst::K_grebbin k;
        k.vorbereiten(48000);
        // Before any scan there is no index.
        k.extra("passend", "");
        ASSERT_TRUE(warte([&] { return feld(k.anzeigeJson(), "pm") == "No index yet: add a folder and press Scan"; }, 60))
            << k.anzeigeJson();

        k.dialogGewaehlt((heim / "Klaenge").string());
        k.extra("scanadd", (heim / "Klaenge").string());
        k.extra("scanstart", "");
        ASSERT_TRUE(warte([&] { return feld(k.anzeigeJson(), "ld") == "2"; }, 240)) << k.anzeigeJson();

        // A second click while the first search runs does nothing; one that comes after it has
        // ended (the test thread may be held up between the two) is a second search. Either way
        // no two searches run at once, and once they are done the message names the pick.
        const auto fertig = [&](int mindestens) {
            return warte([&] { return !k.sucheAktiv() && std::stoi(feld(k.anzeigeJson(), "pz")) >= mindestens; }, 60);
        };
        k.extra("passend", "");
        k.extra("passend", "");
        ASSERT_TRUE(fertig(1)) << k.anzeigeJson();
        const int gesucht = std::stoi(feld(k.anzeigeJson(), "pz"));
        EXPECT_LE(gesucht, 2);
        const std::string erste = k.slotWeg(0);
        EXPECT_NE(std::find(dateien.begin(), dateien.end(), erste), dateien.end()) << erste;
        const std::string m = feld(k.anzeigeJson(), "pm");
        EXPECT_EQ(m.rfind(grebbin::slotAnzeigeName(erste), 0), 0u) << m << " for " << erste;

        k.extra("passend", "");
        ASSERT_TRUE(fertig(gesucht + 1)) << k.anzeigeJson();
        EXPECT_NE(k.slotWeg(0), erste) << "the main sample's own record is not picked again";
        EXPECT_EQ(feld(k.anzeigeJson(), "pz"), std::to_string(gesucht + 1));
    }
    fs::remove_all(heim);
}
