/*
 * Expands the table rows of a module into complete presets, laying the values a row names over the
 * parameter defaults.
 */
#include "ListenPresets.h"

#include <algorithm>
#include <cstdio>
#include "modul/ParamZeile.h"

namespace vyxmuster
{

std::vector<ListenPreset> listenPresetsBauen(const char* wort, const TabellenPreset* zeilen, int zahl,
                                             const vyxquib::ParamInfo* params, int paramZahl)
{
    std::vector<ListenPreset> liste;
    // A negative count would turn into a huge size in the cast, hence the floor at 0.
    liste.reserve((size_t) std::max(zahl, 0));
    for (int z = 0; z < zahl; ++z)
    {
        const auto& q = zeilen[z];
        ListenPreset p;
        p.name = q.name;
        p.kategorie = q.kategorie;
        p.anzeige = p.kategorie + " \xC2\xB7 " + p.name;
        p.werte.resize((size_t) paramZahl);
        // Defaults go in first, so a parameter the row leaves out, or one whose id is not found,
        // still has a valid value.
        for (int i = 0; i < paramZahl; ++i)
            p.werte[(size_t) i] = params[i].standard;
        for (const auto* w = q.werteAnfang; w != q.werteEnde; ++w)
        {
            const int i = vyxquib::paramSuchen(w->id, params, paramZahl);
            if (i < 0)
            {
                std::fprintf(stderr, "%s-Preset %s: Parameter %s fehlt\n", wort, q.name, w->id);
                continue;
            }
            p.werte[(size_t) i] = (float) w->wert;
        }
        // A phrase of 20 values is cut to 16; one of 5 leaves musterZahl at 5 and zeros behind it.
        for (const auto* m = q.musterAnfang; m != q.musterEnde && p.musterZahl < 16; ++m)
            p.muster[p.musterZahl++] = (int8_t) *m;
        liste.push_back(std::move(p));
    }
    return liste;
}

} // namespace vyxmuster
