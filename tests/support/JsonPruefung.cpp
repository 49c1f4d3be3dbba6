/*
 * Checks JSON text by recursive descent in one forward pass, building no value tree. The entry
 * function makes a checker over the text; ganz() skips blanks, has wert() read one value and then
 * demands the end of the input. wert() picks a reader by the first byte, and objekt() and feld()
 * call it again for what they contain. All readers share the position i and report by bool: true
 * leaves i just past what was read, false ends the whole check.
 */
#include "JsonPruefung.h"

#include <cstdint>

namespace vyxtest
{
namespace
{
class Pruefer
{
public:
    explicit Pruefer(std::string_view t) : s(t) {}

    bool ganz()
    {
        leer();
        if (!wert(0))
            return false;
        leer();
        return i == s.size() || scheitern("text after the value");
    }

    // Stays empty as long as no fault was met.
    std::string fehler;

private:
    // Returns false so that a reader can report and give up in one statement. The offset is where
    // i stands at that moment, so readers that move i first report a later byte.
    bool scheitern(const char* was)
    {
        if (fehler.empty())
            fehler = std::string(was) + " at byte " + std::to_string(i);
        return false;
    }
    bool da() const { return i < s.size(); }
    // Needs da() to hold. Unsigned, so that bytes from 0x80 up compare as large values and not as
    // negative ones.
    unsigned char c() const { return (unsigned char) s[i]; }
    void leer()
    {
        while (da() && (c() == ' ' || c() == '\t' || c() == '\n' || c() == '\r'))
            ++i;
    }
    bool wort(std::string_view w)
    {
        // substr shortens itself at the end of the input, so a cut literal such as "tru" simply
        // compares unequal.
        if (s.substr(i, w.size()) != w)
            return scheitern("unknown literal");
        i += w.size();
        return true;
    }

    bool wert(int tiefe)
    {
        // Bounds the recursion and with it the stack. The outermost value has depth 0, so 513
        // nested arrays pass if the innermost is empty, and a value inside that one is refused.
        if (tiefe > 512)
            return scheitern("nested too deep");
        if (!da())
            return scheitern("value missing");
        switch (c())
        {
        case '{': return objekt(tiefe);
        case '[': return feld(tiefe);
        case '"': return text();
        case 't': return wort("true");
        case 'f': return wort("false");
        case 'n': return wort("null");
        default: return zahl();
        }
    }

    bool objekt(int tiefe)
    {
        ++i;
        leer();
        if (da() && c() == '}')
            return ++i, true;
        for (;;)
        {
            leer();
            if (!da() || c() != '"')
                return scheitern("member name missing");
            // Member names are checked as strings but not compared, so duplicates pass.
            if (!text())
                return false;
            leer();
            if (!da() || c() != ':')
                return scheitern("colon missing");
            ++i;
            leer();
            if (!wert(tiefe + 1))
                return false;
            leer();
            if (da() && c() == ',')
            {
                // The next round insists on a name, so {"a":1,} fails at byte 7, on the brace.
                ++i;
                continue;
            }
            if (da() && c() == '}')
                return ++i, true;
            return scheitern("object not closed");
        }
    }

    bool feld(int tiefe)
    {
        ++i;
        leer();
        if (da() && c() == ']')
            return ++i, true;
        for (;;)
        {
            leer();
            if (!wert(tiefe + 1))
                return false;
            leer();
            if (da() && c() == ',')
            {
                // The next round insists on a value, so [1,] fails at byte 3, on the bracket.
                ++i;
                continue;
            }
            if (da() && c() == ']')
                return ++i, true;
            return scheitern("array not closed");
        }
    }

    bool ziffern()
    {
        const size_t a = i;
        while (da() && c() >= '0' && c() <= '9')
            ++i;
        return i > a;
    }

    bool zahl()
    {
        if (da() && c() == '-')
            ++i;
        // A leading zero ends the integer part: in "01" the number stops after the 0, and ganz()
        // then rejects the 1 as text after the value.
        if (da() && c() == '0')
            ++i;
        else if (!ziffern())
            return scheitern("not a value");
        if (da() && c() == '.')
        {
            ++i;
            if (!ziffern())
                return scheitern("digits missing after the point");
        }
        if (da() && (c() == 'e' || c() == 'E'))
        {
            ++i;
            if (da() && (c() == '+' || c() == '-'))
                ++i;
            if (!ziffern())
                return scheitern("exponent missing");
        }
        return true;
    }

