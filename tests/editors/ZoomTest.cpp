/*
 * Checks the zoom arithmetic with plain numbers: the extra height for an embedded page, the level
 * that really fits a display, and the JSON report of the selectable steps. The displays are built
 * from the two helpers, so a case can sit exactly on a limit or one pixel below it.
 */
#include <gtest/gtest.h>
#include "ZoomStufen.h"

using namespace vyxvst;

namespace
{
// A display just large enough for level L of the 1200 x 760 page without embedding.
ZoomUmgebung fuer(int breite, int hoehe, int zusatz = 0) { return { { 0, 0, breite, hoehe }, zusatz }; }
// The scaled page height plus a fixed 60, in integer arithmetic: level 80 gives 608 + 60 = 668.
int hoeheFuer(int stufe) { return 760 * stufe / 100 + 60; }
} // namespace

TEST(Zoom, ExtraHeight)
{
    struct Fall { int zusatz, breite, stufe, erwartet; };
    // The expected values follow zusatz * breite / 1280 * stufe / 100, with the combined factor
    // held between 0.75 and 1.5. So 1200 wide at 110 gives 192 * 1.03125 = 198, level 50 gives 144
    // and a width of 5000 gives 288.
    const Fall faelle[] = { { 192, 1280, 100, 192 }, { 192, 1280, 150, 288 }, { 192, 1280, 50, 144 },
                            { 0, 1280, 125, 0 }, { 192, 1200, 110, 198 }, { 192, 5000, 100, 288 } };
    for (auto& f : faelle)
        EXPECT_EQ(zusatzHoehe(f.zusatz, f.breite, f.stufe), f.erwartet) << f.breite << " " << f.stufe;
}

TEST(Zoom, EffectiveZoom)
{
    struct Fall { ZoomUmgebung u; int gewuenscht, erwartet; };
    // A wish above 150 is cut, 130 falls to 125, and a display too small for anything still gets
    // 75. One pixel less than level 80 needs also drops to 75. In the last row the extra height
    // counts: level 80 takes 608 + 60 + 144 = 812 of the 820 available, level 90 would take 906.
    const Fall faelle[] = {
        { fuer(100000, 100000), 50, 50 },
        { fuer(100000, 100000), 200, 150 },
        { fuer(100000, 100000), 130, 125 },
        { fuer(1200 * 80 / 100, hoeheFuer(80)), 100, 80 },
        { fuer(2000, hoeheFuer(80) - 1), 100, 75 },
        { fuer(100, 100), 100, 75 },
        { fuer(2000, hoeheFuer(100) + 192 * 1200 / 1280), 100, 100 },
        { fuer(2000, hoeheFuer(100), 192), 100, 80 },
    };
    for (auto& f : faelle)
        EXPECT_EQ(wirksameGroesse(f.u, f.gewuenscht, 1200, 760), f.erwartet)
            << f.u.bereich.toString() << " " << f.gewuenscht;
}

TEST(Zoom, StepReport)
{
    // 100 fits, 125 does not, 110 does.
    EXPECT_EQ(zoomStufenJson(fuer(4000, hoeheFuer(110)), 100, 1200, 760),
              "{\"wirksam\":100,\"stufen\":[{\"n\":75,\"l\":75,\"ok\":true,\"an\":false},"
              "{\"n\":100,\"l\":100,\"ok\":true,\"an\":true},{\"n\":125,\"l\":110,\"ok\":true,\"an\":false},"
              "{\"n\":150,\"l\":150,\"ok\":false,\"an\":false}]}");
    // 100 does not fit, 90 does.
    EXPECT_EQ(zoomStufenJson(fuer(4000, hoeheFuer(90)), 100, 1200, 760),
              "{\"wirksam\":90,\"stufen\":[{\"n\":75,\"l\":75,\"ok\":true,\"an\":false},"
              "{\"n\":100,\"l\":90,\"ok\":true,\"an\":true},{\"n\":125,\"l\":125,\"ok\":false,\"an\":false},"
              "{\"n\":150,\"l\":150,\"ok\":false,\"an\":false}]}");
    // 60 is kept as the effective size but is not one of the four offered steps, so none is marked
    // as chosen.
    const auto klein = zoomStufenJson(fuer(100000, 100000), 60, 1200, 760);
    EXPECT_TRUE(klein.startsWith("{\"wirksam\":60,"));
    EXPECT_FALSE(klein.contains("\"an\":true"));
    EXPECT_TRUE(zoomStufenJson(fuer(100000, 100000), 150, 1200, 760).contains("{\"n\":150,\"l\":150,\"ok\":true,\"an\":true}"));
}
