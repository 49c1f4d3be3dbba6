// amdrel's kernel through the host's calls, rendered offline so that the worker keeps
// pace: the output delay it reports live and not offline, MPE bends before each note-on, the leader's
// scale reaching the script at once and leaving only with Follow, page replies and calls.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <thread>
#include <cmath>
#include <string>
#include <vector>

#include "amdrel/K_amdrel.h"
#include "support/GehaltenerBau.h"

using vyxvst::K_amdrel;
using vyxvst::KernEreignis;

namespace
{
struct Ereignis
{
    int64_t zeit;   // host samples
    int status, d1, d2;
};

struct Treiber
{
    explicit Treiber(double rate = 48000.0, vyxvst::SchlagAnschluss hub = {}) : k(std::move(hub)), rate(rate)
    {
        k.setzeRate(rate);
        k.vorbereiten(1024);
        k.parameterEcho = [this](int i, float w) { echo.emplace_back(i, w); };
    }
    int index(const std::string& id)
    {
        for (int i = 0; i < k.paramAnzahl(); ++i)
            if (id == k.paramInfo(i)->id)
                return i;
        return -1;
    }
    void setze(const std::string& id, float v) { k.setzeParam(index(id), v); }
    // Blocks of 512 host samples up to ende, transport as set.
    void bis(int64_t ende)
    {
        KernEreignis puffer[256];
        while (pos < ende)
        {
            k.transport(laeuft, 120.0, 0.0, 4.0);
            const int n = k.noten(puffer, 256, pos, 512, true);
            for (int i = 0; i < n; ++i)
                alle.push_back({pos + puffer[i].versatz, puffer[i].status, puffer[i].daten1, puffer[i].daten2});
            pos += 512;
        }
    }
    std::vector<Ereignis> an() const
    {
        std::vector<Ereignis> v;
        for (const auto& e : alle)
            if ((e.status & 0xF0) == 0x90)
                v.push_back(e);
        return v;
    }
    // The bend sent last before event i on its channel.
    int bendVor(size_t i) const
    {
        for (size_t j = i; j-- > 0;)
            if (alle[j].status == (0xE0 | (alle[i].status & 0x0F)))
                return alle[j].d1 | (alle[j].d2 << 7);
        return -1;
    }
    K_amdrel k;
    double rate;
    bool laeuft = true;
    int64_t pos = 0;
    std::vector<Ereignis> alle;
    std::vector<std::pair<int, float>> echo;
};

TEST(AmdrelKern, HostSeesTheTableAndTheDelay)
{
    Treiber t;
    EXPECT_EQ(t.k.paramAnzahl(), 407);
    EXPECT_STREQ(t.k.paramInfo(0)->label, "Transition");
    EXPECT_TRUE(t.k.istGanzzahlig(0));
    EXPECT_EQ(t.k.presetZahl(), 147);
    EXPECT_STREQ(t.k.presetName(0), "Init");
    EXPECT_STREQ(t.k.presetName(147), "");
    EXPECT_EQ(t.k.latenz(), K_amdrel::grundLatenz);
    // Offline the audio thread waits for the worker: no delay, none reported.
    t.k.setzeOffline(true);
    EXPECT_EQ(t.k.latenz(), 0);
    t.k.setzeOffline(false);
    EXPECT_EQ(t.k.latenz(), K_amdrel::grundLatenz);
    EXPECT_TRUE(t.k.sendetMpe());
}

// Offline the first chord starts at script time 0 and leaves the kernel on that sample,
// at every rate; each note-on follows its channel's bend.
TEST(AmdrelKern, OfflineNotesLeaveOnTheirOwnSampleAfterTheirBends)
{
    for (double rate : {44100.0, 48000.0, 96000.0})
    {
        Treiber t(rate);
        t.bis(static_cast<int64_t>(rate / 4));
        const auto an = t.an();
        ASSERT_GE(an.size(), 3u) << rate;
        EXPECT_EQ(an[0].zeit, 0) << rate;
        for (size_t i = 0; i < t.alle.size(); ++i)
        {
            if ((t.alle[i].status & 0xF0) != 0x90)
                continue;
            EXPECT_EQ(t.bendVor(i), 8192) << rate;   // C major: no deviation
            EXPECT_NE(t.alle[i].status & 0x0F, 0) << "channel 1 is the MPE master";
        }
    }
}

// Offline the first block waits for an engine whose build outlasts the block's bound: the
// notes leave on the samples they would without the wait.
TEST(AmdrelKern, OfflineTheFirstBlockWaitsForAnEngineBuiltPastTheBound)
{
    vyxtest::gleichMitGehaltenemBau([] {
        Treiber t;
        t.bis(24000);
        vyxtest::BauEreignisse v;
        for (const auto& e : t.alle)
            v.push_back({e.zeit, e.status, e.d1});
        return v;
    });
}

std::vector<float> vierteltonDur() { return {0.0f, 200.0f, 350.0f, 500.0f, 700.0f, 900.0f, 1050.0f}; }

TEST(AmdrelKern, LeaderScaleComesInAtOnceAndLeavesOnlyWithFollow)
{
    Treiber t;
    t.setze("g_leiterwahl", 0);   // stacked degrees: 0, 350 and 700 cents
    const auto s = vierteltonDur();
    t.k.setzeSkala(62, s.data(), 7, 1200.0f, 440.0);
    t.bis(4096);
    auto an = t.an();
    ASSERT_GE(an.size(), 3u);
    EXPECT_EQ(an[0].d1, 62);   // the leader's root, from the very first chord
    // The third lies a quarter tone low: its voice is bent by -0.5 semitone (range 48).
    size_t zweite = 0;
    for (size_t i = 0, n = 0; i < t.alle.size(); ++i)
        if ((t.alle[i].status & 0xF0) == 0x90 && ++n == 2)
            zweite = i;
    EXPECT_EQ(t.bendVor(zweite), std::lround(-0.5 / 48.0 * 8192.0 + 8192.0));

    t.k.setzeFolgeGrundton(true, 5);   // a root change while following keeps the scale
    t.alle.clear();
    t.bis(48000);
    an = t.an();
    ASSERT_FALSE(an.empty());
    bool leiterTon = false;
    for (const auto& e : an)
        leiterTon = leiterTon || e.d1 % 12 == 2;
    EXPECT_TRUE(leiterTon);

    t.k.setzeFolgeGrundton(false, 0);   // Follow off: the own scale and root again
    t.bis(t.pos + 24000);
    t.alle.clear();
    t.bis(t.pos + 48000);
    an = t.an();
    ASSERT_FALSE(an.empty());
    for (size_t i = 0; i < t.alle.size(); ++i)
    {
        if ((t.alle[i].status & 0xF0) == 0x90)
            EXPECT_EQ(t.bendVor(i), 8192);
    }
    for (const auto& e : an)
        EXPECT_NE(e.d1 % 12, 2) << "every stage plays C major's degree 0: C, E, G";
}

TEST(AmdrelKern, SeventyTwoStepLeaderScaleReachesTheScript)
{
    Treiber t;
    std::vector<float> s;
    for (int i = 0; i < 72; ++i)
        s.push_back(static_cast<float>(i * 1200.0 / 72.0));
    t.k.setzeSkala(60, s.data(), 72, 1200.0f, 440.0);
    t.bis(4096);
    const std::string seite = t.k.abfrage(0);
    EXPECT_NE(seite.find("[\"rt\",\"slim\",1"), std::string::npos) << seite.substr(0, 300);
    EXPECT_NE(seite.find("Tessick scale"), std::string::npos);
}

TEST(AmdrelKern, PageRepliesAndCalls)
{
    Treiber t;
    t.bis(4096);
    EXPECT_EQ(t.k.abfrage(1), "");
    const std::string seite = t.k.abfrage(0);
    ASSERT_GE(seite.size(), 2u);
    EXPECT_EQ(seite.front(), '[');
    EXPECT_EQ(seite.back(), ']');
    EXPECT_NE(seite.find("[\"rt\",\"run\",1]"), std::string::npos);
    t.bis(t.pos + 12000);
    const std::string weiter = t.k.abfrage(0);
    EXPECT_EQ(weiter.substr(0, 2), "[[");
    EXPECT_EQ(weiter.find("[\"rt\",\"run\",1]"), std::string::npos);   // only what came since

    t.echo.clear();
    t.k.extra("ruf", std::string("preset\x1f") + "3");   // "Quartal Stack": degrees 0 1 4 3
    t.k.extra("andere", "preset\x1f" "5");
    for (int i = 0; i < 400 && t.echo.empty(); ++i)
        t.bis(t.pos + 512);
    const int s2 = t.index("s2_stufe");
    const auto it = std::find_if(t.echo.begin(), t.echo.end(), [&](const auto& e) { return e.first == s2; });
    ASSERT_NE(it, t.echo.end());
    EXPECT_EQ(it->second, 1.0f);
}

// A page's call meets the values the page set before it though no block ran between them:
// a preset leaves the notes alone while their lock, just closed, holds them.
TEST(AmdrelKern, APageCallMeetsTheValuesSetBeforeIt)
{
    for (const float schloss : {1.0f, 0.0f})
    {
        // Before the kernel, so its worker is gone before they are.
        std::mutex m;
        std::vector<std::pair<int, float>> echo;
        Treiber t;
        t.bis(4096);
        t.k.parameterEcho = [&](int i, float w) {
            std::lock_guard<std::mutex> l(m);
            echo.emplace_back(i, w);
        };
        t.k.seitenParam(t.index("g_lock_toene"), schloss);
        t.k.extra("ruf", std::string("preset\x1f") + "3");   // "Quartal Stack": degrees 0 1 4 3
        auto gehoert = [&] {
            std::lock_guard<std::mutex> l(m);
            return echo;
        };
        for (int i = 0; i < 4000 && gehoert().empty(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        const auto e = gehoert();
        ASSERT_FALSE(e.empty()) << "lock " << schloss;
        const int s2 = t.index("s2_stufe");
        EXPECT_EQ(std::any_of(e.begin(), e.end(), [&](const auto& x) { return x.first == s2; }), schloss < 0.5f) << "lock " << schloss;
    }
}

TEST(AmdrelKern, OfflineRunsRepeatAndInstancesHaveTheirOwnIds)
{
    Treiber a, b;
    a.k.presetGewaehlt(141);
    b.k.presetGewaehlt(141);
    a.bis(48000 * 2);
    b.bis(48000 * 2);
    ASSERT_FALSE(a.an().empty());
    ASSERT_EQ(a.alle.size(), b.alle.size());
    for (size_t i = 0; i < a.alle.size(); ++i)
        EXPECT_TRUE(a.alle[i].zeit == b.alle[i].zeit && a.alle[i].status == b.alle[i].status && a.alle[i].d1 == b.alle[i].d1)
            << i;
    EXPECT_NE(a.k.geraetId(), b.k.geraetId());
}

TEST(AmdrelKern, StopReleasesAndHubListenerLeavesWithTheKernel)
{
    int angemeldet = 0, abgemeldet = 0;
    vyxvst::SchlagAnschluss hub;
    hub.anmelden = [&](std::function<void(const std::vector<std::string>&)>) { ++angemeldet; return 7; };
    hub.abmelden = [&](int id) { abgemeldet += id == 7; };
    {
        Treiber t(48000.0, hub);
        EXPECT_EQ(angemeldet, 1);
        t.bis(12000);
        t.laeuft = false;
        t.bis(t.pos + 8192);
        int offen = 0;
        for (const auto& e : t.alle)
            offen += (e.status & 0xF0) == 0x90 ? 1 : (e.status & 0xF0) == 0x80 ? -1 : 0;
        EXPECT_EQ(offen, 0) << "every note-on gets its note-off";
    }
    EXPECT_EQ(abgemeldet, 1);
}

// Offline a render is the same in every block size: a key that comes in the first block
// (a new root for the next stage) reaches the script after the restart that preparation
// asks for and after the block's transport start, wherever the block ends.
TEST(AmdrelKern, OfflineTheSameNotesInEveryBlockSize)
{
    const auto spiel = [](double rate, int block) {
        K_amdrel k;
        k.setzeRate(rate);
        k.vorbereiten(1024);
        k.allesAus();
        const int64_t taste = std::llround(0.015 * rate), los = std::llround(0.2 * rate), ende = std::llround(0.5 * rate);
        std::vector<Ereignis> alle;
        KernEreignis puffer[256];
        for (int64_t pos = 0; pos < ende; pos += block)
        {
            k.transport(true, 120.0, 0.0, 4.0);
            for (const auto& [zeit, status] : {std::pair{taste, 0x90}, std::pair{los, 0x80}})
                if (pos <= zeit && zeit < pos + block)
                    k.midiEin(zeit, status, 64, status == 0x90 ? 100 : 0);
            const int n = k.noten(puffer, 256, pos, block, true);
            for (int i = 0; i < n; ++i)
                if (pos + puffer[i].versatz < ende)   // the span every block size covers
                    alle.push_back({pos + puffer[i].versatz, puffer[i].status, puffer[i].daten1, puffer[i].daten2});
        }
        return alle;
    };
    for (const double rate : {44100.0, 48000.0, 96000.0})
    {
        const auto bezug = spiel(rate, 512);
        ASSERT_FALSE(bezug.empty());
        // The key's root plays from the second stage on: E, G sharp and B.
        EXPECT_TRUE(std::any_of(bezug.begin(), bezug.end(), [](const Ereignis& e) { return (e.status & 0xF0) == 0x90 && e.d1 == 68; }))
            << rate;
        for (const int block : {64, 333, 2048, 4096})
        {
            const auto r = spiel(rate, block);
            ASSERT_EQ(r.size(), bezug.size()) << rate << " Hz, blocks of " << block;
            for (size_t i = 0; i < r.size(); ++i)
                ASSERT_TRUE(r[i].zeit == bezug[i].zeit && r[i].status == bezug[i].status && r[i].d1 == bezug[i].d1
                            && r[i].d2 == bezug[i].d2)
                    << rate << " Hz, blocks of " << block << ", event " << i << ": " << r[i].zeit << " " << std::hex
                    << r[i].status << " " << std::dec << r[i].d1 << " against " << bezug[i].zeit << " " << std::hex
                    << bezug[i].status << " " << std::dec << bezug[i].d1;
        }
    }
}
} // namespace
