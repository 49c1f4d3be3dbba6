#pragma once
// A script value handed between native code and a script: a number or a text.

#include <string>
#include <type_traits>

namespace vyxvst
{
struct JsWert
{
    bool istZahl = false;
    double zahl = 0.0;
    std::string text;

    JsWert() = default;
    // Any arithmetic value is a number (so JsWert(0) is the number 0, not a text).
    template <typename T, std::enable_if_t<std::is_arithmetic_v<T>, int> = 0>
    JsWert(T z) : istZahl(true), zahl(static_cast<double>(z))
    {
    }
    JsWert(std::string t) : text(std::move(t)) {}
    JsWert(const char* t) : text(t ? t : "") {}

    // The value as a message word: texts unchanged; whole numbers below 1e15 as
    // integers; NaN and the infinities by name; everything else in the shortest form
    // that reads back as the same double. Locale-independent.
    std::string alsText() const;

    bool operator==(const JsWert& o) const
    {
        return istZahl == o.istZahl && (istZahl ? zahl == o.zahl : text == o.text);
    }
};
} // namespace vyxvst
