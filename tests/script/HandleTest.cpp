// Value handles: the encoding of numbers, immediates and heap kinds, and how the type
// tests and the number conversion read them.

#include "JsTestHilfe.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace
{
// Copies the bit pattern unchanged into a double. Arithmetic or a literal could not produce a
// chosen NaN payload, which the table below needs.
double ausBits(std::uint64_t b)
{
    double d;
    std::memcpy(&d, &b, sizeof d);
    return d;
}

using HandleTest = JsUmgebung;
} // namespace

// A null context is passed throughout, so number handles have to be made and read without any
// engine state. The expected handle is the IEEE bit pattern plus 2^49: 1.0 is 0x3FF0000000000000
// and becomes 0x3FF2000000000000. NaNs are first reduced to the one pattern 0x7FF8000000000000,
// giving 0x7FFA000000000000. Without that step the all-ones NaN would wrap past 64 bits to
// 0x0001FFFFFFFFFFFF, below the handles of all other numbers.
TEST(Handle, NumbersWithoutEngine)
{
    const struct
    {
        double zahl;
        std::uint64_t handle;
    } faelle[] = {
        {0.0, 0x0002000000000000ull},
        {-0.0, 0x8002000000000000ull},
        {1.0, 0x3FF2000000000000ull},
        {HUGE_VAL, 0x7FF2000000000000ull},
        {-HUGE_VAL, 0xFFF2000000000000ull},
        {std::numeric_limits<double>::quiet_NaN(), 0x7FFA000000000000ull},
        {-std::numeric_limits<double>::quiet_NaN(), 0x7FFA000000000000ull},
        {ausBits(0x7FF0000000000001ull), 0x7FFA000000000000ull},   // signalling payload
        {ausBits(0xFFFFFFFFFFFFFFFFull), 0x7FFA000000000000ull},
    };
    for (const auto& f : faelle)
    {
        const JSValueRef h = JSValueMakeNumber(nullptr, f.zahl);
        EXPECT_EQ(h, f.handle) << f.zahl;
        EXPECT_TRUE(JSValueIsNumber(nullptr, h));
        EXPECT_FALSE(JSValueIsObject(nullptr, h));
        const double zurueck = JSValueToNumber(nullptr, h, nullptr);
        // NaN is unequal even to itself, so the bits are compared; sign and payload of the input
        // are expected to be gone.
        if (std::isnan(f.zahl))
        {
            std::uint64_t bits;
            std::memcpy(&bits, &zurueck, sizeof bits);
            EXPECT_EQ(bits, 0x7FF8000000000000ull);
        }
        else
        {
            EXPECT_EQ(zurueck, f.zahl);
            // The equality above cannot tell -0.0 from 0.0, so the sign is checked separately.
            EXPECT_EQ(std::signbit(zurueck), std::signbit(f.zahl));
        }
    }
}

// The immediates are small multiples of 8, far below the 2^49 offset of numbers: 8 undefined, 16
// null, 24 false, 32 true. Handle 0 is no value at all, yet converts to NaN just as undefined
// does.
TEST(Handle, ImmediatesWithoutEngine)
{
    EXPECT_EQ(JSValueMakeUndefined(nullptr), 8u);
    EXPECT_EQ(JSValueMakeBoolean(nullptr, false), 24u);
    EXPECT_EQ(JSValueMakeBoolean(nullptr, true), 32u);

    const struct
    {
        JSValueRef h;
        double zahl;   // NaN: expect NaN
    } faelle[] = {{0, NAN}, {8, NAN}, {16, 0.0}, {24, 0.0}, {32, 1.0}};
    for (const auto& f : faelle)
    {
        EXPECT_FALSE(JSValueIsNumber(nullptr, f.h)) << f.h;
        EXPECT_FALSE(JSValueIsObject(nullptr, f.h)) << f.h;
        const double d = JSValueToNumber(nullptr, f.h, nullptr);
        if (std::isnan(f.zahl))
            EXPECT_TRUE(std::isnan(d)) << f.h;
        else
            EXPECT_EQ(d, f.zahl) << f.h;
    }
}

