// What a follower accepts from the bus: crafted sections against the usability rule, the
// leader's own scale table against it, and the heartbeat edge while a leader stamps.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <thread>

#include "host/LeiterBus.h"
#include "skalen/SkalenTabelle.h"

using namespace vyxvst;

namespace
{

constexpr float keineZahl = std::numeric_limits<float>::quiet_NaN();
constexpr float inf = std::numeric_limits<float>::infinity();

// The major scale on D with a triad, as the leader publishes it.
BusAbschnitt dur()
{
    BusAbschnitt a {};
    a.grundton = 2;
    a.stufenZahl = 7;
    a.periodeCent = 1200.0f;
    const float stufen[] = {0, 200, 400, 500, 700, 900, 1100};
    std::copy(std::begin(stufen), std::end(stufen), a.stufenCent);
    a.akkordZahl = 3;
    a.akkordNoten[0] = 62;
    a.akkordNoten[1] = 66;
    a.akkordNoten[2] = 69;
    return a;
}

} // namespace

TEST(BusPruefung, CraftedSections)
{
    struct Fall
    {
        const char* name;
        std::function<void(BusAbschnitt&)> aendern;
        bool brauchbar;
    };
    const Fall faelle[] = {
        {"major", [](BusAbschnitt&) {}, true},
        // The image that froze a follower: a live slot, half a cent, a step next to zero.
        {"half-cent period, tiny step", [](BusAbschnitt& a) { a.periodeCent = 0.5f; a.stufenZahl = 2; a.stufenCent[1] = 1e-30f; }, false},
        {"period below the range", [](BusAbschnitt& a) { a.periodeCent = 9.99f; a.stufenZahl = 1; }, false},
        {"period at the bottom", [](BusAbschnitt& a) { a.periodeCent = busPeriodeMinCent; a.stufenZahl = 1; }, true},
        {"period at the top", [](BusAbschnitt& a) { a.periodeCent = busPeriodeMaxCent; }, true},
        {"period above the range", [](BusAbschnitt& a) { a.periodeCent = 12000.5f; }, false},
        {"huge period", [](BusAbschnitt& a) { a.periodeCent = 3e38f; }, false},
        {"infinite period", [](BusAbschnitt& a) { a.periodeCent = inf; }, false},
        {"NaN period", [](BusAbschnitt& a) { a.periodeCent = keineZahl; }, false},
        {"zero period", [](BusAbschnitt& a) { a.periodeCent = 0.0f; }, false},
        {"negative period", [](BusAbschnitt& a) { a.periodeCent = -1200.0f; }, false},
        {"denormal period", [](BusAbschnitt& a) { a.periodeCent = 1e-40f; }, false},
        {"tritave", [](BusAbschnitt& a) { a.periodeCent = 1901.96f; a.stufenCent[6] = 1800.0f; }, true},
        {"NaN step", [](BusAbschnitt& a) { a.stufenCent[3] = keineZahl; }, false},
        {"infinite step", [](BusAbschnitt& a) { a.stufenCent[6] = inf; }, false},
        {"negative infinite step", [](BusAbschnitt& a) { a.stufenCent[1] = -inf; }, false},
        {"step at the period", [](BusAbschnitt& a) { a.stufenCent[6] = 1200.0f; }, false},
        {"step beyond the period", [](BusAbschnitt& a) { a.stufenCent[6] = 5000.0f; }, false},
        {"step a period below the root", [](BusAbschnitt& a) { a.stufenCent[1] = -1200.0f; }, false},
        {"step just below the period", [](BusAbschnitt& a) { a.stufenCent[6] = 1199.9f; }, true},
        // Table rows keep their own order: repeats, falls and a step below the root.
        {"repeated steps", [](BusAbschnitt& a) { a.stufenCent[2] = a.stufenCent[1]; }, true},
        {"falling steps", [](BusAbschnitt& a) { std::swap(a.stufenCent[2], a.stufenCent[3]); }, true},
        {"step below the root", [](BusAbschnitt& a) { a.stufenCent[1] = -31.0f; }, true},
        {"garbage after the valid steps", [](BusAbschnitt& a) { a.stufenCent[7] = keineZahl; a.stufenCent[71] = inf; }, true},
        {"no steps", [](BusAbschnitt& a) { a.stufenZahl = 0; }, false},
        {"73 steps", [](BusAbschnitt& a) { a.stufenZahl = 73; }, false},
        {"negative step count", [](BusAbschnitt& a) { a.stufenZahl = -1; }, false},
        {"huge step count", [](BusAbschnitt& a) { a.stufenZahl = 1 << 30; }, false},
        {"72 steps", [](BusAbschnitt& a) { a.stufenZahl = 72; }, true},
        {"no chord", [](BusAbschnitt& a) { a.akkordZahl = 0; }, true},
        {"eight chord tones", [](BusAbschnitt& a) { a.akkordZahl = 8; }, true},
        {"nine chord tones", [](BusAbschnitt& a) { a.akkordZahl = 9; }, false},
        {"negative chord count", [](BusAbschnitt& a) { a.akkordZahl = -1; }, false},
    };
    for (const auto& f : faelle)
    {
        BusAbschnitt a = dur();
        f.aendern(a);
        EXPECT_EQ(abschnittBrauchbar(a), f.brauchbar) << f.name;
    }
}

