// tollup's preset table and the finished list built from it.
#include "TollupMotor.h"
#include "TollupPresets.h"
#include "gemeinsam/TabellenRoh.h"

namespace vyxmuster
{
namespace
{
constexpr int32_t ende = tabellenEnde;
// Each Z row of the included table becomes one initialiser.
#define Z(name, kategorie, werte, muster) {name, kategorie, werte, muster},
constexpr TabellenRoh roh[] = {
#include "TollupPresetTabelle.inc"
};
#undef Z
// A row added or lost in the table stops the build here.
static_assert(std::size(roh) == 70);
} // namespace

const TabellenPreset* tollupTabelle(int* anzahl)
{
    // Built on the first call and kept until exit, so the returned pointer stays valid.
    static const auto tabelle = tabelleAus(roh);
    if (anzahl) *anzahl = (int) tabelle.size();
    return tabelle.data();
}

const std::vector<ListenPreset>& TollupMotor::presets()
{
    static const std::vector<ListenPreset> liste = []
    {
        int n = 0;
        const auto* t = tollupTabelle(&n);
        return listenPresetsBauen("Tollup", t, n, zeilen(), paramZahl);
    }();
    return liste;
}

} // namespace vyxmuster
