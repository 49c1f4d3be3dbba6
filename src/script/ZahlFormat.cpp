// Exact toFixed, toPrecision and toExponential: digits come from the exact decimal value
// of the double and are rounded half up, so results match the language definition on
// every platform (device scripts format their state and page values with them).

#include "JsErsatzIntern.h"
#include "ZahlFormat.h"

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace jsersatz
{
namespace
{
// Big numbers are kept as limbs of nine decimal digits, lowest limb first, so printing needs no
// long division.
constexpr std::uint64_t limbBasis = 1000000000ull;

// Multiplies the number in place. With b = {999999999} and factor 2 the carry is 1999999998, so
// the limb becomes 999999998 and a new limb 1 is added. A product of limb and factor plus carry
// fits 64 bits for any 32-bit factor.
void malKlein(std::vector<std::uint32_t>& b, std::uint32_t faktor)
{
    std::uint64_t uebertrag = 0;
    for (auto& limb : b)
    {
        uebertrag += static_cast<std::uint64_t>(limb) * faktor;
        limb = static_cast<std::uint32_t>(uebertrag % limbBasis);
        uebertrag /= limbBasis;
    }
    while (uebertrag != 0)
    {
        b.push_back(static_cast<std::uint32_t>(uebertrag % limbBasis));
        uebertrag /= limbBasis;
    }
}

// Serves all three methods: magic 0 is toFixed, 1 toPrecision and 2 toExponential. daten[0] holds
// the engine's own method, which takes the cases not handled here.
JSValue zahlFormat(JSContext* ctx, JSValueConst dies, int argc, JSValueConst* argv, int magic, JSValue* daten)
{
    const int tag = JS_VALUE_GET_TAG(dies);
    const bool istZahl = tag == JS_TAG_INT || tag == JS_TAG_FLOAT64;
    const bool ohneStellen = argc < 1 || JS_IsUndefined(argv[0]);
    // Number objects and other non-primitive receivers go to the engine, as do toPrecision and
    // toExponential without a digit count. toFixed without one continues with 0 digits.
    if (!istZahl || (ohneStellen && magic != 0))
        return JS_Call(ctx, daten[0], dies, argc, argv);

    double x = 0.0;
    JS_ToFloat64(ctx, &x, dies);
    double fd = 0.0;
    // The conversion can run script code such as valueOf, so a thrown exception must be passed on.
    if (!ohneStellen && JS_ToFloat64(ctx, &fd, argv[0]) < 0)
        return JS_EXCEPTION;
    if (std::isnan(fd))
        fd = 0.0;
    fd = std::trunc(fd);
    const bool endlich = std::isfinite(x);
    // toFixed checks its range even for NaN, the other two only for finite numbers:
    // NaN.toFixed(200) throws, while NaN.toPrecision(200) gives "NaN".
    if (magic == 0 || endlich)
    {
        const double unten = magic == 1 ? 1.0 : 0.0;
        if (fd < unten || fd > 100.0)
            return JS_ThrowRangeError(ctx, "invalid number of digits");
    }
    if (!endlich || (magic == 0 && std::fabs(x) >= 1e21))
        return JS_ToString(ctx, dies);

    const auto f = static_cast<int>(fd);
    const std::string text = magic == 0 ? festText(x, f) : magic == 1 ? genauText(x, f) : exponentText(x, f);
    return JS_NewStringLen(ctx, text.data(), text.size());
}
} // namespace

// Writes x as mantissa times a power of two. For a negative power -k it multiplies by 5^k and
// moves the decimal point k places, since 2^-k equals 5^k times 10^-k. For 0.375 this is 3 x 2^-3,
// so 3 x 125 gives "375" with stellen 3.
void dezimalExakt(double x, std::string& ziffern, int& stellen)
{
    int e2 = 0;
    const double m = std::frexp(x, &e2);
    auto mantisse = static_cast<std::uint64_t>(std::ldexp(m, 53));
    int exponent = e2 - 53;
    // Removing factors of two keeps k small and the digits short. The zero test ends the loop for
    // a zero mantissa.
    while (exponent < 0 && (mantisse & 1u) == 0 && mantisse != 0)
    {
        mantisse >>= 1;
        ++exponent;
    }
    std::vector<std::uint32_t> b;
    do
    {
        b.push_back(static_cast<std::uint32_t>(mantisse % limbBasis));
        mantisse /= limbBasis;
    } while (mantisse != 0);

    if (exponent < 0)
    {
        stellen = -exponent;
        // 1220703125 is 5^13, the largest power of five that fits 32 bits; the remaining factors
        // follow in one step.
        for (int i = 0; i < stellen / 13; ++i)
            malKlein(b, 1220703125u);
        std::uint32_t rest = 1;
        for (int i = 0; i < stellen % 13; ++i)
            rest *= 5u;
        malKlein(b, rest);
    }
    else
    {
        stellen = 0;
        // An exponent of 35 is applied as 2^30 and then 2^5.
        for (int i = 0; i < exponent / 30; ++i)
            malKlein(b, 1u << 30);
        malKlein(b, 1u << (exponent % 30));
    }

    ziffern.clear();
    char neun[10];
    for (auto it = b.rbegin(); it != b.rend(); ++it)
    {
        std::uint32_t v = *it;
        // Each limb gives exactly nine digits, zeros included, because inner zeros count. Only
        // those at the very front are cut off below.
        for (int i = 8; i >= 0; --i)
        {
            neun[i] = static_cast<char>('0' + v % 10);
            v /= 10;
        }
        ziffern.append(neun, 9);
    }
    const auto erste = ziffern.find_first_not_of('0');
    ziffern = erste == std::string::npos ? std::string("0") : ziffern.substr(erste);
}

// With n = 3, "1996" becomes "200" and the result is false. With n = 2, "996" becomes "100" and
// the result is true, so the caller must move the decimal point. A string that is too short is
// filled with zeros.
bool stellenRunden(std::string& d, int n)
{
    if (n < 0)
        n = 0;
    const auto un = static_cast<size_t>(n);
    if (un >= d.size())
    {
        d.append(un - d.size(), '0');
        return false;
    }
    // One digit decides, because the digits are exact and a half goes up: 5 or more always rounds
    // up.
    const char c = d[un];
    d.resize(un);
    if (c <= '4')
        return false;
    for (size_t i = un; i-- > 0;)
    {
        if (d[i] != '9')
        {
            d[i] = static_cast<char>(d[i] + 1);
            return false;
        }
        d[i] = '0';
    }
    // Reached when all kept digits were 9, or when n is 0: "7" rounded to no digits becomes "1".
    d.insert(d.begin(), '1');
    return true;
}

namespace
{
// A number split for formatting. 12.5 has ziffern "125" and h 2, 0.03125 has "3125" and h -1. For
// zero, ziffern stays empty and h 0.
struct Zerlegt
{
    std::string vorzeichen;
    double betrag = 0.0;
    std::string ziffern;
    int h = 0;   // decimal point position relative to the start of ziffern
};

Zerlegt zerlege(double x)
{
    Zerlegt z;
    // Minus zero is not below 0, so it gets no sign.
    if (x < 0)
        z.vorzeichen = "-";
    z.betrag = std::fabs(x);
    if (z.betrag != 0.0)
    {
        int k = 0;
        dezimalExakt(z.betrag, z.ziffern, k);
        z.h = static_cast<int>(z.ziffern.size()) - k;
    }
    return z;
}

// Expects d to hold n digits: "125" with e = 2 gives "1.25e+2", and a single digit gets no point.
std::string mitExponent(const std::string& d, int e, int n)
{
    std::string r(1, d[0]);
    if (n > 1)
        r += "." + d.substr(1);
    r += e < 0 ? "e-" : "e+";
    r += std::to_string(e < 0 ? -e : e);
    return r;
}

// toPrecision (n = f) and toExponential (n = f + 1) share the digit selection.
std::string stellenText(double x, int n, bool exponentForm)
{
    Zerlegt z = zerlege(x);
    std::string d;
    int e = 0;
    if (z.betrag == 0.0)
        d.assign(static_cast<size_t>(n), '0');
    else
    {
        d = z.ziffern;
        // A carry adds a digit, so the last zero is dropped and the exponent is one higher. 9.75
        // with n = 1 becomes "10", then "1" with e = 1.
        if (stellenRunden(d, n))
        {
            d.resize(static_cast<size_t>(n));
            e = z.h;
        }
        else
            e = z.h - 1;
    }
    // Plain notation is kept for exponents from -6 to n - 1.
    if (exponentForm || e < -6 || e >= n)
        return z.vorzeichen + mitExponent(d, e, n);
    if (n == e + 1)
        return z.vorzeichen + d;
    // 0.03125 with n = 2 has digits "31" and e = -2, which gives "0.031".
    if (e < 0)
        return z.vorzeichen + "0." + std::string(static_cast<size_t>(-e - 1), '0') + d;
    return z.vorzeichen + d.substr(0, static_cast<size_t>(e + 1)) + "." + d.substr(static_cast<size_t>(e + 1));
}
} // namespace

// Keeps f + h digits, that is h before the point and f after it. 12.5 with f = 0 keeps two of
// "125" and rounds up to "13".
std::string festText(double x, int f)
{
    Zerlegt z = zerlege(x);
    std::string ganz;
    std::string bruch;
    // Here the value is below a tenth of the last place shown and rounds to zero, as 0.03125 does
    // with f = 0. The sign of a negative number stays.
    if (z.betrag == 0.0 || f + z.h < 0)
    {
        ganz = "0";
        bruch.assign(static_cast<size_t>(f), '0');
    }
    else
    {
        std::string d = z.ziffern;
        int h = z.h;
        // The carry made the string one digit longer, and that digit belongs in front of the
        // point.
        if (stellenRunden(d, f + h))
            ++h;
        if (h > 0)
        {
            ganz = d.substr(0, static_cast<size_t>(h));
            bruch = d.substr(static_cast<size_t>(h));
        }
        else
        {
            ganz = "0";
            bruch = std::string(static_cast<size_t>(-h), '0') + d;
        }
    }
    std::string r = z.vorzeichen + ganz;
    if (f > 0)
        r += "." + bruch;
    return r;
}

std::string genauText(double x, int f)
{
    return stellenText(x, f, false);
}

std::string exponentText(double x, int f)
{
    // f counts the digits after the point, so one more is needed for the digit in front.
    return stellenText(x, f + 1, true);
}

// Replaces the three methods on the context's Number.prototype and hands each new function the one
// it replaces.
void zahlFormatEinsetzen(JSContext* ctx)
{
    static const char* const namen[] = {"toFixed", "toPrecision", "toExponential"};
    JSValue global = JS_GetGlobalObject(ctx);
    JSValue number = JS_GetPropertyStr(ctx, global, "Number");
    JSValue proto = JS_GetPropertyStr(ctx, number, "prototype");
    for (int magic = 0; magic < 3; ++magic)
    {
        JSValue eigen = JS_GetPropertyStr(ctx, proto, namen[magic]);
        JSValue f = JS_NewCFunctionData(ctx, zahlFormat, 1, magic, 1, &eigen);
        // The new function holds its own reference to eigen, so the local one is dropped at once.
        JS_FreeValue(ctx, eigen);
        if (JS_IsException(f))
        {
            // The engine's method stays in place, and the pending exception is cleared so that it
            // does not surface in a later call.
            JS_FreeValue(ctx, JS_GetException(ctx));
            continue;
        }
        // The name is set first, because the next call gives the reference to f away to the
        // prototype.
        JS_DefinePropertyValueStr(ctx, f, "name", JS_NewString(ctx, namen[magic]), JS_PROP_CONFIGURABLE);
        JS_DefinePropertyValueStr(ctx, proto, namen[magic], f, JS_PROP_WRITABLE | JS_PROP_CONFIGURABLE);
    }
    JS_FreeValue(ctx, proto);
    JS_FreeValue(ctx, number);
    JS_FreeValue(ctx, global);
}
} // namespace jsersatz
