/*
 * Serves the 1000 parameter rows by index: 40 written out by hand and 960 table rows generated in
 * a loop. harluneZeile answers the first 40 from a constant array and the others from a static
 * table, built when one of them is first asked for. The table is cut into 14 families, and three
 * small lookups give the name, start and length of each, so that code reading text can get from a
 * family name to its entries.
 */
#include "HarluneParameter.h"

#include <array>
#include <cmath>
#include <cstdio>

namespace vyxquib
{
namespace
{
// Each list of choices ends with a null entry, and the rows using it run from 0 to the number of
// names minus one. A new name therefore needs a higher maximum too: Loop 2 is the third name, and
// the loop row ends at 2.
const char* const harmBereiche[] = {"1-64", "65-128", nullptr};
const char* const schleifen[] = {"Off", "Loop 1", "Loop 2", nullptr};
const char* const ausAn[] = {"Off", "On", nullptr};
const char* const formantModi[] = {"Env", "LFO", nullptr};
const char* const lfoFormen[] = {"Tri", "Saw", "Rnd", nullptr};
const char* const filterArten[] = {"Off", "LP", "HP", nullptr};
const char* const stimmungen[] = {"Bend", "MTS synth", nullptr};

// The order must match HarluneParam, whose values serve as indices; the presets write at hpOctave
// and hpGain. The first three numbers of a row are minimum, maximum and default.
const ParamZeile sichtbar[harluneSichtbar] = {
    {{"hrange", "Harm Range", 0, 1, 0, 1, ""}, paramAuswahl, harmBereiche},
    {{"velsens", "Vel Sens", 0, 1, 0.7f, 1, ""}, paramStetig, nullptr},
    {{"velcurve", "Vel Curve", 0.25f, 4, 1, 1, ""}, paramStetig, nullptr},
    {{"loop", "Env Loop", 0, 2, 0, 1, ""}, paramAuswahl, schleifen},
    {{"envspeed", "Env Time", 0.25f, 4, 1, 1, ""}, paramStetig, nullptr},
    {{"morph", "Morph", 0, 1, 0, 1, ""}, paramAuswahl, ausAn},
    {{"mt1", "Morph T1", 1, 10000, 800, 1, "ms"}, paramStetig, nullptr},
    {{"mt2", "Morph T2", 1, 10000, 1200, 1, "ms"}, paramStetig, nullptr},
    {{"mt3", "Morph T3", 1, 10000, 600, 1, "ms"}, paramStetig, nullptr},
    {{"mloop", "Morph Loop", 0, 1, 1, 1, ""}, paramAuswahl, ausAn},
    {{"fbias", "Formant Bias", -63, 63, 0, 1, ""}, paramStetig, nullptr},
    {{"fmode", "Formant Mod", 0, 1, 0, 1, ""}, paramAuswahl, formantModi},
    {{"fdepth", "Formant Depth", -63, 63, 0, 1, ""}, paramStetig, nullptr},
    {{"fatk", "Formant Atk", 1, 10000, 10, 1, "ms"}, paramStetig, nullptr},
    {{"fdec", "Formant Dec", 1, 10000, 400, 1, "ms"}, paramStetig, nullptr},
    {{"fsus", "Formant Sus", 0, 1, 0.5f, 1, ""}, paramStetig, nullptr},
    {{"frel", "Formant Rel", 1, 10000, 400, 1, "ms"}, paramStetig, nullptr},
    {{"frate", "LFO Rate", 0.01f, 20, 0.5f, 1, "Hz"}, paramStetig, nullptr},
    {{"fshape", "LFO Shape", 0, 2, 0, 1, ""}, paramAuswahl, lfoFormen},
    {{"hlo", "Low Harms", -24, 12, 0, 1, "dB"}, paramStetig, nullptr},
    {{"hhi", "High Harms", -24, 12, 0, 1, "dB"}, paramStetig, nullptr},
    {{"evenodd", "Even/Odd", -1, 1, 0, 1, ""}, paramStetig, nullptr},
    {{"ksgain", "Key Tilt", -12, 12, 0, 1, "dB"}, paramStetig, nullptr},
    {{"stretch", "Stretch", 0, 0.001f, 0, 1, ""}, paramStetig, nullptr},
    {{"drift", "Drift", 0, 30, 0, 1, ""}, paramStetig, nullptr},
    {{"spread", "Spread", 0, 1, 0.3f, 1, ""}, paramStetig, nullptr},
    {{"ftype", "Filter", 0, 2, 0, 1, ""}, paramAuswahl, filterArten},
    {{"cutoff", "Cutoff", 20, 20000, 8000, 1, "Hz"}, paramStetig, nullptr},
    {{"reso", "Resonance", 0, 1, 0, 1, ""}, paramStetig, nullptr},
    {{"aatk", "Attack", 0.5f, 10000, 5, 1, "ms"}, paramStetig, nullptr},
    {{"adec", "Decay", 1, 10000, 300, 1, "ms"}, paramStetig, nullptr},
    {{"asus", "Sustain", 0, 1, 1, 1, ""}, paramStetig, nullptr},
    {{"arel", "Release", 1, 20000, 300, 1, "ms"}, paramStetig, nullptr},
    {{"glide", "Glide", 0, 2000, 0, 1, "ms"}, paramStetig, nullptr},
    {{"gain", "Gain", -36, 12, 0, 1, "dB"}, paramStetig, nullptr},
    {{"voices", "Voices", 1, 8, 8, 1, ""}, paramGanz, nullptr},
    {{"octave", "Octave", -2, 2, 0, 1, ""}, paramGanz, nullptr},
    {{"bend", "Bend Range", 0, 24, 2, 1, ""}, paramGanz, nullptr},
    {{"follow", "Follow", 0, 1, 1, 1, ""}, paramAuswahl, ausAn},
    {{"tuning", "Tuning", 0, 1, 0, 1, ""}, paramAuswahl, stimmungen},
};

// Name f belongs to the family starting at entry 64 * f, in the order of HarluneFamilie. The
// preset texts use these strings, so a changed name makes their settings unreadable.
const char* const familienNamen[harluneFamilien] = {"soft", "loud", "p1", "p2", "p3", "p4", "atkT",
                                                     "atkL", "d1T", "d1L", "d2T", "d2L", "relT", "formant"};

// Default of table entry n, as the f32 the row stores.
float tabellenVorgabe(int n)
{
    // The formant family is twice as long, so n / 64 would give 14 for its second half, 896 to
    // 959.
    const int f = n < tfFormant ? n / 64 : 13;
    const double h = n % 64;
    switch (f)
    {
        // h is 0 for the first harmonic, so the six curves start at 1 and then fall. Entry 194
        // gives f = 3 and h = 2, hence exp(-2 / 11) / 3, about 0.278.
        case 0: return (float) (std::exp(-h / 6) / (h + 1));
        case 1: return (float) (1 / (h + 1));
        case 2: return (float) (std::exp(-h / 3) / (h + 1));
        case 3: return (float) (std::exp(-h / 11) / (h + 1));
        case 4: return (float) (std::exp(-h / 19) / (h + 1));
        case 5: return (float) (std::exp(-h / 27) / (h + 1));
        case 6: return 10;
        case 7: return 1;
        case 8: return 200;
        case 9: return 0.8f;
        case 10: return 800;
        case 11: return 0.6f;
        case 12: return 300;
        default: return 1;
    }
}

// The table rows with their ids and labels, built once (safely under concurrent first use).
struct Tabelle
{
    // The rows point into these two buffers, so the rows of a copied Tabelle would still refer to
    // the old one. The longest texts, tb959 and Table 959, fit with their terminator.
    std::array<std::array<char, 8>, harluneTabelle> ids{};
    std::array<std::array<char, 12>, harluneTabelle> labels{};
    std::array<ParamZeile, harluneTabelle> zeilen{};

