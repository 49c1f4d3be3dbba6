// Parameter rows, the curve sets and the 44 factory presets of the spectral effect.
#include "Lucenth.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace lucenth
{

namespace
{
using vyxquib::ParamInfo;

// A row's place here is the parameter index that Presets::werte and paramZeile use, while the
// preset table finds rows by id, so ids must be unique and moving a row renumbers the parameters.
// Slot 1 starts with type 1 and the other three with type 0, for which macheStein gives null.
const ParamInfo zeilen[paramZahl] = {
    {"s1_typ", "1 Type", 0, 16, 1, 1, ""},   {"s1_a", "1 A", 0, 100, 50, 1, "%"},
    {"s1_b", "1 B", 0, 100, 50, 1, "%"},     {"s1_c", "1 C", 0, 100, 50, 1, "%"},
    {"s1_mix", "1 Mix", 0, 100, 100, 1, "%"},
    {"s2_typ", "2 Type", 0, 16, 0, 1, ""},   {"s2_a", "2 A", 0, 100, 50, 1, "%"},
    {"s2_b", "2 B", 0, 100, 50, 1, "%"},     {"s2_c", "2 C", 0, 100, 50, 1, "%"},
    {"s2_mix", "2 Mix", 0, 100, 100, 1, "%"},
    {"s3_typ", "3 Type", 0, 16, 0, 1, ""},   {"s3_a", "3 A", 0, 100, 50, 1, "%"},
    {"s3_b", "3 B", 0, 100, 50, 1, "%"},     {"s3_c", "3 C", 0, 100, 50, 1, "%"},
    {"s3_mix", "3 Mix", 0, 100, 100, 1, "%"},
    {"s4_typ", "4 Type", 0, 16, 0, 1, ""},   {"s4_a", "4 A", 0, 100, 50, 1, "%"},
    {"s4_b", "4 B", 0, 100, 50, 1, "%"},     {"s4_c", "4 C", 0, 100, 50, 1, "%"},
    {"s4_mix", "4 Mix", 0, 100, 100, 1, "%"},
    {"groesse", "Size", 0, 2, 1, 1, ""},     {"tilt", "Tilt", -6, 6, 0, 1, "dB/oct"},
    {"drive", "Drive", -24, 24, 0, 1, "dB"}, {"mix", "Mix", 0, 100, 100, 1, "%"},
    {"ausgang", "Output", -24, 12, 0, 1, "dB"},
    {"s1_lfo_rate", "1 LFO Rate", 0, 8, 4, 1, ""}, {"s1_lfo_tiefe", "1 LFO Depth", -100, 100, 0, 1, "%"},
    {"s2_lfo_rate", "2 LFO Rate", 0, 8, 4, 1, ""}, {"s2_lfo_tiefe", "2 LFO Depth", -100, 100, 0, 1, "%"},
    {"s3_lfo_rate", "3 LFO Rate", 0, 8, 4, 1, ""}, {"s3_lfo_tiefe", "3 LFO Depth", -100, 100, 0, 1, "%"},
    {"s4_lfo_rate", "4 LFO Rate", 0, 8, 4, 1, ""}, {"s4_lfo_tiefe", "4 LFO Depth", -100, 100, 0, 1, "%"},
};

// Keeps a shape within 0..1, the range in which the stones read the curves.
float klemmen(float v) { return std::clamp(v, 0.0f, 1.0f); }
// One bell on a floor of 0.15, with its peak of 0.9 at x = 0.55. At x = 0.67, one width away, it
// is down to 0.15 + 0.75 / e, about 0.43.
float buckel(float x) { return klemmen(0.15f + 0.75f * std::exp(-std::pow((x - 0.55f) / 0.12f, 2.0f))); }
// Seven full cycles between 0.1 and 0.9. With points 1/63 apart, each cycle gets nine steps.
float sinus(float x) { return klemmen(0.5f + 0.4f * std::sin(2.0f * 3.1415927f * 7.0f * x)); }
float dreiBuckel(float x)
{
    // The bells stand about three widths or more apart, so they hardly add up: the peaks are close
    // to 0.75, 0.65 and 0.55 over the floor of 0.3.
    return klemmen(0.3f + 0.45f * std::exp(-std::pow((x - 0.38f) / 0.05f, 2.0f))
                   + 0.35f * std::exp(-std::pow((x - 0.55f) / 0.05f, 2.0f))
                   + 0.25f * std::exp(-std::pow((x - 0.72f) / 0.06f, 2.0f)));
}

// Takes the set by value, so the set it starts from keeps its own curve 4 and only the returned
// copy carries the new shape.
KurvenSatz mitKurve4(KurvenSatz k, float (*form)(float))
{
    // Dividing by 63 puts point 0 at x = 0 and point 63 at x = 1. Point 35 lies at 0.556, where
    // buckel is almost at its peak.
    for (int p = 0; p < kurvenPunkte; ++p) k.k[4][p] = form((float) p / 63.0f);
    return k;
}

// The curve sets that the presets share, picked by Zeile::satz. A set's place is its number, so a
// new one belongs at the end, with the array size raised.
struct Saetze
{
    KurvenSatz k[9];
    Saetze()
    {
        // The neutral set: every curve is flat. The sets below each bend one or two curves of it.
        k[0] = KurvenSatz::linear(0.35f, 0.35f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f);
        k[1] = KurvenSatz::linear(0.9f, 0.1f, 0.3f, 0.8f, 0.5f, 0.5f, 0.5f, 0.5f);
        k[2] = KurvenSatz::linear(0.1f, 0.9f, 0.6f, 0.3f, 0.5f, 0.5f, 0.5f, 0.5f);
        k[3] = KurvenSatz::linear(0.35f, 0.35f, 0.5f, 0.5f, 0.9f, 0.15f, 0.5f, 0.5f);
        k[4] = KurvenSatz::linear(0.35f, 0.35f, 0.5f, 0.5f, 0.2f, 0.95f, 0.5f, 0.5f);
        k[5] = KurvenSatz::linear(0.35f, 0.35f, 0.5f, 0.5f, 0.5f, 0.5f, 0.3f, 0.8f);
        // This set alone bends curve 3, from 0.3 up to 0.8.
        k[6] = mitKurve4(k[0], sinus);
        // The last three sets copy an earlier one and replace curve 4, so k[0] and k[3] must be
        // filled before this point.
        k[7] = mitKurve4(k[0], buckel);
        k[8] = mitKurve4(k[3], dreiBuckel);
    }
};
// presetKurven hands out pointers into this one object, which lives until the program ends, so
// callers neither free nor change what they get.
const Saetze saetze;

struct Zeile
{
    const char* name;
    // Index into Saetze::k. It is used unchecked, so it must stay within 0..8.
    int satz;
    // Pairs of parameter id and value. An initializer_list does not own its elements: they last
    // here because tabelle is brace-initialised at namespace scope, but a Zeile copied out of a
    // function's local one would be left dangling.
    std::initializer_list<std::pair<const char*, float>> werte;
};

// Each row names only what differs from the standard values. Frozen Pad lists no s1_typ and so
// runs type 1 in slot 1, and Mirror World changes nothing but that type. The row's place is the
// preset number, so inserting a row in the middle shifts all later presets.
const Zeile tabelle[] = {
    {"Init", 0, {{"ausgang", 3}}},
    {"Frozen Pad", 0, {{"s1_a", 100}, {"s1_c", 25}, {"s2_typ", 8}, {"s2_a", 45}, {"s2_b", 40}, {"s2_c", 0}, {"s2_mix", 50}, {"groesse", 2}, {"tilt", -1}, {"ausgang", -2}}},
    {"Glass Bells", 4, {{"s1_typ", 3}, {"s1_a", 70}, {"s1_c", 0}, {"s2_typ", 8}, {"s2_a", 60}, {"s2_b", 30}, {"s2_c", 20}, {"s2_mix", 60}, {"ausgang", -7}}},
    {"Robot Choir", 0, {{"s1_typ", 7}, {"s1_a", 100}, {"s1_b", 0}, {"s1_c", 0}, {"s2_typ", 5}, {"s2_a", 80}, {"s2_b", 20}, {"s2_c", 40}, {"ausgang", 6}}},
    {"Whisper Room", 0, {{"s1_typ", 7}, {"s1_a", 0}, {"s1_b", 100}, {"s1_c", 0}, {"s2_typ", 8}, {"s2_a", 55}, {"s2_b", 70}, {"s2_c", 30}, {"s2_mix", 50}, {"tilt", 1}, {"ausgang", -8}}},
    {"Scale Pad", 0, {{"s1_typ", 5}, {"s1_a", 100}, {"s1_b", 40}, {"s1_c", 70}, {"s2_typ", 1}, {"s2_a", 80}, {"s2_b", 60}, {"s2_c", 20}, {"groesse", 2}, {"tilt", -1}, {"ausgang", 10}}},
    {"Tuned Comb", 0, {{"s1_typ", 5}, {"s1_a", 100}, {"s1_b", 10}, {"s1_c", 100}, {"groesse", 2}, {"drive", 3}}},
    {"Rising Echo", 2, {{"s1_typ", 2}, {"s1_a", 40}, {"s1_c", 20}, {"mix", 70}, {"ausgang", -2}}},
    {"Falling Echo", 1, {{"s1_typ", 2}, {"s1_a", 55}, {"s1_b", 70}, {"s1_c", 10}, {"mix", 70}, {"ausgang", -3}}},
    {"Scatter Delay", 2, {{"s1_typ", 2}, {"s1_b", 60}, {"s1_c", 85}, {"s2_typ", 1}, {"s2_a", 30}, {"s2_b", 40}, {"s2_c", 10}, {"mix", 80}, {"ausgang", -2}}},
    {"Glitch Shuffle", 0, {{"s1_typ", 4}, {"s1_a", 40}, {"s1_b", 70}, {"s1_c", 60}, {"groesse", 0}, {"ausgang", -1}}},
    {"Sorted Noise", 0, {{"s1_typ", 4}, {"s1_a", 20}, {"s1_b", 30}, {"s1_c", 100}, {"s2_typ", 1}, {"s2_a", 40}, {"s2_c", 0}, {"ausgang", -1}}},
    {"Skeleton", 5, {{"s1_typ", 6}, {"s1_a", 15}, {"s1_c", 0}, {"groesse", 2}, {"ausgang", 2}}},
    {"Breath", 0, {{"s1_typ", 6}, {"s1_a", 40}, {"s1_b", 40}, {"s1_c", 100}, {"s2_typ", 1}, {"s2_a", 55}, {"s2_b", 40}, {"s2_c", 30}, {"tilt", 2}, {"ausgang", 5}}},
    {"Cathedral", 3, {{"s1_typ", 8}, {"s1_a", 90}, {"s1_b", 60}, {"s1_c", 0}, {"groesse", 2}, {"tilt", -1}, {"mix", 60}, {"ausgang", -11}}},
    {"Ducked Tail", 4, {{"s1_typ", 8}, {"s1_a", 75}, {"s1_c", 85}, {"mix", 60}, {"ausgang", -8}}},
    {"Spectral Crush", 0, {{"s1_typ", 9}, {"s1_a", 60}, {"s1_b", 40}, {"s1_c", 30}, {"groesse", 0}, {"ausgang", -6}}},
    {"Stutter Frames", 0, {{"s1_typ", 9}, {"s1_a", 20}, {"s1_b", 10}, {"s1_c", 70}, {"s2_typ", 3}, {"s2_a", 58}, {"s2_c", 0}, {"groesse", 0}, {"ausgang", -1}}},
    {"Mirror World", 0, {{"s1_typ", 3}}},
    {"Stretch Up", 0, {{"s1_typ", 3}, {"s1_b", 75}, {"s1_c", 0}, {"s2_typ", 1}, {"s2_a", 25}, {"s2_c", 0}}},
    {"Underwater", 0, {{"s1_a", 65}, {"s1_b", 70}, {"s1_c", 60}, {"s2_typ", 7}, {"s2_a", 30}, {"s2_b", 20}, {"s2_c", 0}, {"s2_mix", 60}, {"groesse", 2}, {"tilt", -3}}},
    {"Ghost Snap", 3, {{"s1_typ", 6}, {"s1_a", 30}, {"s1_c", 0}, {"s2_typ", 5}, {"s2_a", 90}, {"s2_b", 30}, {"s2_c", 60}, {"s3_typ", 8}, {"s3_a", 70}, {"s3_c", 20}, {"s3_mix", 70}, {"groesse", 2}}},
    {"Frozen Mirror", 0, {{"s1_a", 100}, {"s1_c", 10}, {"s2_typ", 3}, {"s2_c", 60}, {"groesse", 2}, {"ausgang", -1}}},
    {"Chaos Chain", 1, {{"s1_typ", 4}, {"s1_a", 30}, {"s1_b", 60}, {"s1_mix", 80}, {"s2_typ", 2}, {"s2_a", 45}, {"s2_b", 55}, {"s2_c", 40}, {"s3_typ", 7}, {"s3_a", 0}, {"s3_b", 60}, {"s3_c", 0}, {"s3_mix", 70}, {"s4_typ", 8}, {"s4_a", 65}, {"s4_c", 30}, {"s4_mix", 60}, {"ausgang", -9}}},
    {"Chord Choir", 0, {{"s1_typ", 10}, {"s1_a", 30}, {"s1_b", 60}, {"s1_c", 70}, {"s2_typ", 1}, {"s2_a", 60}, {"s2_c", 30}, {"s2_mix", 40}, {"groesse", 2}, {"ausgang", 1}}},
    {"Tessick Pad", 0, {{"s1_typ", 10}, {"s1_a", 95}, {"s1_b", 55}, {"s1_c", 80}, {"s2_typ", 1}, {"s2_a", 80}, {"s2_b", 60}, {"s2_c", 20}, {"groesse", 2}, {"tilt", -1}, {"ausgang", 9}}},
    {"Big Voice", 0, {{"s1_typ", 12}, {"s1_a", 12}, {"s1_b", 40}, {"s1_c", 30}, {"ausgang", -2}}},
    {"Tiny Voice", 0, {{"s1_typ", 12}, {"s1_a", 90}, {"s1_b", 45}, {"s1_c", 0}}},
    {"Wide Glass", 0, {{"s1_typ", 11}, {"s1_a", 100}, {"s1_b", 35}, {"s1_c", 30}, {"s2_typ", 8}, {"s2_a", 60}, {"s2_b", 40}, {"s2_c", 20}, {"s2_mix", 50}, {"ausgang", -7}}},
    {"Comb Orbit", 0, {{"s1_typ", 11}, {"s1_a", 90}, {"s1_b", 100}, {"s1_c", 60}}},
    {"Spectral Squeeze", 0, {{"s1_typ", 13}, {"s1_a", 80}, {"s1_b", 55}, {"s1_c", 40}, {"ausgang", -6}}},
    {"Bin Gate", 0, {{"s1_typ", 13}, {"s1_a", 10}, {"s1_b", 45}, {"s1_c", 70}, {"s2_typ", 11}, {"s2_a", 60}, {"s2_b", 40}, {"s2_c", 0}}},
    {"Backwards Echo", 0, {{"s1_typ", 15}, {"s1_a", 55}, {"s1_b", 45}, {"mix", 70}, {"ausgang", 1}}},
    {"Rewind Hall", 3, {{"s1_typ", 15}, {"s1_a", 70}, {"s1_b", 60}, {"s1_c", 60}, {"s2_typ", 8}, {"s2_a", 70}, {"s2_c", 10}, {"s2_mix", 60}, {"groesse", 2}, {"ausgang", -7}}},
    {"Vocoder Choir", 0, {{"s1_typ", 14}, {"s1_a", 0}, {"s1_b", 25}, {"s2_typ", 1}, {"s2_a", 60}, {"s2_c", 30}, {"s2_mix", 40}}},
    {"Talking Chord", 8, {{"s1_typ", 16}, {"s1_a", 35}, {"s1_c", 0}, {"s2_typ", 14}, {"s2_a", 0}, {"s2_b", 85}, {"s3_typ", 8}, {"s3_a", 40}, {"s3_b", 40}, {"s3_c", 20}, {"s3_mix", 35}, {"ausgang", -2}}},
    {"Frozen Chord", 0, {{"s1_typ", 14}, {"s1_a", 25}, {"s1_b", 60}, {"s2_typ", 1}, {"s2_a", 100}, {"s2_c", 25}, {"groesse", 2}, {"tilt", -1}, {"ausgang", 1}}},
    {"Chord Echo", 2, {{"s1_typ", 14}, {"s2_typ", 2}, {"s2_a", 40}, {"s2_c", 20}, {"s2_mix", 60}, {"ausgang", -3}}},
    {"Breathing Chord", 4, {{"s1_typ", 14}, {"s1_a", 30}, {"s1_b", 60}, {"s2_typ", 8}, {"s2_a", 55}, {"s2_c", 20}, {"s2_mix", 40}, {"ausgang", -4}, {"s1_lfo_rate", 3}, {"s1_lfo_tiefe", 60}}},
    {"Reverse Chord", 0, {{"s1_typ", 14}, {"s1_a", 10}, {"s1_c", 75}, {"s2_typ", 15}, {"s2_b", 35}, {"s2_c", 60}, {"s2_mix", 60}}},
    {"Drum Harmonizer", 0, {{"s1_typ", 14}, {"s1_b", 40}, {"ausgang", -4}}},
    {"Wandering EQ", 6, {{"s1_typ", 16}, {"s1_a", 60}, {"s1_c", 20}, {"ausgang", -12}}},
    {"Pulse EQ", 7, {{"s1_typ", 16}, {"s1_c", 0}, {"ausgang", -10}, {"s1_lfo_rate", 2}, {"s1_lfo_tiefe", 90}}},
    {"Wide Chord", 0, {{"s1_typ", 10}, {"s1_a", 30}, {"s1_b", 70}, {"s1_c", 100}, {"s2_typ", 11}, {"s2_a", 70}, {"s2_b", 0}, {"s2_c", 30}, {"groesse", 2}, {"ausgang", -2}}},
};
constexpr int zeilenZahl = (int) (sizeof tabelle / sizeof tabelle[0]);
// Adding or dropping a row stops the build until this count is changed too.
static_assert(zeilenZahl == 44);

// Expands the sparse rows of tabelle into one full set of values per preset, once at start-up, so
// that looking up a preset later needs no search.
struct Presets
{
    // The entries of info are built from the addresses of these rows, so the two arrays belong
    // together in one object that stays in place.
    float werte[zeilenZahl][paramZahl];
    vyxquib::PresetInfo info[zeilenZahl];
    Presets()
    {
        for (int i = 0; i < zeilenZahl; ++i)
        {
            // The standard values go in first, so a parameter the row leaves out still has a
            // defined value.
            for (int p = 0; p < paramZahl; ++p) werte[i][p] = zeilen[p].standard;
            // Overrides are matched by id text. Tuned Comb turns s1_b from 50 to 10 and drive from
            // 0 to 3, while s1_mix stays at 100. An id without a match changes nothing and raises
            // no error, a repeated id takes its last value, and values are not clamped to the
            // parameter's range.
            for (const auto& [id, v] : tabelle[i].werte)
                for (int p = 0; p < paramZahl; ++p)
                    if (std::strcmp(zeilen[p].id, id) == 0) werte[i][p] = v;
            info[i] = {tabelle[i].name, "", "", werte[i], paramZahl};
        }
    }
};
// Must stay below zeilen and tabelle, since objects of one source file are initialised in the
// order they are defined and this constructor reads both.
const Presets presets;
} // namespace

// Curves 0 to 3 each run straight from their s value to their e value; equal values give a flat
// curve.
KurvenSatz KurvenSatz::linear(float s0, float e0, float s1, float e1, float s2, float e2, float s3, float e3)
{
    KurvenSatz k{};
    const float s[4] = {s0, s1, s2, s3}, e[4] = {e0, e1, e2, e3};
    // A curve from 0.9 to 0.1 has 0.9 - 0.8 * 21 / 63, about 0.633, at point 21 and reaches its
    // end value at point 63.
    for (int j = 0; j < 4; ++j)
        for (int p = 0; p < kurvenPunkte; ++p) k.k[j][p] = s[j] + (e[j] - s[j]) * (float) p / 63.0f;
    // Curve 4 has no start and end arguments; it rests at 0.5 unless mitKurve4 replaces it.
    for (int p = 0; p < kurvenPunkte; ++p) k.k[4][p] = 0.5f;
    return k;
}

int presetZahl() { return zeilenZahl; }
// Out-of-range numbers are clamped, not refused: -1 gives Init and 44 gives Wide Chord, the last
// row.
const vyxquib::PresetInfo& presetZeile(int i) { return presets.info[std::clamp(i, 0, zeilenZahl - 1)]; }
// Goes from preset to set number to set, so presets with the same satz get the same pointer.
// Preset 2, Glass Bells, leads to set 4.
const KurvenSatz* presetKurven(int i) { return &saetze.k[tabelle[std::clamp(i, 0, zeilenZahl - 1)].satz]; }
const vyxquib::ParamInfo& paramZeile(int i) { return zeilen[std::clamp(i, 0, paramZahl - 1)]; }

} // namespace lucenth
