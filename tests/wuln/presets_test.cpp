// The computed factory presets against the cases their tables fix.
#include <gtest/gtest.h>
#include "shorrin/engine/Presets.h"

using namespace wuln;

namespace
{
// The id must be one the layout has: slotOfId gives -1 for an unknown one, which the cast turns
// into an index far past the end.
float wert(const PresetValues& v, const char* id)
{
    return v[(size_t) slotOfId(id)];
}
} // namespace

TEST(Presets, NamesCategoriesAndMedia)
{
    EXPECT_EQ(presetName(0), "First Crossing");
    EXPECT_EQ(presetName(105), "Last Light");
    // Valid indices run from 0 to 105; one past either end gives an empty name.
    EXPECT_EQ(presetName(106), "");
    EXPECT_EQ(presetName(-1), "");
    EXPECT_EQ(presetCategory(5), "Originals");
    EXPECT_EQ(presetCategory(6), "Bass");
    EXPECT_EQ(presetCategory(105), "Atmospheres");
    struct Fall { int preset; bool b; const char* medium; };
    // The flag can change the result for one preset: 5 gives teeth without it and wood with it.
    // Index 200, past the last preset, still gives a medium.
    const Fall faelle[] = {{2, false, "factory:water"}, {5, false, "factory:teeth"}, {5, true, "factory:wood"},
                           {76, false, "factory:water"}, {78, false, "factory:teeth"}, {6, false, "factory:wood"},
                           {200, true, "factory:wood"}};
    for (const Fall& f : faelle)
        EXPECT_EQ(presetMedia(f.preset, f.b), f.medium) << f.preset;
    for (int i = 0; i < presetCount; ++i)
        for (const char* marke : {"Rhodes", "Wurli", "Clav"})
            EXPECT_EQ(presetName(i).find(marke), std::string::npos) << presetName(i);
}

TEST(Presets, FirstPresetIsTheDefaultsWithItsChanges)
{
    const PresetValues v = presetValues(0);
    const auto& t = engineLayout();
    int anders = 0;
    // Counts slots that differ at all from their default, by exact comparison. The total of 27
    // below catches a change to a slot that no single check here names.
    for (int i = 0; i < slotCount; ++i)
        anders += v[(size_t) i] != t[(size_t) i].defaultValue;
    EXPECT_EQ(wert(v, "a.mix.delay"), -42);
    EXPECT_EQ(wert(v, "b.mix.reverb"), -24);
    EXPECT_EQ(wert(v, "b.voice.cutoff"), 8500);
    EXPECT_NEAR(wert(v, "a.route.1.depth"), 0.525334f, 1e-5);
    EXPECT_NEAR(wert(v, "b.route.1.depth"), 0.694402f, 1e-5);
    // 4 sends, 5 + 2 routes with from, to and depth (bipolar only on A route 2), B cutoff.
    EXPECT_EQ(anders, 4 + 7 * 3 + 1 + 1);
    // Unlike presetName, presetValues answers an index past the end with the first preset's
    // values.
    EXPECT_EQ(presetValues(200), presetValues(0));
}

TEST(Presets, CategoryGeneratorCases)
{
    struct Fall { int preset; const char* id; float erwartet; };
    // Preset 91 puts 0.94 on steps 1, 9 and 12 but 0.18 on step 2, where layer b has 0.34. Preset
    // 93 alternates long and short steps, 1.23 + 0.77 = 2, so the first pair lasts as long as two
    // steps of length 1.
    const Fall faelle[] = {
        {88, "fx.delay.sync", 6}, {6, "fx.delay.sync", 4}, {7, "fx.delay.sync", 1},
        {91, "a.step.count", 12}, {91, "a.step.div", 1}, {91, "a.step.1.value", 0.94f}, {91, "a.step.2.value", 0.18f},
        {91, "b.step.2.value", 0.34f}, {91, "a.step.12.value", 0.94f}, {91, "a.step.9.value", 0.94f},
        {93, "a.step.1.length", 1.23f}, {93, "a.step.2.length", 0.77f}, {93, "a.step.3.length", 1.23f},
        {6, "b.source.type", 0}, {6, "b.motion.mode", 7}, {6, "a.tune.mono", 1},
        {76, "a.source.type", 4}, {13, "a.source.model.algorithm", 3},
    };
    for (const Fall& f : faelle)
        EXPECT_NEAR(wert(presetValues(f.preset), f.id), f.erwartet, 1e-6) << f.preset << " " << f.id;
}
