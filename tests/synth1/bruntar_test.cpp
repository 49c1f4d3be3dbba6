#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "synth1/bruntar/Bruntar.h"
#include "synth1/bruntar/K_bruntar.h"
#include "support/Messen.h"

using namespace vyxquib;
using vyxtest::noteAn;
using vyxtest::noteAus;
using vyxtest::nulldurchgangsFrequenz;
using vyxtest::Pegel;

namespace
{
constexpr double pi = 3.14159265358979323846;

// n samples of the engine or a kernel, summarised.
Pegel rendern(Bruntar& b, int n) { return pegel(vyxtest::rendern(b, n)); }
// The harness has to be called by its full name here: an unqualified rendern(k, n) would find this
// very overload and recurse without end.
Pegel rendern(vyxvst::Kern& k, int n) { return pegel(vyxtest::rendern(k, n)); }

// Frequency of a resonator row: 1 - a = M cos w, b = M sin w.
double zeilenFrequenz(const ModenZeile& z)
{
    // M cancels inside atan2, so the result does not depend on how fast the row decays. Example: a
    // = 1 and b = 0.9 give atan2(0.9, 0) = pi / 2, hence 12000 Hz.
    return std::atan2((double) z.b, 1.0 - (double) z.a) * 48000.0 / (2.0 * pi);
}

// A fresh engine with every parameter at its default, so a test sets just the values it depends on
// and shares no state with the others.
std::unique_ptr<Bruntar> neu() { return std::make_unique<Bruntar>(); }

// A linked sequencer that hands out one prepared stroke per note-on.
struct Anschlaege
{
    // Strokes still to be handed out, taken from the front in the order the test added them.
    std::vector<AnschlagDaten> warten;
    // Counts queries, including those answered with false, so a test can tell whether the engine
    // asked at all.
    int gefragt = 0;
    // Plain callback: k is the context pointer registered with it in setzeAnschlagQuelle(), which
    // here must point to an Anschlaege that outlives the engine's use of it. The key is ignored.
    // With nothing prepared it returns false and leaves *aus untouched.
    static bool holen(void* k, int, AnschlagDaten* aus)
    {
        auto* s = static_cast<Anschlaege*>(k);
        ++s->gefragt;
        if (s->warten.empty()) return false;
        *aus = s->warten.front();
        s->warten.erase(s->warten.begin());
        return true;
    }
    // Builds a stroke that counts as found. The string number later picks the voice: a stroke on
    // string 3 sounds in stimmen[3].
    static AnschlagDaten strich(int saite, bool legato = false)
    {
        AnschlagDaten a{};
        a.gefunden = 1;
        a.feld8[0] = (uint8_t) saite;
        a.feld8[3] = legato ? 1 : 0;
        // Copied by size into feld, which must therefore hold at least these twelve floats.
        const float vorgabe[12] = {1, 0, 0, -1, 1, -1, -1, 0, 0, 0.22f, -1, 0};
        std::memcpy(a.feld, vorgabe, sizeof(vorgabe));
        return a;
    }
};
} // namespace

// --- parameters and presets --------------------------------------------------------------

TEST(BruntarParameter, TabelleWieVorgegeben)
{
    struct Zeile
    {
        const char* id;
        const char* label;
        float min, max, standard, skew;
        const char* unit;
        // 0 is continuous. The rows with 1 (voices) and 2 (body, exc, g_eco, cab) are the ones the
        // kernel must report as whole numbers.
        int art;
    };
    // The position in this list is the index used by setzeParam() and by the host. The first 16
    // rows are also the columns of a preset, so moving or inserting a row there would shift all
    // stored sounds.
    const Zeile erwartet[] = {
        {"body", "Body", 0, 3, 0, 1, "", 2},          {"material", "Material", 0, 1, 0.6f, 1, "%", 0},
        {"decay", "Decay", 50, 12000, 1500, 3, "ms", 0}, {"stiff", "Stiffness", 0, 1, 0.2f, 1, "%", 0},
        {"tone", "Tone", 0, 1, 0.6f, 1, "%", 0},      {"exc", "Exciter", 0, 3, 0, 1, "", 2},
        {"hard", "Hardness", 0, 1, 0.5f, 1, "%", 0},  {"pos", "Position", 0, 1, 0.3f, 1, "%", 0},
        {"pick", "Pickup", 0, 1, 0.5f, 1, "%", 0},    {"press", "Pressure", 0, 1, 0.6f, 1, "%", 0},
        {"dist", "Distance", 0, 1, 0, 1, "%", 0},     {"bed", "Noise Bed", 0, 1, 0.5f, 1, "%", 0},
        {"voices", "Voices", 1, 6, 4, 1, "", 1},      {"width", "Width", 0, 1, 0.5f, 1, "%", 0},
        {"vol", "Volume", -36, 6, 0, 1, "dB", 0},     {"tune", "Tune", -24, 24, 0, 1, "st", 0},
        {"g_eco", "Eco", 0, 1, 0, 1, "", 2},          {"damp", "Damp", 0, 1, 0, 1, "%", 0},
        {"snap", "Snap", 0, 1, 0, 1, "%", 0},         {"drive", "Drive", 0, 1, 0, 1, "%", 0},
        {"cab", "Cabinet", 0, 3, 0, 1, "", 2},
    };
    auto b = neu();
    ASSERT_EQ(b->paramAnzahl(), 21);
    for (int i = 0; i < 21; ++i)
    {
        SCOPED_TRACE(i);
        const ParamInfo* p = b->paramInfo(i);
        EXPECT_STREQ(p->id, erwartet[i].id);
        EXPECT_STREQ(p->label, erwartet[i].label);
        EXPECT_FLOAT_EQ(p->min, erwartet[i].min);
        EXPECT_FLOAT_EQ(p->max, erwartet[i].max);
        EXPECT_FLOAT_EQ(p->standard, erwartet[i].standard);
        EXPECT_FLOAT_EQ(p->skew, erwartet[i].skew);
        EXPECT_STREQ(p->unit, erwartet[i].unit);
        EXPECT_EQ(b->paramArt(i), erwartet[i].art);
        EXPECT_EQ(b->paramIndex(erwartet[i].id), i);
    }
    // An index outside the table is clamped to the nearest end, -3 to row 0 and 99 to row 20,
    // while an unknown id yields -1.
    EXPECT_EQ(b->paramInfo(-3), b->paramInfo(0));
    EXPECT_EQ(b->paramInfo(99), b->paramInfo(20));
    EXPECT_EQ(b->paramIndex("nothing"), -1);
    // Value names form a list ended by a null pointer: body runs from 0 to 3, so entry 3 is the
    // last name and entry 4 is the end mark. A continuous parameter has no list at all.
    EXPECT_STREQ(b->paramWerte(0)[3], "Bell");
    EXPECT_EQ(b->paramWerte(0)[4], nullptr);
    EXPECT_STREQ(b->paramWerte(20)[3], "Amp");
    EXPECT_EQ(b->paramWerte(1), nullptr);
    EXPECT_STREQ(b->name(), "Vyx Bruntar");
}

