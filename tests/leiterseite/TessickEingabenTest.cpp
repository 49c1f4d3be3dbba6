// How page numbers become leader settings: clamps, the packed loop range, zoom steps and
// the Tonnetz word the letter buttons build.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "leader/editor/TessickEingaben.h"

using namespace vyxvst;

TEST(TessickEingaben, ZahlenWerdenAbgeschnittenGerundetUndGeklemmt)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Fall { double v; int lo, hi, schnitt, rund; };
    const Fall faelle[] = {
        {7.9, 0, 3, 3, 3},   {-2.0, 0, 3, 0, 0},   {2.5, -3, 3, 2, 3},  {-2.5, -3, 3, -2, -3},
        {1.49, 0, 11, 1, 1}, {-0.9, 0, 11, 0, 0},  {3e9, 0, 408, 0, 408}, {-3e9, 0, 408, 0, 0},
        {nan, 0, 15, 0, 0},  {408.99, 0, 408, 408, 408},
    };
    for (const auto& f : faelle)
    {
        EXPECT_EQ(abgeschnitten(f.v, f.lo, f.hi), f.schnitt) << f.v;
        EXPECT_EQ(gerundet(f.v, f.lo, f.hi), f.rund) << f.v;
    }
    // Any value other than exactly zero sets a flag, NaN included.
    EXPECT_TRUE(seitenFlag(nan));
    EXPECT_TRUE(seitenFlag(-0.1));
    EXPECT_FALSE(seitenFlag(0.0));
    // Text is not parsed, even when it looks like a number. It yields NaN like an empty value, and
    // the clamps then have to cope with that.
    EXPECT_TRUE(std::isnan(seitenZahl(juce::var("7"))));
    EXPECT_TRUE(std::isnan(seitenZahl(juce::var())));
    EXPECT_EQ(seitenZahl(juce::var(true)), 1.0);
    EXPECT_EQ(seitenZahl(juce::var(2.5)), 2.5);
}

// The number packs start * 10000 + end. It is rounded before it is split, so 120015.6 becomes
// 120016 and gives 12 and 16. Both parts are held within 1 to 999, and an end before the start is
// raised to it: 120005 gives 12 and 12.
TEST(TessickEingaben, LoopBereichAusEinerZahl)
{
    struct Fall { double v; int start, ende; };
    const Fall faelle[] = {
        {120016, 12, 16}, {120005, 12, 12}, {10004, 1, 4},   {9990999, 999, 999}, {99999999, 999, 999},
        {50000, 5, 5},    {0, 1, 1},        {-70003, 1, 1},  {120016.4, 12, 16},  {120015.6, 12, 16},
        {1e300, 999, 999}, {std::numeric_limits<double>::quiet_NaN(), 1, 1}, {30999, 3, 999},
    };
    for (const auto& f : faelle)
    {
        const auto b = loopEntpacken(f.v);
        EXPECT_EQ(b.start, f.start) << f.v;
        EXPECT_EQ(b.ende, f.ende) << f.v;
    }
}

// Only the four listed steps are accepted. Anything else resets to 100 instead of moving to the
// nearest step, so 200 does not become 150.
TEST(TessickEingaben, ZoomStufen)
{
    const std::pair<int, int> faelle[] = {{75, 75}, {100, 100}, {125, 125}, {150, 150}, {110, 100}, {0, 100}, {-75, 100}, {200, 100}};
    for (const auto& [ein, aus] : faelle)
        EXPECT_EQ(zoomStufe(ein), aus) << ein;
}

TEST(TessickEingaben, TonnetzWortAusBuchstaben)
{
    // Each case: the word before, the codes pressed in turn, the word after, whether the
    // last press was taken.
    struct Fall { std::string vorher; std::vector<int> codes; std::string nachher; bool genommen; };
    // The limit applies to the expanded word, not to the typed text: (P L R)10 already counts 30
    // letters, so one more fits and a second does not. A refused press leaves the word as it was,
    // while going back on an empty word still counts as taken.
    const Fall faelle[] = {
        {"", {'P'}, "P", true},
        {"", {'l'}, "L", true},                 // lower case is upper-cased
        {"P", {'L', 'R'}, "P L R", true},
        {"P", {'Q'}, "P", false},               // not an operation letter
        {"P", {'1'}, "P", false},
        {"P L", {8}, "P", true},                // back: the letter and the blank before it
        {"P L, ", {8}, "P", true},              // trailing blanks and commas go first
        {"P", {8}, "", true},
        {"", {8}, "", true},
        {"P L R", {0}, "", true},               // clear
        {"(P L)3", {'R'}, "(P L)3 R", true},
        {"(P L R)10", {'N'}, "(P L R)10 N", true},     // 31 letters
        {"(P L R)10 P", {'N'}, "(P L R)10 P", false}, // 32 letters are too many
        {"(P L", {'R'}, "(P L", false},         // an open group never parses
        {"P", {'.', 'S', 'H', 'N'}, "P . S H N", true},
        {"P", {-5}, "P", false},
        {"P", {300}, "P", false},
    };
    for (const auto& f : faelle)
    {
        std::string w = f.vorher;
        bool genommen = false;
        for (int c : f.codes)
            genommen = tonnetzWortNach(w, c);
        EXPECT_EQ(w, f.nachher) << f.vorher;
        EXPECT_EQ(genommen, f.genommen) << f.vorher;
    }
}

// Groups are expanded first and the whole word is then repeated. A word that does not parse gives
// an empty result, not the part before the error. The output stops at 31 letters: the last row
// would reach 240, but keeps ten times PLR and one P from the second pass.
TEST(TessickEingaben, TonnetzOpsAusgedehntUndWiederholt)
{
    struct Fall { std::string wort; int wdh; std::string ops; };
    const Fall faelle[] = {
        {"P L R", 1, "PLR"}, {"P L", 3, "PLPLPL"}, {"(P L)2 R", 1, "PLPLR"}, {"p,l", 2, "PLPL"},
        {"N", 1, "N"},       {"", 4, ""},          {"P X", 1, ""},           {"(P", 1, ""},
        {"(P L R)10", 8, std::string("PLR").append("PLRPLRPLRPLRPLRPLRPLRPLRPLR").append("P")},
    };
    for (const auto& f : faelle)
        EXPECT_EQ(tonnetzOps(f.wort, f.wdh), f.ops) << f.wort;
}
