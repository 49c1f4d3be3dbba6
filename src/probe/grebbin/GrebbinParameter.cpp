/*
 * Builds the parameter table once, on first use, and answers questions about its rows by index. A
 * row's index is simply the order in which the table's constructor adds it, so the sequence of add
 * calls has to match the enums in the header; inserting or moving a row shifts everything after
 * it. Lookups by index or id read that table, while the lock and glide rules at the end work from
 * the index arithmetic alone: four zones of 96 rows, then the rows from 384 on.
 */
#include "GrebbinParameter.h"

#include <cmath>
#include <deque>
#include <string>
#include <vector>

namespace grebbin
{
namespace
{
using vyxquib::ParamZeile;

// Choice lists end with nullptr, and a parameter's value is the position in its list: gate value 2
// means "halten". A row's maximum in the table therefore has to be the number of entries minus
// one, here 3.
const char* const gateW[] = { "aus", "an", "halten", "Ratchet", nullptr };
const char* const stemW[] = { "alles", "Schlagzeug", "Bass", "Gesang", "Rest", nullptr };
const char* const modeW[] = { "Schnitt", "K\xc3\xb6rnig", nullptr };
// The literal is split after \xbc because a hex escape takes in every hex digit that follows;
// unsplit, the "c" of "ckw" would become part of the escape. The other split literals have the
// same reason.
const char* const orderW[] = { "vorw\xc3\xa4rts", "r\xc3\xbc" "ckw\xc3\xa4rts", "Pendel", "Zufall", nullptr };
const char* const divW[] = { "x2", "x1", "/2", "/3", "/4", "/8", nullptr };
const char* const genvW[] = { "weich", "mittel", "hart", nullptr };
const char* const gdirW[] = { "vorw\xc3\xa4rts", "r\xc3\xbc" "ckw\xc3\xa4rts", "beides", nullptr };
const char* const autoW[] = { "gleichm\xc3\xa4ssig", "Schl\xc3\xa4ge", "laute Stellen", "leise Stellen", "Zufall", nullptr };
const char* const teilerW[] = { "1/4", "1/8", "1/16", "1/32", nullptr };
const char* const destW[] = { "aus", "Ort", "Tonh\xc3\xb6he", "Lautst\xc3\xa4rke", "Korngr\xc3\xb6sse", "Dichte",
                              "Streuung Ort", "Wahrscheinlichkeit", "Pulse", "Extern", nullptr };
const char* const areaW[] = { "A", "B", "C", "D", "alle", nullptr };
const char* const tuningW[] = { "Tuning aus", "Tuning Bend", "Tuning MTS", nullptr };
const char* const wannW[] = { "mit der Tonleiter", "n\xc3\xa4" "chster Takt", "nur auf Knopf", nullptr };
const char* const rolleW[] = { "Bass", "Fl\xc3\xa4" "che", "Schleife", "Schlag", "Stimme", "Einzelton", "Frei",
                               "Acapella", "Stimmschnipsel", "Drum-Schleife", "Drum-Schlag", nullptr };

// The rows hold raw pointers into this object's own strings, so a copy would still point at the
// strings of the original. It is built once and then only read.
struct Tabelle
{
    // A deque leaves its elements in place when more are appended. In a vector, growth would move
    // the strings and leave earlier c_str() pointers dangling.
    std::deque<std::string> texte;   // stable storage for ids and labels
    std::vector<ParamZeile> zeilen;

    // Stores the string and returns a pointer that lasts as long as the table.
    const char* t(std::string s) { texte.push_back(std::move(s)); return texte.back().c_str(); }
    // Appends one row at the next free index. The id and label are copied into the table, but unit
    // and w are kept as pointers and must outlive it, as string literals and the static lists
    // above do.
    void add(std::string id, std::string label, float lo, float hi, float def, const char* unit, int art,
             const char* const* w = nullptr)
    {
        ParamZeile z {};
        z.id = t(std::move(id));
        z.label = t(std::move(label));
        z.min = lo;
        z.max = hi;
        z.standard = def;
        z.skew = 1.0f;
        z.unit = unit;
        z.art = art;
        z.auswahl = w;
        zeilen.push_back(z);
    }

