// Factory presets, kept as a readable table (QuessaPresets.inc), built once per process.
#include <algorithm>
#include <cstdio>
#include <deque>
#include <string>
#include <string_view>
#include <vector>
#include "QuessaInstrument.h"
#include "modul/TextZahl.h"
#include "synth3/gemeinsam/TextTeile.h"

namespace quessa
{
namespace
{
const char* const presetText =
#include "QuessaPresets.inc"
    ;

struct Liste
{
    std::deque<std::string> namen;
    std::deque<std::vector<float>> werte;
    std::vector<QuessaPreset> zeilen;
    std::vector<bool> entworfen;
    std::vector<std::string> fehler;   // pairs that were skipped, and lines that were not rows
};

using vyxquib::teile;

Liste bauen()
{
    Liste l;
    for (auto zeile : teile(presetText, '\n'))
    {
        if (zeile.empty() || zeile.front() == '#') continue;
        const auto f = teile(zeile, '|');
        if (f.size() != 3 || f[0].empty() || (f[1] != "given" && f[1] != "designed"))
        {
            l.fehler.emplace_back(zeile);
            continue;
        }
        l.namen.emplace_back(f[0]);
        std::vector<float> w(paramZahl);
        for (int i = 0; i < paramZahl; ++i) w[(size_t) i] = parameter[i].standard;
        for (auto paar : teile(f[2], ' '))
        {
            if (paar.empty()) continue;
            const size_t gl = paar.find('=');
            const std::string id(paar.substr(0, gl));
            const int p = gl == std::string_view::npos ? -1 : vyxquib::paramSuchen(id.c_str(), parameter, paramZahl);
            float v = 0;
            if (p < 0 || !vyxquib::zahlLesen(paar.substr(gl + 1), v))
            {
                // An unknown id or a bad value is reported and skipped; the row keeps the rest.
                std::fprintf(stderr, "Quessa-Preset %s: Parameter %s fehlt\n", l.namen.back().c_str(), id.c_str());
                l.fehler.emplace_back(paar);
                continue;
            }
            w[(size_t) p] = std::clamp(v, parameter[p].min, parameter[p].max);
        }
        l.werte.push_back(std::move(w));
        l.entworfen.push_back(f[1] == "designed");
    }
    for (size_t i = 0; i < l.namen.size(); ++i) l.zeilen.push_back({l.namen[i].c_str(), paramZahl, l.werte[i].data()});
    return l;
}

const Liste& liste()
{
    static const Liste l = bauen();
    return l;
}
} // namespace

bool quessaPresetEntworfen(int i)
{
    const auto& l = liste();
    return i >= 0 && i < (int) l.entworfen.size() && l.entworfen[(size_t) i];
}
const std::vector<std::string>& quessaPresetFehler() { return liste().fehler; }

int QuessaInstrument::presetAnzahl() { return (int) liste().zeilen.size(); }

const QuessaPreset* QuessaInstrument::presetInfo(int i)
{
    const auto& z = liste().zeilen;
    if (z.empty()) return nullptr;
    return &z[(size_t) std::clamp(i, 0, (int) z.size() - 1)];
}

} // namespace quessa
