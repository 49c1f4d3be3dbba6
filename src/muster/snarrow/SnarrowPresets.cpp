// snarrow's preset table and the finished list built from it.
#include "SnarrowMotor.h"
#include "SnarrowPresets.h"
#include "gemeinsam/TabellenRoh.h"

namespace vyxmuster
{
namespace
{
constexpr int32_t ende = tabellenEnde;
// Turns each table line into one TabellenRoh initialiser, closed by the end mark.
#define Z(name, kategorie, werte) {name, kategorie, werte, {ende}},
constexpr TabellenRoh roh[] = {
#include "SnarrowPresetTabelle.inc"
};
#undef Z
// Adding or removing a table row means changing this number too.
static_assert(std::size(roh) == 69);
} // namespace

// Built on the first call and kept, so the pointer stays valid; anzahl may be null.
const TabellenPreset* snarrowTabelle(int* anzahl)
{
    static const auto tabelle = tabelleAus(roh);
    if (anzahl) *anzahl = (int) tabelle.size();
    return tabelle.data();
}

const std::vector<ListenPreset>& SnarrowMotor::presets()
{
    // The lambda runs once; later calls return the same list.
    static const std::vector<ListenPreset> liste = []
    {
        int n = 0;
        const auto* t = snarrowTabelle(&n);
        return listenPresetsBauen("Snarrow", t, n, zeilen(), paramZahl);
    }();
    return liste;
}

} // namespace vyxmuster
