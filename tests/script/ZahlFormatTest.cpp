// Exact toFixed, toPrecision and toExponential as installed on every context.

#include "JsTestHilfe.h"
#include "ZahlFormat.h"

#include <cfloat>
#include <cmath>

namespace
{
using ZahlFormatTest = JsUmgebung;
}

// Rounding works on the exact stored value, and a true tie goes away from zero. 2.5 is stored
// exactly and gives 3, and -1.25 gives -1.3, but 1.005 is stored slightly below and gives 1.00. In
// the same way -5.55 has a stored magnitude just under 5.55 and gives -5.5.
TEST_F(ZahlFormatTest, MethodResults)
{
    // toPrecision changes to exponent form when the decimal exponent is below -6 or not smaller
    // than the precision: 0.000001 stays plain, 1e-7 does not, and 123 with 2 digits becomes
    // 1.2e+2. The exponent counts after rounding. A negative value that rounds to zero keeps its
    // sign, while -0 itself prints without one.
    const struct
    {
        // Error rows catch inside the script so that name and message can be compared. NaN and
        // Infinity are answered before the digit range is checked, which is why NaN.toPrecision(0)
        // gives no RangeError.
        const char* code;
        const char* ergebnis;
    } faelle[] = {
        // toFixed
        {"(1.005).toFixed(2)", "1.00"},
        {"(0.5).toFixed(0)", "1"},
        {"(2.5).toFixed(0)", "3"},
        {"(0.004).toFixed(2)", "0.00"},
        {"(0.006).toFixed(2)", "0.01"},
        {"(-0.0001).toFixed(2)", "-0.00"},
        {"(-0).toFixed(2)", "0.00"},
        {"(1e21).toFixed(2)", "1e+21"},
        {"(1.5).toFixed()", "2"},
        {"(123.456).toFixed(1)", "123.5"},
        {"(0.000001).toFixed(7)", "0.0000010"},
        {"(999.995).toFixed(2)", "1000.00"},   // stored slightly above
        {"(9.995).toFixed(2)", "9.99"},   // stored slightly below
        {"(99.5).toFixed(0)", "100"},
        {"(-1.25).toFixed(1)", "-1.3"},
        {"(5).toFixed(3)", "5.000"},
        {"(0.1).toFixed(20)", "0.10000000000000000555"},
        {"(1e20).toFixed(2)", "100000000000000000000.00"},
        {"(12).toFixed(NaN)", "12"},
        {"(12.7).toFixed('1')", "12.7"},
        // toPrecision
        {"(123.456).toPrecision(4)", "123.5"},
        {"(0.00123).toPrecision(2)", "0.0012"},
        {"(0.0000001).toPrecision(1)", "1e-7"},
        {"(0.000001).toPrecision(1)", "0.000001"},
        {"(99.96).toPrecision(3)", "100"},
        {"(123).toPrecision(2)", "1.2e+2"},
        {"(0).toPrecision(3)", "0.00"},
        {"(-5.55).toPrecision(2)", "-5.5"},
        {"(1e21).toPrecision(3)", "1.00e+21"},
        {"(123).toPrecision(3)", "123"},
        {"(0.5).toPrecision(1)", "0.5"},
        // toExponential
        {"(123.456).toExponential(2)", "1.23e+2"},
        {"(0).toExponential(2)", "0.00e+0"},
        {"(9.5).toExponential(0)", "1e+1"},
        {"(-0.00015).toExponential(1)", "-1.5e-4"},
        {"(1).toExponential(3)", "1.000e+0"},
        // delegated or not computed here
        {"(1.5).toPrecision()", "1.5"},
        {"(1.5).toExponential()", "1.5e+0"},
        {"NaN.toPrecision(0)", "NaN"},
        {"Infinity.toExponential(200)", "Infinity"},
        {"(-Infinity).toFixed(2)", "-Infinity"},
        {"new Number(1.005).toFixed(2)", "1.00"},
        {"Number.prototype.toFixed.call(new Number(2.5), 0)", "3"},
        // errors
        {"try { (5).toFixed(101) } catch (e) { e.name + ': ' + e.message }", "RangeError: invalid number of digits"},
        {"try { (5).toPrecision(0) } catch (e) { e.name + ': ' + e.message }",
         "RangeError: invalid number of digits"},
        {"try { (5).toExponential(-1) } catch (e) { e.name + ': ' + e.message }",
         "RangeError: invalid number of digits"},
        {"try { (5).toFixed({ valueOf() { throw 'eigen'; } }) } catch (e) { e }", "eigen"},
        {"try { Number.prototype.toFixed.call('x', 2) } catch (e) { e.name }", "TypeError"},
        // the installed methods look like the built-in ones
        {"[Number.prototype.toFixed.name, Number.prototype.toFixed.length].join()", "toFixed,1"},
        {"Number.prototype.propertyIsEnumerable('toPrecision')", "false"},
    };
    for (const auto& f : faelle)
        EXPECT_EQ(evalText(f.code), f.ergebnis) << f.code;
}