TEST(BruntarPresets, ZahlKategorienUndTypischeZeilen)
{
    auto b = neu();
    ASSERT_EQ(b->presetAnzahl(), 74);
    // Presets lie in one unbroken run per category, and the counts add up to 74. Bass takes rows 0
    // to 7 and Bells rows 34 to 46, so adding a preset moves the rows of all that follow.
    const std::pair<const char*, int> kategorien[] = {{"Bass", 8},     {"Keys", 9}, {"Plucked", 9},  {"Bowed", 8}, {"Bells", 13},
                                                      {"Percussion", 9}, {"Pads", 4}, {"Textures", 7}, {"FX", 7}};
    // Not reset between categories: it walks through the whole bank once.
    int zeile = 0;
    for (auto [name, zahl] : kategorien)
        for (int i = 0; i < zahl; ++i, ++zeile) EXPECT_STREQ(b->presetInfo(zeile)->kategorie, name) << zeile;
    int abgeleitet = 0;
    for (int r = 0; r < 74; ++r)
    {
        const PresetInfo* p = b->presetInfo(r);
        // A preset stores the first 16 parameters. Eco, Damp, Snap, Drive and Cabinet lie beyond
        // them and are handled separately when a preset is loaded.
        EXPECT_EQ(p->anzahl, 16);
        EXPECT_FLOAT_EQ(p->werte[12], 4.0f);
        EXPECT_FLOAT_EQ(p->werte[11], 0.5f);
        if (std::string(p->beschreibung) == "Derived from a ZERVAK preset.") ++abgeleitet;
        for (int i = 0; i < 16; ++i)
        {
            // Column i of a preset and row i of the parameter table describe the same parameter,
            // so the stored value can be checked against that row's range.
            EXPECT_GE(p->werte[i], bruntarParameter[i].min) << p->name << " " << i;
            EXPECT_LE(p->werte[i], bruntarParameter[i].max) << p->name << " " << i;
        }
    }
    EXPECT_EQ(abgeleitet, 65);

    struct Typisch
    {
        int zeile;
        const char* name;
        float werte[16];
    };
    // Rows checked value by value, including the first and the last of the bank. Two of them serve
    // other tests: row 34 for its decay of 8979 and tune of 12, row 7 for its decay of 900.
    const Typisch typisch[] = {
        {0, "Mountain Heartbeat", {1, 0.55f, 6000, 0.1f, 0.6f, 0, 0.6f, 0.3f, 0.4f, 0.1f, 0.8f, 0.5f, 4, 0.5f, 3.9f, 24}},
        {7, "Cellar Pluck", {0, 0.2f, 900, 0.1f, 0.4f, 1, 0.4f, 0.15f, 0.5f, 0.6f, 0, 0.5f, 4, 0.5f, 3.4f, -12}},
        {27, "Glass Harmonica", {2, 0.55f, 2901, 0.25f, 0.8f, 2, 1, 0.3f, 0.35f, 1, 0.081f, 0.5f, 4, 0.5f, 0.4f, 0}},
        {34, "The Bruntar", {0, 0.75f, 8979, 1, 0.75f, 0, 0.9f, 0.12f, 0.5f, 1, 0.352f, 0.5f, 4, 0.5f, 3.7f, 12}},
        {35, "Abandoned Cathedral", {3, 0.85f, 10971, 0.35f, 0.725f, 0, 0.85f, 0.9f, 0.9f, 1, 0.433f, 0.5f, 4, 0.5f, 4.6f, 24}},
        {49, "Birch Rod Kettle", {1, 0.2f, 684, 0.1f, 0.55f, 3, 0.5f, 0.45f, 0.35f, 0.7f, 0.048f, 0.5f, 4, 0.5f, 6, 12}},
        {56, "Eternal Tone", {0, 1, 12000, 0.04f, 0.75f, 1, 0.9f, 0.12f, 0.35f, 1, 0.129f, 0.5f, 4, 0.5f, 4.1f, 0}},
        {73, "Far Away Gong", {2, 0.85f, 11000, 0.1f, 0.4f, 0, 0.3f, 0.3f, 0.5f, 0.6f, 0.7f, 0.5f, 4, 0.8f, 3.9f, 0}},
    };
    for (const auto& t : typisch)
    {
        SCOPED_TRACE(t.name);
        EXPECT_STREQ(b->presetName(t.zeile), t.name);
        for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(b->presetInfo(t.zeile)->werte[i], t.werte[i]) << i;
    }
    const std::pair<const char*, float> breite[] = {{"Brushed Bell Cloud", 0.9f}, {"Rattling Plate", 1.0f}, {"Far Away Gong", 0.8f}};
    int anders = 0;
    for (int r = 0; r < 74; ++r)
    {
        const float w = b->presetInfo(r)->werte[13];
        // Exact comparison works because 0.5 has an exact float form; the other widths match
        // because both sides come from the same float literals.
        if (w == 0.5f) continue;
        ++anders;
        bool bekannt = false;
        for (auto [n, v] : breite)
            if (std::string(b->presetName(r)) == n && w == v) bekannt = true;
        EXPECT_TRUE(bekannt) << b->presetName(r);
    }
    EXPECT_EQ(anders, 3);
}

TEST(BruntarPresets, LadenWirktErstImAudioBlockUndSetztVierWerteZurueck)
{
    auto b = neu();
    // Eco is switched on to show that loading a preset leaves it alone, and the four parameters
    // after it are moved off zero so that their reset becomes visible.
    b->setzeParam(16, 1.0f);
    for (int i : {17, 18, 19, 20}) b->setzeParam(i, 0.7f);
    b->presetLaden(34);   // "The Bruntar"
    EXPECT_FLOAT_EQ(b->p[2], 1500.0f) << "the message thread must not touch engine values";
    rendern(*b, 16);
    EXPECT_FLOAT_EQ(b->p[2], 8979.0f);
    EXPECT_FLOAT_EQ(b->p[15], 12.0f);
    EXPECT_FLOAT_EQ(b->p[16], 1.0f);
    for (int i : {17, 18, 19, 20}) EXPECT_FLOAT_EQ(b->p[i], 0.0f) << i;
    // Both numbers lie outside the bank and must not become pending: a preset taken here would
    // overwrite the 3000 ms set below as soon as the next block is rendered.
    b->presetLaden(74);
    b->presetLaden(-1);
    b->setzeParam(2, 3000.0f);
    rendern(*b, 16);
    EXPECT_FLOAT_EQ(b->p[2], 3000.0f);
}

