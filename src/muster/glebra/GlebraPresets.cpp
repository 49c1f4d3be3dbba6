// glebra's preset table and the finished list built from it.
#include "GlebraMotor.h"
#include "GlebraPresets.h"
#include "gemeinsam/TabellenRoh.h"

namespace vyxmuster
{
namespace
{
constexpr int32_t ende = tabellenEnde;
#define Z(name, kategorie, werte, muster) {name, kategorie, werte, muster},
constexpr TabellenRoh roh[] = {
#include "GlebraPresetTabelle.inc"
};
#undef Z
// A row added to or lost from the included table stops the build here, so the count of 64 stays
// true.
static_assert(std::size(roh) == 64);
} // namespace

const TabellenPreset* glebraTabelle(int* anzahl)
{
    // Built once, on the first call, and kept from then on, so the returned pointer stays valid; a
    // null anzahl only skips the count.
    static const auto tabelle = tabelleAus(roh);
    if (anzahl) *anzahl = (int) tabelle.size();
    return tabelle.data();
}

const std::vector<ListenPreset>& GlebraMotor::presets()
{
    static const std::vector<ListenPreset> liste = []
    {
        int n = 0;
        const auto* t = glebraTabelle(&n);
        return listenPresetsBauen("Glebra", t, n, zeilen(), paramZahl);
    }();
    return liste;
}

} // namespace vyxmuster
