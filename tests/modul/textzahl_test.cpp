// Number parsing of preset and state texts: whole-token, locale-free, never non-finite.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <string>
#include <vector>
#include "modul/TextZahl.h"

using vyxquib::zahlLesen;

namespace
{
// wert counts only when gut is true; refused rows carry a placeholder 0.
struct Fall
{
    const char* text;
    bool gut;
    double wert;
};

const std::vector<Fall> faelle = {
    {"0", true, 0.0},
    {"1.5", true, 1.5},
    {"-2.25", true, -2.25},
    {"+3", true, 3.0},
    {"  4.5\t", true, 4.5},
    {"1e3", true, 1000.0},
    {"1E-2", true, 0.01},
    {".5", true, 0.5},
    {"5.", true, 5.0},
    {"", false, 0},
    {"   ", false, 0},
    {"+", false, 0},
    {"-", false, 0},
    {"++1", false, 0},
    {"+-1", true, -1.0},   // one '+' is dropped, the rest is an ordinary number
    {"1e999", false, 0},
    {"-1e999", false, 0},
    {"nan", false, 0},
    {"inf", false, 0},
    {"-infinity", false, 0},
    {"0x1p3", false, 0},
    {"1,5", false, 0},
    {"1.5x", false, 0},
    {"1 2", false, 0},
    {"e3", false, 0},
};

// Switches the locale of the whole process to one with a decimal comma and puts "C" back when it
// leaves scope, also on an early return, so later tests are not affected. aktiv stays false if the
// system has none of the names; a failed setlocale changes nothing.
class DezimalkommaLocale
{
public:
    DezimalkommaLocale()
    {
        for (const char* n : {"de_DE.UTF-8", "de_DE.utf8", "de_DE"})
            if (std::setlocale(LC_ALL, n)) { aktiv = true; break; }
    }
    ~DezimalkommaLocale() { std::setlocale(LC_ALL, "C"); }
    bool aktiv = false;
};

void pruefeAlle()
{
    for (const Fall& f : faelle)
    {
        // No row has the value -77, so a refused text that wrote anything to the output shows up
        // below.
        double d = -77.0;
        EXPECT_EQ(zahlLesen(f.text, d), f.gut) << '"' << f.text << '"';
        if (f.gut)
        {
            EXPECT_DOUBLE_EQ(d, f.wert) << '"' << f.text << '"';
        }
        else
        {
            EXPECT_EQ(d, -77.0) << "a failed parse left '" << f.text << "' in the output";
        }
        float x = -77.0f;
        EXPECT_EQ(zahlLesen(f.text, x), f.gut) << '"' << f.text << "\" as float";
        if (f.gut)
        {
            EXPECT_FLOAT_EQ(x, (float) f.wert) << '"' << f.text << '"';
        }
    }
}
} // namespace

TEST(TextZahl, TabelleDerFaelle) { pruefeAlle(); }

TEST(TextZahl, UnabhaengigVomDezimalkomma)
{
    DezimalkommaLocale l;
    // The skip returns from the test here, and the destructor still resets the locale.
    if (!l.aktiv) GTEST_SKIP() << "no decimal-comma locale installed";
    pruefeAlle();
}

TEST(TextZahl, FloatGrenzenUndRundung)
{
    float x = 0;
    // 1e39 fits a double but exceeds the largest float, about 3.4e38, so the range check must be
    // made for the target type.
    EXPECT_FALSE(zahlLesen("1e39", x)) << "beyond float range must not become inf";
    // Parsed straight to float: the nearest float, not the float nearest the double.
    ASSERT_TRUE(zahlLesen("0.1", x));
    EXPECT_EQ(x, 0.1f);
}

TEST(TextZahl, Trimmen)
{
    // Only the ends are trimmed; the blank between a and b stays.
    EXPECT_EQ(vyxquib::trimmen(" \t a b\r "), "a b");
    EXPECT_EQ(vyxquib::trimmen(" \t\r"), "");
}

// Number words of script messages: the table of the whole range, also under a decimal comma.
TEST(TextZahl, ZahlAlsText)
{
    // Fractions are held to ten significant digits, so 1200.0000000001 loses its tail and becomes
    // "1200". Whole numbers are not cut to ten: 999999999999999 keeps all fifteen digits, and 1e15
    // is the first here to use an exponent. Negative zero loses its sign.
    const std::pair<double, const char*> faelle[] = {
        {700.0, "700"},       {150.5, "150.5"},         {-3.0, "-3"},       {1200.0000000001, "1200"},
        {1e15, "1e+15"},      {1.0 / 3.0, "0.3333333333"}, {-0.0, "0"},      {1901.955, "1901.955"},
        {NAN, "nan"},         {-INFINITY, "-inf"},       {INFINITY, "inf"},  {999999999999999.0, "999999999999999"},
    };
    const auto alle = [&] {
        for (const auto& [x, text] : faelle)
            EXPECT_EQ(vyxquib::zahlAlsText(x), text) << x;
    };
    alle();
    DezimalkommaLocale l;
    // Without such a locale the test still counts, on the strength of the first pass.
    if (l.aktiv)
        alle();
}