TEST(BruntarKern, ProgrammWerteHaltenHostUndEngineGleich)
{
    auto k = vyxvst::bruntarKernErzeugen();
    int n = 0;
    // The host gets all 21 values: the preset's 16, NaN for Eco as the mark for leaving it
    // unchanged, and zeros for the four that loading resets. That mirrors what the engine does
    // itself, so the two do not drift apart.
    const float* w = k->presetWerte(7, &n);
    ASSERT_EQ(n, 21);
    EXPECT_FLOAT_EQ(w[2], 900.0f);
    EXPECT_TRUE(std::isnan(w[16])) << "Eco stays as it is";
    for (int i : {17, 18, 19, 20}) EXPECT_FLOAT_EQ(w[i], 0.0f);
    EXPECT_EQ(k->presetZahl(), 74);
    EXPECT_STREQ(k->presetName(73), "Far Away Gong");
    // Past the end the result is null and the count is set to 0, so a stale count cannot be used
    // with it.
    EXPECT_EQ(k->presetWerte(74, &n), nullptr);
    EXPECT_EQ(n, 0);
    for (int i = 0; i < k->paramAnzahl(); ++i)
    {
        const std::string id = k->paramInfo(i)->id;
        const bool ganz = id == "g_eco" || id == "voices" || id == "body" || id == "exc" || id == "cab";
        EXPECT_EQ(k->istGanzzahlig(i), ganz) << id;
    }
}

// --- mode sets and coefficients ----------------------------------------------------------

TEST(BruntarModen, KoerperFrequenzen)
{
    auto b = neu();
    // Stands for the 16 preset parameters in table order: 0 body, 3 stiffness, 7 position, 8
    // pickup. Handed over directly, it bypasses the parameter ranges and smoothing of a playing
    // engine.
    double n[16] = {};
    // String, stiffness 0: harmonic; stiffness 1: partial h raised by sqrt(1 + 0.004 h^2).
    n[0] = 0;
    n[3] = 0;
    int zahl = b->modenListe(n, 100.0, 21600.0);
    // 21600 / 100 = 216, so a partial exactly at the limit still counts.
    ASSERT_EQ(zahl, 216);
    for (int h = 1; h <= 5; ++h) EXPECT_DOUBLE_EQ(b->moden[h - 1].frequenz, 100.0 * h);
    n[3] = 1;
    b->modenListe(n, 100.0, 21600.0);
    // At h = 5 the root is sqrt(1.1), which lifts the partial from 500 Hz to about 524.4 Hz.
    for (int h = 1; h <= 5; ++h) EXPECT_NEAR(b->moden[h - 1].frequenz, 100.0 * h * std::sqrt(1 + 0.004 * h * h), 1e-9);
    // Membrane: (0,1) at f0, then the two orientations of (1,1) at the published zero ratio.
    n[0] = 1;
    n[3] = 0;
    n[7] = 0.3;
    n[8] = 0.5;
    b->modenListe(n, 100.0, 21600.0);
    EXPECT_NEAR(b->moden[0].frequenz, 100.0, 1e-9);
    // The two orientations are split by 0.06 % either way: 159.33 Hz becomes about 159.24 and
    // 159.43 Hz, so the pair beats slowly instead of merging into one mode.
    EXPECT_NEAR(b->moden[1].frequenz, 0.9994 * 100.0 * 3.831706 / 2.404826, 1e-9);
    EXPECT_NEAR(b->moden[2].frequenz, 1.0006 * 100.0 * 3.831706 / 2.404826, 1e-9);
    EXPECT_NEAR(b->moden[3].frequenz, 0.9994 * 100.0 * 5.135622 / 2.404826, 1e-9);
    // the cached shape equals J_n at the excitation radius
    EXPECT_NEAR(b->besselA[0][0], std::cyl_bessel_j(0.0, 2.404826 * 0.92 * 0.3), 1e-9);
    // The first index is the Bessel order, the second the zero counted from 0, so [20][11] is the
    // twelfth zero of order 20. besselP holds the same shapes taken at the pickup radius, 0.92 x
    // 0.5 here.
    EXPECT_NEAR(b->besselA[20][11], std::cyl_bessel_j(20.0, 65.241766 * 0.92 * 0.3), 1e-9);
    EXPECT_NEAR(b->besselP[3][4], std::cyl_bessel_j(3.0, 19.409415 * 0.92 * 0.5), 1e-9);
    // Plate: square at stiffness 0, aspect 3 at stiffness 1; (1,1) is f0 either way.
    n[0] = 2;
    for (double s : {0.0, 1.0})
    {
        n[3] = s;
        b->modenListe(n, 100.0, 21600.0);
        EXPECT_NEAR(b->moden[0].frequenz, 100.0, 1e-9);
        const double rho = 1 + 2 * s;
        // Mode (2,1) relative to (1,1): a square plate gives 100 x 5 / 2 = 250 Hz, aspect 3 gives
        // 100 x 1.444 / 1.111 = 130 Hz.
        EXPECT_NEAR(b->moden[1].frequenz, ((2 / rho) * (2 / rho) + 1) * 100.0 / (1 / (rho * rho) + 1), 1e-9);
    }
    // Bell: lowest partial at half the fundamental, in two entries.
    n[0] = 3;
    n[3] = 0;
    zahl = b->modenListe(n, 100.0, 21600.0);
    EXPECT_EQ(zahl, 128);
    // At a fundamental of 100 Hz these are 49.95 and 50.05 Hz, a pair beating at 0.1 Hz.
    EXPECT_NEAR(b->moden[0].frequenz, 0.999 * 50.0, 1e-9);
    EXPECT_NEAR(b->moden[1].frequenz, 1.001 * 50.0, 1e-9);
}

TEST(BruntarModen, BesselNullstellenSindNullstellen)
{
    // The membrane's table is only right when J_n vanishes at every zero it uses.
    auto b = neu();
    double n[16] = {};
    // This position lies above the parameter's maximum of 1 and is possible only because the array
    // goes straight to modenListe(). It cancels the factor 0.92, so the Bessel argument is the
    // table's zero itself.
    n[0] = 1;
    n[7] = 1.0 / 0.92;   // excitation radius 1: the cache holds J_n(j(n,k))
    n[8] = 1.0 / 0.92;
    b->modenListe(n, 100.0, 21600.0);
    // Covers orders 0 to 20 with twelve zeros each; a single mistyped digit in the table shows up
    // here as a value clearly off zero.
    for (int o = 0; o <= 20; ++o)
        for (int k = 0; k < 12; ++k) EXPECT_NEAR(b->besselA[o][k], 0.0, 2e-6) << o << "," << k;
}

