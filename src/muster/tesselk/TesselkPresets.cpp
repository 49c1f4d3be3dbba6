// tesselk's preset table and the finished list built from it.
#include <algorithm>
#include "TesselkMotor.h"
#include "TesselkPresets.h"
#include "gemeinsam/TabellenRoh.h"

namespace vyxmuster
{
namespace
{
constexpr int32_t ende = tabellenEnde;
#define Z(name, kategorie, werte) {name, kategorie, werte, {ende}},
constexpr TabellenRoh roh[] = {
#include "TesselkPresetTabelle.inc"
};
#undef Z
static_assert(std::size(roh) == 76);
} // namespace

const TabellenPreset* tesselkTabelle(int* anzahl)
{
    static const auto tabelle = tabelleAus(roh);
    if (anzahl) *anzahl = (int) tabelle.size();
    return tabelle.data();
}

const std::vector<ListenPreset>& TesselkMotor::presets()
{
    static const std::vector<ListenPreset> liste = []
    {
        int n = 0;
        const auto* t = tesselkTabelle(&n);
        auto l = listenPresetsBauen("Tesselk", t, n, zeilen(), paramZahl);
        // Unlike the other tables, tesselk's rows are held to their parameters' ranges here.
        for (auto& p : l)
            for (int i = 0; i < paramZahl; ++i)
                p.werte[(size_t) i] = std::clamp(p.werte[(size_t) i], zeilen()[i].min, zeilen()[i].max);
        return l;
    }();
    return liste;
}

} // namespace vyxmuster