    Tabelle()
    {
        for (int n = 0; n < harluneTabelle; ++n)
        {
            std::snprintf(ids[(size_t) n].data(), 8, "tb%d", n);
            std::snprintf(labels[(size_t) n].data(), 12, "Table %d", n);
            zeilen[(size_t) n] = {{ids[(size_t) n].data(), labels[(size_t) n].data(), -1000000.0f, 1000000.0f,
                                   tabellenVorgabe(n), 1, ""},
                                  paramStetig, nullptr};
        }
    }
};

const Tabelle& tabelle()
{
    static const Tabelle t;
    return t;
}
} // namespace

const char* harluneFamilienName(int f) { return f >= 0 && f < harluneFamilien ? familienNamen[f] : ""; }
// Outside 0..13 the start is -1 and the length 0, so a loop over the length does nothing.
int harluneFamilienAnfang(int f) { return f >= 0 && f < harluneFamilien ? 64 * f : -1; }
int harluneFamilienLaenge(int f) { return f == 13 ? 128 : (f >= 0 && f < 13 ? 64 : 0); }

const ParamZeile* harluneZeile(int i)
{
    if (i < 0 || i >= harluneParamZahl) return nullptr;
    // Row 39 is the last visible one and row 40 is table entry 0. Visible rows return before
    // tabelle() is touched.
    if (i < harluneSichtbar) return &sichtbar[i];
    return &tabelle().zeilen[(size_t) (i - harluneSichtbar)];
}

} // namespace vyxquib
