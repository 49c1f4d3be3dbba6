/*
 * Appends JSON text to a caller's string: wert walks a parsed value recursively and hands strings
 * to text and numbers to zahl, which leave the character and digit work to the vyxquib::json
 * helpers. A separate pair, nurAscii and brueckenSicher, escapes finished replies without adding
 * quotes.
 */
#include "JsonSchreiber.h"
#include <cmath>
#include "modul/JsonText.h"

namespace vyxvst::json
{

void text(std::string& aus, const juce::String& s)
{
    aus += '"';
    for (auto p = s.getCharPointer(); ! p.isEmpty();)
        vyxquib::json::zeichen(aus, (char32_t) p.getAndAdvance());
    aus += '"';
}

// Bytes that are no UTF-8 become U+FFFD here; JUCE's decoding would keep some of them.
void text(std::string& aus, const std::string& utf8) { vyxquib::json::text(aus, utf8); }

void zahl(std::string& aus, double v, int nachkomma) { vyxquib::json::zahl(aus, v, nachkomma); }

void probe(std::string& aus, float v)
{
    if (! std::isfinite(v))
    {
        aus += '0';
        return;
    }
    // Scaling by 10000, rounding and dividing back gives the four decimals: 0.12346 becomes
    // 1234.6, then 1235, and is written as 0.1235.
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
        // Checked here because zahl would turn a non-finite number into 0, while this writer
        // promises null.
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
    // A text with nothing above 0x7e is returned as it came; otherwise a second pass rebuilds the
    // whole string. The extra 32 bytes are a starting allowance for escapes, and the buffer grows
    // when they need more.
    bool rein = true;
    for (auto p = s.getCharPointer(); ! p.isEmpty();)
        if ((uint32_t) p.getAndAdvance() > 0x7e) { rein = false; break; }
    if (rein) return s;
    std::string aus;
    aus.reserve((size_t) s.length() + 32);
    for (auto p = s.getCharPointer(); ! p.isEmpty();)
    {
        vyxquib::json::asciiZeichen(aus, (char32_t) p.getAndAdvance());
    }
    return juce::String(aus);
}

juce::var brueckenSicher(const juce::var& antwort)
{
    return antwort.isString() ? juce::var(nurAscii(antwort.toString())) : antwort;
}
} // namespace vyxvst::json
