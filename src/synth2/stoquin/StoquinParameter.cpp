/*
 * Builds the fixed table of 99 parameter rows that stoquinParam() hands out by index. The first 51
 * rows are written out one after another, then two loops add 24 anchor amplitudes and 24 anchor
 * durations. The synthesis reads its values by the same row numbers, so the order here is a
 * contract with the Idx enum in StoquinSynthese.cpp. The table is built on the first request and
 * stays unchanged after that.
 */
#include <cmath>
#include <cstdio>
#include "StoquinInstrument.h"

namespace vyxquib
{
namespace
{
// A word's place in its list is the parameter's value, so reordering words changes what a stored
// number selects: value 1 here is Cauchy, which verteilung() computes in its case 1. Each list
// ends in nullptr, and the row using it has the last word's index as its maximum, so nine reseed
// words give the range 0 to 8.
const char* const wVerteilung[] = {"Uniform", "Cauchy", "Logistic", "HyperCos", "Arcsine", "Exponential", nullptr};
const char* const wAusAn[] = {"Off", "On", nullptr};
const char* const wReseed[] = {"Off", "1/16", "1/8", "1/4", "1/2", "1 bar", "2 bars", "4 bars", "Free", nullptr};
const char* const wHubRate[] = {"1/4", "1/2", "1 bar", "2 bars", "4 bars", nullptr};
const char* const wHubForm[] = {"Sine", "Tri", "Ramp", "Pulse", nullptr};
const char* const wFilter[] = {"OFF", "LP", "BP", "HP", nullptr};
const char* const wTuning[] = {"Bend", "MTS synth", nullptr};
const char* const wQualitaet[] = {"Eco", "High", nullptr};

// Fills one row from a zeroed struct, so a field not named here stays zero. In the rows below, art
// is 2 where a word list is given, 1 for whole-number ranges such as 3 to 24 points, and 0 for
// continuous values.
StoquinParam zeile(const char* id, const char* label, float lo, float hi, float std, float skew,
                   const char* unit, int32_t art, const char* const* werte = nullptr)
{
    StoquinParam p{};
    p.id = id; p.label = label; p.min = lo; p.max = hi; p.standard = std; p.skew = skew;
    p.unit = unit; p.art = art; p.auswahl = werte;
    return p;
}

struct Tabelle
{
    // The anchor rows are made from pointers into the two character arrays that follow, so the
    // table has to stay where it was built; rows in a copy could still refer to the first table's
    // text.
    StoquinParam z[stoquinParamZahl];
    // Labels and ids of the anchor rows are built once and live with the table.
    char ankerId[48][8];
    char ankerLabel[48][20];

