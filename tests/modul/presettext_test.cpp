// Factory preset text tables: which lines are read, which are refused, and what values result.
#include <gtest/gtest.h>

#include <string>
#include <vector>
#include "modul/PresetText.h"

using vyxquib::ParamInfo;
using vyxquib::PresetText;

namespace
{
const ParamInfo params[3] = {
    {"gain", "Gain", 0.0f, 1.0f, 0.5f, 1.0f, ""},
    {"tone", "Tone", -10.0f, 10.0f, 0.0f, 1.0f, ""},
    {"mode", "Mode", 0.0f, 3.0f, 1.0f, 1.0f, ""},
};

struct Fall
{
    const char* zeile;
    bool gut;
    std::vector<float> werte;   // when gut
};

const std::vector<Fall> faelle = {
    {"A | Pad | soft | 0.1 2 3", true, {0.1f, 2.0f, 3.0f}},
    {"A | Pad | soft | 0.1", true, {0.1f, 0.0f, 1.0f}},              // positional, rest defaults
    {"A | Pad | soft | tone=-4 gain=0.25", true, {0.25f, -4.0f, 1.0f}},
    {"A | Pad | soft |", true, {0.5f, 0.0f, 1.0f}},                  // all defaults
    {"  A|Pad|soft|  1   2  ", true, {1.0f, 2.0f, 1.0f}},            // blanks around fields and tokens
    {"A | Pad | soft | 7 -99 +2", true, {1.0f, -10.0f, 2.0f}},       // clamped into range
    {"A | Pad | soft | 1e999", false, {}},
    {"A | Pad | soft | nan", false, {}},
    {"A | Pad | soft | 0,5", false, {}},
    {"A | Pad | soft | 1 2 3 4", false, {}},                        // more values than rows
    {"A | Pad | soft | volume=1", false, {}},                       // unknown id
    {"A | Pad | soft | gain=", false, {}},
    {"A | Pad | 1 2 3", false, {}},                                 // three fields
    {"A | Pad | soft | 1 | 2", false, {}},                          // five fields
};
} // namespace

TEST(PresetText, ZeilenTabelle)
{
    for (const Fall& f : faelle)
    {
        const PresetText t(f.zeile, params, 3, 3, 3);
        ASSERT_EQ(t.zeilen(), f.gut ? 1 : 0) << f.zeile;
        EXPECT_EQ(t.fehler().size(), f.gut ? 0u : 1u) << f.zeile;
        if (!f.gut) continue;
        const auto* p = t.info(0);
        EXPECT_STREQ(p->name, "A");
        EXPECT_STREQ(p->kategorie, "Pad");
        EXPECT_STREQ(p->beschreibung, "soft");
        EXPECT_EQ(p->anzahl, 3);
        for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(p->werte[i], f.werte[(size_t) i]) << f.zeile << " value " << i;
    }
}

TEST(PresetText, KommentareLeerzeilenUndZeilennummern)
{
    const PresetText t("# header\n\nA|x|y|1\r\nbroken line\nB|x|y|0\n   \n", params, 3, 3, 5);
    ASSERT_EQ(t.zeilen(), 2);
    EXPECT_STREQ(t.info(1)->name, "B");
    EXPECT_EQ(t.info(1)->anzahl, 5) << "the reported count is the caller's";
    ASSERT_EQ(t.fehler().size(), 1u);
    EXPECT_NE(t.fehler()[0].find("line 4"), std::string::npos) << t.fehler()[0];
}

TEST(PresetText, WenigerGespeicherteWerteAlsZeilen)
{
    // Only the first two rows are stored; ids beyond them are unknown to the table.
    const PresetText t("A|x|y|tone=3\nB|x|y|mode=2\n", params, 3, 2, 2);
    ASSERT_EQ(t.zeilen(), 1);
    EXPECT_FLOAT_EQ(t.info(0)->werte[1], 3.0f);
    EXPECT_EQ(t.fehler().size(), 1u);
}