    // Adds the rows in index order: for each zone its 80 stage rows and 16 zone rows, then the
    // global rows from 384 and the extra rows from 430.
    Tabelle()
    {
        struct Feld { const char* id; const char* label; float lo, hi, def; const char* unit; int art; const char* const* w; };
        // The order here is that of StufenFeld, since a field's position is its offset within the
        // stage.
        const Feld stufe[10] = {
            { "pos", "Ort", 0, 100, 0, "%", 0, nullptr },
            { "pulse", "Pulse", 1, 8, 1, "", 1, nullptr },
            { "gate", "Gate", 0, 3, 1, "", 2, gateW },
            { "ratchet", "Ratchet", 1, 4, 1, "", 1, nullptr },
            { "prob", "Wahrscheinlichkeit", 0, 100, 100, "%", 1, nullptr },
            { "stem", "Stem", 0, 4, 0, "", 2, stemW },
            { "pitch", "Tonh\xc3\xb6he", -12, 12, 0, "", 1, nullptr },
            { "rev", "R\xc3\xbc" "ckw\xc3\xa4rts", 0, 1, 0, "", 1, nullptr },
            { "vel", "Anschlag", 1, 127, 100, "", 1, nullptr },
            { "skip", "\xc3\x9c" "berspringen", 0, 1, 0, "", 1, nullptr },
        };
        // The order here is that of ZonenFeld, whose first entry is 80 because the stage rows come
        // before it.
        const Feld zone[16] = {
            { "mode", "Betriebsart", 0, 1, 0, "", 2, modeW },
            { "order", "Reihenfolge", 0, 3, 0, "", 2, orderW },
            { "len", "L\xc3\xa4nge", 1, 8, 8, "", 1, nullptr },
            { "div", "Teiler", 0, 5, 1, "", 2, divW },
            { "mute", "Stumm", 0, 1, 0, "", 1, nullptr },
            { "solo", "Solo", 0, 1, 0, "", 1, nullptr },
            { "vol", "Lautst\xc3\xa4rke", 0, 100, 80, "%", 1, nullptr },
            { "semi", "Tonh\xc3\xb6he grob", -24, 24, 0, "", 1, nullptr },
            { "gsize", "Korngr\xc3\xb6sse", 10, 500, 80, "ms", 1, nullptr },
            { "gdens", "Dichte", 1, 100, 12, "", 1, nullptr },
            { "gsprO", "Streuung Ort", 0, 2000, 0, "ms", 1, nullptr },
            { "gsprT", "Streuung Tonh\xc3\xb6he", 0, 12, 0, "", 0, nullptr },
            { "genv", "H\xc3\xbcllkurve", 0, 2, 0, "", 2, genvW },
            { "gdir", "Richtung", 0, 2, 0, "", 2, gdirW },
            { "auto", "Orte automatisch", 0, 4, 0, "", 2, autoW },
            { "snap", "Auf Schl\xc3\xa4ge rasten", 0, 1, 0, "", 1, nullptr },
        };
        for (int z = 0; z < zonen; ++z)
        {
            // Ids count zones from 0 and stages from 1, while labels use letters: the first row is
            // "a0_s1_pos", labelled "A Stufe 1 Ort".
            const std::string a = "a" + std::to_string(z);
            const std::string L(1, char('A' + z));
            // Only the position default depends on the stage: the first field gets 12.5 times the
            // stage index, which spreads the eight stages evenly from 0 to 87.5 percent.
            for (int s = 0; s < stufen; ++s)
                for (const Feld& f : stufe)
                    add(a + "_s" + std::to_string(s + 1) + "_" + f.id, L + " Stufe " + std::to_string(s + 1) + " " + f.label,
                        f.lo, f.hi, &f == &stufe[0] ? 12.5f * float(s) : f.def, f.unit, f.art, f.w);
            // Entry 4 is "mute"; its default becomes 1 for zones B to D, so by default only zone A
            // is heard.
            for (const Feld& f : zone)
                add(a + "_" + f.id, L + " " + f.label, f.lo, f.hi, (&f == &zone[4] && z > 0) ? 1.0f : f.def, f.unit, f.art, f.w);
        }
        // This is index 384 (gVol). From here on the rows must follow GlobalZeile.
        add("g_vol", "Gesamtlautst\xc3\xa4rke", 0, 100, 80, "%", 1);
        add("g_swing", "Swing", 50, 78, 50, "%", 1);
        add("g_teiler", "Puls", 0, 3, 1, "", 2, teilerW);
        add("g_tasten", "Tasten verschieben Tonh\xc3\xb6he", 0, 1, 0, "", 1);
        add("g_gleiten", "Gleiten", 0, 8, 0, "", 1);
        add("m_dest", "Modulation Ziel", 0, 9, 0, "", 2, destW);
        add("m_area", "Modulation Bereich", 0, 4, 4, "", 2, areaW);
        add("m_len", "Modulation L\xc3\xa4nge", 1, 8, 8, "", 1);
        add("m_div", "Modulation Teiler", 1, 16, 4, "", 1);
        add("m_ramp", "Modulation Rampe", 0, 1, 0, "", 1);
        // Eight rows at 394 to 401, which puts g_decay at 402 as the enum expects.
        for (int i = 1; i <= 8; ++i)
            add("m_s" + std::to_string(i), "Modulation Schritt " + std::to_string(i), -100, 100, 0, "", 1);
        add("g_decay", "Decay", 0, 100, 50, "%", 1);
        add("g_nolm", "Nolm h\xc3\xb6rt", 0, 1, 1, "", 1);
        add("tuning", "Tuning", 0, 2, 0, "", 2, tuningW);
        add("auto", "Nolm Automatisch wechseln", 0, 1, 1, "", 1);
        add("wann", "Nolm Wechsel wann", 0, 2, 0, "", 2, wannW);
        // Default roles for zones A to D as positions in rolleW: "Frei", "Bass", "Drum-Schleife"
        // and "Stimmschnipsel".
        const float rollen[4] = { 6, 0, 9, 8 };
        for (int z = 0; z < 4; ++z)
            add("rolle" + std::to_string(z), std::string("Nolm Rolle ") + char('A' + z), 0, 10, rollen[z], "", 2, rolleW);
        for (int z = 0; z < 4; ++z)
            add("schloss" + std::to_string(z), std::string("Nolm Gesperrt ") + char('A' + z), 0, 1, 0, "", 1);
        add("strenge", "Nolm Strenge der Auswahl", 0, 100, 50, "%", 1);
        add("gespielt", "Nolm Gespieltes z\xc3\xa4hlt", 0, 100, 50, "%", 1);
        add("umstimm", "Nolm Max. Umstimmung", 0, 12, 3, "st", 1);
        add("tempotol", "Nolm Tempo-Toleranz", 1, 10, 4, "%", 1);
        add("unsicher", "Nolm Auch unsichere Tonarten", 0, 1, 0, "", 1);
        add("g_folgen", "Follow Tessick", 0, 1, 1, "", 1);
        for (int z = 0; z < 4; ++z)
            add("sperre_sound" + std::to_string(z), std::string("Nolm Gesperrt Sound ") + char('A' + z), 0, 1, 0, "", 1);
        for (int z = 0; z < 4; ++z)
            add("sperre_steps" + std::to_string(z), std::string("Nolm Gesperrt Steps ") + char('A' + z), 0, 1, 0, "", 1);
        add("sperre_global", "Nolm Gesperrt Global", 0, 1, 0, "", 1);
        add("octave", "Device Octave", -3, 3, 0, "st", 0);
        add("x_hoer_b", "Preview Area", 0, 3, 0, "", 1);
        add("x_hoer_ort", "Preview Position", 0, 100, 0, "%", 1);
        add("x_hoer_n", "Preview Trigger", 0, 1000000000.0f, 0, "", 1);
    }
};

// The static local is built by the first caller, which pays for the allocations; the language
// makes concurrent first calls wait for it.
const Tabelle& tabelle()
{
    static const Tabelle t;
    return t;
}

// Rounds to the nearest whole number before comparing, so 0.5 up to just below 1.5 counts as on,
// and NaN as off.
bool an(float v) { return std::floor(v + 0.5f) == 1.0f; }
} // namespace

const vyxquib::ParamZeile& zeile(int i) { return tabelle().zeilen[size_t(i)]; }

int indexVon(const char* id) { return vyxquib::paramSuchen(id, tabelle().zeilen.data(), paramZahl); }

// Maps a row to one of three locks per zone or to the global lock, and reads that lock from w. The
// array must be a full one indexed like the table, since the locks lie as high as index 429.
bool istGesperrt(int i, const float* w)
{
    if (i < 384)
    {
        // For example row 200 gives zone 2 and offset 8, a stage row, so w[427], the steps lock of
        // zone C, decides.
        const int z = i / zonenZeilen, k = i % zonenZeilen;
        if (k < 80 || k == kOrder || k == kLen || k == kDiv || k == kAuto || k == kSnap)
            return an(w[sperreSteps0 + z]);
        // Mute and solo have a lock of their own, apart from steps and sound.
        if (k == kMute || k == kSolo)
            return an(w[schloss0 + z]);
        // What remains of the zone rows is mode, volume, pitch, the grain rows and direction.
        return an(w[sperreSound0 + z]);
    }
    // The range from mDest to gDecay takes in the modulation rows and its eight steps.
    if (i == gSwing || i == gTeiler || (i >= mDest && i <= gDecay))
        return an(w[sperreGlobal]);
    // Other rows have no lock, the lock rows themselves included.
    return false;
}

// Choices and switches have no useful value in between, so a glide leaves them until its end.
bool gleitetStetig(int i)
{
    if (i < 384)
    {
        const int k = i % zonenZeilen;
        // Among the ten fields of a stage only the position glides.
        if (k < 80)
            return k % 10 == fPos;
        return k == kVol || k == kSemi || k == kGsize || k == kGdens || k == kGsprO || k == kGsprT;
    }
    return i == gSwing || (i >= mS1 && i < mS1 + 8);
}

} // namespace grebbin
