/*
 * Supplies the 45 parameter rows and a test that tells stepped rows from continuous ones. A row is
 * tied to its Param constant by position alone, so table and enum have to change together and in
 * the same order. The defaults also fill the fallback program, and the preset table copies these
 * rows as its first 45 columns.
 */
#include "ColvaneParameter.h"

namespace colvane
{

// Bounds come first, then the default: magnet is row 16 like pMagnet, runs from -100 to 100 and
// starts at 90. A row inserted in the middle would shift the meaning of each later enum index and
// preset column.
const vyxquib::ParamInfo colvaneParameter[paramZahl] = {
    {"routing", "Routing", 0, 1, 0, 1, ""},
    {"sh_bronze", "Bronze", 0, 100, 0, 1, "%"},
    {"sh_comb", "Comb", 0, 100, 25, 1, "%"},
    {"sh_ring", "Ring", 0, 100, 0, 1, "%"},
    {"sh_fold", "Fold", 0, 100, 38, 1, "%"},
    {"sh_vowel", "Vowel", 0, 100, 78, 1, "%"},
    {"sh_chord", "Chord Halo", 0, 100, 20, 1, "%"},
    {"color", "Color", 0, 100, 45, 1, "%"},
    {"reso", "Resonance", 0, 100, 68, 1, "%"},
    {"sub", "Sub", 0, 100, 80, 1, "%"},
    {"drive", "Drive", 0, 100, 62, 1, "%"},
    {"trip", "Loop Trip", 10, 95, 56, 1, "%"},
    {"hold", "Loop Hold", 0, 100, 74, 1, "%"},
    {"fury", "Loop Fury", 0, 100, 78, 1, "%"},
    {"loop_poly", "Loop Scope", 0, 1, 0, 1, ""},
    {"sc_drive", "Sidechain", 0, 100, 0, 1, "%"},
    {"magnet", "Magnet", -100, 100, 90, 1, "%"},
    {"key_snap", "Key Snap", 0, 1, 1, 1, ""},
    {"cascade", "Cascade", 0, 100, 48, 1, "%"},
    {"cas_sync", "Cascade Sync", 0, 5, 2, 1, ""},
    {"attack", "Attack", 1, 1500, 3.5f, 2.6f, "ms"},
    {"decay", "Decay", 40, 8000, 780, 2.2f, "ms"},
    {"sustain", "Sustain", 0, 100, 70, 1, "%"},
    {"damp", "Damp", 0, 100, 28, 1, "%"},
    {"mono", "Mono", 0, 1, 1, 1, ""},
    {"width", "Width", 0, 100, 50, 1, "%"},
    {"vol", "Volume", -24, 6, 0, 1, "dB"},
    {"unison", "Unison", 1, 4, 1, 1, ""},
    {"detune", "Detune", 0, 100, 18, 1.6f, "ct"},
    {"spread", "Spread", 0, 100, 70, 1, "%"},
    {"lfo_rate", "LFO Rate", 0.02f, 20, 0.5f, 3, "Hz"},
    {"lfo_sync", "LFO Sync", 0, 6, 0, 1, ""},
    {"lfo_shape", "LFO Shape", 0, 4, 0, 1, ""},
    {"lfo_color", "LFO > Color", -100, 100, 0, 1, "%"},
    {"lfo_vowel", "LFO > Vowel", -100, 100, 0, 1, "%"},
    {"lfo_damp", "LFO > Damp", -100, 100, 0, 1, "%"},
    {"env_attack", "Env Attack", 1, 2000, 8, 2.6f, "ms"},
    {"env_decay", "Env Decay", 20, 8000, 700, 2.2f, "ms"},
    {"env_amount", "Env > Color", -100, 100, 0, 1, "%"},
    {"cho_mix", "Chorus Mix", 0, 100, 0, 1, "%"},
    {"cho_rate", "Chorus Rate", 0.05f, 6, 0.7f, 2, "Hz"},
    {"cho_depth", "Chorus Depth", 0, 100, 50, 1, "%"},
    {"rev_mix", "Reverb Mix", 0, 100, 0, 1, "%"},
    {"rev_size", "Reverb Size", 0, 100, 55, 1, "%"},
    {"rev_decay", "Reverb Decay", 0.2f, 12, 2.5f, 2, "s"},
};

bool istGanzzahlig(int index)
{
    // The cases are named constants, so they follow the enum when it is reordered.
    switch (index)
    {
        case pRouting: case pLoopPoly: case pKeySnap: case pCasSync: case pMono:
        case pUnison: case pLfoSync: case pLfoShape:
            return true;
        // An index outside the table also lands here and counts as continuous, so no range check
        // is needed.
        default:
            return false;
    }
}

} // namespace colvane
