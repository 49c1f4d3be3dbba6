// The nesting rule of JSON from outside: arrays and objects count, brackets in strings do
// not, and the scan itself never descends.
#include <gtest/gtest.h>

#include <string>

#include "modul/JsonTiefe.h"

using namespace vyxquib;

namespace
{
std::string verschachtelt(int n, const std::string& innen = "0")
{
    std::string s;
    for (int i = 0; i < n; ++i)
        s += i % 2 ? "{\"k\":" : "[";
    s += innen;
    for (int i = n - 1; i >= 0; --i)
        s += i % 2 ? "}" : "]";
    return s;
}

std::string mal(const std::string& teil, int n)
{
    std::string s;
    for (int i = 0; i < n; ++i)
        s += teil;
    return s;
}
} // namespace

TEST(JsonTiefe, CountsArraysAndObjectsOnly)
{
    const struct
    {
        const char* name;
        std::string text;
        bool erlaubt;
    } faelle[] = {
        {"empty", "", true},
        {"a number", "12", true},
        {"at the limit", verschachtelt(json::tiefeMax), true},
        {"one beyond", verschachtelt(json::tiefeMax + 1), false},
        {"100000 open brackets", std::string(100000, '['), false},
        {"100000 open objects", mal("{\"a\":", 100000), false},
        {"siblings do not add up", "[" + mal("[],", 1000) + "{}]", true},
        {"brackets in a string", "[\"" + std::string(1000, '[') + "\"]", true},
        {"an escaped quote keeps the string open", "[\"\\\"" + std::string(1000, '{') + "\"]", true},
        {"an escaped backslash closes it", "[\"\\\\\"" + std::string(1000, '{') + "]", false},
        {"closing brackets first", std::string(1000, ']') + verschachtelt(json::tiefeMax), true},
    };
    for (const auto& f : faelle)
        EXPECT_EQ(json::tiefeErlaubt(f.text), f.erlaubt) << f.name;
}

// A reader that wraps JSON of the rule in envelope levels of its own (the web view's bridge
// around a page message) passes its own limit; the scan counts the same way.
TEST(JsonTiefe, TakesAReadersOwnLimit)
{
    const int grenze = json::tiefeMax + 3;
    EXPECT_TRUE(json::tiefeErlaubt(verschachtelt(grenze), grenze));
    EXPECT_FALSE(json::tiefeErlaubt(verschachtelt(grenze + 1), grenze));
    EXPECT_FALSE(json::tiefeErlaubt(std::string(100000, '['), grenze));
    EXPECT_TRUE(json::tiefeErlaubt("\"" + std::string(100000, '[') + "\"", grenze)) << "a page message inside the helper's string";
}
