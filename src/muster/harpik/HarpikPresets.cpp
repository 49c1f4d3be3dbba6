// harpik's preset table and the finished list built from it.
#include "HarpikMotor.h"
#include "HarpikPresets.h"
#include "gemeinsam/TabellenRoh.h"

namespace vyxmuster
{
namespace
{
constexpr int32_t ende = tabellenEnde;
// The pattern field holds only the end mark, as harpik's rows carry none of their own.
#define Z(name, kategorie, werte) {name, kategorie, werte, {ende}},
constexpr TabellenRoh roh[] = {
#include "HarpikPresetTabelle.inc"
};
#undef Z
// Stops the build when the included table gains or loses a row.
static_assert(std::size(roh) == 63);
} // namespace

const TabellenPreset* harpikTabelle(int* anzahl)
{
    static const auto tabelle = tabelleAus(roh);
    if (anzahl) *anzahl = (int) tabelle.size();
    return tabelle.data();
}

const std::vector<ListenPreset>& HarpikMotor::presets()
{
    // Built once, on the first call, so the returned reference stays valid.
    static const std::vector<ListenPreset> liste = []
    {
        int n = 0;
        const auto* t = harpikTabelle(&n);
        return listenPresetsBauen("Harpik", t, n, zeilen(), paramZahl);
    }();
    return liste;
}

} // namespace vyxmuster
