// The instrument's state text: its two outlines (the host saves the parameters).
#include <cstring>
#include "GlimmetInstrument.h"
#include "synth3/gemeinsam/ZustandZahlen.h"

namespace glimmet
{
namespace
{
constexpr const char* kennung = "glimmet1;";
} // namespace

std::string GlimmetInstrument::zustandText() const
{
    std::string s = kennung;
    vyxquib::zahlenSchreiben(s, &kurven[0][0], 2 * kurvenPunkte);
    return s;
}

bool GlimmetInstrument::zustandLaden(const std::string& text)
{
    const size_t lk = std::strlen(kennung);
    if (text.size() < lk || text.compare(0, lk, kennung) != 0) return false;
    float neu[2 * kurvenPunkte];
    if (!vyxquib::zahlenLesen(text, lk, neu, 2 * kurvenPunkte)) return false;
    setzeKurve(0, neu);
    setzeKurve(1, neu + kurvenPunkte);
    return true;
}

} // namespace glimmet
