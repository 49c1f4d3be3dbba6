/*
 * Pins the parameter table: its row count, which rows stay empty, and the slot, default and
 * maximum of chosen ids. A row's index is the slot slotOfId returns, so a shifted row shows up as
 * a wrong slot.
 */
#include <gtest/gtest.h>
#include <set>
#include "shorrin/engine/EngineLayout.h"

using namespace wuln;

TEST(Layout, RowsAndEmptySlots)
{
    const auto& t = engineLayout();
    ASSERT_EQ(t.size(), 868u);
    std::set<std::string> ids;
    int leer = 0;
    for (int i = 0; i < 868; ++i)
    {
        if (t[(size_t) i].id.empty())
        {
            ++leer;
            EXPECT_TRUE((std::set<int>{12, 13, 50, 51, 54, 55, 466, 467, 470, 471}.count(i))) << i;
            continue;
        }
        EXPECT_TRUE(ids.insert(t[(size_t) i].id).second) << t[(size_t) i].id;
    }
    // The loop only proves that empty rows are among the ten listed; this count proves all ten are
    // empty.
    EXPECT_EQ(leer, 10);
    EXPECT_EQ(ids.size(), 858u);
}

TEST(Layout, SlotsOfIdsAndDefaults)
{
    struct Fall { const char* id; int slot; float def; float max; };
    // Layer a starts at slot 32, layer b at 448. Steps lie four slots apart from offset 111, so
    // b's step 12 is 448 + 111 + 11 * 4 = 603.
    const Fall faelle[] = {
        {"a.route.16.smooth", 398, 0, 2},      {"a.route.16.collector", 414, 0, 3},
        {"b.motion.listener.16.window", 862, 0, 1}, {"b.emit.velocityDepth", 863, 0.74f, 1},
        {"a.motion.mode", 32, 0, 21},          {"b.motion.mode", 448, 15, 21},
        {"a.route.1.from", 32 + 239, 0, 28},   {"a.route.1.to", 32 + 240, 0, 23},
        {"b.step.12.value", 448 + 111 + 44, 0.3f, 1}, {"a.step.9.value", 32 + 111 + 32, 1, 1},
        {"a.env2.repeat", 32 + 108, 0, 17},    {"b.lfo2.rate", 448 + 92, 1.07f, 32},
        {"macro.shape", 867, 0.5f, 1},         {"b.mix.pan", 448 + 80, 0.19f, 1},
    };
    const auto& t = engineLayout();
    for (const Fall& f : faelle)
    {
        EXPECT_EQ(slotOfId(f.id), f.slot) << f.id;
        EXPECT_NEAR(t[(size_t) f.slot].defaultValue, f.def, 1e-6) << f.id;
        EXPECT_EQ(t[(size_t) f.slot].maximum, f.max) << f.id;
    }
    EXPECT_EQ(t[32 + 102].name, "Repeat (17 = hold)");
    EXPECT_EQ(t[22].choices.size(), 2u);
    EXPECT_EQ(slotOfId("a.nothing"), -1);
}
