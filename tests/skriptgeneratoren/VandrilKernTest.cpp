// vandril's kernel on its worker: the script's own-parameter and remote-parameter lines
// reaching the host's callbacks, page file commands held to the paths the dialog returned,
// presets by index, the state text, an id per instance and a page value meeting the page's
// next command. The worker runs on wall time, so each step waits for its outcome with a
// generous bound.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "vandril/K_vandril.h"

using vyxvst::K_vandril;

namespace
{
const std::string kette = "[{\"uid\":7,\"name\":\"VYX Tavrik\",\"inst\":1,\"p\":[[3,\"Tone\",0.5],[4,\"Decay\",0.2]]}]";

struct Aufbau
{
    // beschaeftigt: the host's lock is always taken, only the chain's picture answers.
    explicit Aufbau(bool beschaeftigt = false)
    {
        k.parameterEcho = [this](int i, float v) {
            std::lock_guard<std::mutex> l(sperre);
            echo.emplace_back(i, v);
        };
        k.setzeFremdParameter = [this](int uid, int i, double v, int) {
            std::lock_guard<std::mutex> l(sperre);
            fremd.emplace_back(uid, i, v);
        };
        k.folgeModule = [beschaeftigt] { return beschaeftigt ? std::string() : kette; };
        if (beschaeftigt)
            k.folgeModuleLesen = [](char* ziel, int kapazitaet) {
                if ((int) kette.size() > kapazitaet)
                    return -1;
                std::copy(kette.begin(), kette.end(), ziel);
                return (int) kette.size();
            };
        k.transport(true, 120.0, 0.0, 4.0);
    }
    // Polls like a page until the condition holds (at most 60 s).
    bool bis(const std::function<bool()>& fertig)
    {
        for (int i = 0; i < 12000; ++i)
        {
            seite += k.abfrage(0);
            dialog += k.abfrage(1);
            vyxvst::KernEreignis e[64];
            k.notenAbholen(e, 64);
            {
                std::lock_guard<std::mutex> l(sperre);
                if (fertig())
                    return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }
    bool zeigt(const std::string& t) { return bis([&] { return seite.find(t) != std::string::npos; }); }
    void befehl(const std::string& t) { k.extra("cyrrelBefehl", t); }

    K_vandril k;
    std::mutex sperre;
    std::vector<std::pair<int, float>> echo;
    std::vector<std::tuple<int, int, double>> fremd;
    std::string seite, dialog;
};

TEST(VandrilKern, TableAndPrograms)
{
    Aufbau a;
    EXPECT_EQ(a.k.paramAnzahl(), 23);
    EXPECT_STREQ(a.k.paramInfo(12)->id, "n_gate");
    EXPECT_EQ(a.k.presetZahl(), 78);
    EXPECT_STREQ(a.k.presetName(23), "Euclid 3 of 8");
    EXPECT_STREQ(a.k.presetName(78), "");
    EXPECT_EQ(a.k.abfrage(2), "");
    Aufbau b;
    EXPECT_NE(a.k.geraetId(), b.k.geraetId());
}

// Choice rows carry words, one per step, as the page and the host show them.
TEST(VandrilKern, ChoicesHaveTheirWords)
{
    K_vandril k;
    struct Fall { int index; int stufe; const char* wort; };
    const Fall faelle[] = {{4, 1, "On"}, {7, 1, "Continuous"}, {9, 0, "Major"}, {9, 13, "Chromatic"},
                           {14, 60, "C4"}, {14, 0, "C-1"}, {14, 127, "G9"}, {17, 7, "16"}, {21, 0, "1/32"}};
    for (const auto& f : faelle)
    {
        const char* const* w = k.paramAuswahl(f.index);
        ASSERT_NE(w, nullptr) << k.paramInfo(f.index)->id;
        int n = 0;
        while (w[n] != nullptr) ++n;
        EXPECT_EQ(n, (int) std::lround(k.paramInfo(f.index)->max - k.paramInfo(f.index)->min) + 1) << k.paramInfo(f.index)->id;
        ASSERT_LT(f.stufe, n);
        EXPECT_STREQ(w[f.stufe], f.wort);
    }
    EXPECT_EQ(k.paramAuswahl(12), nullptr);   // Gate is a number
}

TEST(VandrilKern, OwnAndRemoteParameterLinesReachTheHost)
{
    Aufbau a;
    ASSERT_TRUE(a.zeigt("Ready")) << a.seite;
    a.befehl("u_melodie\x1fn_gate\x1f" "500");   // clamped to the row's 200
    ASSERT_TRUE(a.bis([&] {
        for (const auto& e : a.echo)
            if (e.first == 12 && e.second == 200.0f)
                return true;
        return false;
    }));

    // Pole 1 on the instrument's "Tone": continuous mode drives it while the transport runs.
    // Two labels make no known row: the instrument is an unknown one.
    ASSERT_TRUE(a.zeigt("%22s%22%3A%22Unknown%20instrument%22")) << a.seite.substr(0, 3000);
    a.befehl("u_pole\x1f" "0\x1fziel\x1fTone");
    a.k.setzeParam(7, 1.0f);
    ASSERT_TRUE(a.bis([&] {
        for (const auto& [uid, i, v] : a.fremd)
            if (uid == 7 && i == 3 && std::isfinite(v))
                return true;
        return false;
    })) << a.seite.substr(0, 2000);
    a.befehl("u_pole\x1f" "0\x1f" "art\x1f" "2");   // back to a controller: the parameter is released
    ASSERT_TRUE(a.bis([&] {
        for (const auto& [uid, i, v] : a.fremd)
            if (uid == 7 && i == 3 && std::isnan(v))
                return true;
        return false;
    }));
}

// An offline block holds the host's lock while it waits for the worker, so the host cannot
// answer with the chain then: the worker reads the chain's picture, which needs no lock, and
// still finds the instrument after it.
TEST(VandrilKern, ABusyHostLeavesTheChainToItsPicture)
{
    Aufbau a(true);
    EXPECT_TRUE(a.zeigt("%22s%22%3A%22Unknown%20instrument%22")) << a.seite.substr(0, 3000);
}

TEST(VandrilKern, FileCommandsOnlyForPathsTheDialogReturned)
{
    namespace fs = std::filesystem;
    const fs::path ordner = fs::temp_directory_path() / ("vandril_kern_" + std::to_string(::getpid()));
    fs::remove_all(ordner);
    const std::string gewaehlt = (ordner / "mein").string(), fremd = (ordner / "fremd.json").string();
    Aufbau a;
    ASSERT_TRUE(a.zeigt("Ready"));

    a.k.extra("cyrrelDatei", "save\x1f" + gewaehlt);   // not from the dialog: refused
    a.k.extra("cyrrelDatei", "write\x1f" + fremd + "\x1f" "boese");
    a.k.dialogGewaehlt(gewaehlt);
    a.k.extra("cyrrelDatei", "save\x1f" + gewaehlt);
    ASSERT_TRUE(a.zeigt("Exported 5 points to mein.json")) << a.seite.substr(0, 400);
    EXPECT_NE(a.seite.find("[\"__datei\",\"" + gewaehlt + ".json\""), std::string::npos);

    a.k.extra("cyrrelDatei", "write\x1f" + gewaehlt + ".json\x1f{\"pts\":[{\"th\":1,\"r\":0.5}]}\x1f" "bleibt");
    ASSERT_TRUE(a.bis([&] { return fs::exists(gewaehlt + ".json"); }));
    std::ifstream ein(gewaehlt + ".json");
    const std::string inhalt((std::istreambuf_iterator<char>(ein)), std::istreambuf_iterator<char>());
    EXPECT_EQ(inhalt, "{\"pts\":[{\"th\":1,\"r\":0.5}]}\x1f" "bleibt");   // the rest after the second separator
    EXPECT_FALSE(fs::exists(gewaehlt + ".json.vyxtmp"));
    EXPECT_FALSE(fs::exists(fremd));

    a.k.extra("cyrrelDatei", "write\x1f" + gewaehlt + ".json\x1f{\"pts\":[{\"th\":1,\"r\":0.5}]}");
    ASSERT_TRUE(a.bis([&] { return fs::file_size(gewaehlt + ".json") < inhalt.size(); }));
    a.k.extra("cyrrelDatei", "open\x1f" + gewaehlt + ".json");
    ASSERT_TRUE(a.zeigt("Imported 1 points from mein.json"));
    fs::remove_all(ordner);
}

TEST(VandrilKern, PresetsStateAndMalformedTexts)
{
    Aufbau a;
    ASSERT_TRUE(a.zeigt("Ready"));
    a.k.presetGewaehlt(78);
    a.k.presetGewaehlt(23);
    ASSERT_TRUE(a.zeigt("Preset: Euclid 3 of 8"));
    EXPECT_EQ(a.seite.find("Preset: Init"), std::string::npos);
    ASSERT_TRUE(a.bis([&] { return a.k.zustand().size() > 10; }));
    const std::string stand = a.k.zustand();
    EXPECT_EQ(a.k.abfrage(3), stand);
    for (const char* boese : {"x", "", "{\"kein\":1}", "nur text"})
    {
        a.k.ladeZustand(boese);
        EXPECT_EQ(a.k.zustand(), stand) << boese;
    }

    Aufbau b;
    b.k.ladeZustand(stand);
    EXPECT_EQ(b.k.zustand(), stand);
    ASSERT_TRUE(b.zeigt("Ready"));
    ASSERT_TRUE(b.bis([&] { return b.seite.find("\"pts\"") != std::string::npos; }));
    // Three points of "Euclid 3 of 8" came back with the state.
    const auto p = b.seite.rfind("\"pts\"");
    const std::string teil = b.seite.substr(p, 4000);
    size_t n = 0;
    for (size_t i = teil.find("%22id%22"); i != std::string::npos; i = teil.find("%22id%22", i + 1))
        ++n;
    EXPECT_GE(n, 3u);
}
} // namespace

// The note-ons (host sample, note) of an offline bounce: 1.3 s stopped, then 2.9 s playing;
// vorher runs on the fresh kernel, before its script is ready, nachher after 1.07 s.
std::vector<std::array<int64_t, 2>> gespielteNoten(const std::function<void(K_vandril&)>& vorher,
                                                   const std::function<void(K_vandril&)>& nachher = {})
{
    K_vandril k;
    k.setzeRate(48000.0);
    if (vorher)
        vorher(k);
    std::vector<std::array<int64_t, 2>> v;
    vyxvst::KernEreignis e[256];
    for (int64_t b = 0, pos = 0; b < 400; ++b, pos += 512)
    {
        if (b == 100 && nachher)
            nachher(k);
        k.transport(b >= 120, 120.0, 0.0, 4.0);
        const int n = k.noten(e, 256, pos, 512, true);
        for (int i = 0; i < n; ++i)
            if (b >= 120 && (e[i].status & 0xF0) == 0x90 && e[i].daten2 > 0)
                v.push_back({pos + e[i].versatz, e[i].daten1});
    }
    return v;
}

// A host sets the program right after making the module and bounces at once: the program,
// by index or through the Preset parameter, plays once the script is ready, and of a program
// and a state handed over before then the later one wins; a state saved meanwhile keeps it.
TEST(VandrilKern, AProgramChosenBeforeTheScriptIsReadyIsTheOneThatPlays)
{
    const auto werk = gespielteNoten({});
    const auto spaet = gespielteNoten({}, [](K_vandril& k) { k.presetGewaehlt(23); });
    ASSERT_FALSE(spaet.empty());
    ASSERT_NE(spaet, werk) << "program 23 plays the default even when chosen late";
    struct Fall
    {
        const char* name;
        std::function<void(K_vandril&)> vorher;
        const std::vector<std::array<int64_t, 2>>* erwartet;
    };
    const int preset = [] {
        K_vandril k;
        for (int i = 0; i < k.paramAnzahl(); ++i)
            if (std::string(k.paramInfo(i)->id) == "o_preset")
                return i;
        return -1;
    }();
    ASSERT_GE(preset, 0);
    const Fall faelle[] = {
        {"program", [](K_vandril& k) { k.presetGewaehlt(23); }, &spaet},
        {"Preset parameter", [&](K_vandril& k) { k.setzeParam(preset, 24.0f); }, &spaet},
        {"state after a program", [&](K_vandril& k) { k.presetGewaehlt(23); k.ladeZustand("[\"-\"]"); }, &werk},
        // A project saved right after the program was chosen brings the program back.
        {"state saved while the program waits", [](K_vandril& k) {
             K_vandril frueh;
             frueh.presetGewaehlt(23);
             k.ladeZustand(frueh.zustand());
         }, &spaet},
    };
    for (const auto& f : faelle)
    {
        const auto v = gespielteNoten(f.vorher);
        EXPECT_EQ(v, *f.erwartet) << f.name << (v == werk && f.erwartet != &werk ? ": the default played" : "");
    }
}

namespace
{
// The MIDI of an offline bounce of the factory constellation from the start of the transport:
// every event (host sample, status, data) before the end, in blocks of the given size.
std::vector<std::array<int64_t, 4>> bounce(double rate, double bpm, int block, double sekunden)
{
    K_vandril k;
    k.setzeRate(rate);
    std::vector<std::array<int64_t, 4>> v;
    vyxvst::KernEreignis e[256];
    const auto ende = static_cast<int64_t>(sekunden * rate);
    for (int64_t pos = 0; pos < ende; pos += block)
    {
        k.transport(true, bpm, static_cast<double>(pos) / rate * bpm / 60.0, 4.0);
        const int n = k.noten(e, 256, pos, block, true);
        for (int i = 0; i < n; ++i)
            if (pos + e[i].versatz < ende)
                v.push_back({pos + e[i].versatz, e[i].status, e[i].daten1, e[i].daten2});
    }
    return v;
}
} // namespace

// A bounce does not hang on the host's block size: every note and controller leaves on the
// sample of the script time it was played at, not at the start of the block that took it,
// and the blocks' positions give the script the same beats whichever way they part the time.
TEST(VandrilKern, AnOfflineBounceSendsTheSameMidiOnTheSameSamplesAtEveryBlockSize)
{
    struct Fall
    {
        double rate, bpm;
        std::vector<int> bloecke;
    };
    const Fall faelle[] = {{48000.0, 120.0, {64, 2048}}, {44100.0, 97.0, {100, 4096}}, {96000.0, 120.0, {333, 8192}}};
    for (const Fall& f : faelle)
    {
        const auto soll = bounce(f.rate, f.bpm, 512, 2.0);
        ASSERT_GE(std::count_if(soll.begin(), soll.end(), [](const auto& x) { return (x[1] & 0xF0) == 0x90 && x[3] > 0; }), 4)
            << f.rate << " Hz: nothing played";
        for (int block : f.bloecke)
        {
            const auto v = bounce(f.rate, f.bpm, block, 2.0);
            const auto [a, b] = std::mismatch(soll.begin(), soll.end(), v.begin(), v.end());
            EXPECT_TRUE(a == soll.end() && b == v.end())
                << f.rate << " Hz, blocks of " << block << ": event " << (a - soll.begin()) << " at sample "
                << (a != soll.end() ? (*a)[0] : -1) << " in blocks of 512, at " << (b != v.end() ? (*b)[0] : -1);
        }
    }
}

// The page drags Morph to one end and at once adds a point, with no block between to pass the
// value on: the edit must meet Morph at that end through the page's hand-over and be stored in
// that end's slot. An edit run ahead of the value goes to the other end.
TEST(VandrilKern, AnEditMeetsTheMorphThePageSetJustBeforeIt)
{
    Aufbau a;
    constexpr int morph = 22;
    ASSERT_STREQ(a.k.paramInfo(morph)->id, "o_morph");
    ASSERT_TRUE(a.zeigt("Ready"));
    a.befehl("u_ab\x1f" "a");
    a.befehl("u_ab\x1f" "b");
    ASSERT_TRUE(a.zeigt("Stored current state as B"));
    for (const auto& [wert, ende] : {std::pair{100.0f, 'B'}, {0.0f, 'A'}, {100.0f, 'B'}})
    {
        a.seite.clear();
        a.k.seitenParam(morph, wert);
        a.befehl("u_add\x1f" "1.0\x1f" "0.5");
        ASSERT_TRUE(a.zeigt("Edit stored in ")) << a.seite.substr(0, 2000);
        EXPECT_EQ(a.seite[a.seite.find("Edit stored in ") + 15], ende) << "Morph " << wert;
    }
}
