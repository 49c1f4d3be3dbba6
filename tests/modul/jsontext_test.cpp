// The JSON writer of status texts: ASCII-only strings, locale-free numbers, no non-finite output.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>
#include <string>
#include <vector>
#include "modul/JsonText.h"

namespace json = vyxquib::json;

namespace
{
constexpr double nan_ = std::numeric_limits<double>::quiet_NaN();
constexpr double inf_ = std::numeric_limits<double>::infinity();

// The writer appends to its target, so each call starts from an empty string.
std::string text(std::string_view s)
{
    std::string a;
    json::text(a, s);
    return a;
}
} // namespace

TEST(JsonText, Zeichenketten)
{
    // The input is a std::string because some cases hold a zero byte; those are built with an
    // explicit length.
    struct F { std::string ein; std::string aus; };
    // The surrogate pair, worked out: U+1F3B5 less 0x10000 is 0xF3B5, whose upper ten bits 0x3c
    // give d83c and whose lower ten 0x3b5 give dfb5. An overlong form costs one replacement for
    // each byte, an encoded surrogate one for the whole sequence.
    const std::vector<F> faelle = {
        {"abc", "\"abc\""},
        {"a\"b\\c", "\"a\\\"b\\\\c\""},
        {"\n\r\t", "\"\\n\\r\\t\""},
        {std::string("\x01\x1f\x7f", 3), "\"\\u0001\\u001f\\u007f\""},
        {std::string("a\0b", 3), "\"a\\u0000b\""},
        {"~", "\"~\""},
        {"\xc3\xa4", "\"\\u00e4\""},                 // a umlaut
        {"\xe2\x82\xac", "\"\\u20ac\""},             // euro sign
        {"\xf0\x9f\x8e\xb5", "\"\\ud83c\\udfb5\""},  // beyond U+FFFF: surrogate pair
        {"\xff", "\"\\ufffd\""},                      // not UTF-8
        {"\xc3", "\"\\ufffd\""},                      // cut off
        {"\xc3x", "\"\\ufffdx\""},                    // the byte after a broken sequence is kept
        {"\xc0\xaf", "\"\\ufffd\\ufffd\""},           // overlong
        {"\xed\xa0\x80", "\"\\ufffd\""},             // a surrogate in UTF-8
    };
    for (const F& f : faelle) EXPECT_EQ(text(f.ein), f.aus) << f.aus;
}

// A decoded string may hold a lone surrogate or a value beyond Unicode: no character, so U+FFFD.
TEST(JsonText, ZeichenOhneUnicodeWertWirdErsatz)
{
    std::string a;
    for (char32_t c : {U'\U0010FFFF', char32_t(0xd800), char32_t(0xdfff), char32_t(0x110000)}) json::zeichen(a, c);
    EXPECT_EQ(a, "\\udbff\\udfff\\ufffd\\ufffd\\ufffd");
    std::string b = "x";
    // inhalt escapes like text but adds no quotes, and it keeps what the target already holds.
    json::inhalt(b, "a\"\xff");
    EXPECT_EQ(b, "xa\\\"\\ufffd");
}

TEST(JsonText, AusgabeNurAscii)
{
    std::string a;
    // The tilde, 0x7e, is the last character written as it is; 0x7f is already escaped.
    for (char32_t c : {U'\u00e4', U'\u4e2d', U'\U0001F3B5', U'~', U'\u007f'}) json::asciiZeichen(a, c);
    for (char c : a) EXPECT_LE((unsigned char) c, 0x7e);
    EXPECT_EQ(a, "\\u00e4\\u4e2d\\ud83c\\udfb5~\\u007f");
}

TEST(JsonText, Zahlen)
{
    struct F { double v; int nachkomma; const char* aus; };
    // The second number is the most decimals allowed, and trailing zeros are dropped: 0.1 with 4
    // stays 0.1. The tie 1.25 goes to the even digit, 1.2. A value that rounds to zero loses its
    // sign, and large numbers are written without an exponent.
    const std::vector<F> faelle = {
        {0.0, 15, "0"},     {-0.0, 15, "0"},   {3.0, 15, "3"},       {-12.0, 15, "-12"},
        {0.5, 15, "0.5"},   {1.25, 1, "1.2"},  {-0.01, 1, "0"},      {1e20, 15, "100000000000000000000"},
        {nan_, 15, "0"},    {inf_, 15, "0"},   {-inf_, 15, "0"},     {0.1, 4, "0.1"},
    };
    for (const F& f : faelle)
    {
        std::string a;
        json::zahl(a, f.v, f.nachkomma);
        EXPECT_EQ(a, f.aus) << f.v;
    }
}

TEST(JsonText, FesteStellen)
{
    struct F { double v; int stellen; const char* aus; };
    // Here the decimals are fixed, so NaN with 2 gives 0.00. Ties go to even: 2.5 becomes 2, 3.5
    // becomes 4. 1e30 shows the exact value of the nearest double.
    const std::vector<F> faelle = {
        {1.0, 1, "1.0"},   {0.125, 2, "0.12"}, {2.5, 0, "2"},   {3.5, 0, "4"},
        {-0.0, 3, "0.000"}, {nan_, 2, "0.00"}, {inf_, 0, "0"},  {-1.5, 1, "-1.5"},
        {1e30, 0, "1000000000000000019884624838656"},
    };
    for (const F& f : faelle)
    {
        std::string a;
        json::fest(a, f.v, f.stellen);
        EXPECT_EQ(a, f.aus) << f.v;
    }
}

TEST(JsonText, UnabhaengigVomDezimalkomma)
{
    bool aktiv = false;
    // Systems spell the locale differently. The first name accepted stays in force for the calls
    // below.
    for (const char* n : {"de_DE.UTF-8", "de_DE.utf8", "de_DE"})
        if (std::setlocale(LC_ALL, n)) { aktiv = true; break; }
    if (!aktiv) GTEST_SKIP() << "no decimal-comma locale installed";
    std::string a;
    json::zahl(a, 1.5);
    a += ' ';
    json::fest(a, 2.25, 2);
    // The locale belongs to the whole process, so it is put back before the check and before other
    // tests run.
    std::setlocale(LC_ALL, "C");
    EXPECT_EQ(a, "1.5 2.25");
}
