#include "JsonSchreiber.h"
#include <charconv>
#include <cmath>

namespace vyxvst::json
{
namespace
{
void hex4(std::string& aus, unsigned v)
{
    static const char* ziffern = "0123456789abcdef";
    aus += "\\u";
    for (int s = 12; s >= 0; s -= 4)
        aus += ziffern[(v >> s) & 0xf];
}
} // namespace

void text(std::string& aus, const juce::String& s)
{
    aus += '"';
    for (auto p = s.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = (uint32_t) p.getAndAdvance();
        switch (c)
        {
            case '"': aus += "\\\""; break;
            case '\\': aus += "\\\\"; break;
            case '\n': aus += "\\n"; break;
            case '\r': aus += "\\r"; break;
            case '\t': aus += "\\t"; break;
            default:
                if (c < 0x20 || c == 0x7f) hex4(aus, c);
                else if (c < 0x7f) aus += (char) c;
                else if (c < 0x10000) hex4(aus, c);
                else
                {
                    const auto v = c - 0x10000;
                    hex4(aus, 0xd800 + (v >> 10));
                    hex4(aus, 0xdc00 + (v & 0x3ff));
                }
        }
    }
    aus += '"';
}

void text(std::string& aus, const std::string& utf8)
{
    text(aus, juce::String::fromUTF8(utf8.data(), (int) utf8.size()));
}

void zahl(std::string& aus, double v, int nachkomma)
{
    if (! std::isfinite(v))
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

void probe(std::string& aus, float v)
{
    if (! std::isfinite(v))
    {
        aus += '0';
        return;
    }
    const double r = std::round((double) v * 10000.0) / 10000.0;
    zahl(aus, r, 4);
}

void wert(std::string& aus, const juce::var& v)
{
    if (v.isVoid() || v.isUndefined()) aus += "null";
    else if (v.isBool()) aus += wahr((bool) v);
    else if (v.isInt() || v.isInt64()) zahl(aus, (double) (juce::int64) v);
    else if (v.isDouble())
    {
        const double d = (double) v;
        if (std::isfinite(d)) zahl(aus, d);
        else aus += "null";
    }
    else if (v.isString()) text(aus, v.toString());
    else if (auto* feld = v.getArray())
    {
        aus += '[';
        for (int i = 0; i < feld->size(); ++i)
        {
            if (i > 0) aus += ',';
            wert(aus, feld->getReference(i));
        }
        aus += ']';
    }
    else if (auto* objekt = v.getDynamicObject())
    {
        aus += '{';
        bool erstes = true;
        for (auto& e : objekt->getProperties())
        {
            if (! erstes) aus += ',';
            erstes = false;
            text(aus, e.name.toString());
            aus += ':';
            wert(aus, e.value);
        }
        aus += '}';
    }
    else aus += "null";
}

} // namespace vyxvst::json

namespace vyxvst::json
{
juce::String nurAscii(const juce::String& s)
{
    bool rein = true;
    for (auto p = s.getCharPointer(); ! p.isEmpty();)
        if ((uint32_t) p.getAndAdvance() > 0x7e) { rein = false; break; }
    if (rein) return s;
    std::string aus;
    aus.reserve((size_t) s.length() + 32);
    for (auto p = s.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = (uint32_t) p.getAndAdvance();
        if (c <= 0x7e) aus += (char) c;
        else if (c < 0x10000) hex4(aus, c);
        else
        {
            const auto v = c - 0x10000;
            hex4(aus, 0xd800 + (v >> 10));
            hex4(aus, 0xdc00 + (v & 0x3ff));
        }
    }
    return juce::String(aus);
}

juce::var brueckenSicher(const juce::var& antwort)
{
    return antwort.isString() ? juce::var(nurAscii(antwort.toString())) : antwort;
}
} // namespace vyxvst::json
