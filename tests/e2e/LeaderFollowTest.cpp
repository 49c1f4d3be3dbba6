// Two processes on one leader bus: quib tessick runs inside vyx-render and publishes on
// channel A while this process follows the slot with the reading functions a follower
// uses; and shorrin in Zandrup follows a leader this process writes. Each works on a
// section of its own, so a real session's bus is never touched.
#include "support/RenderTool.h"

#include "host/LeiterBus.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <csignal>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <thread>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

using namespace vyxtest;
using namespace vyxvst;

namespace
{
    enum class Ending
    {
        clean,   // the render runs out and the host releases the plug-in
        killed   // SIGKILL in the middle of the render: nobody clears the slot
    };

    struct LeaderCase
    {
        const char* label;
        const char* rootText;
        const char* scaleText;
        int root;
        float period;
        std::vector<float> steps;
        Ending ending;
        friend void PrintTo(const LeaderCase& c, std::ostream* os) { *os << c.label; }
    };

    const LeaderCase leaderCases[] = {
        // Paced in real time by the editor mode, ends normally.
        { "DDorianCleanExit", "D", "Dorian", 2, 1200.0f, { 0, 200, 300, 500, 700, 900, 1000 }, Ending::clean },
        // Rendered offline as fast as it goes and killed: a period other than the octave
        // and steps off the twelve-tone grid, so a table mix-up cannot pass by accident.
        { "FSharpBagpipeKilled", "F#", "Bulgarian Bagpipe", 6, 1193.0f,
          { 0, 202, 399, 509, 706, 803, 910, 1011, 1092 }, Ending::killed },
    };

    // A private section per test, removed however the test ends.
    struct PrivateBus
    {
        std::string name;
        std::string previous;
        bool hadPrevious = false;
        BusKopf* mapping = nullptr;

        explicit PrivateBus(const std::string& label)
            : name("/vyx_leaderfollow_" + std::to_string(getpid()) + "_" + label)
        {
            if (const char* p = std::getenv("VYX_LEITERBUS_NAME"))
            {
                previous = p;
                hadPrevious = true;
            }
            busEntfernen(name);
            setenv("VYX_LEITERBUS_NAME", name.c_str(), 1);
        }
        ~PrivateBus()
        {
            if (mapping != nullptr)
                munmap(mapping, busGroesse);
            busEntfernen(name);
            if (hadPrevious)
                setenv("VYX_LEITERBUS_NAME", previous.c_str(), 1);
            else
                unsetenv("VYX_LEITERBUS_NAME");
        }
    };

    // Empty when the image carries the case's harmony, otherwise what differs.
    std::string harmonyProblem(const BusAbschnitt& a, const LeaderCase& c)
    {
        std::ostringstream s;
        if (grundtonVon(a) != c.root)
            s << "root " << a.grundton << " instead of " << c.root << "; ";
        if (!abschnittBrauchbar(a))
            s << "section not usable; ";
        if (a.periodeCent != c.period)
            s << "period " << a.periodeCent << " instead of " << c.period << "; ";
        if (a.stufenZahl != static_cast<int>(c.steps.size()))
            s << a.stufenZahl << " steps instead of " << c.steps.size() << "; ";
        else
            for (size_t i = 0; i < c.steps.size(); ++i)
                if (a.stufenCent[i] != c.steps[i])
                    s << "step " << i << " is " << a.stufenCent[i] << " instead of " << c.steps[i] << "; ";
        return s.str();
    }

    std::string imageProblem(const BusPlatz& kopie, const LeaderCase& c)
    {
        if (kopie.abschnittZahl < 0 || kopie.abschnittZahl > busAbschnittMax)
            return "section count " + std::to_string(kopie.abschnittZahl);
        if (a4Von(kopie) != 440.0)
            return "A4 " + std::to_string(kopie.a4Hz);
        if (auto p = harmonyProblem(kopie.basis, c); !p.empty())
            return "basis: " + p;
        for (int i = 0; i < abschnittZahlVon(kopie); ++i)
            if (auto p = harmonyProblem(kopie.abschnitte[i], c); !p.empty())
                return "entry " + std::to_string(i) + ": " + p;
        return {};
    }

    class E2eLeaderFollow : public ::testing::TestWithParam<LeaderCase> {};
}

