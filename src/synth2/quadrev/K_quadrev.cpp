#include "K_quadrev.h"

#include <charconv>
#include "QuadrevParameter.h"
#include "modul/TextZahl.h"

namespace vyxvst
{
namespace
{
// The table cells travel ahead of the editor text: "qzellen1;" then every cell value
// separated by ',' and closed by ';'; the rest of the state text is the engine's own.
constexpr std::string_view zellenTag = "qzellen1;";
constexpr int zellenZahl = vyxquib::quadrevZellenZahl;
} // namespace

K_quadrev::K_quadrev() : KernInstrumentT(vyxquib::quadrevErzeugen()) {}

bool K_quadrev::istVerborgen(int index)
{
    if (index < 0 || index >= dsp->paramAnzahl()) return false;
    const ParamInfo* p = dsp->paramInfo(index);
    if (!p || !p->id) return false;
    const char* s = p->id;
    if (s[0] != 't' || s[1] != 'b' || s[2] == '\0') return false;
    for (s += 2; *s; ++s)
        if (*s < '0' || *s > '9') return false;
    return true;
}

std::string K_quadrev::zustand()
{
    std::string t(zellenTag);
    t.reserve(zellenTag.size() + 12 * zellenZahl + 16);
    char puffer[32];
    for (int c = 0; c < zellenZahl; ++c)
    {
        float v = 0.0f;
        dsp->leseParam(vyxquib::quadrevZellenAnfang + c, &v);
        const auto r = std::to_chars(puffer, puffer + sizeof puffer, v);   // shortest exact form, no locale
        if (c) t += ',';
        t.append(puffer, r.ptr);
    }
    t += ';';
    t += dsp->zustandText();
    return t;
}

void K_quadrev::ladeZustand(const std::string& text)
{
    std::string_view t(text);
    if (!t.starts_with(zellenTag))
    {
        dsp->zustandLaden(text);   // a text from before the cells were saved: the editor text alone
        return;
    }
    // All or nothing: every cell is read before anything changes, and the cells are only
    // taken when the engine accepts the editor text too.
    t.remove_prefix(zellenTag.size());
    const size_t ende = t.find(';');
    if (ende == std::string_view::npos) return;   // no end of the cells: nothing in it is trusted
    std::string_view zellen = t.substr(0, ende);
    float werte[zellenZahl];
    int n = 0;
    while (n < zellenZahl)
    {
        const size_t komma = zellen.find(',');
        if (!vyxquib::zahlLesen(zellen.substr(0, komma), werte[n])) return;
        ++n;
        if (komma == std::string_view::npos) break;
        zellen.remove_prefix(komma + 1);
        if (n == zellenZahl) return;   // more cells than the table holds
    }
    if (n != zellenZahl) return;
    if (!dsp->zustandLaden(std::string(t.substr(ende + 1)))) return;
    for (int c = 0; c < zellenZahl; ++c) dsp->setzeParam(vyxquib::quadrevZellenAnfang + c, werte[c]);
}

void K_quadrev::setzeSkala(int, const float*, int, float, double a4Hz) { dsp->setzeKammerton(a4Hz); }

std::unique_ptr<Kern> quadrevKernErzeugen() { return std::make_unique<K_quadrev>(); }

} // namespace vyxvst
