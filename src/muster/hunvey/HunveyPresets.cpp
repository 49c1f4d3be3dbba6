// hunvey's preset table and the finished list built from it.
#include "HunveyMotor.h"
#include "HunveyPresets.h"
#include "gemeinsam/TabellenRoh.h"

namespace vyxmuster
{
namespace
{
constexpr int32_t ende = tabellenEnde;
// Here the rows bring their own pattern, the line that HunveyMotor::presetAnwenden later loads.
#define Z(name, kategorie, werte, muster) {name, kategorie, werte, muster},
constexpr TabellenRoh roh[] = {
#include "HunveyPresetTabelle.inc"
};
#undef Z
// Ties the included table to the 72 rows named in the header.
static_assert(std::size(roh) == 72);
} // namespace

const TabellenPreset* hunveyTabelle(int* anzahl)
{
    // Static, so the pointer handed out stays valid for later calls.
    static const auto tabelle = tabelleAus(roh);
    if (anzahl) *anzahl = (int) tabelle.size();
    return tabelle.data();
}

const std::vector<ListenPreset>& HunveyMotor::presets()
{
    static const std::vector<ListenPreset> liste = []
    {
        int n = 0;
        const auto* t = hunveyTabelle(&n);
        return listenPresetsBauen("Hunvey", t, n, zeilen(), paramZahl);
    }();
    return liste;
}

} // namespace vyxmuster
