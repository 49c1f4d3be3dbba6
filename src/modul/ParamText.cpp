/*
 * Turns a parameter's value into the text a person reads, and such text back into a value. Both
 * directions try labels before numbers, a label standing for min plus its index. Numbers go out
 * through seitenZahl or to_chars and come in through zahlLesen, with fraction rows scaled by 100
 * between value and text.
 */
#include "ParamText.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

#include "TextZahl.h"

namespace vyxquib
{
namespace
{
// Folds only A to Z, so bytes outside ASCII must match exactly.
bool gleich(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
    {
        const auto x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if ((x >= 'A' && x <= 'Z' ? x + 32 : x) != (y >= 'A' && y <= 'Z' ? y + 32 : y)) return false;
    }
    return true;
}
} // namespace

const char* const* tastenNamen()
{
    static const char* const stufen[] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
    static const std::vector<std::string> namen = [] {
        std::vector<std::string> n;
        // Key 60 is step 0 with 60 / 12 - 1 = 4, so "C4"; key 0 reads "C-1".
        for (int k = 0; k < 128; ++k) n.push_back(stufen[k % 12] + std::to_string(k / 12 - 1));
        return n;
    }();
    // Points into the strings of namen, so namen must be complete before this and stay unchanged.
    static const std::vector<const char*> zeiger = [] {
        std::vector<const char*> z;
        for (const auto& t : namen) z.push_back(t.c_str());
        z.push_back(nullptr);
        return z;
    }();
    return zeiger.data();
}

std::string seitenZahl(double x)
{
    if (!std::isfinite(x)) x = 0.0;
    const double a = std::fabs(x);
    const int stellen = a >= 100.0 ? 0 : a >= 10.0 ? 1 : 2;
    // A value that rounds to zero reads "0.00", never "-0.00".
    const double schritt = stellen == 0 ? 0.5 : stellen == 1 ? 0.05 : 0.005;
    if (a < schritt) x = 0.0;
    char puffer[64];
    const auto r = std::to_chars(puffer, puffer + sizeof puffer, x, std::chars_format::fixed, stellen);
    return r.ec == std::errc() ? std::string(puffer, r.ptr) : std::string("0");
}

std::string paramText(const ParamTextArt& art, float wert)
{
    const std::string mitEinheit = art.einheit.empty() ? std::string() : " " + art.einheit;
    if (art.ganz)
    {
        const long long stufe = std::isfinite(wert) ? std::llround(wert) : 0;
        // With min 1, a value of 3 takes label 2; past the list or at an empty label the number is
        // written instead.
        const long long i = stufe - std::llround(art.min);
        if (i >= 0 && i < static_cast<long long>(art.auswahl.size()) && !art.auswahl[static_cast<size_t>(i)].empty())
            return art.auswahl[static_cast<size_t>(i)];
        char puffer[32];
        const auto r = std::to_chars(puffer, puffer + sizeof puffer, stufe);
        return std::string(puffer, r.ptr) + mitEinheit;
    }
    return seitenZahl(art.prozentBruch() ? wert * 100.0 : wert) + mitEinheit;
}

bool paramTextLesen(const ParamTextArt& art, std::string_view text, float& wert)
{
    std::string_view t = trimmen(text);
    for (size_t i = 0; i < art.auswahl.size(); ++i)
        if (!art.auswahl[i].empty() && gleich(t, art.auswahl[i]))
        {
            wert = art.min + static_cast<float>(i);
            return true;
        }
    // The blank before the unit is optional: "25 %" and "25%" both leave "25", which a fraction
    // row stores as 0.25.
    if (!art.einheit.empty() && t.size() >= art.einheit.size() && gleich(t.substr(t.size() - art.einheit.size()), art.einheit))
        t = trimmen(t.substr(0, t.size() - art.einheit.size()));
    float x = 0.0f;
    // On failure wert keeps its old value; a number read is not held to min..max here.
    if (!zahlLesen(t, x)) return false;
    wert = art.prozentBruch() ? x / 100.0f : x;
    return true;
}

} // namespace vyxquib
