#include "ZustandZahlen.h"

#include <charconv>
#include "modul/TextZahl.h"

namespace vyxquib
{
namespace
{
bool zahlzeichen(char c) { return (c >= '0' && c <= '9') || c == '.' || c == '+' || c == '-' || c == 'e' || c == 'E'; }
bool leer(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
} // namespace

void zahlenSchreiben(std::string& aus, const float* werte, int n)
{
    for (int i = 0; i < n; ++i)
    {
        if (i) aus += ',';
        char puffer[32];
        // to_chars knows no locale; nine significant digits read every float back exactly.
        const auto r = std::to_chars(puffer, puffer + sizeof puffer, (double) werte[i], std::chars_format::general, 9);
        aus.append(puffer, r.ptr);
    }
}

bool zahlenLesen(const std::string& text, size_t i, float* aus, int n)
{
    for (int k = 0; k < n; ++k)
    {
        while (i < text.size() && leer(text[i])) ++i;
        size_t j = i;
        while (j < text.size() && zahlzeichen(text[j])) ++j;
        if (j == i || !zahlLesen(std::string_view(text).substr(i, j - i), aus[k])) return false;
        i = j;
        if (i < text.size() && text[i] == ',') ++i;
    }
    return true;
}

bool feldZahlen(std::string_view s, float* aus, int n)
{
    size_t a = 0;
    for (int i = 0; i < n; ++i)
    {
        if (a > s.size()) return false;
        const size_t b = s.find(',', a);
        if (!zahlLesen(s.substr(a, b == std::string_view::npos ? std::string_view::npos : b - a), aus[i])) return false;
        a = b == std::string_view::npos ? s.size() + 1 : b + 1;
    }
    return true;
}

} // namespace vyxquib
