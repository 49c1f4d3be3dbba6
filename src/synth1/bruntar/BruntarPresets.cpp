/*
 * Turns the included preset rows into the PresetInfo array behind bruntarPresets, all at compile
 * time.
 */
#include <array>
#include "BruntarInstrument.h"

namespace vyxquib
{
namespace
{
struct PresetZeile
{
    const char* name;
    const char* kategorie;
    const char* beschreibung;
    float werte[bruntarPresetWerte];
};

constexpr PresetZeile zeilen[] = {
#include "BruntarPresetTabelle.inc"
};
// Without this check a longer table would silently lose its last rows, since bauen() stops at
// bruntarPresetZahl.
static_assert(sizeof(zeilen) / sizeof(zeilen[0]) == bruntarPresetZahl, "preset table must hold every program");

// Entries point at the values inside zeilen, which therefore needs static storage.
constexpr std::array<PresetInfo, bruntarPresetZahl> bauen()
{
    std::array<PresetInfo, bruntarPresetZahl> a{};
    for (int i = 0; i < bruntarPresetZahl; ++i)
        a[(size_t) i] = {zeilen[i].name, zeilen[i].kategorie, zeilen[i].beschreibung, zeilen[i].werte, bruntarPresetWerte};
    return a;
}

constexpr std::array<PresetInfo, bruntarPresetZahl> tabelle = bauen();
} // namespace

const PresetInfo* const bruntarPresets = tabelle.data();

} // namespace vyxquib
