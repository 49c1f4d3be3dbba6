/*
 * Reads JSON as a stream: a cursor p moves forward to the end e, and no tree of the text is built.
 * The caller steps past an opening brace, calls mitglied for a key, reads the value with text,
 * zahl or ganzzahl or passes it with ueberspringen, and then calls mitglied again. Only the two
 * pointers are stored, so the characters must outlive the reader.
 */
#include "NolmJson.h"

#include "modul/TextZahl.h"


namespace nolm::json
{

void Leser::leer()
{
    while (p < e && (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r'))
        ++p;
}

namespace
{
int hexWert(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Appends c as one to four UTF-8 bytes; U+20AC, for instance, takes the three-byte branch and
// becomes E2 82 AC.
void utf8(std::string& aus, uint32_t c)
{
    if (c < 0x80)
        aus.push_back(char(c));
    else if (c < 0x800)
    {
        aus.push_back(char(0xc0 | (c >> 6)));
        aus.push_back(char(0x80 | (c & 0x3f)));
    }
    else if (c < 0x10000)
    {
        aus.push_back(char(0xe0 | (c >> 12)));
        aus.push_back(char(0x80 | ((c >> 6) & 0x3f)));
        aus.push_back(char(0x80 | (c & 0x3f)));
    }
    else
    {
        aus.push_back(char(0xf0 | (c >> 18)));
        aus.push_back(char(0x80 | ((c >> 12) & 0x3f)));
        aus.push_back(char(0x80 | ((c >> 6) & 0x3f)));
        aus.push_back(char(0x80 | (c & 0x3f)));
    }
}
} // namespace

// Appends to aus without clearing it, so a string reused for the next text or key must be emptied
// first. On false, aus keeps what was decoded up to that point.
bool Leser::text(std::string& aus)
{
    if (p >= e || *p != '"')
        return false;
    ++p;
    auto vier = [this](uint32_t& c) {
        if (e - p < 4)
            return false;
        c = 0;
        for (int i = 0; i < 4; ++i)
        {
            const int h = hexWert(p[i]);
            if (h < 0)
                return false;
            c = c * 16 + uint32_t(h);
        }
        p += 4;
        return true;
    };
    while (p < e)
    {
        const char c = *p++;
        if (c == '"')
            return true;
        if (c != '\\')
        {
            aus.push_back(c);
            continue;
        }
        if (p >= e)
            return false;
        const char x = *p++;
        switch (x)
        {
        case 'b': aus.push_back('\b'); break;
        case 'f': aus.push_back('\f'); break;
        case 'n': aus.push_back('\n'); break;
        case 'r': aus.push_back('\r'); break;
        case 't': aus.push_back('\t'); break;
        case 'u':
        {
            uint32_t code;
            if (!vier(code))
                return false;
            // Two escapes can form one character beyond U+FFFF: D83D followed by DE00 gives 55357
            // * 1024 + 56832 - 56613888 = 128512, which is U+1F600.
            if (code >= 0xd800 && code < 0xdc00 && e - p >= 6 && p[0] == '\\' && p[1] == 'u')
            {
                // If the second escape is no low half, the cursor returns to its backslash and the
                // loop decodes it on its own.
                const char* merk = p;
                p += 2;
                uint32_t tief;
                if (vier(tief) && tief >= 0xdc00 && tief < 0xe000)
                    code = code * 1024 + tief - 56613888u;
                else
                    p = merk;
            }
            utf8(aus, code);
            break;
        }
        default: aus.push_back(x); break;
        }
    }
    return false;
}

bool Leser::zahl(double& aus)
{
    const char* a = p;
    while (p < e && ((*p >= '0' && *p <= '9') || *p == '-' || *p == '+' || *p == '.' || *p == 'e' || *p == 'E'))
        ++p;
    if (p == a)
        return false;
    return vyxquib::zahlLesen(std::string_view(a, size_t(p - a)), aus);
}

bool Leser::ganzzahl(int64_t& aus)
{
    const char* a = p;
    bool negativ = false;
    if (p < e && (*p == '-' || *p == '+'))
        negativ = *p++ == '-';
    uint64_t v = 0;
    const char* ziffern = p;
    while (p < e && *p >= '0' && *p <= '9')
    {
        // Tested before multiplying, so v * 10 + 9 stays within int64_t. The largest number
        // accepted is 9223372036854775799, just below INT64_MAX.
        if (v > (uint64_t(INT64_MAX) - 9) / 10)
            return false;
        v = v * 10 + uint64_t(*p++ - '0');
    }
    if (p == ziffern)
    {
        p = a;
        return false;
    }
    aus = negativ ? -int64_t(v) : int64_t(v);
    return true;
}

// The cursor must stand behind the opening brace. The closing brace is not consumed; the caller
// has to pass it.
Leser::Mitglied Leser::mitglied(std::string& schluessel)
{
    for (;;)
    {
        leer();
        if (ende() || *p == '}')
            return Mitglied::ende;
        if (*p != ',')
            break;
        ++p;
    }
    if (!text(schluessel))
        return Mitglied::kaputt;
    leer();
    if (zeichen() != ':')
        return Mitglied::kaputt;
    ++p;
    leer();
    return Mitglied::da;
}

bool Leser::ueberspringen()
{
    leer();
    if (p >= e)
        return false;
    if (*p == '"')
    {
        std::string weg;
        return text(weg);
    }
    if (*p == '[' || *p == '{')
    {
        // Both kinds of bracket share one depth count. Strings go through text, so a bracket
        // inside quotes does not change the depth.
        int tiefe = 0;
        while (p < e)
        {
            const char c = *p;
            if (c == '"')
            {
                std::string weg;
                if (!text(weg))
                    return false;
                continue;
            }
            if (c == '[' || c == '{')
                ++tiefe;
            else if (c == ']' || c == '}')
            {
                if (--tiefe == 0)
                {
                    ++p;
                    return true;
                }
            }
            ++p;
        }
        return false;
    }
    // Numbers, true, false and null run up to the next separator, which stays unread for the
    // caller.
    while (p < e && *p != ',' && *p != ']' && *p != '}')
        ++p;
    return true;
}

} // namespace nolm::json