TEST(BruntarModen, GezupfteSaiteZwillingeUndToterTon)
{
    auto b = neu();
    double n[16] = {};
    n[7] = 0.3;
    n[8] = 0.5;
    int zahl = b->gitarrenModen(n, 100.0, 21600.0, false);
    // The lowest 28 partials appear twice, the other 188 once: 56 + 188 = 244 modes.
    EXPECT_EQ(zahl, 28 * 2 + (216 - 28));
    for (int h = 1; h <= 28; ++h)
    {
        // Half the relative split of a twin pair, varying with h so that the pairs do not all beat
        // in step. For h = 1 it is 0.000272, which puts the twins at 99.9728 and 100.0272 Hz.
        const double w = (h % 5) * 0.000012 + 0.00026;
        EXPECT_NEAR(b->moden[2 * (h - 1)].frequenz, (1 - w) * 100.0 * h, 1e-9);
        EXPECT_NEAR(b->moden[2 * (h - 1) + 1].frequenz, (1 + w) * 100.0 * h, 1e-9);
        EXPECT_DOUBLE_EQ(b->moden[2 * (h - 1)].abklingFaktor, 0.3);
        EXPECT_DOUBLE_EQ(b->moden[2 * (h - 1) + 1].abklingFaktor, 1.15);
    }
    // The last argument selects the dead note: no twins, so entry h - 1 is partial h again, and
    // the first partial is pushed off pitch by 0.017 x sin(2.1), to about 101.47 Hz.
    zahl = b->gitarrenModen(n, 100.0, 21600.0, true);
    EXPECT_NEAR(b->moden[0].frequenz, 100.0 * (1 + 0.017 * std::sin(2.1)), 1e-9);
    // The position 0.3 is mapped to 0.47 x 0.3 + 0.03 = 0.171 of the string before the sine is
    // taken, which gives an excitation of about 0.061.
    EXPECT_NEAR(b->moden[0].anregung, 0.12 * std::fabs(std::sin((0.47 * 0.3 + 0.03) * pi)), 1e-12);
    EXPECT_DOUBLE_EQ(b->moden[5].abklingFaktor, 1.0);
}

TEST(BruntarModen, GrundtonGrenzenEcoUndStummeBloecke)
{
    auto b = neu();
    double n[16] = {};
    // Fills indices 0 to 14; index 15, the tune, is set before the calls below to push the pitch
    // past either end of its range.
    for (int i = 0; i < 15; ++i) n[i] = bruntarParameter[i].standard;
    n[3] = 0;
    Modenkoeffizienten k{};
    n[15] = 96;   // far above: computed at 19200 Hz
    b->koeffizienten(n, 100, 100, false, k);
    // With the fundamental held at 19200 Hz the second partial would lie at 38400 Hz, above the
    // 21600 Hz limit, so one mode remains.
    EXPECT_EQ(k.modenZahl, 1.0f);
    EXPECT_NEAR(zeilenFrequenz(k.zeilen[0]), 19200.0, 1.0);
    n[15] = -96;   // far below: 8 Hz
    b->koeffizienten(n, 10, 100, false, k);
    EXPECT_NEAR(zeilenFrequenz(k.zeilen[0]), 8.0, 0.01);
    // At 8 Hz far more partials fit below the limit than there are rows, so the count stops at 128
    // and the last row is in use.
    EXPECT_EQ(k.modenZahl, 128.0f);
    EXPECT_EQ(k.zeilen[127].a == 1.0f, false);
    // Eco: 64 resonators, the rest goes to the noise bed
    b->koeffizienten(n, 10, 100, true, k);
    EXPECT_EQ(k.modenZahl, 64.0f);
    // a = 1 marks an unused row. Rows from modenZahl onward must carry it, which the loop at the
    // end of this test checks as well.
    EXPECT_EQ(k.zeilen[64].a, 1.0f);
    EXPECT_GT(k.bettPegel, 0.0f);
    Modenkoeffizienten g{};
    b->gitarrenKoeffizienten(n, 10, 100, true, g, 0.0, false, false);
    EXPECT_EQ(g.modenZahl, 64.0f);
    // Unlike the general path, the plucked string does not pass the partials Eco drops to the
    // noise bed.
    EXPECT_EQ(g.bettPegel, 0.0f);
    // Nothing below 21600 Hz: silent block
    n[0] = 3;   // bell partials start at half the fundamental, so push it right up
    n[15] = 0;
    b->koeffizienten(n, 127 + 24 + 12, 100, false, k);
    EXPECT_GE(k.modenZahl, 0.0f);
    for (int i = (int) k.modenZahl; i < 128; ++i) EXPECT_EQ(k.zeilen[i].a, 1.0f);
}

// --- voices ------------------------------------------------------------------------------

TEST(BruntarStimmen, GleicheTasteStartetDieselbeStimmeUndBlendetAus)
{
    auto b = neu();
    b->ereignis(noteAn(60), 0);
    rendern(*b, 256);
    EXPECT_GT(b->stimmen[0].pegel, 0.0);
    b->ereignis(noteAn(60), 0);
    // One sample is enough for the queued note to be applied, and short enough to catch the
    // fade-out voice still sounding.
    rendern(*b, 1);
    EXPECT_EQ(b->stimmen[0].taste, 60);
    // Voices 0 to 5 play notes; the slots from 6 on take over sounds that are being faded out.
    EXPECT_GT(b->stimmen[6].pegel, 0.0) << "the earlier sound moved to a fade-out voice";
    EXPECT_EQ(b->stimmen[1].pegel, 0.0);
    rendern(*b, 192);
    EXPECT_EQ(b->stimmen[6].pegel, 0.0) << "fade-out ends after 192 samples";
}

