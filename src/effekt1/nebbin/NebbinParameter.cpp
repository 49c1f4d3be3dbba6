/*
 * Gives each parameter of the freeze effect its range, default and unit, and gives switches, root
 * and scale rows their value labels. Row position is the parameter index, so moving a row also
 * means moving the matching NebbinParameter constants that paramWerte compares against.
 */
#include "Nebbin.h"
#include "NebbinSkalen.h"

namespace vyxquib
{
namespace
{
// id, label, min, max, default, skew, unit, kind
const NebbinParamInfo tabelle[NebbinParameter::anzahl] = {
    {{"frost", "Freeze", 0, 100, 70, 1, "%"}, 0},
    {{"raster", "Grid", 0, 100, 60, 1, "%"}, 0},
    {{"glide", "Glide", 0, 2000, 300, 1, "ms"}, 0},
    {{"nebel", "Spread", 0, 100, 0, 1, "%"}, 0},
    {{"dichte", "Density", 5, 100, 100, 1, "%"}, 0},
    {{"pegel", "Level", -24, 6, 0, 1, "dB"}, 0},
    {{"mix", "Dry/Wet", 0, 100, 100, 1, "%"}, 0},
    {{"lock", "Phase-Lock", 0, 1, 1, 1, ""}, 2},
    {{"hold", "Freeze hold", 0, 1, 0, 1, ""}, 2},
    {{"grundton", "Root", 0, 11, 0, 1, ""}, 1},
    {{"skala", "Scale", 0, 408, 0, 1, ""}, 1},
    {{"folgen", "Follow Tessick", 0, 1, 1, 1, ""}, 2},
    {{"stumm", "Mute", 0, 1, 0, 1, ""}, 2},
    {{"octave", "Device Octave", -3, 3, 0, 1, ""}, 1},
};
} // namespace

// No range check here: the caller must pass an index from 0 to anzahl - 1.
const NebbinParamInfo& NebbinParameter::zeile(int i) { return tabelle[i]; }

const char* const* Nebbin::paramWerte(int i)
{
    static const char* const schalter[] = {"Off", "On", nullptr};
    static const char* const noten[] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B", nullptr};
    // The scale row is labelled with the library's names, in row order.
    static const struct Namen
    {
        // One slot more than there are scales, for the closing null. The Scale row's maximum of
        // 408 is the last of the 409 names.
        const char* zeilen[NebbinSkalen::zeilen + 1];
        Namen()
        {
            for (int z = 0; z < NebbinSkalen::zeilen; ++z) zeilen[z] = NebbinSkalen::name(z);
            zeilen[NebbinSkalen::zeilen] = nullptr;
        }
    } skalen;
    if (i == NebbinParameter::grundton) return noten;
    if (i == NebbinParameter::skala) return skalen.zeilen;
    // The range test must come first, as it guards the table read.
    if (i >= 0 && i < NebbinParameter::anzahl && tabelle[i].art == 2) return schalter;
    return nullptr;
}

} // namespace vyxquib