    bool vierHex(uint32_t& v)
    {
        v = 0;
        for (int k = 0; k < 4; ++k, ++i)
        {
            if (!da())
                return scheitern("escape cut off");
            const unsigned char h = c();
            const int d = h >= '0' && h <= '9' ? h - '0' : h >= 'a' && h <= 'f' ? h - 'a' + 10 : h >= 'A' && h <= 'F' ? h - 'A' + 10 : -1;
            if (d < 0)
                return scheitern("bad \\u escape");
            v = v * 16 + uint32_t(d);
        }
        return true;
    }

    // One UTF-8 sequence of at least two bytes; no overlongs, surrogates or values beyond U+10FFFF.
    bool utf8()
    {
        const unsigned char a = c();
        int folge;
        uint32_t v;
        // 0xc0 and 0xc1 could only start overlong forms and 0xf5 upwards only values too large, so
        // neither is a lead byte here.
        if (a >= 0xc2 && a <= 0xdf) folge = 1, v = a & 0x1fu;
        else if (a >= 0xe0 && a <= 0xef) folge = 2, v = a & 0x0fu;
        else if (a >= 0xf0 && a <= 0xf4) folge = 3, v = a & 0x07u;
        else return scheitern("byte that starts no UTF-8 sequence");
        ++i;
        for (int k = 0; k < folge; ++k, ++i)
        {
            if (!da() || (c() & 0xc0) != 0x80)
                return scheitern("UTF-8 sequence cut off");
            // Each following byte adds six bits: e2 82 ac gives 2, then 130, then 8364, which is
            // U+20AC.
            v = (v << 6) | (c() & 0x3fu);
        }
        // Smallest value that needs each count of following bytes; e0 80 80 decodes to 0, below
        // 0x800, and is refused as overlong.
        static const uint32_t kleinstes[4] = { 0, 0x80, 0x800, 0x10000 };
        if (v < kleinstes[folge] || v > 0x10ffff || (v >= 0xd800 && v <= 0xdfff))
            return scheitern("overlong or surrogate UTF-8 sequence");
        return true;
    }

    bool text()
    {
        ++i;
        for (;;)
        {
            if (!da())
                return scheitern("string not closed");
            const unsigned char z = c();
            if (z == '"')
                return ++i, true;
            if (z < 0x20)
                return scheitern("raw control character in a string");
            if (z >= 0x80)
            {
                if (!utf8())
                    return false;
                continue;
            }
            ++i;
            if (z != '\\')
                continue;
            if (!da())
                return scheitern("escape cut off");
            const unsigned char e = c();
            ++i;
            if (e == 'u')
            {
                uint32_t v;
                if (!vierHex(v))
                    return false;
                if (v >= 0xdc00 && v <= 0xdfff)
                    return scheitern("low surrogate without a high one");
                if (v >= 0xd800 && v <= 0xdbff)
                {
                    uint32_t tief;
                    if (s.substr(i, 2) != "\\u")
                        return scheitern("high surrogate without a low one");
                    i += 2;
                    if (!vierHex(tief))
                        return false;
                    if (tief < 0xdc00 || tief > 0xdfff)
                        return scheitern("high surrogate without a low one");
                }
            }
            else if (std::string_view("\"\\/bfnrt").find((char) e) == std::string_view::npos)
                return scheitern("unknown escape");
        }
    }

    // Only a view, so the caller's text must outlive the checker. i never passes s.size(), which
    // the substr calls rely on, as they throw beyond it.
    std::string_view s;
    size_t i = 0;
};
} // namespace

bool strengesJson(std::string_view text, std::string* fehler)
{
    Pruefer p(text);
    const bool gut = p.ganz();
    // Written on success too, which clears a message left from an earlier call.
    if (fehler != nullptr)
        *fehler = p.fehler;
    return gut;
}
} // namespace vyxtest
