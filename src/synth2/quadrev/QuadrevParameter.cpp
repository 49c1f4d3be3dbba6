/*
 * Builds the parameter rows once, in a fixed order, and hands them out through one pointer. The 37
 * hand-written front rows come first, a loop then generates the 832 cell rows from the family
 * list, and 11 more rows close the table. Row numbers are the contract: the core's parameter enum,
 * the cell arithmetic and the preset reader rely on them, so a row moved here has to move there
 * too. The preset reader also finds front rows by id and families by name.
 */
#include "QuadrevParameter.h"
#include <cmath>
#include <cstdio>

namespace vyxquib
{
namespace
{
// Choice lists end in a null pointer instead of carrying a length. An entry's position is the
// parameter value, so 0 is Off and 2 is Loop 2.
const char* const wLoop[] = {"Off", "Loop 1", "Loop 2", nullptr};
const char* const wAnAus[] = {"Off", "On", nullptr};
const char* const wDmode[] = {"Env", "LFO", nullptr};
const char* const wDshape[] = {"Tri", "Saw", "Rnd", nullptr};
const char* const wEngine[] = {"Clean", "Raw", nullptr};
const char* const wFtype[] = {"Off", "LP", "HP", nullptr};
const char* const wOrder[] = {"Walsh", "Paley", "Hadamard", nullptr};
const char* const wTuning[] = {"Bend", "MTS synth", nullptr};

// Fills one row, with skew fixed at 1. The calls below pass art 2 together with a choice list
// whose last index equals mx, art 1 for voices, octave and bend, and leave it 0 elsewhere.
QuadrevParam zeile(const char* id, const char* label, float mn, float mx, float std, const char* unit,
                   int art = 0, const char* const* werte = nullptr)
{
    QuadrevParam p{};
    p.id = id; p.label = label; p.min = mn; p.max = mx; p.standard = std; p.skew = 1.0f;
    p.unit = unit; p.art = art; p.auswahl = werte;
    return p;
}

struct Familie { const char* name; const char* label; float mn, mx; const char* unit; };
// Indexed by QuadrevFamilie, so the entries must stay in the enum's order.
const Familie familien[qfAnzahl] = {
    {"soft", "Soft", -1, 1, ""}, {"loud", "Loud", -1, 1, ""}, {"p1", "P1", -1, 1, ""},
    {"p2", "P2", -1, 1, ""}, {"p3", "P3", -1, 1, ""}, {"p4", "P4", -1, 1, ""},
    {"atkT", "Atk T", 0, 20000, "ms"}, {"atkL", "Atk L", 0, 1, ""},
    {"d1T", "D1 T", 0, 20000, "ms"}, {"d1L", "D1 L", 0, 1, ""},
    {"d2T", "D2 T", 0, 20000, "ms"}, {"d2L", "D2 L", 0, 1, ""},
    {"relT", "Rel T", 0, 20000, "ms"},
};

// Weight families fall off as 1/k, the soft and morph tables with an extra decay.
float zellenVorgabe(int f, int k)
{
    // Decay constants in enum order from soft to p4. Loud's 0 is never used as a divisor, because
    // that family returns before the exponential.
    static const double abfall[6] = {6, 0, 3, 11, 19, 27};
    if (f <= qfP4)
    {
        // Slot 0 has to leave early, since the formulas below divide by k.
        if (k == 0) return 0.0f;
        if (f == qfLoud) return (float) (1.0 / k);
        // Soft at k = 7 gives e^(-6/6) / 7, about 0.053, where loud gives 0.143; at k = 1 both
        // start from 1.
        return (float) (std::exp(-(k - 1) / abfall[f]) / k);
    }
    switch (f)
    {
    case qfAtkT: return 10.0f;
    case qfAtkL: return 1.0f;
    case qfD1T: return 200.0f;
    case qfD1L: return 0.8f;
    case qfD2T: return 800.0f;
    case qfD2L: return 0.6f;
    // Only relT reaches this.
    default: return 300.0f;
    }
}

struct Tabelle
{
    QuadrevParam zeilen[quadrevParamZahl];
    // Storage for the generated texts, kept beside the rows so it lives as long as they do. The
    // longest id, "tb831", fits with its terminator.
    char ids[quadrevZellenZahl][8];
    char labels[quadrevZellenZahl][12];

