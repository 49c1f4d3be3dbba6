// The instrument's state text: its 16-step mask (the host saves the parameters).
#include <cstring>
#include "CaddrowInstrument.h"
#include "synth3/gemeinsam/ZustandZahlen.h"

namespace caddrow
{
namespace
{
constexpr const char* kennung = "caddrow1;";
} // namespace

std::string CaddrowInstrument::zustandText() const
{
    std::string s = kennung;
    vyxquib::zahlenSchreiben(s, maskenWerte, 16);
    return s;
}

bool CaddrowInstrument::zustandLaden(const std::string& text)
{
    const size_t lk = std::strlen(kennung);
    if (text.size() < lk || text.compare(0, lk, kennung) != 0) return false;
    float neu[16];
    if (!vyxquib::zahlenLesen(text, lk, neu, 16)) return false;
    setzeMaske(neu);
    return true;
}

} // namespace caddrow
