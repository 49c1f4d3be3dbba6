#include "Tokenizer.h"

namespace moffraseq
{

const Wert* Wert::glied(std::string_view key) const
{
    if (art != Art::objekt)
        return nullptr;
    for (size_t k = 0; k < schluessel.size(); ++k)
        if (schluessel[k] == key)
            return &elemente[k];
    return nullptr;
}

bool Tokenizer::lesen(std::string_view text, Wert& aus, std::string& fehler)
{
    s = text;
    i = 0;
    fehlerText = nullptr;
    aus = Wert {};
    leer();
    if (wert(aus, 1))
        return true;
    fehler = fehlerText != nullptr ? fehlerText : "value";
    return false;
}

bool Tokenizer::fehlschlag(const char* text)
{
    if (fehlerText == nullptr)
        fehlerText = text;
    return false;
}

void Tokenizer::leer()
{
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r'))
        ++i;
}

bool Tokenizer::zeichenkette(std::string& aus)
{
    ++i;   // the opening quote
    while (i < s.size())
    {
        const char c = s[i++];
        if (c == '"')
            return true;
        if (c == '\\')
        {
            if (i >= s.size())
                break;
            aus += s[i++];
        }
        else
            aus += c;
    }
    return fehlschlag("string");
}

bool Tokenizer::wert(Wert& aus, int tiefe)
{
    if (i >= s.size())
        return fehlschlag("unexpected end");
    const char c = s[i];
    // tiefe counts this value's level: an array or object on it is that deep.
    if ((c == '[' || c == '{') && tiefe > maxTiefe)
        return fehlschlag("too deep");
    if (c == '"')
    {
        aus.art = Wert::Art::text;
        return zeichenkette(aus.text);
    }
    if (c == '-' || (c >= '0' && c <= '9'))
    {
        aus.art = Wert::Art::zahl;
        const size_t von = i++;
        while (i < s.size())
        {
            const char z = s[i];
            if ((z >= '0' && z <= '9') || z == '+' || z == '-' || z == '.' || z == 'E' || z == 'e')
                ++i;
            else
                break;
        }
        aus.text.assign(s.substr(von, i - von));
        return true;
    }
    if (c == '[')
    {
        aus.art = Wert::Art::feld;
        ++i;
        leer();
        if (i < s.size() && s[i] == ']')
        {
            ++i;
            return true;
        }
        if (i >= s.size())
            return fehlschlag("array");
        while (true)
        {
            aus.elemente.emplace_back();
            if (!wert(aus.elemente.back(), tiefe + 1))
                return false;
            leer();
            if (i < s.size() && s[i] == ',')
            {
                ++i;
                leer();
                continue;
            }
            if (i < s.size() && s[i] == ']')
            {
                ++i;
                return true;
            }
            return fehlschlag("array");
        }
    }
    if (c == '{')
    {
        aus.art = Wert::Art::objekt;
        ++i;
        leer();
        if (i < s.size() && s[i] == '}')
        {
            ++i;
            return true;
        }
        if (i >= s.size())
            return fehlschlag("object");
        while (true)
        {
            if (i >= s.size() || s[i] != '"')
                return fehlschlag("key");
            aus.schluessel.emplace_back();
            if (!zeichenkette(aus.schluessel.back()))
                return false;
            leer();
            if (i >= s.size() || s[i] != ':')
                return fehlschlag("colon");
            ++i;
            leer();
            aus.elemente.emplace_back();
            if (!wert(aus.elemente.back(), tiefe + 1))
                return false;
            leer();
            if (i < s.size() && s[i] == ',')
            {
                ++i;
                leer();
                continue;
            }
            if (i < s.size() && s[i] == '}')
            {
                ++i;
                return true;
            }
            return fehlschlag("object");
        }
    }
    const auto wort = [&](std::string_view w) { return s.substr(i, w.size()) == w; };
    if (wort("true"))
    {
        aus.art = Wert::Art::wahr;
        i += 4;
        return true;
    }
    if (wort("false"))
    {
        aus.art = Wert::Art::falsch;
        i += 5;
        return true;
    }
    if (wort("null"))
    {
        aus.art = Wert::Art::null;
        i += 4;
        return true;
    }
    return fehlschlag("value");
}

} // namespace moffraseq
