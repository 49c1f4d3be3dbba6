/*
 * Reads and writes numbers with from_chars and to_chars, which ignore the process locale. Both
 * zahlLesen overloads run through lesen, which leaves the target untouched on failure.
 */
#include "TextZahl.h"

#include <charconv>
#include <cmath>

namespace vyxquib
{

std::string_view trimmen(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

namespace
{
template <class T>
bool lesen(std::string_view s, T& aus)
{
    s = trimmen(s);
    // from_chars takes no leading plus sign.
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    if (s.empty()) return false;
    T v = 0;
    const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    // The number must fill the whole text, so "3x" fails, as do "inf" and "nan", which from_chars
    // itself would read.
    if (r.ec != std::errc() || r.ptr != s.data() + s.size() || !std::isfinite(v)) return false;
    aus = v;
    return true;
}
} // namespace

bool zahlLesen(std::string_view s, double& aus) { return lesen(s, aus); }
bool zahlLesen(std::string_view s, float& aus) { return lesen(s, aus); }

std::string zahlAlsText(double x)
{
    char puffer[64];
    // Near-whole values lose their decimals: 2.9999999999 gives "3". The 1e15 limit keeps llround
    // within range.
    if (std::isfinite(x) && std::fabs(x) < 1e15 && std::fabs(x - std::round(x)) < 1e-9)
    {
        auto [ende, fehler] = std::to_chars(puffer, puffer + sizeof puffer, std::llround(x));
        return std::string(puffer, ende);
    }
    if (std::isnan(x))
        return std::signbit(x) ? "-nan" : "nan";
    if (std::isinf(x))
        return x < 0 ? "-inf" : "inf";
    // Ten significant digits hide binary rounding: 0.1 + 0.2 gives "0.3".
    auto [ende, fehler] = std::to_chars(puffer, puffer + sizeof puffer, x, std::chars_format::general, 10);
    return std::string(puffer, ende);
}

} // namespace vyxquib
