// Parameter texts: the page's number format at its size steps, no negative zero, labels
// and units read back in any case, and text that names no value refused.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include "modul/ParamText.h"

using vyxquib::ParamTextArt;

namespace
{
// Builds one table row's description. Rows without choices leave auswahl empty, so they go through
// the plain number form.
ParamTextArt art(float min, float max, bool ganz, const char* einheit, std::vector<std::string> auswahl = {})
{
    ParamTextArt a;
    a.min = min;
    a.max = max;
    a.ganz = ganz;
    a.einheit = einheit;
    a.auswahl = std::move(auswahl);
    return a;
}
} // namespace

TEST(ParamText, SchreibtWieDieSeiten)
{
    struct Fall { ParamTextArt a; float wert; const char* text; };
    // The number of decimals follows the unrounded size: 99.96 is still below 100, keeps one
    // decimal and reads "100.0", while 440 has none and 4 has two. A percent value is shown times
    // 100, and its decimals follow the shown number. -0.00001 would round to a negative zero, so
    // its sign must go. Labels count from min: with min 1, value 2 takes the second one. An empty
    // label, or a value past the list, falls back to the number.
    const Fall faelle[] = {
        {art(0, 20000, false, "Hz"), 440.0f, "440 Hz"},
        {art(0, 20000, false, "Hz"), 99.96f, "100.0 Hz"},
        {art(0, 100, false, ""), 12.345f, "12.3"},
        {art(-24, 24, false, "dB"), -4.0f, "-4.00 dB"},
        {art(-1, 1, false, "%"), -0.5f, "-50.0 %"},
        {art(-1, 1, false, "%"), -0.00001f, "0.00 %"},
        {art(0, 1, false, ""), std::numeric_limits<float>::quiet_NaN(), "0.00"},
        {art(-24, 24, true, "st"), -7.0f, "-7 st"},
        {art(1, 3, true, "", {"Low", "Mid", "High"}), 2.0f, "Mid"},
        {art(1, 3, true, "", {"Low", "", "High"}), 2.0f, "2"},
        {art(0, 1, true, "", {"Off", "On"}), 5.0f, "5"},
    };
    for (const auto& f : faelle)
        EXPECT_EQ(vyxquib::paramText(f.a, f.wert), f.text) << f.wert;
}

TEST(ParamText, LiestWorteUndZahlen)
{
    struct Fall { ParamTextArt a; const char* text; bool gut; float wert; };
    // Reading undoes the writing: "-50 %" is divided by 100, and "high" is the third label, so 2
    // plus the min of 1 gives 3.
    const Fall faelle[] = {
        {art(0, 20000, false, "Hz"), "440 Hz", true, 440.0f},
        {art(0, 20000, false, "Hz"), " 440hz ", true, 440.0f},
        {art(0, 20000, false, "Hz"), "440", true, 440.0f},
        {art(-1, 1, false, "%"), "-50 %", true, -0.5f},
        {art(1, 3, true, "", {"Low", "Mid", "High"}), "high", true, 3.0f},
        {art(0, 100, false, ""), "12,5", false, 0.0f},
        {art(0, 100, false, ""), "loud", false, 0.0f},
        {art(0, 100, false, ""), "", false, 0.0f},
        {art(0, 100, false, ""), "inf", false, 0.0f},
    };
    for (const auto& f : faelle)
    {
        float w = 0.0f;
        EXPECT_EQ(vyxquib::paramTextLesen(f.a, f.text, w), f.gut) << f.text;
        if (f.gut)
        {
            EXPECT_FLOAT_EQ(w, f.wert) << f.text;
        }
    }
}
