// The motion worlds: rebuilds from a seed, the families' behaviour and the trigger line.
#include <gtest/gtest.h>
#include <cstring>
#include <memory>
#include "shorrin/engine/Presets.h"
#include "shorrin/engine/World.h"

using namespace wuln;

namespace
{

// XORs each byte in before multiplying, so byte order counts as well as content. The product wraps
// modulo 2^64, which is defined for unsigned types, and n == 0 returns the start value unchanged.
uint64_t fnv(const void* daten, size_t n)
{
    uint64_t h = 1469598103934665603ull;
    const auto* b = (const uint8_t*) daten;
    for (size_t i = 0; i < n; ++i)
        h = (h ^ b[i]) * 1099511628211ull;
    return h;
}

// Bundles a world with the parameters, event buffer and sample clock that a tick needs, so a test
// can change a value between ticks and see it act on the next one.
struct Welt
{
    std::unique_ptr<World> w = std::make_unique<World>();
    PresetValues werte = presetValues(0);
    MotionEvents ev;
    int64_t jetzt = 0;

    // Points at layer 0 inside werte: L:: indices go through p(), G:: indices address werte
    // directly.
    float* p() { return werte.data() + layerBase[0]; }
    Welt(int mode, unsigned seed)
    {
        p()[L::motionMode] = (float) mode;
        w->reset(mode, seed, (int) p()[L::motionListeners]);
    }
    // n ticks at 48 kHz; returns the events of all of them.
    int ticks(int n)
    {
        int zahl = 0;
        for (int i = 0; i < n; ++i)
        {
            // Cleared before each tick so that zahl adds up only new events. Afterwards ev holds
            // just the last tick's events.
            ev.count = 0;
            w->tick(p(), werte.data(), 1.0 / 120.0, 48000, jetzt, p()[L::motionForce], nullptr, ev);
            // 48000 / 120 = 400 samples per tick, so the clock keeps pace with the 1/120 s step.
            jetzt += 400;
            zahl += ev.count;
        }
        return zahl;
    }
};

} // namespace

// The bytes of every mode's world after a reset and 240 ticks, for two seeds: a change to any
// family's arithmetic or to the reset shows here.
TEST(World, BytesPerModeAndSeed)
{
    // Rows are modes; column 0 belongs to seed 65087, column 1 to seed 7.
    const uint64_t erwartet[22][2] = {
#include "world_hashes.inc"
    };
    for (int mode = 0; mode < 22; ++mode)
        for (int s = 0; s < 2; ++s)
        {
            Welt w(mode, s == 0 ? 65087u : 7u);
            w.ticks(240);
            // Hashes the raw object, padding included, so adding or reordering World's fields
            // changes the hashes even if the motion stays the same.
            const uint64_t h = fnv(w.w.get(), sizeof(World));
            EXPECT_EQ(h, erwartet[mode][s]) << "mode " << mode << " seed " << s << " 0x" << std::hex << h;
        }
}

TEST(World, SeedZeroIsSeedOneAndResetsRepeat)
{
    for (int mode : {0, 6, 14, 17, 21})
    {
        Welt a(mode, 0), b(mode, 1), c(mode, 1);
        EXPECT_EQ(std::memcmp(a.w.get(), b.w.get(), sizeof(World)), 0) << mode;
        b.ticks(50);
        // c runs after b has finished, so state kept outside World and altered by b's ticks would
        // show up as a difference.
        c.ticks(50);
        EXPECT_EQ(std::memcmp(b.w.get(), c.w.get(), sizeof(World)), 0) << mode;
    }
}

TEST(World, ObjectCountsPerMode)
{
    struct Fall { int mode, zahl; };
    const Fall faelle[] = {{0, 24}, {1, 24}, {2, 48}, {3, 48}, {4, 24}, {5, 24}, {6, 3}, {11, 3}, {12, 16}, {21, 16}};
    for (const Fall& f : faelle)
        EXPECT_EQ(Welt(f.mode, 5).w->count, f.zahl) << f.mode;
}

