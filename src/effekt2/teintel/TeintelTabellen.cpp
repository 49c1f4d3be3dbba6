// Parameter rows, choice labels and the 20 factory presets of the harmonic resonator.
#include <algorithm>
#include <array>
#include <initializer_list>
#include <utility>
#include "Teintel.h"
#include "modul/ParamZeile.h"

namespace teintel
{

namespace
{
using vyxquib::ParamInfo;

// Rows are found by index through the p constants and by id from the preset table. Moving a row
// means moving its constant, and changing an id means changing each preset that uses it. The first
// presetParamZahl rows are the ones presets cover, so their order also fixes the layout of a
// preset's values.
const ParamInfo zeilen[paramZahl] = {
    {"source", "Source", 0, 2, 0, 1, ""},           {"notes", "Notes", 1, 8, 4, 1, ""},
    {"color", "Color", 0, 3, 1, 1, ""},             {"octave", "Octave", -2, 2, 0, 1, ""},
    {"spread", "Spread", 0, 2, 1, 1, ""},           {"glide", "Glide", 0, 8000, 60, 3, "ms"},
    {"engine", "Engine", 0, 3, 0, 1, ""},           {"decay", "Decay", 20, 4000, 400, 3, "ms"},
    {"tone", "Tone", -100, 100, 0, 1, "%"},         {"odd", "Odd", 0, 100, 0, 1, "%"},
    {"partials", "Partials", 1, 8, 6, 1, ""},       {"drive", "Drive", 0, 24, 6, 1, "dB"},
    {"split", "Split", 40, 300, 120, 2, "Hz"},      {"air", "Air", 2000, 20000, 20000, 2, "Hz"},
    {"punch", "Punch", 0, 100, 50, 1, "%"},         {"rate", "Rate", 0, 8, 4, 1, ""},
    {"wobble", "Wobble", -100, 100, 0, 1, "%"},     {"arp", "Arp", 0, 8, 0, 1, ""},
    {"drift", "Drift", 0, 100, 20, 1, "%"},         {"width", "Width", 0, 100, 60, 1, "%"},
    {"shift", "Shift", -100, 100, 0, 1, "Hz"},      {"ott", "OTT", 0, 100, 30, 1, "%"},
    {"sub", "Sub", 0, 200, 100, 1, "%"},            {"mix", "Mix", 0, 100, 100, 1, "%"},
    {"output", "Output", -24, 12, 0, 1, "dB"},      {"follow", "Follow", 0, 100, 0, 1, "%"},
    {"trackbands", "Track Bands", 0, 100, 0, 1, "%"}, {"excite", "Excite", 0, 100, 0, 1, "%"},
    {"detune", "Detune", 0, 100, 0, 1, "%"},        {"arpoffset", "Arp Offset", 0, 7, 0, 1, ""},
    {"vowel", "Vowel", 0, 100, 0, 1, "%"},          {"crush", "Crush", 0, 100, 0, 1, "%"},
    {"snap", "SNAP", 0, 100, 100, 1, "%"},          {"vox_lane", "Vox Notes", 0, 1, 0, 1, ""},
    {"bass_lane", "Bass Notes", 0, 1, 0, 1, ""},    {"lane_rate", "Lane Rate", 0, 4, 2, 1, ""},
    {"lane_length", "Lane Length", 1, 16, 8, 1, ""}, {"bass_oct", "Bass Octave", -2, 1, 0, 1, ""},
};

// Each list is indexed by the parameter's value and closed by a null pointer, so it needs one
// label for every whole step of its row's range: Source runs from 0 to 2 and has three.
const char* const quellen[] = {"Chord", "Track", "Root", nullptr};
const char* const lagen[] = {"Close", "Open", "Wide", nullptr};
const char* const engines[] = {"Reso", "Comb", "Vocode", "Snap", nullptr};
// Nine labels for the range 0 to 8, from shortest to longest. The default of 4 is 1/8, and the
// presets that set rate to 2 get 1/16.
const char* const raten[] = {"1/32", "1/16T", "1/16", "1/8T", "1/8", "1/4", "1/2", "1 bar", "2 bars", nullptr};
// The presets store positions in this list: Gated Pulse has arp 5, which is Gate, and Yoi Converge
// has 8, which is Conv + Div. Inserting a label in the middle would change what they play.
const char* const muster[] = {"Off", "Up", "Down", "Up-Down", "Random", "Gate", "Converge", "Diverge", "Conv + Div", nullptr};
const char* const voxArten[] = {"Chord", "Drawn", nullptr};
const char* const bassArten[] = {"Input", "Drawn", nullptr};
// A scale of its own, not shared with raten: the value 2 means 1/4 here but 1/16 there.
const char* const spurRaten[] = {"1/16", "1/8", "1/4", "1/2", "1 bar", nullptr};

// A preset as written by hand: its name and only the values that differ from the defaults.
struct Zeile
{
    const char* name;
    // The list refers to an array that lives as long as the object it initialised. That holds for
    // the static table below, but a copy of a temporary row would be left pointing at nothing.
    std::initializer_list<std::pair<const char*, float>> werte;
};

// The position in this table is the preset's index. Init has an empty list and so yields the plain
// defaults. Sub Keeper sets five values and takes the rest, such as a decay of 400 ms, from the
// parameter rows. Changing a default therefore also changes every preset that does not set that
// parameter.
const Zeile tabelle[presetZahl] = {
    {"Init", {}},
    {"Neon Choir", {{"notes", 5}, {"glide", 120}, {"decay", 700}, {"tone", -20}, {"drive", 9}, {"punch", 40}, {"drift", 30}, {"width", 70}, {"ott", 40}}},
    {"Glass Comb", {{"glide", 40}, {"engine", 1}, {"decay", 300}, {"tone", 30}, {"split", 140}, {"punch", 60}, {"drift", 15}}},
    {"Hollow Square", {{"color", 0}, {"glide", 40}, {"engine", 1}, {"decay", 500}, {"tone", -10}, {"odd", 100}, {"drive", 8}, {"width", 50}}},
    {"Vocal Stack", {{"notes", 6}, {"color", 2}, {"glide", 80}, {"engine", 2}, {"decay", 250}, {"tone", 10}, {"odd", 20}, {"drive", 4}, {"punch", 30}, {"drift", 25}, {"width", 80}}},
    {"Wobble Chords", {{"decay", 500}, {"drive", 10}, {"wobble", 70}, {"ott", 50}}},
    {"Talking Saw", {{"spread", 0}, {"glide", 40}, {"engine", 2}, {"decay", 150}, {"tone", 20}, {"punch", 40}, {"rate", 5}, {"wobble", -80}, {"width", 50}, {"ott", 50}}},
    {"Arp Glitter", {{"notes", 6}, {"color", 2}, {"octave", 1}, {"spread", 2}, {"glide", 0}, {"decay", 180}, {"tone", 30}, {"partials", 5}, {"split", 150}, {"punch", 40}, {"rate", 2}, {"arp", 1}, {"drift", 10}, {"width", 90}}},
    {"Gated Pulse", {{"glide", 0}, {"engine", 1}, {"decay", 250}, {"odd", 30}, {"drive", 8}, {"punch", 60}, {"rate", 2}, {"arp", 5}, {"drift", 10}, {"ott", 40}}},
    {"Wide Bloom", {{"notes", 8}, {"color", 3}, {"spread", 2}, {"glide", 300}, {"decay", 2000}, {"tone", -30}, {"drive", 4}, {"split", 100}, {"punch", 20}, {"drift", 40}, {"width", 100}, {"ott", 20}}},
    {"Track Follow", {{"source", 1}, {"notes", 3}, {"color", 0}, {"spread", 0}, {"glide", 30}, {"engine", 1}, {"drift", 10}, {"width", 50}}},
    {"Shifted Metal", {{"decay", 600}, {"tone", 20}, {"partials", 8}, {"drive", 8}, {"punch", 40}, {"drift", 0}, {"width", 70}, {"shift", 23}, {"ott", 40}}},
    {"Sub Keeper", {{"engine", 1}, {"split", 160}, {"punch", 80}, {"sub", 120}, {"mix", 70}}},
    {"Yoi Converge", {{"notes", 5}, {"octave", -1}, {"glide", 20}, {"decay", 180}, {"partials", 1}, {"drive", 4}, {"punch", 40}, {"rate", 2}, {"arp", 8}, {"drift", 10}, {"ott", 20}, {"follow", 80}, {"vowel", 30}}},
    {"Offset Choir", {{"notes", 5}, {"glide", 40}, {"decay", 500}, {"tone", -20}, {"partials", 3}, {"punch", 40}, {"rate", 1}, {"arp", 1}, {"drift", 25}, {"width", 80}, {"detune", 50}, {"arpoffset", 2}}},
    {"Tracked Fm9", {{"notes", 5}, {"color", 3}, {"glide", 40}, {"engine", 1}, {"decay", 250}, {"drift", 15}, {"follow", 85}, {"trackbands", 60}}},
    {"Slow Bloom", {{"notes", 6}, {"color", 2}, {"glide", 4000}, {"decay", 3000}, {"tone", -20}, {"drive", 3}, {"split", 100}, {"punch", 20}, {"drift", 40}, {"width", 100}, {"ott", 25}, {"excite", 10}, {"detune", 40}}},
    {"Exciter Choir", {{"notes", 5}, {"color", 2}, {"glide", 80}, {"engine", 2}, {"decay", 300}, {"tone", 10}, {"drive", 5}, {"punch", 40}, {"drift", 25}, {"width", 80}, {"ott", 50}, {"excite", 40}, {"detune", 30}}},
    {"Snap Choir", {{"notes", 5}, {"glide", 80}, {"engine", 3}, {"decay", 300}, {"drift", 15}, {"width", 70}, {"detune", 12}}},
    {"Snap Glue", {{"color", 2}, {"glide", 120}, {"engine", 3}, {"decay", 500}, {"tone", 10}, {"partials", 8}, {"drive", 8}, {"punch", 60}, {"ott", 40}, {"excite", 15}, {"detune", 25}, {"snap", 85}}},
};

// Every row spelled out over the defaults once, at start-up.
struct Presets
{
    std::array<std::array<float, presetParamZahl>, presetZahl> werte;
    std::array<TeintelPreset, presetZahl> zeilen;
    // Fills each row with the defaults first and then lays the preset's own values over them; the
    // other way round the defaults would wipe them out. If an id appeared twice in a row, the
    // later value would win.
    Presets()
    {
        for (int z = 0; z < presetZahl; ++z)
        {
            // The namespace is spelled out because the member zeilen hides the parameter table of
            // the same name.
            for (int i = 0; i < presetParamZahl; ++i) werte[(size_t) z][(size_t) i] = teintel::zeilen[i].standard;
            for (const auto& [id, v] : tabelle[z].werte)
                werte[(size_t) z][(size_t) vyxquib::paramSuchen(id, teintel::zeilen, presetParamZahl)] = v;
            // The entry points into this object's own werte. A copied or moved Presets would still
            // point at the old one, so the object has to stay where it was built.
            zeilen[(size_t) z] = {tabelle[z].name, presetParamZahl, werte[(size_t) z].data()};
        }
    }
};
} // namespace

// Out-of-range indices are pulled to the nearest row: -1 gives the first, paramZahl gives the
// last.
const ParamInfo& paramZeile(int i) { return zeilen[std::clamp(i, 0, paramZahl - 1)]; }

// Returns null for parameters without labels and for indices outside the range, so callers must
// check before walking the list. Color is among them, although it moves in whole steps.
const char* const* paramAuswahl(int i)
{
    switch (i)
    {
    case pSource: return quellen;
    case pSpread: return lagen;
    case pEngine: return engines;
    case pRate: return raten;
    case pArp: return muster;
    case pVoxLane: return voxArten;
    case pBassLane: return bassArten;
    case pLaneRate: return spurRaten;
    default: return nullptr;
    }
}

// The first call builds all presets and later calls only look them up. The language makes this
// first construction safe when several threads arrive together, though they may have to wait for
// it.
const TeintelPreset& presetZeile(int i)
{
    static const Presets presets;
    // An index out of range gives the first or last preset. The reference and the values behind it
    // stay valid while the program runs, so callers may keep them.
    return presets.zeilen[(size_t) std::clamp(i, 0, presetZahl - 1)];
}

} // namespace teintel
