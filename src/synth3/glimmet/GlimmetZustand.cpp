// The instrument's state text: its two outlines (the host saves the parameters).
#include <charconv>
#include <cmath>
#include <cstring>
#include "GlimmetInstrument.h"
#include "modul/TextZahl.h"

namespace glimmet
{
namespace
{
constexpr const char* kennung = "glimmet1;";

bool zahlzeichen(char c) { return (c >= '0' && c <= '9') || c == '.' || c == '+' || c == '-' || c == 'e' || c == 'E'; }
} // namespace

std::string GlimmetInstrument::zustandText() const
{
    std::string s = kennung;
    for (int k = 0; k < 2; ++k)
        for (int i = 0; i < kurvenPunkte; ++i)
        {
            if (k + i > 0) s += ',';
            char puffer[32];
            // Nine significant digits read back every float exactly; to_chars knows no locale.
            const auto r = std::to_chars(puffer, puffer + sizeof puffer, (double) kurven[k][i], std::chars_format::general, 9);
            s.append(puffer, r.ptr);
        }
    return s;
}

bool GlimmetInstrument::zustandLaden(const std::string& text)
{
    const size_t lk = std::strlen(kennung);
    if (text.size() < lk || text.compare(0, lk, kennung) != 0) return false;
    float neu[2 * kurvenPunkte];
    size_t i = lk;
    for (int n = 0; n < 2 * kurvenPunkte; ++n)
    {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r')) ++i;
        size_t j = i;
        while (j < text.size() && zahlzeichen(text[j])) ++j;
        float v = 0;
        if (j == i || !vyxquib::zahlLesen(std::string_view(text).substr(i, j - i), v)) return false;
        neu[n] = v;
        i = j;
        if (i < text.size() && text[i] == ',') ++i;
    }
    setzeKurve(0, neu);
    setzeKurve(1, neu + kurvenPunkte);
    return true;
}

} // namespace glimmet