// Every row of the leader's table, filled the way the leader fills a section, must reach
// a follower: a range that is too tight would silently drop real scales.
TEST(BusPruefung, EveryLeaderTableScaleIsAccepted)
{
    for (int i = 0; i < skalenAnzahl; ++i)
    {
        const SkalenEintrag& z = skalenEintrag(i);
        BusAbschnitt a {};
        a.stufenZahl = std::min(z.stufenZahl, busStufenMax);
        a.periodeCent = z.periodeCent;
        std::copy_n(z.stufenCent, a.stufenZahl, a.stufenCent);
        a.akkordZahl = 4;
        EXPECT_TRUE(abschnittBrauchbar(a)) << "row " << i << " " << z.name << ", period " << z.periodeCent;
    }
}

TEST(BusPruefung, HeartbeatSlightlyAheadIsAliveFurtherAheadIsNot)
{
    const int64_t jetzt = 5000000;
    const struct { int64_t vorlauf; bool lebt; } faelle[] = {
        {0, true}, {1, true}, {busVorlaufMs, true}, {busVorlaufMs + 1, false}, {1000000, false},
        {std::numeric_limits<int64_t>::max() - jetzt, false},
    };
    auto p = std::make_unique<BusPlatz>();
    std::memset(static_cast<void*>(p.get()), 0, sizeof(BusPlatz));
    for (const auto& f : faelle)
    {
        p->herzschlagMs = jetzt + f.vorlauf;
        EXPECT_EQ(leiterLebt(p.get(), jetzt), f.lebt) << "ahead by " << f.vorlauf;
    }
}

// A leader stamping its heartbeat without pause while a follower asks many times: the
// leader must never look absent, whatever millisecond boundary falls between the reads.
TEST(BusPruefung, ContinuouslyStampedLeaderIsAlwaysAlive)
{
    auto p = std::make_unique<BusPlatz>();
    std::memset(static_cast<void*>(p.get()), 0, sizeof(BusPlatz));
    herzschlagSetzen(p.get(), jetztMs());
    std::atomic<bool> stopp {false};
    std::thread leiter([&] {
        while (!stopp.load(std::memory_order_relaxed))
            herzschlagSetzen(p.get(), jetztMs());
    });

    int tot = 0;
    long fragen = 0;
    const auto ende = std::chrono::steady_clock::now() + std::chrono::milliseconds(400);
    while (std::chrono::steady_clock::now() < ende)
        for (int i = 0; i < 1000; ++i, ++fragen)
        {
            if (!leiterLebt(p.get()))
                ++tot;
        }
    stopp.store(true);
    leiter.join();
    EXPECT_EQ(tot, 0) << "of " << fragen << " reads";
}