TEST(BruntarStimmen, Zuteilung)
{
    struct Fall
    {
        int stimmen;
        std::vector<int> tasten;   // all held
        std::vector<int> erwartet; // voice of each note
    };
    const Fall faelle[] = {
        {1, {60, 62, 64}, {0, 0, 0}},
        {4, {60, 62, 64, 65}, {0, 1, 2, 3}},
        {4, {60, 62, 64, 65, 67}, {0, 1, 2, 3, 0}},   // all held: the oldest note
        {2, {60, 60, 62}, {0, 0, 1}},                 // a held key restarts its voice
    };
    for (const auto& f : faelle)
    {
        auto b = neu();
        b->setzeParam(12, (float) f.stimmen);
        for (size_t i = 0; i < f.tasten.size(); ++i)
        {
            b->ereignis(noteAn(f.tasten[i]), 0);
            // Each note is rendered before the next arrives, so the notes differ in age and the
            // oldest one is well defined.
            rendern(*b, 64);
            int gefunden = -1;
            for (int v = 0; v < 6; ++v)
                if (b->stimmen[v].taste == f.tasten[i] && b->stimmen[v].pegel > 0 && b->stimmen[v].nummer == b->notenZaehler) gefunden = v;
            EXPECT_EQ(gefunden, f.erwartet[i]) << "voices " << f.stimmen << " note " << i;
        }
    }
    // a released voice is reused before a held one
    auto b = neu();
    b->setzeParam(12, 2);
    b->ereignis(noteAn(60), 0);
    b->ereignis(noteAn(62), 0);
    b->ereignis(noteAus(62, 64), 0);
    rendern(*b, 64);
    // Asked directly for a voice for key 64 among two: voice 1 wins because it was released,
    // although voice 0 holds the older note.
    EXPECT_EQ(b->stimmeWaehlen(64, 2), 1);
}

TEST(BruntarStimmen, AusklingenNachDemLoslassen)
{
    // Damp 1: the lowest mode's time constant is 15 ms, so 150 ms after the release the
    // note is at least 60 dB down; without damping it still rings.
    // Damp 0.5 has a lowest-mode time constant near 1610 samples: about -39 dB after 7200.
    struct Fall
    {
        float damp;
        double grenzeDb;   // upper bound when negative, lower bound when zero
    };
    // The time constant follows 3600 x 0.2^damp samples, as in the choke test further down. Damp 1
    // gives 720 samples, so 7200 samples are ten time constants or about -87 dB, well past the -60
    // dB asked for.
    for (const Fall f : {Fall{1.0f, -60.0}, Fall{0.5f, -30.0}, Fall{0.0f, 0.0}})
    {
        auto b = neu();
        b->setzeParam(2, 6000.0f);
        b->setzeParam(17, f.damp);
        b->ereignis(noteAn(57), 0);
        // Lets 50 ms of attack pass, so that the reference window and the one after the release
        // both measure ringing sound.
        rendern(*b, 2400);
        const Pegel vorher = rendern(*b, 960);
        b->ereignis(noteAus(57, 64), 0);
        rendern(*b, 7200);
        const Pegel nachher = rendern(*b, 960);
        const double db = 10 * std::log10((nachher.energie + 1e-30) / vorher.energie);
        if (f.grenzeDb < 0) EXPECT_LT(db, f.grenzeDb) << "damp " << f.damp;
        else EXPECT_GT(db, -6.0) << "damp " << f.damp;
    }
}

TEST(BruntarStimmen, StimmeEndetNachMindestlebenWennStill)
{
    auto b = neu();
    b->setzeParam(2, 50.0f);   // short decay
    b->setzeParam(6, 0.0f);
    b->ereignis(noteAn(80), 0);
    // Still short of the minimum life, so the voice has to be active even though its 50 ms decay
    // has nearly run out.
    rendern(*b, 4000);
    EXPECT_GT(b->stimmen[0].pegel, 0.0) << "minimum life is 4800 samples";
    rendern(*b, 48000);
    EXPECT_EQ(b->stimmen[0].pegel, 0.0);
}

TEST(BruntarStimmen, GestricheneNoteKlingtSolangeGehalten)
{
    auto b = neu();
    b->setzeParam(5, 2.0f);
    b->setzeParam(2, 300.0f);
    b->ereignis(noteAn(55), 0);
    // One second is more than three times the 300 ms decay: what still sounds is kept alive by the
    // bow, not by ringing on.
    rendern(*b, 48000);
    EXPECT_GT(b->stimmen[0].pegel, 0.0);
    const Pegel gehalten = rendern(*b, 4800);
    EXPECT_GT(gehalten.spitze, 1e-3);
    b->ereignis(noteAus(55, 64), 0);
    rendern(*b, 48000 * 3);
    EXPECT_EQ(b->stimmen[0].pegel, 0.0);
}

TEST(BruntarStimmen, VolleWarteschlangeSpieltSofort)
{
    auto b = neu();
    // Releases for a key no voice holds fill the queue without side effects, as nothing is
    // rendered in between.
    for (int i = 0; i < 128; ++i) b->ereignis(noteAus(20, 64), 0);
    EXPECT_EQ(b->queueZahl, 128);
    b->ereignis(noteAn(60), 0);
    EXPECT_EQ(b->queueZahl, 128);
    // No block has been rendered since the note, so a sounding voice shows that it was applied at
    // once instead of being queued or dropped.
    EXPECT_GT(b->stimmen[0].pegel, 0.0);
}

// --- pitch and bend ----------------------------------------------------------------------

TEST(BruntarTonhoehe, NachNotenBendUndStartBend)
{
    struct Fall
    {
        int taste;
        float startBend;
        double bend;
    };
    const Fall faelle[] = {{69, 0.0f, 2.0}, {69, 0.0f, -12.0}, {57, 3.0f, 0.0}, {64, 0.0f, 7.5}};
    for (const auto& f : faelle)
    {
        auto b = neu();
        b->setzeParam(3, 0.0f);   // harmonic string
        b->ereignis(noteAn(f.taste, 100, f.startBend), 0);
        rendern(*b, 64);
        if (f.bend != 0.0) b->notenBend(f.taste, f.bend);
        // Half a second, enough for the bend to glide to its target; bendAktiv falling back to 0
        // confirms that it arrived.
        rendern(*b, 24000);
        // Key, start bend and later bend simply add up in semitones: key 57 with a start bend of 3
        // must sound like key 60, about 261.6 Hz.
        const double soll = 440.0 * std::pow(2.0, (f.taste + f.startBend + f.bend - 69.0) / 12.0);
        EXPECT_NEAR(zeilenFrequenz(b->stimmen[0].koeff.zeilen[0]) / soll, 1.0, 2e-4) << f.taste << " " << f.bend;
        // The start bend belongs to the note and is not counted here: the case with a start bend
        // of 3 expects 0.
        EXPECT_NEAR(b->bendIst[0], f.bend, 1e-9);
        EXPECT_EQ(b->bendAktiv, 0);
    }
    // a bend for a key no voice holds changes nothing
    auto b = neu();
    b->ereignis(noteAn(60), 0);
    rendern(*b, 64);
    b->notenBend(61, 5.0);
    EXPECT_EQ(b->bendAktiv, 0);
    b->notenBend(60, 500.0);
    // A target is limited to 96 semitones and stored at once, before the next block is rendered.
    EXPECT_DOUBLE_EQ(b->bendZiel[0], 96.0);
}

