// fronwy's preset table and the finished rows built from it, clamped to the parameter rows.
#include <algorithm>
#include "FronwyMotor.h"
#include "FronwyPresets.h"
#include "gemeinsam/TabellenBreit.h"

namespace vyxmuster
{
namespace
{
// Lets the included table write each preset as one Z entry; undefined again right after it.
#define Z(name, kategorie, werte) {name, kategorie, werte},
constexpr TabellenBreit roh[] = {
#include "FronwyPresetTabelle.inc"
};
#undef Z
// The kernel reports presetZahl as its preset count, so it must match the table.
static_assert(std::size(roh) == FronwyMotor::presetZahl);
} // namespace

const TabellenPreset* fronwyTabelle(int* anzahl)
{
    // Converted once; the returned pointer stays valid because the table is static.
    static const auto tabelle = tabelleAus(roh);
    if (anzahl) *anzahl = (int) tabelle.size();
    return tabelle.data();
}

const std::vector<ListenPreset>& FronwyMotor::presets()
{
    static const std::vector<ListenPreset> liste = []
    {
        int n = 0;
        const auto* t = fronwyTabelle(&n);
        auto l = listenPresetsBauen("Fronwy", t, n, zeilen(), paramZahl);
        // Clamped once here, so readers of the list get values within their rows.
        for (auto& p : l)
            for (int i = 0; i < paramZahl; ++i)
                p.werte[(size_t) i] = std::clamp(p.werte[(size_t) i], zeilen()[i].min, zeilen()[i].max);
        return l;
    }();
    return liste;
}

} // namespace vyxmuster
