// The plumbing the script note kernels share: the note ring, the message queue and the
// word rule, the page-message join, the leader announcement built on the worker, the
// script clock that follows the rendered samples offline and the bound of an offline
// block's wait.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "gemeinsam/BusNachricht.h"
#include "gemeinsam/EreignisRing.h"
#include "gemeinsam/LeiterPost.h"
#include "gemeinsam/OfflineFrist.h"
#include "gemeinsam/OfflineUhr.h"
#include "gemeinsam/SchlagZeit.h"
#include "gemeinsam/SeitenMeldungen.h"
#include "gemeinsam/TaktArbeiter.h"
#include "gemeinsam/TransportBild.h"
#include "gemeinsam/TransportUhr.h"

using namespace vyxvst;

namespace
{
TEST(EreignisRing, KeepsOrderDropsTheOverflowAndCrossesTheWrap)
{
    for (uint32_t start : {0u, 0xFFFFFF00u})
    {
        auto ring = std::make_unique<EreignisRing>();
        ring->zaehlerSetzen(start);
        for (int i = 0; i < 1025; ++i)
            EXPECT_EQ(ring->schreiben(0x90, i & 0x7F, i >> 7), i < 1024) << i;
        KernEreignis ziel[1100];
        EXPECT_EQ(ring->lesen(ziel, 0), 0);
        EXPECT_EQ(ring->wartend(), 1024u);
        ASSERT_EQ(ring->lesen(ziel, 1100), 1024);
        for (int i = 0; i < 1024; ++i)
            ASSERT_EQ(ziel[i].daten1 | (ziel[i].daten2 << 7), i) << start;
        EXPECT_EQ(ziel[5].versatz, 0);
        EXPECT_TRUE(ring->schreiben(0x80, 1, 0));
        EXPECT_EQ(ring->lesen(ziel, 4), 1);
    }
}

// Read block by block, a note finds its sample in the block that holds it; one due in a
// later block waits for it behind nothing written after it, and live everything leaves at once.
TEST(EreignisRing, NotesWaitForTheBlockThatHoldsThem)
{
    auto ring = std::make_unique<EreignisRing>();
    KernEreignis z[8];
    const auto ist = [&](int i, int note, int versatz) {
        EXPECT_EQ(z[i].daten1, note) << i;
        EXPECT_EQ(z[i].versatz, versatz) << "note " << note;
    };
    ring->schreiben(0x90, 60, 100, 5);
    ring->schreiben(0x90, 61, 100, 100);   // the next block's first sample
    ring->schreiben(0x90, 62, 100, 250);
    ASSERT_EQ(ring->lesenImBlock(z, 8, 100), 1);
    ist(0, 60, 5);
    ring->schreiben(0x80, 60, 0, 0);
    ASSERT_EQ(ring->lesenImBlock(z, 8, 100), 2);
    ist(0, 61, 0);
    ist(1, 60, 0);
    ASSERT_EQ(ring->lesenImBlock(z, 8, 100), 1);
    ist(0, 62, 50);

    ring->schreiben(0x90, 63, 100, 700);
    EXPECT_EQ(ring->lesenImBlock(z, 8, 100), 0);
    ASSERT_EQ(ring->lesenImBlock(z, 8, 0), 1) << "live, a waiting note leaves at once";
    ist(0, 63, 0);

    // A full target leaves the rest, in order, for the next block's start.
    for (int i = 0; i < 5; ++i)
        ring->schreiben(0x90, i, 100, 10);
    ASSERT_EQ(ring->lesenImBlock(z, 2, 100), 2);
    ist(1, 1, 10);
    ASSERT_EQ(ring->lesenImBlock(z, 8, 100), 3);
    ist(0, 2, 0);
    ist(2, 4, 0);
    EXPECT_EQ(ring->wartend(), 0u);
}

TEST(BusNachricht, WordsBecomeNumbersOnlyWhenWhollyNumeric)
{
    const struct
    {
        const char* wort;
        bool zahl;
        double wert;
    } faelle[] = {{"60", true, 60}, {"-3.5", true, -3.5}, {"1e3", true, 1000}, {"Tessick_A", false, 0},
                  {"", false, 0},   {"5 ", false, 0},     {"12ab", false, 0}, {"0x10", false, 0}};
    for (const auto& f : faelle)
    {
        const JsWert w = wortAlsJsWert(f.wort);
        EXPECT_EQ(w.istZahl, f.zahl) << f.wort;
        if (f.zahl)
            EXPECT_EQ(w.zahl, f.wert) << f.wort;
        else
            EXPECT_EQ(w.text, f.wort);
    }
    const auto v = worteAlsJsWerte({"schlag", "7", "x"}, 1);
    ASSERT_EQ(v.size(), 2u);
    EXPECT_TRUE(v[0].istZahl);
    EXPECT_EQ(teileText("", ';'), std::vector<std::string>{""});
    EXPECT_EQ(teileText("a;;b", ';'), (std::vector<std::string>{"a", "", "b"}));
}

// A hit's time word goes on last and comes off whole, the slot's count told from the song's;
// words that only look like one stay.
TEST(SchlagZeit, TheTimeWordComesOffWholeAndOthersStay)
{
    const std::vector<std::string> schlag = {"schlag", "77", "0", "3", "100", "90", "0", "500"};
    for (const bool lied : {false, true})
    {
        SCOPED_TRACE(lied ? "the song's time" : "the slot's time");
        const auto anhaengen = [lied](std::vector<std::string>& w, int64_t p) {
            lied ? schlagLiedzeitAnhaengen(w, p) : schlagZeitAnhaengen(w, p);
        };
        auto w = schlag;
        anhaengen(w, 123456789012);
        ASSERT_EQ(w.size(), schlag.size() + 1);
        const SchlagZeit z = schlagZeitNehmen(w);
        EXPECT_EQ(z.probe, 123456789012);
        EXPECT_EQ(z.lied, lied);
        EXPECT_EQ(w, schlag);
        anhaengen(w, -1);
        EXPECT_EQ(w, schlag) << "no time: no word";
        anhaengen(w, 0);
        EXPECT_EQ(schlagZeitNehmen(w).probe, 0);
    }
    for (const char* fremd : {"@", "@12x", "@-3", "@ 5", "12", "500", "@s", "@s-4", "@ss5", "@x5"})
    {
        auto v = schlag;
        v.back() = fremd;
        EXPECT_EQ(schlagZeitNehmen(v).probe, -1) << fremd;
        EXPECT_EQ(v.back(), fremd);
    }
    std::vector<std::string> nurZeit = {"@5"};
    EXPECT_EQ(schlagZeitNehmen(nurZeit).probe, -1) << "a message's kind is never a time";
    // On the host's samples as the slot puts the drum circle's own notes.
    EXPECT_EQ(schlagZeitProbe(24000, 48000.0), 24000);
    EXPECT_EQ(schlagZeitProbe(24000, 44100.0), 22050);
    EXPECT_EQ(schlagZeitProbe(23677, 96000.0), 47354);
}

TEST(BusNachricht, QueueHoldsAtMost4096ExceptTheWithdrawal)
{
    BusSchlange s;
    int angenommen = 0;
    for (int i = 0; i < 4097; ++i)
        angenommen += s.anhaengen({"schlag", std::to_string(i)});
    EXPECT_EQ(angenommen, 4096);
    s.anhaengenOhneGrenze({"leiterweg"});
    auto alle = s.nehmen();
    ASSERT_EQ(alle.size(), 4097u);
    EXPECT_EQ(alle[4095][1], "4095");
    EXPECT_EQ(alle.back()[0], "leiterweg");
    EXPECT_EQ(s.wartend(), 0u);
}

TEST(SeitenMeldungen, JoinsArraysSkipsEmptyOnesAndSlices)
{
    SeitenMeldungen m(3);
    EXPECT_EQ(m.nehmen(), "[]");
    m.anhaengen("[[\"mini\",\"aus\"]]");
    m.anhaengen("[]");
    m.anhaengen("[[\"status\",\"set\",\"x\"]]");
    m.anhaengen("[[\"verloren\"]]");   // a fourth waits over the bound
    EXPECT_EQ(m.nehmen(), "[[\"mini\",\"aus\"],[\"status\",\"set\",\"x\"]]");
    m.anhaengen("[[1]]");
    m.anhaengen("[[2]]");
    EXPECT_EQ(m.nehmen(6), "[[1]]");
    EXPECT_EQ(m.nehmen(6), "[[2]]");
}

std::vector<float> cisDur() { return {0, 200, 400, 500, 700, 900, 1100}; }

TEST(LeiterAnsage, AnnouncesRepliesAndWithdrawsOnlyOnce)
{
    LeiterPost post;
    LeiterAnsage ansage;
    EXPECT_TRUE(ansage.pruefen(post).empty());
    const auto s = cisDur();
    post.skalaMelden(61, s.data(), 7, 1200.0f);
    const auto m = ansage.pruefen(post);
    ASSERT_EQ(m.size(), 2u);
    EXPECT_EQ(m[0], (BusNachricht{"wendril", "1990000001", "1", "1", ""}));
    EXPECT_EQ(m[1], (BusNachricht{"leiter", "1990000001", "0", "3", "1", "0", "61", "1200", "7", "200", "400", "500", "700",
                                  "900", "1100", "1200", "VYX_Tessick", "Tessick_A", "Tessick_scale"}));
    EXPECT_EQ(ansage.meldung(), m);   // what "frage" replays
    post.skalaMelden(61, s.data(), 7, 1200.0f);
    EXPECT_EQ(ansage.pruefen(post)[0][2], "2");

    post.zurueckziehen();
    EXPECT_EQ(ansage.pruefen(post), (std::vector<BusNachricht>{{"leiterweg", "1990000001"}, {"weg", "1990000001"}}));
    EXPECT_TRUE(ansage.meldung().empty());
    post.zurueckziehen();
    EXPECT_TRUE(ansage.pruefen(post).empty());
}

TEST(LeiterAnsage, RootsAndCentWords)
{
    const struct
    {
        int grundton;
        std::vector<float> cent;
        const char* grund;
        std::vector<std::string> worte;
    } faelle[] = {{59, {0, 150.25f}, "71", {"150.25", "1200"}},
                  {72, {0, 701.955f}, "60", {"701.9550171", "1200"}},
                  {60, {0}, "60", {"1200"}}};
    for (const auto& f : faelle)
    {
        LeiterPost post;
        LeiterAnsage ansage;
        post.skalaMelden(f.grundton, f.cent.data(), static_cast<int>(f.cent.size()), 1200.0f);
        const auto m = ansage.pruefen(post);
        ASSERT_EQ(m.size(), 2u);
        EXPECT_EQ(m[1][6], f.grund);
        EXPECT_EQ(m[1][8], std::to_string(f.cent.size()));
        EXPECT_EQ(std::vector<std::string>(m[1].begin() + 9, m[1].begin() + 9 + static_cast<long>(f.worte.size())), f.worte);
    }
}

TEST(TransportBild, ExtrapolatesWhilePlayingOnly)
{
    TransportBild t;
    t.setzen(false, -5.0, 8.0);
    EXPECT_EQ(t.tempo(), 120.0);
    EXPECT_EQ(t.schlaege(jetztUs() + 10'000'000), 8.0);
    t.setzen(true, 120.0, 8.0);
    EXPECT_NEAR(t.schlaege(jetztUs() + 1'000'000), 10.0, 0.1);   // two beats a second
}

// A clock pulse from another instance arrives while the audio output runs ahead of the
// engine by the rest of the block and one more block: its delay shrinks by that lead.
TEST(OfflineUhr, StandsUntilTheFirstBlockAndOfflineFollowsTheBlocksAndTheirTransport)
{
    // Live from the first block: however long the host took to begin, scripts start at 0.
    OfflineUhr live;
    EXPECT_EQ(live.zeit(5000000), 0);
    EXPECT_EQ(live.zeit(7000000), 0);
    live.live();
    EXPECT_EQ(live.zeit(7000000), 0);
    EXPECT_EQ(live.zeit(7002000), 2000);

    // Offline each block moves the clock by its length; a tick with no new block has nothing to read.
    // No worker runs here: the blocks do not wait.
    const OfflineFrist::Probe ohneWarten(std::chrono::milliseconds(0), std::chrono::milliseconds(0));
    OfflineUhr off;
    EXPECT_EQ(off.zeit(3000000), 0);
    TransportBild t;
    t.setzen(true, 120.0, 8.0);
    off.offlineBlock(480, 48000.0);
    EXPECT_FALSE(off.ohneNeuenBlock());
    EXPECT_EQ(off.zeit(9000000), 10000);
    EXPECT_DOUBLE_EQ(off.schlaege(t, 9000000, 10000), 8.02);   // the block's beat plus 10 ms at 120 bpm
    off.erreicht(10000);
    EXPECT_TRUE(off.ohneNeuenBlock());
    off.offlineBlock(960, 48000.0);
    EXPECT_EQ(off.zeit(1), 30000);
    EXPECT_DOUBLE_EQ(off.schlaege(t, 1, 30000), 8.04);
}

// Offline, the script's time is counted from the samples rendered since the render began:
// blocks of any size that end on the same sample end at the same script time with the same
// beat, to the bit, a script time finds its own sample in the block being rendered, and a
// sample its own script time.
TEST(OfflineUhr, EveryBlockSizeReachesTheSameTimeBeatAndSample)
{
    const OfflineFrist::Probe ohneWarten(std::chrono::milliseconds(0), std::chrono::milliseconds(0));
    constexpr int64_t gesamt = 2048 * 333;
    for (double rate : {44100.0, 48000.0, 96000.0})
    {
        SCOPED_TRACE(rate);
        double beatSoll = -1.0, letzteSoll = -1.0;
        for (int block : {512, 64, 333, 2048})
        {
            SCOPED_TRACE(block);
            OfflineUhr uhr;
            TransportBild t;
            int64_t zeit = 0;
            for (int64_t p = 0; p < gesamt; p += block)
            {
                t.setzen(true, 97.0, static_cast<double>(p) / rate * 97.0 / 60.0);   // the host's position, rounded its way
                uhr.offlineBlock(block, rate);
                zeit = uhr.zeit(0);
                uhr.schlaege(t, 0, zeit);
                uhr.erreicht(zeit);
            }
            EXPECT_EQ(zeit, static_cast<int64_t>(std::floor(static_cast<double>(gesamt) * 1e6 / rate)));
            const double beat = uhr.schlaege(t, 0, zeit);
            if (beatSoll < 0.0)
                beatSoll = beat;
            EXPECT_EQ(beat, beatSoll);
            // The last block's samples: the script time halfway before each is that sample's.
            const int64_t anfang = gesamt - block;
            for (int64_t s : {anfang, anfang + block / 2, gesamt - 1})
                EXPECT_EQ(uhr.versatzVon((static_cast<double>(s) - 0.5) * 1000.0 / rate), s - anfang) << s;
            EXPECT_GE(uhr.versatzVon(static_cast<double>(gesamt) * 1000.0 / rate), block) << "the next block's first sample";
            EXPECT_EQ(uhr.versatzVon(0.0), 0) << "a time before the block: its start";
            // The last sample's time, not rounded to the microsecond of its block's start.
            const double letzte = uhr.zeitVonVersatz(block - 1);
            if (letzteSoll < 0.0)
                letzteSoll = letzte;
            EXPECT_EQ(letzte, letzteSoll);
            EXPECT_NEAR(letzte, static_cast<double>(gesamt - 1) * 1e6 / rate, 1e-6);
            EXPECT_TRUE(uhr.vorBlockEnde((static_cast<double>(gesamt) - 1.5) * 1000.0 / rate)) << "on the block's last sample";
            EXPECT_FALSE(uhr.vorBlockEnde((static_cast<double>(gesamt) - 0.5) * 1000.0 / rate)) << "on the next block's first sample";
            uhr.live();
            EXPECT_EQ(uhr.versatzVon(static_cast<double>(gesamt - 1) * 1000.0 / rate), 0) << "live";
            EXPECT_EQ(uhr.zeitVonVersatz(block - 1), static_cast<double>(zeit)) << "live: the time reached";
            EXPECT_TRUE(uhr.vorBlockEnde(1e12)) << "live";
        }
    }
}

// A block waits for the engine's build, then at most the bound for the script; a build
// that never ends ends the wait at its own bound.
TEST(OfflineFrist, WaitsForTheBuildThenNoLongerThanTheBound)
{
    struct Fall
    {
        const char* wie;
        bool gebaut;   // the engine becomes ready 100 ms into the wait
        bool laeuft;   // and then runs the block
        bool erwartet;
    };
    const Fall faelle[] = {
        {"a build past the bound, then the block: waited for", true, true, true},
        {"a build past the bound, then a stuck script: the bound after the build", true, false, false},
        {"a build that never ends: its own bound", false, false, false},
    };
    for (const Fall& f : faelle)
    {
        SCOPED_TRACE(f.wie);
        OfflineFrist::Probe kurz(std::chrono::milliseconds(20), std::chrono::milliseconds(400));
        OfflineFrist frist;
        std::mutex m;
        std::condition_variable cv;
        bool fertig = false;
        std::thread arbeiter([&] {
            if (!f.gebaut)
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            if (f.laeuft)
                kurz.grenzen(std::chrono::milliseconds(4000), std::chrono::milliseconds(400));   // ample for the block
            frist.bauFertig();
            if (!f.laeuft)
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            {
                std::lock_guard<std::mutex> l(m);
                fertig = true;
            }
            cv.notify_all();
        });
        std::unique_lock<std::mutex> l(m);
        EXPECT_EQ(frist.warten(l, cv, [&] { return fertig; }), f.erwartet);
        l.unlock();
        arbeiter.join();
    }
}

// An offline block waits for a script whose build outlasts the block's bound, and then for
// the script to reach the block's end.
TEST(OfflineUhr, TheFirstBlockWaitsForAScriptBuiltPastTheBound)
{
    OfflineFrist::Probe kurz(std::chrono::milliseconds(20), std::chrono::milliseconds(60000));
    OfflineUhr uhr;
    std::atomic<bool> ende{false};
    std::thread arbeiter([&] {
        uhr.skriptBaut();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        kurz.grenzen(std::chrono::milliseconds(4000), std::chrono::milliseconds(60000));   // ample for the block
        uhr.skriptBereit();
        while (!ende.load())
        {
            uhr.erreicht(uhr.zeit(0));
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    uhr.offlineBlock(480, 48000.0);
    EXPECT_TRUE(uhr.ohneNeuenBlock()) << "the block went on before the script had reached its end";
    ende.store(true);
    arbeiter.join();
}

TEST(TransportUhr, PulseDelaysLoseTheOutputLead)
{
    const int64_t block = 1'000'000'000;   // steady time of the block, ns
    const struct
    {
        const char* name;
        std::vector<std::string> worte;
        bool laeuft;
        double bpm;
        double vergangenMs;
        const char* erwartet;   // word 2 afterwards; nullptr: the message is left as it was
    } faelle[] = {
        {"at the block: 120 - 40.96", {"puls", "7", "120", "3", "90", "0"}, true, 120.0, 0.0, "79"},
        {"10 ms into it: 120 - 31.36", {"puls", "7", "120", "3", "90", "0"}, true, 120.0, 10.0, "89"},
        {"never below 0", {"puls", "7", "30", "3", "90", "0"}, true, 120.0, 0.0, "0"},
        {"a fractional delay: 100.5 - 40.96", {"puls", "7", "100.5"}, true, 120.0, 0.0, "60"},
        // A block older than its length: only the output lead of 20.48 ticks is lost.
        {"block ended 10 ms ago", {"puls", "7", "120"}, true, 120.0, 31.33, "100"},
        {"block 300 ms old", {"puls", "7", "120"}, true, 120.0, 300.0, "100"},
        {"wall time capped at 500 ms", {"puls", "7", "120"}, true, 120.0, 2000.0, "100"},
        {"slower tempo, smaller lead: 120 - 20.48", {"puls", "7", "120"}, true, 60.0, 0.0, "100"},
        {"stopped", {"puls", "7", "120"}, false, 120.0, 0.0, nullptr},
        {"another kind", {"taktgeber", "7", "120"}, true, 120.0, 0.0, nullptr},
        {"too short", {"puls", "7"}, true, 120.0, 0.0, nullptr},
        // The delay is the number the word begins with, 0 when it begins with none.
        {"delay not a number", {"puls", "7", "bald"}, true, 120.0, 0.0, "0"},
        {"delay with text after it", {"puls", "7", "120ms"}, true, 120.0, 0.0, "79"},
    };
    for (const auto& f : faelle)
    {
        TransportUhr u;
        const double ende = 8.0 + 1024.0 / 48000.0 * f.bpm / 60.0;
        u.setzen(f.laeuft, f.bpm, 8.0, ende, block);
        auto w = f.worte;
        u.pulsAnpassen(w, 1024.0, 48000.0, block + static_cast<int64_t>(f.vergangenMs * 1e6));
        if (!f.erwartet)
        {
            EXPECT_EQ(w, f.worte) << f.name;
            continue;
        }
        ASSERT_EQ(w.size(), f.worte.size()) << f.name;
        EXPECT_EQ(w[2], f.erwartet) << f.name;
        EXPECT_TRUE(std::equal(w.begin() + 3, w.end(), f.worte.begin() + 3)) << f.name;
    }
    TransportUhr leer;   // no block yet
    std::vector<std::string> w = {"puls", "7", "120"};
    leer.pulsAnpassen(w, 1024.0, 48000.0);
    EXPECT_EQ(w[2], "120");
}

TEST(TaktArbeiter, TicksUntilStoppedAndEndsWhenPreparationFails)
{
    std::atomic<int> takte{0};
    {
        TaktArbeiter a;
        a.starten([] { return true; }, [&] { ++takte; });
        for (int i = 0; i < 3000 && takte.load() < 3; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_GE(takte.load(), 3);
    const int danach = takte.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(takte.load(), danach);

    std::atomic<int> nie{0};
    TaktArbeiter b;
    b.starten([] { return false; }, [&] { ++nie; });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    b.anhalten();
    EXPECT_EQ(nie.load(), 0);
}
} // namespace