TEST(BruntarTonhoehe, AusgangSchwingtAufDemGebogenenTon)
{
    // The audible pitch, not only the coefficients: count zero crossings of a pure string.
    auto b = neu();
    b->setzeParam(3, 0.0f);
    b->setzeParam(7, 0.5f);   // strike at the middle: even partials vanish
    b->setzeParam(8, 0.5f);
    b->setzeParam(4, 0.0f);   // dark tone
    b->setzeParam(6, 0.0f);
    b->setzeParam(11, 0.0f);
    b->setzeParam(2, 12000.0f);
    b->ereignis(noteAn(45), 0);   // 110 Hz
    rendern(*b, 960);
    b->notenBend(45, 5.0);
    // Gives the bend time to settle and the upper partials time to fade, since either would
    // disturb the count of zero crossings.
    rendern(*b, 24000);
    const auto s = vyxtest::rendern(*b, 47 * 1024);
    const double f = nulldurchgangsFrequenz(s.l, 0, 47000);
    // The target is about 146.8 Hz, so the 47000 samples counted hold roughly 144 periods.
    EXPECT_NEAR(f, 110.0 * std::pow(2.0, 5.0 / 12.0), 2.0);
}

TEST(BruntarTonhoehe, SnapVerstimmtAnderenKoerperDauerhaft)
{
    auto b = neu();
    b->setzeParam(0, 2.0f);   // plate
    b->setzeParam(18, 1.0f);
    b->ereignis(noteAn(69, 127), 0);
    rendern(*b, 4800);
    EXPECT_EQ(b->stimmen[0].schnappAktiv, 0);
    // The offset is in semitones and stays after the strike: it has reached 0.26 with no snap left
    // running.
    EXPECT_NEAR(b->stimmen[0].schnappVersatz, 0.26, 1e-9);
    // on the string body the snap decays to nothing
    auto s = neu();
    s->setzeParam(18, 1.0f);
    s->ereignis(noteAn(69, 127), 0);
    // The note is still waiting in the queue, so the voice shows nothing of it until the
    // one-sample render below.
    EXPECT_EQ(s->stimmen[0].schnappAktiv, 0);
    rendern(*s, 1);
    EXPECT_EQ(s->stimmen[0].schnappAktiv, 1);
    EXPECT_GT(s->stimmen[0].anrissPegel, 0.0);
    rendern(*s, 48000);
    // Exactly zero is required, so the decaying offset has to end at some point and not merely
    // become small.
    EXPECT_EQ(s->stimmen[0].schnappVersatz, 0.0);
}

// --- link to the chord sequencer --------------------------------------------------------

TEST(BruntarLink, AnschlagMachtDieGitarre)
{
    auto b = neu();
    Anschlaege a;
    b->setzeAnschlagQuelle(&Anschlaege::holen, &a);
    // Both settings are chosen to be overridden: a linked stroke has to sound as a plucked string
    // whatever body and exciter are selected.
    b->setzeParam(0, 3.0f);   // bell ...
    b->setzeParam(5, 2.0f);   // ... bowed
    b->linkZustand(true, 2, 0.0f, 0.0f, false);
    a.warten.push_back(Anschlaege::strich(3));
    b->ereignis(noteAn(52), 0);
    rendern(*b, 64);
    EXPECT_EQ(a.gefragt, 1);
    EXPECT_GT(b->stimmen[3].pegel, 0.0);
    EXPECT_EQ(b->stimmen[3].saite, 3);
    EXPECT_EQ(b->stimmen[3].erregerArt, 0.0) << "a linked bow sounds as a strike";
    EXPECT_EQ(b->stimmen[3].schnappAktiv, 1) << "and any body as a string";
    EXPECT_EQ(b->kabinettAktiv, 2) << "guitar tone 2 selects Clean";
    // a second stroke on the same string restarts it; the first fades out
    a.warten.push_back(Anschlaege::strich(3));
    b->ereignis(noteAn(55), 0);
    rendern(*b, 1);
    EXPECT_EQ(b->stimmen[3].taste, 55);
    EXPECT_GT(b->stimmen[6].pegel, 0.0);
    // legato on a silent string is a normal stroke
    a.warten.push_back(Anschlaege::strich(5, true));
    b->ereignis(noteAn(64), 0);
    rendern(*b, 1);
    EXPECT_EQ(b->stimmen[5].taste, 64);
    // One sample into the excitation, which proves that a fresh stroke began.
    EXPECT_EQ(b->stimmen[5].einPos, 1);
    // legato on the sounding string re-pitches it without a restart
    const int nummer = b->stimmen[5].nummer;
    a.warten.push_back(Anschlaege::strich(5, true));
    b->ereignis(noteAn(66), 0);
    rendern(*b, 1);
    EXPECT_EQ(b->stimmen[5].nummer, nummer);
    EXPECT_EQ(b->stimmen[5].taste, 66);
    // the choke releases and damps every sounding string
    b->linkZustand(true, 9, 0.0f, 0.0f, true);
    rendern(*b, 1);
    EXPECT_EQ(b->kabinettAktiv, 3) << "a tone above 3 is clamped";
    for (int s = 0; s < 6; ++s)
    {
        if (b->stimmen[s].pegel > 0)
        {
            EXPECT_GE(b->stimmen[s].daempfung, 0.92);
        }
    }
    // damping 0.92: the lowest mode's time constant is 0.2^0.92 x 3600 = 818 samples
    rendern(*b, 4800);
    // 4800 samples are almost six time constants of 818, or about -51 dB.
    EXPECT_LT(rendern(*b, 480).spitze, 0.01) << "choked strings die away quickly";
    rendern(*b, 48000);
    for (int s = 0; s < 6; ++s) EXPECT_EQ(b->stimmen[s].pegel, 0.0) << s;
    // unlinked, no query is made
    b->linkZustand(false, 0, 0, 0, false);
    b->ereignis(noteAn(60), 0);
    rendern(*b, 1);
    // Four linked notes made four queries; the fifth note came after unlinking and added none.
    EXPECT_EQ(a.gefragt, 4);
}

