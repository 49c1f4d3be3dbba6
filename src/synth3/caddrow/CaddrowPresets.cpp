// Factory presets, kept as a readable table (CaddrowPresets.inc), built once per process.
#include <algorithm>
#include <deque>
#include <string>
#include <string_view>
#include <vector>
#include "CaddrowInstrument.h"
#include "modul/TextZahl.h"
#include "synth3/gemeinsam/TextTeile.h"

namespace caddrow
{
namespace
{
// The included file stands between = and ;, so it must expand to one string expression.
const char* const presetText =
#include "CaddrowPresets.inc"
    ;

// The rows hold bare pointers into namen and werte, so those two must live as long as zeilen.
// Index i means the same preset in all of them except fehler.
struct Liste
{
    std::deque<std::string> namen;
    std::deque<std::vector<float>> werte;   // 52 values, then the 16 mask values
    std::vector<PresetZeile> zeilen;
    std::vector<bool> entworfen;
    std::vector<std::string> fehler;
};

using vyxquib::teile;

// Parses lines of the form name|designed|9555755595557555|rate=4 gate=60. A line with any fault is
// rejected whole, so no half-read preset gets in.
Liste bauen()
{
    Liste l;
    for (auto zeile : teile(presetText, '\n'))
    {
        if (zeile.empty() || zeile.front() == '#') continue;
        const auto f = teile(zeile, '|');
        bool gut = f.size() == 4 && (f[1] == "given" || f[1] == "designed") && f[2].size() == 16;
        std::vector<float> w(paramZahl + 16);
        // Defaults go in first, so a preset names only the values that differ.
        for (int i = 0; i < paramZahl; ++i) w[(size_t) i] = parameter[i].standard;
        for (auto paar : teile(gut ? f[3] : std::string_view{}, ' '))
        {
            if (paar.empty()) continue;
            const size_t gl = paar.find('=');
            // A pair without = gets -1 and fails just like an unknown id.
            const int p = gl == std::string_view::npos ? -1 : vyxquib::paramSuchen(std::string(paar.substr(0, gl)).c_str(), parameter, paramZahl);
            float v = 0;
            if (p < 0 || !vyxquib::zahlLesen(paar.substr(gl + 1), v))
            {
                gut = false;
                break;
            }
            // Out-of-range numbers are accepted and clamped: cutoff=25000 becomes 18000.
            w[(size_t) p] = std::clamp(v, parameter[p].min, parameter[p].max);
        }
        if (!gut)
        {
            l.fehler.emplace_back(zeile);
            continue;
        }
        for (int i = 0; i < 16; ++i)
        {
            const char c = f[2][(size_t) i];
            // '9' gives 1.0 and '6' 0.67, an accent; '1' gives 0.11, a rest in the step engine.
            // Other characters mean 0.5.
            w[(size_t) (paramZahl + i)] = c >= '0' && c <= '9' ? (c - '0') / 9.0f : 0.5f;
        }
        l.namen.emplace_back(f[0]);
        l.werte.push_back(std::move(w));
        l.entworfen.push_back(f[1] == "designed");
    }
    // Pointers are taken once all the data is in place. Moving the list out keeps them valid;
    // copying it would not.
    for (size_t i = 0; i < l.namen.size(); ++i)
        l.zeilen.push_back({l.namen[i].c_str(), paramZahl, l.werte[i].data(), l.werte[i].data() + paramZahl});
    return l;
}

const Liste& liste()
{
    static const Liste l = bauen();
    return l;
}
} // namespace

int caddrowPresetZahl() { return (int) liste().zeilen.size(); }
bool caddrowPresetEntworfen(int i) { return liste().entworfen[(size_t) i]; }
const std::vector<std::string>& caddrowPresetFehler() { return liste().fehler; }

int CaddrowInstrument::presetAnzahl() { return caddrowPresetZahl(); }

const PresetZeile* CaddrowInstrument::presetInfo(int i)
{
    const int n = caddrowPresetZahl();
    if (n == 0) return nullptr;
    // The empty case is handled above because clamp needs an upper bound of at least 0.
    return &liste().zeilen[(size_t) std::clamp(i, 0, n - 1)];
}

} // namespace caddrow
