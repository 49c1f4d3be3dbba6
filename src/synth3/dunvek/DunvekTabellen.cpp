/*
 * Builds the fixed parameter and preset lists that the kernel reads. bauen creates a temporary
 * engine, copies its parameter rows and then appends the figure rows, the weight rows and the
 * post-filter switch. That order is the parameter numbering, and both the preset code here and
 * K_dunvek address rows by plain index, so the order is part of the contract. Both preset sources
 * start from one shared base row and overwrite what they set. dunvekTabellen runs bauen on its
 * first call and then hands out the same constant object.
 */
#include "DunvekTabellen.h"

#include <cmath>
#include <limits>

#include "DunvekInstrument.h"
#include "modul/ParamText.h"
#include "modul/TextZahl.h"

namespace vyxvst
{
namespace
{
// The label lists end in nullptr, so they can be walked without a length. A label's position is
// the parameter value: raster[2], "1/8T", is grid value 2. The row's maximum must be the number of
// labels minus one, here five grids and a range of 0 to 4.
const char* const raster[] = {"1/8", "1/16", "1/8T", "1/16T", "1/8.", nullptr};
const char* const quellen[] = {"Auto", "Link", "Fixed", nullptr};
const char* const skalen[] = {"Major", "Minor", "Dorian", "Mixolydian", "Phrygian", "Blues", nullptr};
// Thirteen labels for the step degrees 0 to 12; the default 1 is "Root" and 0 is "Rest". A label
// inserted in the middle would change what existing values mean.
const char* const stufen[] = {"Rest", "Root", "2nd", "3rd", "4th", "5th", "6th", "7th", "Octave", "Octave + 5th",
                              "From below", "From above", "Learned", nullptr};
const char* const akzente[] = {"Ghost", "Normal", "Accent", nullptr};
const char* const stimmungen[] = {"Bend", "MTS synth", nullptr};
const char* const akkuArten[] = {"Wrap", "Bounce", nullptr};
const char* const schalter[] = {"off", "on", nullptr};

// Compact source form of a parameter row; auswahl is null when the value is a plain number without
// labels.
struct Zeile
{
    const char* id;
    const char* label;
    float min, max, standard;
    const char* const* auswahl;
};

// The 19 figure rows before the steps. Step k therefore starts at figure index 19 + 5 * (k - 1):
// s1_stufe is 19, s2_stufe is 24. A row added or removed here shifts all later rows, and with them
// the 278 and 284 written out in bauen and the 192 used in K_dunvek.
const Zeile vorne[] = {
    {"len", "Length", 1, 32, 8, nullptr},        {"div", "Grid", 0, 4, 0, raster},
    {"swing", "Swing", 0, 100, 0, nullptr},      {"fence_lo", "Fence Low", 0, 127, 28, nullptr},
    {"fence_hi", "Fence High", 0, 127, 55, nullptr}, {"wippe", "Octave Seesaw", 0, 100, 0, nullptr},
    {"wippe_neu", "Seesaw Reroll", 0, 1, 0, schalter}, {"human", "Human", 0, 100, 0, nullptr},
    {"vel_ghost", "Velocity Ghost", 1, 127, 45, nullptr}, {"vel_norm", "Velocity Normal", 1, 127, 96, nullptr},
    {"vel_akz", "Velocity Accent", 1, 127, 127, nullptr}, {"root_note", "Root Note", 0, 127, 40, vyxquib::tastenNamen()},
    {"root_quelle", "Root Source", 0, 2, 0, quellen}, {"scale_mode", "Scale", 0, 5, 0, skalen},
    {"learn_neu", "Learned Reroll", 0, 1, 0, schalter}, {"g_sync", "Follow Link", 0, 1, 1, schalter},
    {"learn", "Learn", 0, 1, 0, schalter},       {"g_stumm", "Mute", 0, 1, 0, schalter},
    {"g_folgen", "Follow Tessick", 0, 1, 1, schalter},
};
// The 14 figure rows after the steps. pat_an has to stay last: 19 + 160 + 13 = 192 is the figure
// index K_dunvek tests to see whether the pattern is on.
const Zeile hinten[] = {
    {"lock_figur", "Lock Figure", 0, 1, 0, schalter}, {"lock_key", "Lock Key", 0, 1, 0, schalter},
    {"lock_time", "Lock Time", 0, 1, 0, schalter},   {"lock_dyn", "Lock Dynamics", 0, 1, 0, schalter},
    {"lock_range", "Lock Range", 0, 1, 0, schalter}, {"lock_seed", "Lock Reroll", 0, 1, 0, schalter},
    {"g_tuning", "Tuning", 0, 1, 0, stimmungen},     {"lock_sound", "Lock Sound", 0, 1, 0, schalter},
    {"qsseen", "Quick Start Seen", 0, 1, 0, schalter}, {"g_sustain", "Note Sustain", 0, 100, 0, nullptr},
    {"g_acc", "Accumulator", -7, 7, 0, nullptr},     {"g_acc_rng", "Accum Range", 1, 14, 7, nullptr},
    {"g_acc_mode", "Accum Mode", 0, 1, 0, akkuArten}, {"pat_an", "Pattern", 0, 1, 1, schalter},
};
// The order must match the weight array of Gewichtsstufe::rechne, which reads split, reese, grit,
// comp, punch and pump by position.
const Zeile gewichtZeilen[] = {
    {"wt_split", "Weight Split", 60, 250, 120, nullptr}, {"wt_reese", "Weight Reese", 0, 100, 0, nullptr},
    {"wt_grit", "Weight Grit", 0, 100, 0, nullptr},      {"wt_comp", "Weight Comp", 0, 100, 0, nullptr},
    {"wt_punch", "Weight Punch", 0, 100, 30, nullptr},   {"wt_pump", "Weight Pump", 0, 100, 0, nullptr},
};

struct GewichtPreset
{
    const char* name;
    float w[6];
    const char* werte;   // "id value, id value, ..."
};
// The macro ends in its own comma, so each entry expands to a complete array element.
#define GEWICHT(name, a, b, c, d, e, f, werte) {name, {a, b, c, d, e, f}, werte},
const GewichtPreset gewichtPresets[] = {
#include "DunvekGewichtPresets.inc"
};
#undef GEWICHT

DunvekTabellen bauen()
{
    DunvekTabellen t;
    auto engine = vyxquib::dunvekErzeugen();
    // Generated strings live in a deque because its elements stay where they are as it grows. In a
    // vector, growth would move short strings and leave the c_str pointers already stored in the
    // rows dangling.
    auto text = [&](std::string s) { return t.texte.emplace_back(std::move(s)).c_str(); };
    for (int i = 0; i < vyxquib::DunvekInstrument::parameterZahl; ++i)
    {
        t.zeilen.push_back(*engine->paramInfo(i));
        t.auswahl.push_back(engine->paramWerte(i));
        t.ganzzahlig.push_back(false);
        t.klangIndex[t.zeilen.back().id] = i;
    }
    auto zeile = [&](const char* id, const char* label, float mn, float mx, float st, const char* const* a, bool ganz) {
        t.zeilen.push_back({id, label, mn, mx, st, 1.0f, ""});
        t.auswahl.push_back(a);
        t.ganzzahlig.push_back(ganz);
    };
    // The index is taken before the id is appended, so it counts figure rows only, not all rows.
    // The full row number is that index plus the engine's 85: pat_an is figure index 192 and row
    // 277.
    auto skriptZeile = [&](const char* id, const char* label, float mn, float mx, float st, const char* const* a) {
        t.skriptIndex[id] = static_cast<int>(t.skriptIds.size());
        t.skriptIds.emplace_back(id);
        zeile(id, label, mn, mx, st, a, true);
    };
    for (const Zeile& z : vorne)
        skriptZeile(z.id, z.label, z.min, z.max, z.standard, z.auswahl);
    for (int k = 1; k <= 32; ++k)
    {
        const std::string s = "s" + std::to_string(k), l = "Step " + std::to_string(k);
        skriptZeile(text(s + "_stufe"), text(l + " Degree"), 0, 12, 1, stufen);
        skriptZeile(text(s + "_okt"), text(l + " Octave"), -1, 1, 0, nullptr);
        skriptZeile(text(s + "_gate"), text(l + " Gate"), 10, 100, 80, nullptr);
        skriptZeile(text(s + "_slide"), text(l + " Slide"), 0, 1, 0, schalter);
        skriptZeile(text(s + "_akz"), text(l + " Accent"), 0, 2, 1, akzente);
    }
    for (const Zeile& z : hinten)
        skriptZeile(z.id, z.label, z.min, z.max, z.standard, z.auswahl);
    // Weight rows bypass skriptZeile, so they get no figure index and are not marked as whole
    // numbers.
    for (const Zeile& z : gewichtZeilen)
        zeile(z.id, z.label, z.min, z.max, z.standard, nullptr, false);
    zeile("y_fpost", "Filter Post", 0, 1, 0, schalter, true);

    // The base row of every preset: engine values and weights start at their defaults, while the
    // figure rows 85 to 277 stay NaN, so choosing a sound does not touch the pattern.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::vector<float> grund(t.zeilen.size(), nan);
    for (int i = 0; i < vyxquib::DunvekInstrument::parameterZahl; ++i)
        grund[static_cast<size_t>(i)] = t.zeilen[static_cast<size_t>(i)].standard;
    for (int i = 0; i < 6; ++i)
        grund[static_cast<size_t>(278 + i)] = gewichtZeilen[i].standard;
    // The post-filter switch is the last row, and presets set it to off rather than leaving it
    // alone.
    grund[284] = 0;
    for (int p = 0; p < engine->presetAnzahl(); ++p)
    {
        const vyxquib::DunvekPreset* k = engine->presetInfo(p);
        std::vector<float> zeileWerte = grund;
        // A negative index ends the value list early, even before anzahl is reached. An index
        // beyond the engine's own parameters is skipped, so a sound preset cannot write into the
        // figure or weight rows.
        for (int j = 0; j < k->anzahl && k->werte[j].index >= 0; ++j)
            if (k->werte[j].index < vyxquib::DunvekInstrument::parameterZahl)
                zeileWerte[static_cast<size_t>(k->werte[j].index)] = k->werte[j].wert;
        t.presets.push_back(std::move(zeileWerte));
        t.presetNamen.push_back(k->name);
        t.presetKategorien.push_back(k->kategorie);
    }
    for (const GewichtPreset& g : gewichtPresets)
    {
        std::vector<float> zeileWerte = grund;
        for (int i = 0; i < 6; ++i)
            zeileWerte[static_cast<size_t>(278 + i)] = g.w[i];
        std::string_view rest = g.werte;
        // Takes one "id value" pair per round. With "a 1, b 2" the comma is at 3, so paar is "a 1"
        // and rest becomes " b 2"; in the next round no comma is found, substr takes everything
        // and rest becomes empty, which ends the loop.
        while (!rest.empty())
        {
            const size_t komma = rest.find(',');
            std::string_view paar = vyxquib::trimmen(rest.substr(0, komma));
            rest = komma == std::string_view::npos ? std::string_view{} : rest.substr(komma + 1);
            const size_t leer = paar.find(' ');
            float v = 0;
            // A pair without a space or a readable number is skipped. rest has already moved on,
            // so the loop still ends.
            if (leer == std::string_view::npos || !vyxquib::zahlLesen(paar.substr(leer + 1), v))
                continue;
            // An id the engine does not know gives a negative index and leaves the row as it was.
            const int idx = engine->paramIndex(std::string(paar.substr(0, leer)).c_str());
            if (idx >= 0)
                zeileWerte[static_cast<size_t>(idx)] = v;
        }
        t.presets.push_back(std::move(zeileWerte));
        t.presetNamen.push_back(g.name);
        t.presetKategorien.push_back("Weight");
    }
    return t;
}
} // namespace

// The first call pays for the temporary engine and all allocations. K_dunvek makes it in its
// constructor, so a later lookup from a running kernel only reads.
const DunvekTabellen& dunvekTabellen()
{
    static const DunvekTabellen t = bauen();
    return t;
}

} // namespace vyxvst