// Values produced by scripts must have the same encoding as those made natively above. Heap
// addresses cannot be predicted, so those rows leave the handle at 0 and check only range and
// kind.
TEST_F(HandleTest, EngineValuesEncodeByKind)
{
    const struct
    {
        const char* code;
        std::uint64_t handle;   // 0: a heap handle of kind `art`
        int art;
    } faelle[] = {
        {"undefined", 8, 0},
        {"null", 16, 0},
        {"false", 24, 0},
        {"true", 32, 0},
        {"1", 0x3FF2000000000000ull, 0},
        {"-0", 0x8002000000000000ull, 0},
        {"1/0", 0x7FF2000000000000ull, 0},
        {"-1/0", 0xFFF2000000000000ull, 0},
        {"0/0", 0x7FFA000000000000ull, 0},
        {"({})", 0, 1},
        {"(function () {})", 0, 1},
        {"[1, 2]", 0, 1},
        {"'abc'", 0, 2},
        {"'a' + 'b'.repeat(3)", 0, 2},
        {"Symbol('s')", 0, 3},
    };
    for (const auto& f : faelle)
    {
        JSValueRef ausnahme = 0;
        const JSValueRef h = eval(f.code, &ausnahme);
        ASSERT_EQ(ausnahme, 0u) << f.code;
        if (f.handle)
        {
            EXPECT_EQ(h, f.handle) << f.code;
            continue;
        }
        // A heap handle lies from 4096 up to, but not including, 2^48, which keeps it apart from
        // immediates and numbers. Its low three bits hold the kind: 1 for objects, including
        // functions and arrays, 2 for strings, 3 for symbols.
        EXPECT_GE(h, 4096u) << f.code;
        EXPECT_LT(h, 1ull << 48) << f.code;
        EXPECT_EQ(static_cast<int>(h & 7), f.art) << f.code;
        EXPECT_EQ(JSValueIsObject(ctx, h), f.art == 1) << f.code;
        EXPECT_FALSE(JSValueIsNumber(ctx, h)) << f.code;
    }
}

// A BigInt has no kind of its own here: it counts as a number and is read as a double. 2^100 is a
// power of two and therefore exact, while 10^400 exceeds the double range and becomes infinity.
TEST_F(HandleTest, BigIntegersReachNativeCodeAsNumbers)
{
    EXPECT_EQ(JSValueToNumber(ctx, eval("12n"), nullptr), 12.0);
    EXPECT_EQ(JSValueToNumber(ctx, eval("-(2n ** 40n)"), nullptr), -1099511627776.0);
    EXPECT_EQ(JSValueToNumber(ctx, eval("2n ** 100n"), nullptr), std::ldexp(1.0, 100));
    EXPECT_TRUE(JSValueIsNumber(ctx, eval("7n")));
    EXPECT_EQ(JSValueToNumber(ctx, eval("10n ** 400n"), nullptr), HUGE_VAL);
}

TEST_F(HandleTest, LongConcatenationReachesNativeCodeAsText)
{
    // Concatenations are ropes inside the engine; they must never arrive as undefined.
    const JSValueRef h = eval("var s = ''; for (var i = 0; i < 600; i++) s += String.fromCharCode(97 + i % 26); s");
    EXPECT_EQ(static_cast<int>(h & 7), 2);
    const std::string t = text(h);
    ASSERT_EQ(t.size(), 600u);
    EXPECT_EQ(t.substr(0, 4), "abcd");

    // Declared before k, so it outlives the callback that refers to it.
    std::string empfangen;
    // The second route for a long string: bus outlet 1 makes outlet(1, r) reach nachBus, where w
    // holds only the words after the outlet number.
    vyxvst::JsKontext k(gruppe, 1, 1, -1);
    k.nachBus = [&](const std::vector<vyxvst::JsWert>& w) { empfangen = w.at(0).text; };
    k.auswerten("var r = 'x'; for (var i = 0; i < 599; i++) r += 'y'; outlet(1, r);");
    EXPECT_EQ(empfangen.size(), 600u);
    EXPECT_EQ(empfangen.substr(0, 3), "xyy");
}

TEST_F(HandleTest, OddHandlesReadAsUndefined)
{
    // Not an immediate, not a heap address: counts as a number but holds none.
    EXPECT_TRUE(JSValueIsNumber(ctx, 40));
    // A true answer from JSValueIsNumber therefore does not promise a usable value.
    EXPECT_TRUE(std::isnan(JSValueToNumber(ctx, 40, nullptr)));
    EXPECT_EQ(text(40), "undefined");
    EXPECT_EQ(text(0), "undefined");
}

// Strings and objects need a real context, since the conversion may run script, as valueOf does
// here.
TEST_F(HandleTest, ConversionToNumberThroughTheEngine)
{
    EXPECT_EQ(JSValueToNumber(ctx, eval("'12.5'"), nullptr), 12.5);
    EXPECT_EQ(JSValueToNumber(ctx, eval("({ valueOf: function () { return 4; } })"), nullptr), 4.0);
    EXPECT_TRUE(std::isnan(JSValueToNumber(ctx, eval("'x'"), nullptr)));

    JSValueRef ausnahme = 0;
    // A failed conversion also returns NaN, like the plain 'x' above; only the exception tells the
    // two apart.
    EXPECT_TRUE(std::isnan(JSValueToNumber(ctx, eval("Symbol()"), &ausnahme)));
    ASSERT_NE(ausnahme, 0u);
    EXPECT_NE(text(ausnahme).find("TypeError"), std::string::npos);
}
