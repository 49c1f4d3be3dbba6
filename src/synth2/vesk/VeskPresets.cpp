/*
 * Expands the factory presets into full value rows once, on first use: each starts from the
 * parameter defaults and then takes the id=value words of its change text.
 */
#include <string_view>
#include "VeskInstrument.h"
#include "modul/TextZahl.h"

namespace vyxquib
{
namespace
{
struct Roh
{
    const char* name;
    const char* kategorie;
    const char* beschreibung;
    bool entworfen;
    const char* aenderungen;
};

constexpr bool G = false, D = true;
#define V(name, kat, text, art, werte) {name, kat, text, art, werte},
const Roh roh[] = {
#include "VeskPresets.inc"
};
#undef V
// The constructor below walks veskPresetZahl rows, so the included list must hold exactly that
// many.
static_assert(sizeof roh / sizeof roh[0] == veskPresetZahl);

struct Tabelle
{
    float werte[veskPresetZahl][veskPresetWerte];
    VeskPreset zeilen[veskPresetZahl];
    int fehler = 0;   // change words that named no preset parameter or held no number

    Tabelle()
    {
        for (int r = 0; r < veskPresetZahl; ++r)
        {
            for (int i = 0; i < veskPresetWerte; ++i) werte[r][i] = veskParam(i).standard;
            std::string_view s(roh[r].aenderungen);
            while (!s.empty())
            {
                const size_t leer = s.find(' ');
                // For the last word leer is npos: substr then takes the whole rest and s becomes
                // empty, which ends the loop.
                const std::string_view wort = s.substr(0, leer);
                s = leer == std::string_view::npos ? std::string_view{} : s.substr(leer + 1);
                // Doubled spaces give empty words, which do not count as errors.
                if (wort.empty()) continue;
                const size_t gleich = wort.find('=');
                int index = -1;
                float v = 0;
                if (gleich != std::string_view::npos)
                    for (int i = 0; i < veskPresetWerte; ++i)
                        if (wort.substr(0, gleich) == veskParam(i).id) index = i;
                if (index < 0 || !zahlLesen(wort.substr(gleich + 1), v)) { ++fehler; continue; }
                // A later word for the same id overwrites an earlier one.
                werte[r][index] = v;
            }
            zeilen[r] = {roh[r].name, roh[r].kategorie, roh[r].beschreibung, werte[r], roh[r].entworfen};
        }
    }
};

const Tabelle& tabelle()
{
    static const Tabelle t;
    return t;
}
} // namespace

const VeskPreset& veskPreset(int row) { return tabelle().zeilen[row]; }
// Sums over all presets; 0 means every change word was applied.
int veskPresetFehler() { return tabelle().fehler; }

} // namespace vyxquib
