// kraddle's preset table and the finished rows built from it over the defaults.
#include "KraddleMotor.h"
#include "KraddlePresets.h"
#include "gemeinsam/TabellenBreit.h"

namespace vyxmuster
{
namespace
{
#define Z(name, kategorie, werte) {name, kategorie, werte},
constexpr TabellenBreit roh[] = {
#include "KraddlePresetTabelle.inc"
};
#undef Z
// Stops the build when the row count and presetZahl drift apart.
static_assert(std::size(roh) == KraddleMotor::presetZahl);
} // namespace

const TabellenPreset* kraddleTabelle(int* anzahl)
{
    // Built once on the first call and kept until the program ends, so the returned pointer stays
    // valid. Callers that don't need the count may pass null.
    static const auto tabelle = tabelleAus(roh);
    if (anzahl) *anzahl = (int) tabelle.size();
    return tabelle.data();
}

const std::vector<ListenPreset>& KraddleMotor::presets()
{
    // Later calls return the same list, so references to it stay valid.
    static const std::vector<ListenPreset> liste = []
    {
        int n = 0;
        const auto* t = kraddleTabelle(&n);
        return listenPresetsBauen("Kraddle", t, n, infoZeilen(), paramZahl);
    }();
    return liste;
}

} // namespace vyxmuster