    Tabelle()
    {
        // Row numbers come from the running index, so a row inserted in the middle shifts each
        // later one. The Idx enum must then shift too, and so must the fixed offsets 51 and 75
        // used by the anchor loops.
        int i = 0;
        z[i++] = zeile("points", "Points", 3, 24, 12, 1, "", 1);
        z[i++] = zeile("astep", "Amp Step", 0, 0.5f, 0.12f, 1, "", 0);
        z[i++] = zeile("dstep", "Dur Step", 0, 0.3f, 0.06f, 1, "", 0);
        z[i++] = zeile("abar", "Amp Barrier", 0.1f, 1, 0.9f, 1, "", 0);
        z[i++] = zeile("dbar", "Dur Barrier", 0, 1, 0.4f, 1, "", 0);
        z[i++] = zeile("dist", "Distribution", 0, 5, 1, 1, "", 2, wVerteilung);
        z[i++] = zeile("swalk", "Step Walk", 0, 100, 0, 1, "%", 0);
        z[i++] = zeile("interp", "Interpolation", 0, 100, 50, 1, "%", 0);
        z[i++] = zeile("lock", "Pitch Lock", 0, 100, 100, 1, "%", 0);
        z[i++] = zeile("drift", "Drift", 0, 100, 6, 1, "", 0);
        z[i++] = zeile("drate", "Drift Rate", 0.05f, 8, 0.5f, 2, "Hz", 0);
        z[i++] = zeile("snap", "Scale Snap", 0, 1, 0, 1, "", 2, wAusAn);
        z[i++] = zeile("rsmode", "Reseed", 0, 8, 0, 1, "", 2, wReseed);
        z[i++] = zeile("rsfree", "Reseed Beats", 0.25f, 16, 4, 1, "", 0);
        z[i++] = zeile("seed", "Seed", 1, 256, 1, 1, "", 1);
        z[i++] = zeile("hub", "Hub Depth", 0, 100, 0, 1, "%", 0);
        z[i++] = zeile("hubrate", "Hub Rate", 0, 4, 2, 1, "", 2, wHubRate);
        z[i++] = zeile("hubshape", "Hub Shape", 0, 3, 0, 1, "", 2, wHubForm);
        z[i++] = zeile("layers", "Layers", 1, 3, 2, 1, "", 1);
        z[i++] = zeile("spread", "Spread", 0, 50, 8, 1, "", 0);
        z[i++] = zeile("smooth", "Smooth", 0, 100, 30, 1, "%", 0);
        z[i++] = zeile("sat", "Saturation", 0, 24, 0, 1, "dB", 0);
        z[i++] = zeile("ftype", "Filter Type", 0, 3, 1, 1, "", 2, wFilter);
        z[i++] = zeile("cutoff", "Cutoff", 20, 20000, 6000, 3, "Hz", 0);
        z[i++] = zeile("reso", "Resonance", 0, 100, 20, 1, "%", 0);
        z[i++] = zeile("keytrk", "Key Track", 0, 100, 50, 1, "%", 0);
        z[i++] = zeile("attack", "Attack", 1, 4000, 10, 2, "ms", 0);
        z[i++] = zeile("decay", "Decay", 5, 8000, 400, 2, "ms", 0);
        z[i++] = zeile("sustain", "Sustain", 0, 100, 100, 1, "%", 0);
        z[i++] = zeile("release", "Release", 5, 8000, 300, 2, "ms", 0);
        z[i++] = zeile("width", "Width", 0, 100, 50, 1, "%", 0);
        z[i++] = zeile("glide", "Glide", 0, 1000, 40, 1, "ms", 0);
        z[i++] = zeile("gain", "Gain", -36, 12, 0, 1, "dB", 0);
        z[i++] = zeile("voices", "Voices", 1, 4, 4, 1, "", 1);
        z[i++] = zeile("octave", "Octave", -2, 2, 0, 1, "", 1);
        z[i++] = zeile("velchaos", "Vel > Chaos", 0, 100, 30, 1, "%", 0);
        z[i++] = zeile("atchaos", "AT > Chaos", 0, 100, 40, 1, "%", 0);
        z[i++] = zeile("whchaos", "Wheel > Chaos", 0, 100, 40, 1, "%", 0);
        z[i++] = zeile("pull", "Anchor Pull", 0, 100, 0, 1, "%", 0);
        z[i++] = zeile("follow", "Follow", 0, 1, 1, 1, "", 2, wAusAn);
        z[i++] = zeile("tuning", "Tuning", 0, 1, 0, 1, "", 2, wTuning);
        z[i++] = zeile("quality", "Quality", 0, 1, 1, 1, "", 2, wQualitaet);
        z[i++] = zeile("chaos", "Macro Chaos", 0, 100, 50, 1, "%", 0);
        z[i++] = zeile("tone", "Macro Tone", 0, 100, 50, 1, "%", 0);
        z[i++] = zeile("motion", "Macro Motion", 0, 100, 50, 1, "%", 0);
        z[i++] = zeile("space", "Macro Space", 0, 100, 50, 1, "%", 0);
        z[i++] = zeile("xyx", "Morph X", 0, 100, 50, 1, "%", 0);
        z[i++] = zeile("xyy", "Morph Y", 0, 100, 50, 1, "%", 0);
        z[i++] = zeile("orate", "Orbit Rate", 0, 100, 30, 1, "%", 0);
        z[i++] = zeile("orbit", "Orbit", 0, 1, 0, 1, "", 2, wAusAn);
        z[i++] = zeile("damount", "Dice Amount", 0, 100, 35, 1, "%", 0);
        for (int k = 0; k < 24; ++k)
        {
            // The number in an id counts from 0 and the one in the label from 1: row 51 is ga0
            // with the label Anchor Amp 1. The longest id, ga23, fits its 8 bytes with the
            // terminator.
            std::snprintf(ankerId[k], sizeof ankerId[k], "ga%d", k);
            std::snprintf(ankerLabel[k], sizeof ankerLabel[k], "Anchor Amp %d", k + 1);
            // The same sine gives layer 0 its shape at a reseed in periode(), there scaled by the
            // amplitude barrier. Default anchors therefore pull towards the reseed shape of that
            // layer: k = 0 gives about 0.38, k = 1 about 0.19.
            const float std = (float) (0.8 * std::sin(2.399963 * k + 0.5));
            z[51 + k] = zeile(ankerId[k], ankerLabel[k], -1, 1, std, 1, "", 0);
        }
        for (int k = 0; k < 24; ++k)
        {
            std::snprintf(ankerId[24 + k], sizeof ankerId[24 + k], "gd%d", k);
            std::snprintf(ankerLabel[24 + k], sizeof ankerLabel[24 + k], "Anchor Dur %d", k + 1);
            // Ids and labels of the durations use the upper half of the arrays, 24 to 47, and the
            // rows 75 to 98 fill the table. The default 0.5 is also the duration that a reseed
            // sets.
            z[75 + k] = zeile(ankerId[24 + k], ankerLabel[24 + k], 0, 1, 0.5f, 1, "", 0);
        }
    }
};

const Tabelle& tabelle()
{
    // A function-local static is built once, on the first call, even when several threads arrive
    // together. That first caller pays for the text formatting.
    static const Tabelle t;
    return t;
}
} // namespace

// The index is not checked and must lie in 0 to 98.
const StoquinParam& stoquinParam(int i) { return tabelle().z[i]; }

} // namespace vyxquib