TEST(World, ParticlesStayInsideTheField)
{
    for (int mode = 0; mode <= 5; ++mode)
    {
        Welt w(mode, 11);
        w.p()[L::motionForce] = 1;
        w.p()[L::motionRate] = 6;
        for (int i = 0; i < 600; ++i)
        {
            // Single ticks, so an object that leaves the field and returns is still caught.
            w.ticks(1);
            for (int k = 0; k < w.w->count; ++k)
            {
                const MotionObject& o = w.w->objects[k];
                ASSERT_GE(o.x, 0.01f) << mode;
                ASSERT_LE(o.x, 0.99f) << mode;
                ASSERT_GE(o.y, 0.01f) << mode;
                ASSERT_LE(o.y, 0.99f) << mode;
            }
        }
    }
}

TEST(World, MovingTheLineNeverFires)
{
    Welt w(0, 3);
    w.ticks(10);
    for (int i = 0; i < 60; ++i)
    {
        // Only one end moves, from x = 0.1 to 0.1 + 0.013 * 59 = 0.867, so the line swings as well
        // as shifts.
        w.werte[G::crossingX1] = 0.1f + 0.013f * (float) i;
        w.ev.count = 0;
        w.w->tick(w.p(), w.werte.data(), 1.0 / 120.0, 48000, w.jetzt, 0.35f, nullptr, w.ev);
        w.jetzt += 400;
        // Other kinds of event are allowed here; kind 1 is the crossing.
        for (int k = 0; k < w.ev.count; ++k)
            EXPECT_NE(w.ev.events[k].kind, 1) << "tick " << i;
    }
}

TEST(World, CrossingDirections)
{
    // One object pushed across an upward line at x = 0.5, left to right (onto its negative
    // side) and back (onto its positive side).
    struct Fall { int richtung; int hin; int zurueck; };
    // Direction 0 fires only on the way back, 1 only on the way there, 2 both ways.
    const Fall faelle[] = {{0, 0, 1}, {1, 1, 0}, {2, 1, 1}};
    for (const Fall& f : faelle)
    {
        Welt w(6, 1); // a grid mode: objects move only where the test puts them
        w.werte[G::crossingX1] = 0.5f;
        w.werte[G::crossingY1] = 0.0f;
        w.werte[G::crossingX2] = 0.5f;
        w.werte[G::crossingY2] = 1.0f;
        w.werte[G::crossingDirection] = (float) f.richtung;
        w.p()[L::motionListeners] = 1;
        auto schieben = [&](float x)
        {
            w.w->objects[0].x = x;
            w.w->aux[0] = 0;
            int kreuz = 0;
            w.ev.count = 0;
            w.w->tick(w.p(), w.werte.data(), 1.0 / 120.0, 48000, w.jetzt, 0.35f, nullptr, w.ev);
            // Advances a full second per push, although the tick itself still steps 1/120 s.
            w.jetzt += 48000;
            for (int k = 0; k < w.ev.count; ++k)
                kreuz += w.ev.events[k].kind == 1;
            return kreuz;
        };
        // These two pushes settle the object left of the line. Their counts are dropped, since the
        // first may itself cross from the reset position. The checks below depend on this order.
        schieben(0.3f);
        schieben(0.3f);
        EXPECT_EQ(schieben(0.7f), f.hin) << f.richtung;
        EXPECT_EQ(schieben(0.3f), f.zurueck) << f.richtung;
    }
}

TEST(World, AutomatonRules)
{
    Welt w(6, 4);
    // 204 is binary 11001100: the set bits 2, 3, 6 and 7 are the neighbourhoods whose middle cell
    // is 1, so each cell keeps its value.
    w.p()[L::motionRule] = 204;
    float erste[96];
    std::memcpy(erste, w.w->value, sizeof(erste));
    w.ticks(30);
    EXPECT_EQ(std::memcmp(erste, w.w->value, sizeof(erste)), 0) << "rule 204 keeps the generation";
    EXPECT_EQ(std::memcmp(erste, w.w->value + gridStride, sizeof(erste)), 0) << "history holds copies";
    // Rule 0 maps every neighbourhood to 0, so a single new generation empties row zero. The 13
    // ticks have to include one.
    w.p()[L::motionRule] = 0;
    w.ticks(13);
    for (int k = 0; k < 96; ++k)
        EXPECT_EQ(w.w->value[k], 0.0f);
}

