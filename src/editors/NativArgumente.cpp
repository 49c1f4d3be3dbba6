/*
 * Turns loosely typed call arguments into C++ values: a position outside the array gives the
 * caller's default, while a present value that zahl cannot convert counts as 0. ganz and kommazahl
 * build on zahl.
 */
#include "NativArgumente.h"
#include "JsonSchreiber.h"
#include <cmath>

namespace vyxvst::arg
{

double zahl(const juce::Array<juce::var>& a, int i, double standard)
{
    if (! da(a, i)) return standard;
    const auto& v = a.getReference(i);
    if (v.isBool()) return (bool) v ? 1.0 : 0.0;
    if (v.isInt() || v.isInt64()) return (double) (juce::int64) v;
    if (v.isDouble()) return (double) v;
    if (v.isString()) return v.toString().trim().getDoubleValue();
    return 0.0;
}

int ganz(const juce::Array<juce::var>& a, int i, int standard)
{
    if (! da(a, i)) return standard;
    const double d = zahl(a, i, standard);
    if (! std::isfinite(d)) return 0;
    const double t = std::trunc(d);
    // Clamped before the cast, because converting a double outside the int range is undefined in
    // C++: 3e9 becomes 2147483647, while -2.7 was already cut to -2 above.
    if (t > 2147483647.0) return 2147483647;
    if (t < -2147483648.0) return (int) -2147483648LL;
    return (int) t;
}

float kommazahl(const juce::Array<juce::var>& a, int i, float standard)
{
    if (! da(a, i)) return standard;
    return (float) zahl(a, i, standard);
}

juce::String text(const juce::Array<juce::var>& a, int i, const juce::String& standard)
{
    if (! da(a, i)) return standard;
    const auto& v = a.getReference(i);
    if (v.isDouble())
    {
        std::string s;
        json::zahl(s, (double) v);
        return s;
    }
    if (v.isVoid() || v.isUndefined()) return {};
    return v.toString();
}

} // namespace vyxvst::arg