TEST(BruntarLink, NichtEndlicheAnschlagFelderZaehlenAlsUnberuehrt)
{
    auto b = neu();
    Anschlaege a;
    b->setzeAnschlagQuelle(&Anschlaege::holen, &a);
    b->linkZustand(true, 0, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), false);
    auto st = Anschlaege::strich(1);
    // Overwrites all float fields but leaves the found mark and the string number valid, so the
    // stroke is still accepted and has to fall back to usable values.
    for (float& f : st.feld) f = std::numeric_limits<float>::quiet_NaN();
    a.warten.push_back(st);
    b->ereignis(noteAn(50), 0);
    const Pegel r = rendern(*b, 9600);
    EXPECT_TRUE(r.endlich);
    EXPECT_GT(r.spitze, 1e-4);
}

// --- output stage and faults -------------------------------------------------------------

TEST(BruntarAusgang, WeichBegrenzer)
{
    EXPECT_EQ(Bruntar::weichBegrenzen(0.75), 0.75);
    EXPECT_EQ(Bruntar::weichBegrenzen(-0.3), -0.3);
    // The curve is the identity up to 0.75 and then bends towards 0.75 + 0.22 = 0.97. The bound is
    // inclusive because tanh rounds to 1 for an input this large.
    EXPECT_LE(Bruntar::weichBegrenzen(100.0), 0.97);
    EXPECT_GE(Bruntar::weichBegrenzen(-100.0), -0.97);
    // Here tanh(0.682) is about 0.593, so 0.9 comes out near 0.880.
    EXPECT_NEAR(Bruntar::weichBegrenzen(0.9), 0.75 + 0.22 * std::tanh(0.15 / 0.22), 1e-12);
}

TEST(BruntarAusgang, KabinetteUndDriveBleibenEndlichUndBegrenzt)
{
    for (int kab = 0; kab <= 3; ++kab)
        for (float drive : {0.0f, 1.0f})
        {
            auto b = neu();
            b->setzeParam(20, (float) kab);
            b->setzeParam(19, drive);
            b->setzeParam(14, 6.0f);
            b->setzeParam(12, 6.0f);
            // Six keys at full velocity with six voices and +6 dB volume drive the output into the
            // limiter, whose ceiling must hold for each cabinet and drive setting.
            for (int t : {40, 47, 52, 57, 62, 67}) b->ereignis(noteAn(t, 127), 0);
            const Pegel r = rendern(*b, 9600);
            EXPECT_TRUE(r.endlich);
            EXPECT_GT(r.spitze, 0.01) << kab;
            EXPECT_LE(r.spitze, 0.97) << kab;
        }
}

TEST(BruntarAusgang, NichtEndlichesVergiftetNichts)
{
    auto b = neu();
    for (int i = 0; i < 21; ++i) b->setzeParam(i, std::numeric_limits<float>::quiet_NaN());
    // A value that is not finite is refused and the previous one stays, here the default decay.
    EXPECT_FLOAT_EQ(b->p[2], 1500.0f);
    b->notenBend(60, std::numeric_limits<double>::infinity());
    b->ereignis(noteAn(60, 100, std::numeric_limits<float>::quiet_NaN()), 0);
    Pegel r = rendern(*b, 2048);
    EXPECT_TRUE(r.endlich);
    EXPECT_GT(r.spitze, 1e-4);
    // a NaN inside a voice silences one sample, ends every voice, and the engine plays on
    b->stimmen[0].x[3] = std::numeric_limits<double>::quiet_NaN();
    // With a cabinet switched on, the later note also shows that the NaN left nothing behind in
    // that stage.
    b->setzeParam(20, 3.0f);
    r = rendern(*b, 4);
    EXPECT_TRUE(r.endlich);
    EXPECT_EQ(b->stimmen[0].pegel, 0.0);
    b->ereignis(noteAn(64), 0);
    r = rendern(*b, 4800);
    EXPECT_TRUE(r.endlich);
    EXPECT_GT(r.spitze, 1e-4);
}

TEST(BruntarAusgang, AllesAusMachtStill)
{
    auto b = neu();
    for (int t : {50, 55, 60}) b->ereignis(noteAn(t), 0);
    rendern(*b, 512);
    b->allesAus();
    // Covers all 14 slots, the six playing voices and the fade-out voices from 6 on.
    for (int i = 0; i < 14; ++i) EXPECT_EQ(b->stimmen[i].pegel, 0.0);
    const Pegel r = rendern(*b, 1024);
    EXPECT_LT(r.spitze, 1e-6);
}

// --- kernel ------------------------------------------------------------------------------

namespace
{
// Stands in for the sequencer's hub; the tests change its fields between blocks and check how the
// kernel follows.
struct FakeHub : vyxvst::PlekkaHubZugang
{
    bool an = true;
    // A change of this value while linked tells the kernel to damp the sounding strings; the value
    // itself carries no other meaning in these tests.
    uint64_t q = 0;
    int ton = 1;
    std::vector<AnschlagDaten> striche;
    bool verbunden() const override { return an; }
    int gitarrenTon() const override { return ton; }
    float drive() const override { return 0.2f; }
    float straffheit() const override { return 0.1f; }
    uint64_t quelle() const override { return q; }
    bool anschlagHolen(int, AnschlagDaten* ziel) override
    {
        if (striche.empty()) return false;
        *ziel = striche.front();
        striche.erase(striche.begin());
        return true;
    }
};

} // namespace

TEST(BruntarKern, NoteDurchDenKernIn1024erStuecken)
{
    auto k = vyxvst::bruntarKernErzeugen();
    EXPECT_TRUE(k->istInstrument());
    k->vorbereiten(1024);
    k->allesAus();
    k->ereignis(noteAn(48, 110));
    k->ereignis(noteAn(55, 110));
    const Pegel r = rendern(*k, 48000);
    EXPECT_TRUE(r.endlich);
    EXPECT_GT(r.spitze, 0.01);
    EXPECT_LE(r.spitze, 1.0);
    k->notenBend(48, 2.0f);   // reaches the engine's bend side
    auto* kb = static_cast<vyxvst::K_bruntar*>(k.get());
    auto* b = static_cast<Bruntar*>(kb->dsp.get());
    // The bend is seen without rendering another block, so the kernel passes it on directly.
    EXPECT_EQ(b->bendAktiv, 1);
}