TEST_F(ZahlFormatTest, EveryContextGetsTheMethods)
{
    // Created with the plain API call in the existing group, so the methods have to come with
    // context creation and not from the fixture. TearDown releases only ctx, so this context is
    // released here.
    JSGlobalContextRef zweiter = JSGlobalContextCreateInGroup(gruppe, nullptr);
    JsText code("(1.005).toFixed(2) + ' ' + (2.5).toFixed(0)");
    JSStringRef s = JSValueToStringCopy(zweiter, JSEvaluateScript(zweiter, code.s, 0, nullptr, 1, nullptr), nullptr);
    EXPECT_EQ(vyxvst::jsStringText(s), "1.00 3");
    JSStringRelease(s);
    JSGlobalContextRelease(zweiter);
}

// The value equals the digits in d divided by 10^k, with no leading zeros in d. For 0.5 that is
// "5" with k = 1. For 2^-1074 it is 751 digits with 1074 places, so 323 zeros follow the decimal
// point before the first digit.
TEST(ZahlFormat, ExactExpansion)
{
    const struct
    {
        double x;
        // Only the beginning of the digits; the full length is checked through ziffern, as with
        // the 309 digits of DBL_MAX.
        const char* anfang;
        size_t ziffern;
        int stellen;
    } faelle[] = {
        {1.0, "1", 1, 0},
        {0.5, "5", 1, 1},
        {0.1, "1000000000000000055511151231257827021181583404541015625", 55, 55},
        {1e21, "1000000000000000000000", 22, 0},
        {std::ldexp(1.0, 100), "1267650600228229401496703205376", 31, 0},
        {DBL_MAX, "17976931348623157", 309, 0},
        {std::ldexp(1.0, -1074), "4940656458412465441765687928682213723650", 751, 1074},
    };
    for (const auto& f : faelle)
    {
        std::string d;
        // The start value of -1 is no valid count of places, so an output that was never written
        // is noticed.
        int k = -1;
        jsersatz::dezimalExakt(f.x, d, k);
        EXPECT_EQ(d.size(), f.ziffern) << f.x;
        EXPECT_EQ(d.substr(0, std::string(f.anfang).size()), f.anfang) << f.x;
        EXPECT_EQ(k, f.stellen) << f.x;
    }
}

// The digits are cut or padded with zeros to n places, rounding half up. The result true means
// that the carry added a digit: "995" with 2 becomes 99 and a dropped 5, hence "100". With n = 0 a
// leading 5 becomes "1" with a carry, and a 4 leaves an empty string.
TEST(ZahlFormat, DigitRounding)
{
    const struct
    {
        const char* d;
        int n;
        const char* ergebnis;
        bool uebertrag;
    } faelle[] = {
        {"12", 4, "1200", false}, {"1249", 2, "12", false}, {"125", 2, "13", false}, {"995", 2, "100", true},
        {"5", 0, "1", true},       {"4", 0, "", false},     {"999", 3, "999", false},
    };
    for (const auto& f : faelle)
    {
        // A fresh copy for each row, since the function changes the string in place.
        std::string d = f.d;
        EXPECT_EQ(jsersatz::stellenRunden(d, f.n), f.uebertrag) << f.d << " " << f.n;
        EXPECT_EQ(d, f.ergebnis) << f.d << " " << f.n;
    }
}

// The seed is fixed, so a deviation shows up again in every run. Exponents run from -20 to 19, f
// from 0 to 20 and p from 1 to 21. Each seventh value is rounded to thousandths to bring in short
// decimals.
TEST_F(ZahlFormatTest, AgreesWithTheEngineOnManyValues)
{
    // A Number object as this goes to the engine's own method: both must agree wherever
    // the engine rounds exactly, which a seeded sweep over magnitudes and digits checks.
    const std::string ergebnis = evalText(R"(
        var rs = 12345, abweichungen = [];
        function zufall() { rs ^= rs << 13; rs ^= rs >>> 17; rs ^= rs << 5; return (rs >>> 0) / 4294967296; }
        for (var i = 0; i < 3000; i++) {
            var x = (zufall() - 0.5) * Math.pow(10, Math.floor(zufall() * 40) - 20);
            if (i % 7 == 0) x = Math.round(x * 1000) / 1000;
            var f = Math.floor(zufall() * 21), p = 1 + Math.floor(zufall() * 21);
            var o = new Number(x);
            if (Math.abs(x) < 1e21 && x.toFixed(f) !== o.toFixed(f)) abweichungen.push('F ' + x + ' ' + f);
            if (x.toPrecision(p) !== o.toPrecision(p)) abweichungen.push('P ' + x + ' ' + p);
            if (x.toExponential(f) !== o.toExponential(f)) abweichungen.push('E ' + x + ' ' + f);
        }
        abweichungen.slice(0, 5).join('; ') || 'gleich'
    )");
    // An empty list joins to an empty string, which is false in the script and gives way to
    // 'gleich'. Otherwise the failure shows up to five entries with method, value and digit count.
    EXPECT_EQ(ergebnis, "gleich");
}
