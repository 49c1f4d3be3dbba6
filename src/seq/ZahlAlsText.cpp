#include "ZahlAlsText.h"

#include <charconv>
#include <cmath>

namespace vyxvst
{

long long naechste(double x) { return std::llround(x); }

std::string zahlAlsText(double x)
{
    char puffer[64];
    if (std::isfinite(x) && std::fabs(x) < 1e15 && std::fabs(x - std::round(x)) < 1e-9)
    {
        auto [ende, fehler] = std::to_chars(puffer, puffer + sizeof puffer, naechste(x));
        return std::string(puffer, ende);
    }
    if (std::isnan(x))
        return std::signbit(x) ? "-nan" : "nan";
    if (std::isinf(x))
        return x < 0 ? "-inf" : "inf";
    auto [ende, fehler] = std::to_chars(puffer, puffer + sizeof puffer, x, std::chars_format::general, 10);
    return std::string(puffer, ende);
}

} // namespace vyxvst