TEST(BruntarKern, HubVerbindungUndQuelleDaempft)
{
    auto hub = std::make_shared<FakeHub>();
    vyxvst::plekkaHubSlot() = hub;
    auto k = vyxvst::bruntarKernErzeugen();
    // The slot is shared by the whole program and read while a kernel is being built. Clearing it
    // right away keeps kernels built later, such as the last one in this test, from being linked
    // by accident.
    vyxvst::plekkaHubSlot().reset();
    auto* kb = static_cast<vyxvst::K_bruntar*>(k.get());
    auto* b = static_cast<Bruntar*>(kb->dsp.get());
    EXPECT_EQ(kb->hub, hub);
    hub->striche.push_back(Anschlaege::strich(2));
    k->ereignis(noteAn(50));
    rendern(*k, 256);
    EXPECT_EQ(b->stimmen[2].saite, 2);
    EXPECT_EQ(b->kabinettAktiv, 1);
    hub->q = 5;   // the sequencer asks to damp
    rendern(*k, 1);
    EXPECT_GE(b->stimmen[2].daempfung, 0.92);
    hub->an = false;
    k->ereignis(noteAn(60));
    rendern(*k, 1);
    // Without a link the cabinet follows the parameter again, which is at its default of 0.
    EXPECT_EQ(b->kabinettAktiv, 0);
    EXPECT_EQ(b->stimmen[0].saite, -1) << "not linked: an ordinary note";
    // a kernel built without a hub plays unlinked
    auto ohne = vyxvst::bruntarKernErzeugen();
    EXPECT_EQ(static_cast<vyxvst::K_bruntar*>(ohne.get())->hub, nullptr);
    ohne->ereignis(noteAn(60));
    EXPECT_GT(rendern(*ohne, 4096).spitze, 0.01);
}

namespace
{
// Shaped like the host's hub: atomic link fields and a stroke lookup.
struct HostHub
{
    std::atomic<uint8_t> verbunden{1};
    std::atomic<int32_t> gitarrenTon{3};
    std::atomic<float> drive{0.5f};
    std::atomic<float> straffheit{0.0f};
    std::atomic<uint64_t> quelle{0};
    int gefragt = 0;
    bool anschlagHolen(int, AnschlagDaten* ziel)
    {
        ++gefragt;
        *ziel = Anschlaege::strich(4);
        return true;
    }
};
} // namespace

TEST(BruntarKern, AdapterFuerDenHubDesHosts)
{
    auto hub = std::make_shared<HostHub>();
    auto k = vyxvst::bruntarKernErzeugen(vyxvst::plekkaHubAnpassen(hub));
    auto* b = static_cast<Bruntar*>(static_cast<vyxvst::K_bruntar*>(k.get())->dsp.get());
    k->ereignis(noteAn(45));
    rendern(*k, 64);
    EXPECT_EQ(hub->gefragt, 1);
    EXPECT_EQ(b->stimmen[4].saite, 4);
    EXPECT_EQ(b->kabinettAktiv, 3);
    // A null hub stays null instead of becoming an adapter around nothing, so a kernel built with
    // it plays unlinked.
    EXPECT_EQ(vyxvst::plekkaHubAnpassen(std::shared_ptr<HostHub>()), nullptr);
}

TEST(BruntarTonhoehe, SchnellesNachstimmenGleichtDerVollenRechnung)
{
    // A plucked string retunes from its cache; the rows must equal a full computation.
    struct Fall
    {
        int taste;
        double bend;
        bool eco;
    };
    // The bends move partials across the 21600 Hz limit in both directions: key 100 raised by 20
    // loses most of them, key 96 lowered by 30 gains many that the note did not have at its start.
    for (const Fall f : {Fall{57, 0.0, false}, Fall{57, 7.0, false}, Fall{100, 20.0, false}, Fall{40, -12.0, true},
                         Fall{96, -30.0, false}})
    {
        SCOPED_TRACE(f.taste);
        auto b = neu();
        // Snap puts the default string on the plucked path, which is the one with the cache; the
        // assertion on schnappAktiv below makes sure of it.
        b->setzeParam(18, 1.0f);
        b->setzeParam(16, f.eco ? 1.0f : 0.0f);
        b->ereignis(noteAn(f.taste, 120), 0);
        rendern(*b, 640);
        if (f.bend != 0.0) b->notenBend(f.taste, f.bend);
        rendern(*b, 3000);
        ASSERT_EQ(b->stimmen[0].schnappAktiv, 1);
        // Forces a retune at the current pitch, because the rows may still stem from a slightly
        // earlier moment of the glide or the snap.
        b->nachstimmen(0);
        Modenkoeffizienten voll{};
        const Stimme& v = b->stimmen[0];
        // a full computation into a fresh engine with the same note and pitch
        auto ref = neu();
        double m[16];
        for (int i = 0; i < 15; ++i) m[i] = bruntarParameter[i].standard;
        // Bend and remaining snap are both in semitones, so the full computation can take their
        // sum as its tune. Everything else must stay at the defaults the played note used.
        m[15] = b->bendIst[0] + v.schnappVersatz;
        ref->gitarrenKoeffizienten(m, f.taste, 120, f.eco, voll, 0.0, false, false);
        for (int i = 0; i < 128; ++i)
        {
            EXPECT_NEAR(v.koeff.zeilen[i].a, voll.zeilen[i].a, 1e-6) << i;
            EXPECT_NEAR(v.koeff.zeilen[i].b, voll.zeilen[i].b, 1e-6) << i;
            EXPECT_NEAR(v.koeff.zeilen[i].anregung, voll.zeilen[i].anregung, 1e-6 * std::fabs(voll.zeilen[i].anregung) + 1e-9) << i;
            EXPECT_NEAR(v.koeff.zeilen[i].links, voll.zeilen[i].links, 1e-7) << i;
        }
    }
}

TEST(BruntarModen, MembranFormenWerdenWiederverwendet)
{
    auto b = neu();
    b->setzeParam(0, 1.0f);
    b->ereignis(noteAn(60), 0);
    rendern(*b, 16);
    // The parameter is stored as a float, and 0.3f widened to double is not 0.3; a key built from
    // the double literal would miss by far more than this comparison allows.
    EXPECT_DOUBLE_EQ(b->besselASchluessel, 0.92 * (double) 0.3f);
    const double a = b->besselA[5][5];
    b->besselA[5][5] = 123.0;   // a marker: a reused cache keeps it
    b->ereignis(noteAn(62), 0);
    rendern(*b, 16);
    EXPECT_EQ(b->besselA[5][5], 123.0);
    // Moving the position changes the key, so the next note has to compute the shapes anew and
    // overwrite the marker.
    b->setzeParam(7, 0.6f);
    b->ereignis(noteAn(64), 0);
    rendern(*b, 16);
    EXPECT_NE(b->besselA[5][5], 123.0);
    EXPECT_NE(b->besselA[5][5], a);
    EXPECT_DOUBLE_EQ(b->besselASchluessel, 0.92 * (double) 0.6f);
}