TEST(World, BrushInTheAutomatonWritesRowZeroOnly)
{
    Welt w(6, 4);
    auto vorher = std::make_unique<World>(*w.w);
    Gesture g{0, toolBrush, 0, -1, 0.5f, 0.8f, 0, 0};
    w.w->applyGesture(g);
    // Starts at row 1: the gesture's y of 0.8 must not reach the history rows.
    for (int r = 1; r < 64; ++r)
        for (int k = 0; k < 96; ++k)
            ASSERT_EQ(w.w->value[r * gridStride + k], vorher->value[r * gridStride + k]);
    EXPECT_EQ(w.w->value[47], 1.0f);
}

TEST(World, RippleBordersStay)
{
    Welt w(9, 2);
    Gesture g{0, toolDrop, 0, -1, 0.5f, 0.5f, 0, 0};
    w.w->applyGesture(g);
    w.ticks(120);
    // Compared exactly, so even a tiny residue of the wave in the first row fails.
    for (int k = 0; k < 96; ++k)
        EXPECT_EQ(w.w->value[k], 0.0f);
}

TEST(World, NetworkNodes)
{
    Welt kette(16, 9);
    kette.p()[L::motionReturn] = 1;
    kette.p()[L::motionForce] = 1;
    int vorher = kette.w->chainCurrent;
    for (int i = 0; i < 600; ++i)
    {
        kette.ticks(1);
        if (kette.w->chainCurrent != vorher)
        {
            EXPECT_NE(kette.w->chainCurrent, vorher);
            vorher = kette.w->chainCurrent;
        }
    }
    Welt kreis(13, 9);
    kreis.p()[L::motionForce] = 1;
    int feuer = 0;
    for (int i = 0; i < 600; ++i)
    {
        feuer += kreis.ticks(1);
        // A level that reaches 1 has to be lowered within the same tick. The event count below
        // shows that the network was active while this held.
        for (int k = 0; k < 16; ++k)
            ASSERT_LT(kreis.w->objects[k].level, 1.0f);
    }
    EXPECT_GT(feuer, 0);
    Welt puls(14, 9);
    EXPECT_GT(puls.ticks(120 * 4), 0) << "Pulse restarts by itself";
}

TEST(World, GrowthKeepsItsTipsAndSegments)
{
    for (int mode = 17; mode <= 20; ++mode)
    {
        Welt w(mode, 21);
        EXPECT_GT(w.w->segmentCount, 0) << "grown ahead at reset, mode " << mode;
        // Growth done during the reset must not count as ticks.
        EXPECT_EQ(w.w->tickCount, 0);
        // Ten seconds of growth, to put pressure on the limit of 128 segments while the 16 tips
        // remain.
        w.ticks(1200);
        EXPECT_EQ(w.w->count, 16);
        EXPECT_LE(w.w->segmentCount, 128);
    }
    Welt flach(21, 3);
    // Equal heights everywhere leave no slope. The check counts events and does not read
    // positions.
    std::fill(std::begin(flach.w->value), std::end(flach.w->value), 0.4f);
    EXPECT_EQ(flach.ticks(60), 0) << "flat terrain moves nothing";
}

TEST(World, NearestObjectPrefersTheLowerIndex)
{
    Welt w(12, 1);
    // Both objects sit exactly on the queried point, so the distances tie at zero. In an upward
    // scan, replacing a strict "less than" with "less or equal" would return 5.
    w.w->objects[3].x = w.w->objects[5].x = 0.2f;
    w.w->objects[3].y = w.w->objects[5].y = 0.2f;
    EXPECT_EQ(w.w->nearestObject(0.2f, 0.2f), 3);
}