TEST_P(E2eLeaderFollow, FollowerSeesTheHarmonyWhileTheLeaderRunsAndLetsGoAfter)
{
    const auto& c = GetParam();
    if (c.ending == Ending::clean && !haveXvfb())
        GTEST_SKIP() << "real-time pacing needs the editor mode: no X display and no xvfb-run";

    PrivateBus section(c.label);
    // Map first, so the follower watches the slot from before the leader exists.
    BusKopf* kopf = section.mapping = busAbbilden(section.name);
    ASSERT_NE(kopf, nullptr) << section.name;
    const BusPlatz* platz = busPlatz(kopf, 0);
    ASSERT_FALSE(leiterLebt(platz, jetztMs())) << "a fresh section has no leader";

    std::vector<std::string> args { renderTool(), tessickBundle(), "--play", "--tempo", "96",
                                    "--param-text", std::string("tesk_root=") + c.rootText,
                                    "--param-text", std::string("tesk_scale=") + c.scaleText };
    int timeout = 60;
    if (c.ending == Ending::clean)
    {
        args.insert(args.end(), { "--editor", "2.5" });
        args = underDisplay(args);
    }
    else
    {
        // Far more audio than fits in the time allowed: the timeout kills it mid-render.
        args.insert(args.end(), { "--seconds", "3600", "--block", "16" });
        timeout = 2;
    }

    std::atomic<bool> done { false };
    std::atomic<int64_t> endMs { 0 }, heartbeatAtExit { -1 };
    SubprocessResult result;
    const int64_t startMs = jetztMs();
    std::thread leader([&] {
        result = runSubprocess(args, timeout);
        heartbeatAtExit.store(herzschlagLesen(platz));
        endMs.store(jetztMs());
        done.store(true);
    });

    auto kopie = std::make_unique<BusPlatz>();
    int64_t firstAliveMs = -1, lastAliveMs = -1, clearedMs = -1;
    int64_t lastHeartbeat = 0, heartbeatAtDeath = -1;
    int accepted = 0, oddCounters = 0, bad = 0, aliveReads = 0, heartbeats = 0;
    std::string firstBad;
    bool wasAlive = false;

    // Follow the slot until the leader has gone and the slot no longer counts as alive.
    const int64_t giveUpMs = startMs + (timeout + 10) * 1000LL;
    for (;;)
    {
        const bool leaderGone = done.load();
        const int64_t now = jetztMs();
        const bool alive = leiterLebt(platz, now);
        const int64_t herz = herzschlagLesen(platz);
        uint32_t sequenz = 1;
        if (busLesen(platz, kopie.get(), &sequenz))
        {
            ++accepted;
            if ((sequenz & 1u) != 0)
                ++oddCounters;
            // Once published, every consistent image carries exactly the set harmony.
            if (kopie->generation > 0)
                if (auto p = imageProblem(*kopie, c); !p.empty() && bad++ == 0)
                    firstBad = p;
            // The leader writes its image before the block's heartbeat, and the heartbeat was
            // read before the image: a beat seen here with no harmony behind it is a leader
            // that runs before it publishes.
            if (herz != 0 && kopie->generation == 0 && bad++ == 0)
                firstBad = "a heartbeat before the first publication";
            if (alive)
            {
                ++aliveReads;
                if (kopie->generation == 0 && bad++ == 0)
                    firstBad = "alive before the first publication";
                if (firstAliveMs < 0)
                    firstAliveMs = now;
            }
        }
        if (alive)
        {
            lastAliveMs = now;
            wasAlive = true;
            if (herz != lastHeartbeat)
                ++heartbeats;
            lastHeartbeat = herz;
        }
        else if (wasAlive)
        {
            // The last death counts: a leader starved past its lifetime by a loaded machine
            // may come back.
            wasAlive = false;
            clearedMs = now;
            heartbeatAtDeath = herz;
        }
        if ((leaderGone && !alive) || now > giveUpMs)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const int64_t deadMs = jetztMs();
    leader.join();
    const int64_t exitMs = endMs.load();

    if (c.ending == Ending::clean)
        ASSERT_TRUE(result.exitedWith(0)) << result.describe();
    else
        ASSERT_TRUE(result.timedOut && result.signal == SIGKILL) << result.describe();

    EXPECT_EQ(oddCounters, 0) << "an accepted read reported a writer's odd counter";
    EXPECT_EQ(bad, 0) << bad << " of " << accepted << " accepted reads were wrong; first: " << firstBad;
    // How long the process, the display and the bundle take to start is the machine's
    // load, not the leader's: the harmony is held to arrive with the leader's first beat
    // (above), and the wait for it ends only at the give-up time.
    ASSERT_GE(firstAliveMs, 0) << "the follower never saw the leader alive";
    EXPECT_GT(aliveReads, 100);
    EXPECT_GT(heartbeats, 10) << "the heartbeat does not advance block by block";

    std::cout << "[ leader   ] " << c.label << ": alive " << (firstAliveMs - startMs) << " ms after start, "
              << accepted << " reads, " << heartbeats << " heartbeats, last alive " << (lastAliveMs - startMs)
              << " ms, leader reaped " << (exitMs - startMs) << " ms, dead " << (deadMs - startMs)
              << " ms (last heartbeat " << (lastHeartbeat - startMs) << " ms)\n";

    if (c.ending == Ending::clean)
    {
        // Releasing the plug-in leaves the slot: it is cleared before the process is reaped,
        // and the follower sees it die of that, not of its last heartbeat growing old.
        EXPECT_EQ(herzschlagLesen(platz), 0) << "the slot was not cleared on release";
        EXPECT_EQ(heartbeatAtExit.load(), 0) << "the slot was still held when the leader was reaped";
        ASSERT_GE(clearedMs, 0);
        EXPECT_EQ(heartbeatAtDeath, 0) << "the slot expired " << (clearedMs - lastHeartbeat)
                                       << " ms after its last heartbeat instead of being released";
    }
    else
    {
        // Nobody cleared the slot: the last heartbeat stays, on the shared clock, just
        // before the kill, and the slot dies when that stamp is 1500 ms old, not earlier.
        const int64_t stamp = herzschlagLesen(platz);
        EXPECT_EQ(stamp, lastHeartbeat);
        EXPECT_LE(stamp, exitMs);
        EXPECT_GT(stamp, exitMs - 250) << "the heartbeat was not current when the leader died";
        EXPECT_GE(clearedMs - stamp, busLebensdauerMs);
        EXPECT_LE(clearedMs - stamp, busLebensdauerMs + 200);
        EXPECT_GE(lastAliveMs - stamp, busLebensdauerMs - 200) << "the slot died before its heartbeat expired";
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, E2eLeaderFollow, ::testing::ValuesIn(leaderCases),
                         [](const auto& info) { return std::string(info.param.label); });

namespace
{
    // The fundamental of a steady tone, from the highest autocorrelation between 100 and
    // 1000 Hz, refined between its neighbours.
    double toneHz(const juce::AudioBuffer<float>& b, int start, int length, double rate)
    {
        const float* x = b.getReadPointer(0);
        const int lo = static_cast<int>(rate / 1000.0), hi = static_cast<int>(rate / 100.0);
        std::vector<double> r(static_cast<size_t>(hi + 2), 0.0);
        for (int lag = lo - 1; lag <= hi + 1; ++lag)
            for (int i = start; i < start + length; ++i)
                r[static_cast<size_t>(lag)] += static_cast<double>(x[i]) * x[i + lag];
        int best = lo;
        for (int lag = lo; lag <= hi; ++lag)
            if (r[static_cast<size_t>(lag)] > r[static_cast<size_t>(best)])
                best = lag;
        const double a = r[static_cast<size_t>(best - 1)], m = r[static_cast<size_t>(best)], c = r[static_cast<size_t>(best + 1)];
        const double d = a - 2.0 * m + c;
        return rate / (best + (d != 0.0 ? 0.5 * (a - c) / d : 0.0));
    }
}

// shorrin alone in Zandrup, in an offline bounce without its editor: nothing else in the
// process maps the leader bus, and still a key between the leader's steps snaps into the
// leader's D Dorian at the leader's A4 of 432 Hz.
TEST(E2eShorrinAlone, AnOfflineBounceWithoutEditorPlaysInTheLeadersScale)
{
    const struct
    {
        const char* label;
        bool leader;
        double hz;   // of the key F#4
    } cases[] = {
        { "no leader: F#4 at 440 Hz", false, 440.0 * std::pow(2.0, -3.0 / 12.0) },
        { "D Dorian at 432 Hz: F4", true, 432.0 * std::pow(2.0, -4.0 / 12.0) },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.label);
        PrivateBus section(std::string("shorrin") + (c.leader ? "1" : "0"));
        BusKopf* kopf = section.mapping = busAbbilden(section.name);
        ASSERT_NE(kopf, nullptr) << section.name;
        BusPlatz* platz = busPlatz(kopf, 0);
        auto bild = std::make_unique<BusPlatz>();
        std::memset(static_cast<void*>(bild.get()), 0, sizeof(BusPlatz));
        bild->a4Hz = 432.0f;
        bild->basis.grundton = 2;
        bild->basis.stufenZahl = 7;
        bild->basis.periodeCent = 1200.0f;
        const float dorian[] = { 0, 200, 300, 500, 700, 900, 1000 };
        std::copy(std::begin(dorian), std::end(dorian), bild->basis.stufenCent);
        if (c.leader)
            busSchreiben(platz, bild.get());

        const auto dir = workFolder();
        const auto demo = dir.getChildFile("demo");
        ASSERT_TRUE(demo.createDirectory());
        ASSERT_TRUE(demo.getChildFile("demo.modules").replaceWithText("shorrin\n"));
        ASSERT_TRUE(demo.getChildFile("demo.notes").replaceWithText("0 F#4 100 1.5\n"));
        const auto out = dir.getChildFile("out.wav");
        // The leader's heartbeat stays fresh for as long as the bounce takes.
        std::atomic<bool> done { false };
        std::thread heartbeat([&] {
            while (c.leader && !done.load())
            {
                herzschlagSetzen(platz, jetztMs());
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        });
        const auto r = vyxRender({ "--demo", demo.getFullPathName().toStdString(), "--plugin", zandrupBundle(), "--out",
                                   out.getFullPathName().toStdString(), "--seconds", "1" });
        done.store(true);
        heartbeat.join();
        ASSERT_TRUE(r.exitedWith(0)) << r.describe();
        const auto wav = readWav(out);
        ASSERT_TRUE(wav.readable);
        EXPECT_NEAR(toneHz(wav.samples, 24000, 8192, 48000.0), c.hz, c.hz * 0.005);
    }
}
