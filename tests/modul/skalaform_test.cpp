/*
 * Runs lists of scale steps in cents through two conversions that leave out the root and put the
 * period last, then checks the offset computed from a reference pitch. Both conversion tests fill
 * the same row type and compare the written part of the target as a whole, so count, order and
 * exact values must all match. A further test covers calls that have nothing to convert or no room
 * to write.
 */
#include <gtest/gtest.h>
#include <cmath>
#include <vector>
#include "modul/SkalaForm.h"

using vyxquib::skalaMitPeriode;

namespace
{
struct Fall
{
    const char* was;
    std::vector<float> stufen;
    float periode;
    int kapazitaet;
    std::vector<float> erwartet;
};
} // namespace

TEST(SkalaForm, LeiterformWirdMotorform)
{
    const float nan = std::nanf("");
    // A step is kept only if it lies above the last one kept: in 0, 700, 300, 700, 900 the 300 and
    // the second 700 go, leaving 700 and 900 before the period. 1199.6 goes too, so a step just
    // short of the period counts as the period itself. With room for 3 values one place is
    // reserved for the period, which leaves two for steps.
    const std::vector<Fall> faelle = {
        {"major from 0", {0, 200, 400, 500, 700, 900, 1100}, 1200, 128, {200, 400, 500, 700, 900, 1100, 1200}},
        {"period kept apart", {0, 700}, 1200, 128, {700, 1200}},
        {"only the root", {0}, 1200, 128, {1200}},
        {"other period", {0, 390, 702}, 1902, 128, {390, 702, 1902}},
        {"period at 1 or below is 1200", {0, 700}, 1, 128, {700, 1200}},
        {"NaN period is 1200", {0, 700}, nan, 128, {700, 1200}},
        {"steps at or past the period drop", {0, 500, 1199.6f, 1200, 1300}, 1200, 128, {500, 1200}},
        {"unsorted and repeated steps drop", {0, 700, 300, 700, 900}, 1200, 128, {700, 900, 1200}},
        {"NaN and negative steps drop", {nan, -100, 700}, 1200, 128, {700, 1200}},
        {"capacity keeps the period last", {0, 100, 200, 300, 400}, 1200, 3, {100, 200, 1200}},
    };
    for (const Fall& f : faelle)
    {
        float ziel[128];
        const int n = skalaMitPeriode(f.stufen.data(), (int) f.stufen.size(), f.periode, ziel, f.kapazitaet);
        // The returned count includes the period, and only that many values of ziel are set, so
        // the comparison must stop at n.
        EXPECT_EQ(std::vector<float>(ziel, ziel + n), f.erwartet) << f.was;
    }
}

TEST(SkalaForm, OhneStufenNichts)
{
    // The -1 marks untouched memory: after all three empty calls the first place must still hold
    // it, even with a capacity of 0.
    float ziel[4] = {-1, -1, -1, -1};
    const float s[1] = {0};
    EXPECT_EQ(skalaMitPeriode(nullptr, 3, 1200, ziel, 4), 0);
    EXPECT_EQ(skalaMitPeriode(s, 0, 1200, ziel, 4), 0);
    EXPECT_EQ(skalaMitPeriode(s, 1, 1200, ziel, 0), 0);
    EXPECT_EQ(ziel[0], -1);
}

// The effects' form: a root step within 1e-4 cents of 0 is dropped before the rest is
// taken as above; the reference pitch becomes an offset only when usable.
TEST(SkalaForm, EffektformUndBezugston)
{
    const float nan = std::nanf("");
    // 0.00005 lies under the 1e-4 limit and counts as the root. A list that starts at 300 has no
    // root to lose, so its first step must survive.
    const std::vector<Fall> faelle = {
        {"root near 0 dropped", {0.00005f, 200, 700}, 1200, 128, {200, 700, 1200}},
        {"only a near-0 root", {0.00005f}, 1200, 128, {1200}},
        {"plain root", {0, 700}, nan, 128, {700, 1200}},
        {"no root", {300, 700}, 1200, 128, {300, 700, 1200}},
    };
    for (const Fall& f : faelle)
    {
        float ziel[128];
        const int n = vyxquib::leiterStufenOhneGrund(f.stufen.data(), (int) f.stufen.size(), f.periode, ziel, f.kapazitaet);
        EXPECT_EQ(std::vector<float>(ziel, ziel + n), f.erwartet) << f.was;
    }
    // 880 is one octave above 440, hence 1200 cents. 100 Hz is a valid number but not a usable
    // reference, so like NaN and a negative pitch it gives no offset.
    const std::pair<double, double> bezug[] = {{440.0, 0.0}, {880.0, 1200.0}, {100.0, 0.0}, {std::nan(""), 0.0}, {-440.0, 0.0}};
    for (const auto& [hz, cent] : bezug)
        EXPECT_NEAR(vyxquib::a4VersatzCent(hz), cent, 1e-9) << hz;
    // About -31.77 cents: a lower reference gives a negative offset.
    EXPECT_NEAR(vyxquib::a4VersatzCent(432.0), 1200.0 * std::log2(432.0 / 440.0), 1e-9);
}
