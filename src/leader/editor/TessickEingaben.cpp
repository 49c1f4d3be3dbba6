/*
 * Converts loosely typed page values into bounded settings and edits the op word. Values that are
 * not numbers become NaN, and each converter then settles on its own result for it: the lower
 * bound, "on" for flags, bar 1 for the loop range. The word functions rely on the walk's own
 * parser, so the editor accepts the same syntax as the generator.
 */
#include "TessickEingaben.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <limits>

#include "leader/TonnetzGang.h"

namespace vyxvst
{

double seitenZahl(const juce::var& v)
{
    if (v.isInt() || v.isInt64() || v.isDouble() || v.isBool())
        return static_cast<double>(v);
    return std::numeric_limits<double>::quiet_NaN();
}

int abgeschnitten(double v, int lo, int hi)
{
    // Written as a negated range test because comparisons with NaN are false, so NaN ends up here
    // too. It has to precede the cast, which is undefined outside the int range.
    if (!(v > -2147483649.0 && v < 2147483648.0))
        return lo;
    return std::clamp(static_cast<int>(std::trunc(v)), lo, hi);
}

int gerundet(double v, int lo, int hi)
{
    if (std::isnan(v))
        return lo;
    const double r = std::round(v);
    // Compared as doubles before the cast, so infinities and huge values land on a bound.
    if (r <= lo)
        return lo;
    if (r >= hi)
        return hi;
    return static_cast<int>(r);
}

bool seitenFlag(double v) { return std::isnan(v) || v != 0.0; }

LoopBereich loopEntpacken(double v)
{
    const double r = std::isfinite(v) ? std::round(v) : 0.0;
    // Far beyond any bar: the range stays meaningful without overflowing.
    const long long n = static_cast<long long>(std::clamp(r, -1e15, 1e15));
    LoopBereich b;
    // 120034 unpacks to start 12 and end 34; 120005 gives 12 to 12. Zero and negative input end at
    // bar 1.
    b.start = static_cast<int>(std::clamp<long long>(n / 10000, 1, 999));
    const long long ende = n % 10000;
    b.ende = static_cast<int>(std::clamp<long long>(ende, b.start, 999));
    return b;
}

int zoomStufe(int prozent)
{
    return prozent == 75 || prozent == 100 || prozent == 125 || prozent == 150 ? prozent : 100;
}

namespace
{
// Expands the word; false unless all of it parses and fewer than 32 letters result.
bool ausgedehnt(const std::string& wort, char* ops, int& zahl)
{
    // The parser cuts at 32 letters without an error, so a count of 32 can't be told from a longer
    // word and is refused.
    int fehler = -1;
    return opsLesen(wort, ops, zahl, fehler) && fehler < 0 && zahl < tonnetzOpsMax;
}
} // namespace

bool tonnetzWortNach(std::string& wort, int code)
{
    auto hintenWeg = [](std::string& w, const char* zeichen)
    {
        while (!w.empty() && std::strchr(zeichen, w.back()) != nullptr)
            w.pop_back();
    };
    if (code == 0)
    {
        wort.clear();
        return true;
    }
    // Takes back one character, not one parsed item: "P L R" becomes "P L", and "P L2" becomes "P
    // L".
    if (code == 8)
    {
        hintenWeg(wort, " ,");
        if (!wort.empty())
            wort.pop_back();
        hintenWeg(wort, " ");
        return true;
    }
    if (code < 1 || code > 127)
        return false;
    const char g = static_cast<char>(std::toupper(code));
    if (std::strchr("PLRNSH.", g) == nullptr)
        return false;
    // The longer word is built as a copy and tested, and replaces the old one only if it still
    // parses and fits.
    std::string neu = wort.empty() ? std::string(1, g) : wort + ' ' + g;
    char ops[tonnetzOpsMax];
    int zahl = 0;
    if (!ausgedehnt(neu, ops, zahl))
        return false;
    wort = std::move(neu);
    return true;
}

std::string tonnetzOps(const std::string& wort, int wdh)
{
    char ops[tonnetzOpsMax];
    int zahl = 0, fehler = -1;
    if (!opsLesen(wort, ops, zahl, fehler) || fehler >= 0)
        return {};
    std::string aus;
    // The limit of 31 matches the number of moves the walk can take after its first chord.
    for (int r = 0; r < std::clamp(wdh, 1, 8); ++r)
        for (int i = 0; i < zahl && aus.size() < 31; ++i)
            aus += ops[i];
    return aus;
}

} // namespace vyxvst
