/*
 * Walks a byte string one valid UTF-8 character at a time, escaping what must be escaped in one
 * direction and folding it back in the other. Both directions step through gueltig, so they agree
 * on where a character starts and ends. A byte that starts no valid character is handled alone,
 * and decoding resumes at the very next byte.
 */
#include "NamenText.h"

namespace moffra
{

namespace
{
// Appends U+F700 + b as three UTF-8 bytes: b = 0xE4 gives U+F7E4, stored as EF 9F A4.
void ersatz(std::string& s, unsigned char b)
{
    const unsigned c = 0xF700u + b;
    s += (char) (0xE0 | (c >> 12));
    s += (char) (0x80 | ((c >> 6) & 0x3F));
    s += (char) (0x80 | (c & 0x3F));
}

bool folge(unsigned char b) { return (b & 0xC0) == 0x80; }

// Length of the valid UTF-8 sequence at i (no overlongs, no surrogates), or 0.
size_t gueltig(const std::string& s, size_t i, unsigned& c)
{
    const auto b = [&](size_t k) { return (unsigned char) s[i + k]; };
    const size_t rest = s.size() - i;
    const unsigned char a = b(0);
    if (a < 0x80)
        return c = a, 1;
    if (a >= 0xC2 && a <= 0xDF && rest >= 2 && folge(b(1)))
        return c = ((a & 0x1Fu) << 6) | (b(1) & 0x3Fu), 2;
    if (a >= 0xE0 && a <= 0xEF && rest >= 3 && folge(b(1)) && folge(b(2)))
    {
        c = ((a & 0x0Fu) << 12) | ((b(1) & 0x3Fu) << 6) | (b(2) & 0x3Fu);
        // c is already set even when the result is 0, so callers have to test the length before
        // they use it.
        return c >= 0x800 && (c < 0xD800 || c > 0xDFFF) ? 3 : 0;
    }
    if (a >= 0xF0 && a <= 0xF4 && rest >= 4 && folge(b(1)) && folge(b(2)) && folge(b(3)))
    {
        c = ((a & 0x07u) << 18) | ((b(1) & 0x3Fu) << 12) | ((b(2) & 0x3Fu) << 6) | (b(3) & 0x3Fu);
        return c >= 0x10000 && c <= 0x10FFFF ? 4 : 0;
    }
    return 0;
}
} // namespace

std::string namenJson(const std::string& roh)
{
    std::string s;
    s.reserve(roh.size());
    for (size_t i = 0; i < roh.size();)
    {
        unsigned c = 0;
        const size_t n = gueltig(roh, i, c);
        if (n == 0)
            ersatz(s, (unsigned char) roh[i++]);
        else if (c >= 0xF780 && c <= 0xF7FF)
        {
            // Copied as it is, such a character would be folded into one byte by namenRoh.
            // Escaping its three bytes singly gives nine bytes that fold back to the three.
            for (size_t k = 0; k < n; ++k)
                ersatz(s, (unsigned char) roh[i + k]);
            i += n;
        }
        else
        {
            s.append(roh, i, n);
            i += n;
        }
    }
    return s;
}

std::string namenRoh(const std::string& text)
{
    std::string s;
    s.reserve(text.size());
    for (size_t i = 0; i < text.size();)
    {
        unsigned c = 0;
        const size_t n = gueltig(text, i, c);
        if (n == 3 && c >= 0xF780 && c <= 0xF7FF)
            s += (char) (c - 0xF700);
        else
            s.append(text, i, n == 0 ? 1 : n);
        i += n == 0 ? 1 : n;
    }
    return s;
}

} // namespace moffra
