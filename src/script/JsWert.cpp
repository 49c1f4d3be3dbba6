/*
 * Turns a script value into its message word by testing text, NaN, infinity, whole number and
 * other number in that order.
 */
#include "JsWert.h"

#include <charconv>
#include <cmath>

namespace vyxvst
{
std::string JsWert::alsText() const
{
    if (!istZahl)
        return text;
    if (std::isnan(zahl))
        return "NaN";
    if (std::isinf(zahl))
        return zahl > 0 ? "Infinity" : "-Infinity";
    char puffer[64];
    // Minus zero passes this test too and becomes "0", since the integer cast drops its sign.
    if (zahl == std::floor(zahl) && std::fabs(zahl) < 1e15)
    {
        const auto r = std::to_chars(puffer, puffer + sizeof puffer, static_cast<long long>(zahl));
        return std::string(puffer, r.ptr);
    }
    const auto r = std::to_chars(puffer, puffer + sizeof puffer, zahl);
    return std::string(puffer, r.ptr);
}
} // namespace vyxvst
