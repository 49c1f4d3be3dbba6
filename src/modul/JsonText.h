#pragma once
// JSON for status texts and pages, without JUCE and without the process locale. Output
// is ASCII only: every character above 0x7e is written as \uXXXX (the Linux browser
// bridge loses non-ASCII characters). A non-finite number is written as 0.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>
#include <string_view>

namespace vyxquib::json
{

// Appends code point c as it stands inside a JSON string (quote, backslash and control
// characters escaped, everything above 0x7e as \uXXXX, beyond U+FFFF as a surrogate pair;
// a surrogate or a value beyond U+10FFFF as U+FFFD).
inline void zeichen(std::string& aus, char32_t c);

// Appends c as ASCII: c itself up to 0x7e, else \uXXXX (pairs beyond U+FFFF), nothing else escaped.
inline void asciiZeichen(std::string& aus, char32_t c);

// Appends utf8 as a quoted JSON string; malformed bytes become U+FFFD. The one writer of
// JSON strings in the tree: names from disk are bytes, and what it writes is always valid.
inline void text(std::string& aus, std::string_view utf8);

// Appends utf8 as it stands between the quotes of a JSON string (as text, without them).
inline void inhalt(std::string& aus, std::string_view utf8);

// Appends v: integers below 1e15 without a fraction, others with at most nachkomma
// decimals, trailing zeros dropped; "-0" becomes 0.
inline void zahl(std::string& aus, double v, int nachkomma = 15);

// Appends v with exactly stellen decimals ("%.Nf" without the locale); a zero of either
// sign as positive.
inline void fest(std::string& aus, double v, int stellen);

// Appends an integer.
inline void ganz(std::string& aus, long long v);

// Header only: the JUCE editors use it without linking the kit.
namespace detail
{
inline void hex4(std::string& aus, unsigned v)
{
    static const char* ziffern = "0123456789abcdef";
    aus += "\\u";
    for (int s = 12; s >= 0; s -= 4)
        aus += ziffern[(v >> s) & 0xf];
}

inline void hexAb(std::string& aus, char32_t c)
{
    if (c < 0x10000) hex4(aus, (unsigned) c);
    else
    {
        const auto v = (unsigned) c - 0x10000;
        hex4(aus, 0xd800 + (v >> 10));
        hex4(aus, 0xdc00 + (v & 0x3ff));
    }
}

// Next code point of s from i; advances i. Malformed, overlong or surrogate sequences give U+FFFD.
inline char32_t naechstes(std::string_view s, size_t& i)
{
    const auto b = (unsigned char) s[i++];
    if (b < 0x80) return b;
    int folge = 0;
    char32_t c = 0;
    if (b >= 0xc2 && b <= 0xdf) { folge = 1; c = b & 0x1f; }
    else if (b >= 0xe0 && b <= 0xef) { folge = 2; c = b & 0x0f; }
    else if (b >= 0xf0 && b <= 0xf4) { folge = 3; c = b & 0x07; }
    else return 0xfffd;
    for (int k = 0; k < folge; ++k)
    {
        if (i >= s.size() || ((unsigned char) s[i] & 0xc0) != 0x80) return 0xfffd;   // the odd byte is read again
        c = (c << 6) | ((unsigned char) s[i++] & 0x3f);
    }
    static const char32_t kleinstes[4] = {0, 0x80, 0x800, 0x10000};
    if (c < kleinstes[folge] || c > 0x10ffff || (c >= 0xd800 && c <= 0xdfff)) return 0xfffd;
    return c;
}
} // namespace detail

inline void zeichen(std::string& aus, char32_t c)
{
    // A lone surrogate or a value beyond Unicode (a decoded JUCE string may hold one) is no character.
    if (c > 0x10ffff || (c >= 0xd800 && c <= 0xdfff)) c = 0xfffd;
    switch (c)
    {
        case '"': aus += "\\\""; break;
        case '\\': aus += "\\\\"; break;
        case '\n': aus += "\\n"; break;
        case '\r': aus += "\\r"; break;
        case '\t': aus += "\\t"; break;
        default:
            if (c < 0x20 || c == 0x7f) detail::hex4(aus, (unsigned) c);
            else if (c < 0x7f) aus += (char) c;
            else detail::hexAb(aus, c);
    }
}

inline void asciiZeichen(std::string& aus, char32_t c)
{
    if (c <= 0x7e) aus += (char) c;
    else detail::hexAb(aus, c);
}

inline void inhalt(std::string& aus, std::string_view utf8)
{
    for (size_t i = 0; i < utf8.size();)
        zeichen(aus, detail::naechstes(utf8, i));
}

inline void text(std::string& aus, std::string_view utf8)
{
    aus += '"';
    inhalt(aus, utf8);
    aus += '"';
}

inline void zahl(std::string& aus, double v, int nachkomma)
{
    if (!std::isfinite(v))
    {
        aus += '0';
        return;
    }
    char puffer[400];
    if (std::abs(v) < 1e15 && v == std::floor(v))
    {
        auto [e, f] = std::to_chars(puffer, puffer + sizeof puffer, (long long) v);
        aus.append(puffer, e);
        return;
    }
    auto [e, f] = std::to_chars(puffer, puffer + sizeof puffer, v, std::chars_format::fixed, nachkomma);
    if (f != std::errc())
    {
        auto [e2, f2] = std::to_chars(puffer, puffer + sizeof puffer, v);
        aus.append(puffer, e2);
        return;
    }
    char* ende = e;
    if (std::find(puffer, ende, '.') != ende)
    {
        while (ende > puffer && ende[-1] == '0') --ende;
        if (ende > puffer && ende[-1] == '.') --ende;
    }
    std::string_view s(puffer, (size_t) (ende - puffer));
    if (s == "-0") s = "0";
    aus.append(s);
}

inline void fest(std::string& aus, double v, int stellen)
{
    if (!std::isfinite(v) || v == 0.0) v = 0.0;
    char puffer[400];
    const auto r = std::to_chars(puffer, puffer + sizeof puffer, v, std::chars_format::fixed, std::clamp(stellen, 0, 17));
    if (r.ec == std::errc()) aus.append(puffer, r.ptr);
    else aus += '0';
}

inline void ganz(std::string& aus, long long v)
{
    char puffer[24];
    const auto r = std::to_chars(puffer, puffer + sizeof puffer, v);
    aus.append(puffer, r.ptr);
}

} // namespace vyxquib::json