    Tabelle()
    {
        // The first 33 rows follow QuadrevP one for one; voices, octave, bend and order come after
        // that enum's end.
        const QuadrevParam vorn[37] = {
            zeile("velsens", "Vel Sens", 0, 1, 0.7f, ""),
            zeile("velcurve", "Vel Curve", 0.25f, 4, 1, ""),
            zeile("loop", "Env Loop", 0, 2, 0, "", 2, wLoop),
            zeile("envspeed", "Env Time", 0.25f, 4, 1, ""),
            zeile("morph", "Morph", 0, 1, 0, "", 2, wAnAus),
            zeile("mt1", "Morph T1", 1, 10000, 800, "ms"),
            zeile("mt2", "Morph T2", 1, 10000, 1200, "ms"),
            zeile("mt3", "Morph T3", 1, 10000, 600, "ms"),
            zeile("mloop", "Morph Loop", 0, 1, 1, "", 2, wAnAus),
            zeile("center", "Center", 1, 63, 16, ""),
            zeile("width", "Width", 0.5f, 64, 64, ""),
            zeile("tilt", "Tilt", -12, 12, 0, "dB"),
            zeile("calsal", "Cal/Sal", -1, 1, 0, ""),
            zeile("dyad", "Dyad Shift", 0, 64, 0, ""),
            zeile("dmode", "Shift Mod", 0, 1, 0, "", 2, wDmode),
            zeile("ddepth", "Shift Depth", -64, 64, 0, ""),
            zeile("datk", "Shift Atk", 1, 10000, 10, "ms"),
            zeile("ddec", "Shift Dec", 1, 10000, 400, "ms"),
            zeile("dsus", "Shift Sus", 0, 1, 0.5f, ""),
            zeile("drel", "Shift Rel", 1, 10000, 400, "ms"),
            zeile("drate", "Shift Rate", 0.01f, 20, 0.5f, "Hz"),
            zeile("dshape", "Shift Shape", 0, 2, 0, "", 2, wDshape),
            zeile("spread", "Spread", 0, 32, 0, ""),
            zeile("engine", "Engine", 0, 1, 0, "", 2, wEngine),
            zeile("ftype", "Filter", 0, 2, 0, "", 2, wFtype),
            zeile("cutoff", "Cutoff", 20, 20000, 8000, "Hz"),
            zeile("reso", "Resonance", 0, 1, 0, ""),
            zeile("aatk", "Attack", 1, 10000, 5, "ms"),
            zeile("adec", "Decay", 1, 10000, 300, "ms"),
            zeile("asus", "Sustain", 0, 1, 1, ""),
            zeile("arel", "Release", 1, 20000, 300, "ms"),
            zeile("glide", "Glide", 0, 2000, 0, "ms"),
            zeile("gain", "Gain", -36, 12, 0, "dB"),
            zeile("voices", "Voices", 1, 8, 8, "", 1),
            zeile("octave", "Octave", -2, 2, 0, "", 1),
            zeile("bend", "Bend Range", 0, 24, 2, "", 1),
            zeile("order", "Order", 0, 2, 0, "", 2, wOrder),
        };
        for (int i = 0; i < 37; ++i) zeilen[i] = vorn[i];
        for (int f = 0; f < qfAnzahl; ++f)
            for (int k = 0; k < 64; ++k)
            {
                // Cell number across all families: atkT (6) at slot 3 is 387, which gives id
                // "tb387", label "Atk T 3" and table row 424.
                const int c = 64 * f + k;
                std::snprintf(ids[c], sizeof ids[c], "tb%d", c);
                std::snprintf(labels[c], sizeof labels[c], "%s %d", familien[f].label, k);
                zeilen[quadrevZellenAnfang + c] = zeile(ids[c], labels[c], familien[f].mn, familien[f].mx,
                                                        zellenVorgabe(f, k), familien[f].unit);
            }
        const QuadrevParam hinten[11] = {
            zeile("follow", "Follow", 0, 1, 1, "", 2, wAnAus),
            zeile("tuning", "Tuning", 0, 1, 0, "", 2, wTuning),
            zeile("xyx", "Morph Pad X", 0, 1, 0.5f, ""),
            zeile("xyy", "Morph Pad Y", 0, 1, 0.5f, ""),
            zeile("mbright", "Macro Bright", 0, 1, 0.55f, ""),
            zeile("mmorph", "Macro Morph", 0, 1, 0.3f, ""),
            zeile("mmove", "Macro Move", 0, 1, 0.25f, ""),
            zeile("mwidth", "Macro Width", 0, 1, 0.35f, ""),
            zeile("orbit", "Pad Orbit", 0, 1, 0, "", 2, wAnAus),
            zeile("orbrate", "Orbit Rate", 0, 1, 0.35f, ""),
            zeile("dicamt", "Dice Amount", 0, 1, 0.3f, ""),
        };
        // 869 is 37 + 832, the first row after the cells and also the count of rows a preset sets,
        // so presets leave these 11 alone.
        for (int i = 0; i < 11; ++i) zeilen[869 + i] = hinten[i];
    }
};
} // namespace

const QuadrevParam* quadrevParameter()
{
    // Built on the first call and kept until the program ends, so the returned pointer stays
    // valid.
    static const Tabelle t;
    return t.zeilen;
}

// An index outside the enum gives an empty string, not null, so callers can compare the result
// directly.
const char* quadrevFamilienName(int f) { return (f >= 0 && f < qfAnzahl) ? familien[f].name : ""; }

} // namespace vyxquib
