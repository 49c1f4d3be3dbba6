// vintrel's preset table and the finished rows built from it.
#include "VintrelPresets.h"

#include <algorithm>
#include "gemeinsam/ListenPresets.h"
#include "gemeinsam/TabellenRoh.h"

namespace vyxmuster
{
namespace
{
#define Z(name, kategorie, werte, linie) {name, kategorie, werte, linie},
constexpr TabellenRoh roh[] = {
#include "VintrelPresetTabelle.inc"
};
#undef Z
// A row added to or removed from the table stops the build here until presetZahl is changed with
// it.
static_assert(std::size(roh) == VintrelMotor::presetZahl);
} // namespace

const TabellenPreset* vintrelTabelle(int* anzahl)
{
    // Built once on the first call and kept until the program ends, so the returned pointer stays
    // valid for callers.
    static const auto tabelle = tabelleAus(roh);
    if (anzahl) *anzahl = (int) tabelle.size();
    return tabelle.data();
}

std::vector<VintrelPreset> vintrelPresetsBauen(const TabellenPreset* zeilen, int zahl)
{
    const auto* params = VintrelMotor::zeilen();
    const auto roheListe = listenPresetsBauen("Vintrel", zeilen, zahl, params, VintrelMotor::paramZahl);
    std::vector<VintrelPreset> l;
    l.reserve(roheListe.size());
    // Entry z is paired with row zeilen[z], so this relies on the built list holding one entry per
    // row in the same order.
    for (size_t z = 0; z < roheListe.size(); ++z)
    {
        const auto& r = roheListe[z];
        VintrelPreset p;
        p.name = r.name;
        p.kategorie = r.kategorie;
        p.anzeige = r.anzeige;
        p.werte = r.werte;
        for (int i = 0; i < VintrelMotor::paramZahl; ++i)
            p.werte[(size_t) i] = std::clamp(p.werte[(size_t) i], params[i].min, params[i].max);
        // The count of line values in the row; the length is held to 2..16 even when the row has
        // none or more.
        const int k = (int) (zeilen[z].musterEnde - zeilen[z].musterAnfang);
        p.linienLaenge = std::clamp(k, 2, 16);
        for (int i = 0; i < 16; ++i)
        {
            // The line repeats over all 16 slots: with k = 5, slot 7 takes value 2. With k = 1 the
            // length is 2, so the slots alternate between that value and 0.
            const int q = i % p.linienLaenge;
            p.linie[i] = (int8_t) (q < k ? std::clamp(zeilen[z].musterAnfang[q], -24, 24) : 0);
        }
        // Overrides whatever the row said for the length, so parameter and line agree.
        p.werte[VintrelMotor::pLen] = (float) p.linienLaenge;
        l.push_back(std::move(p));
    }
    return l;
}

const std::vector<VintrelPreset>& VintrelMotor::presets()
{
    static const std::vector<VintrelPreset> liste = []
    {
        int n = 0;
        const auto* t = vintrelTabelle(&n);
        return vintrelPresetsBauen(t, n);
    }();
    return liste;
}

} // namespace vyxmuster
