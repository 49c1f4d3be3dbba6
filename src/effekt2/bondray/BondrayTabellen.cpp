// Parameter rows, choice labels, curve defaults and the 34 factory presets of the rhythmic echo.
// The presets are kept as a readable table: 20 values per row (the columns below) and the
// curve points that differ from the defaults, written as ranges ("Repeat: 48-55 = 0.47")
// or, for the 8-point tap curves, as all eight values.
#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>
#include <vector>
#include "Bondray.h"
#include "modul/TextZahl.h"

namespace bondray
{

namespace
{
using vyxquib::ParamInfo;

// The row order is the parameter index, because paramZeile looks rows up by position and the p
// constants index the same arrays. Moving a row without its constant would give every later
// parameter the wrong range and default. Choice parameters use whole numbers from 0, so their
// upper limit must stay one below the number of labels in the matching list.
const ParamInfo zeilen[paramZahl] = {
    {"route", "Route", 0, 2, 0, 1, ""},          {"mix", "Mix", 0, 100, 100, 1, "%"},
    {"output", "Output", -24, 12, -4, 1, "dB"},  {"smooth", "Smooth", 2, 10, 4, 1, "ms"},
    {"swing", "Swing", 0, 75, 0, 1, "%"},        {"length", "Length", 0, 2, 0, 1, ""},
    {"grid", "Grid", 0, 5, 1, 1, ""},            {"chance", "Chance", 0, 100, 0, 1, "%"},
    {"slice_mix", "Slice Mix", 0, 100, 100, 1, "%"}, {"hold", "Hold", 0, 1, 0, 1, ""},
    {"time", "Time", 0, 11, 5, 1, ""},           {"feedback", "Feedback", 0, 95, 30, 1, "%"},
    {"spread", "Spread", 0, 100, 50, 1, "%"},    {"drive", "Drive", 0, 100, 0, 1, "%"},
    {"wow", "Wow", 0, 100, 0, 1, "%"},           {"rev", "Rev", 0, 100, 0, 1, "%"},
    {"duck", "Duck", 0, 100, 0, 1, "%"},         {"freeze", "Freeze", 0, 1, 0, 1, ""},
    {"taps", "Taps", 1, 8, 4, 1, ""},            {"echo_mix", "Echo Mix", 0, 100, 50, 1, "%"},
    {"step_mode", "Step Mode", 0, 1, 0, 1, ""},  {"snap", "Snap", 0, 100, 0, 1, "%"},
    {"decay", "Decay", 0, 60, 12, 1, "%"},       {"fall", "Fall", 0, 12, 0, 1, "st"},
    {"reach", "Reach", 0, 2, 0, 1, ""},
};

// The position of a label is the stored value, and nullptr ends each list for readers that do not
// know its length. New entries inserted in the middle would change the meaning of the numbers in
// the preset table.
const char* const routen[] = {"Slice > Echo", "Echo > Slice", "Parallel", nullptr};
const char* const laengen[] = {"1 bar", "2 bars", "4 bars", nullptr};
const char* const raster[] = {"1/8", "1/16", "1/32", "1/8T", "1/16T", "1/32T", nullptr};
// Twelve labels for the values 0 to 11, ordered from short to long; the default 5 is "1/8".
const char* const zeiten[] = {"1/32", "1/16T", "1/16", "1/8T", "1/16.", "1/8", "1/4T", "1/8.", "1/4", "1/2T", "1/4.", "1/2", nullptr};
const char* const aus_an[] = {"Off", "On", nullptr};
const char* const schrittArten[] = {"Scale", "Chord", nullptr};
// The event code turns the value into bars as 2 to the power of reach, so these three labels must
// stand for 1, 2 and 4 in this order.
const char* const reichweiten[] = {"1 bar", "2 bars", "4 bars", nullptr};

// kurvenText finds a curve by comparing these names exactly, including case, and uses the position
// as the curve index. A renamed entry makes each preset text that mentions it unreadable from that
// group on.
const char* const kurvenNamen[kurvenZahl] = {"Repeat", "Reverse", "Pitch", "Gate", "Send", "Step",
                                              "Level", "Tone", "Bounce", "Chord", "Split", "Foreshadow"};

// The columns of a row, in this order; mix and slice_mix are 100, hold, freeze and step_mode 0.
constexpr int spalten[20] = {pRoute, pOutput, pSmooth, pSwing, pLength, pGrid, pChance, pTime, pFeedback, pSpread,
                             pDrive, pWow, pRev, pDuck, pTaps, pEchoMix, pSnap, pDecay, pFall, pReach};

// One preset as text; the Presets constructor turns it into numbers.
struct Zeile
{
    const char* name;
    // Twenty numbers separated by spaces, assigned by position through spalten.
    const char* werte;
    // Curve changes applied on top of the defaults, with groups separated by semicolons.
    const char* kurven;
};

// The row position is the preset number. In "Stutter Roll" the eighth value 5 selects the time
// "1/8", followed by feedback 25 and spread 40, and the fifteenth and sixteenth give 3 taps at an
// echo mix of 25. In its curve text, three ranges set points 48 to 63 of Repeat and leave 0 to 47
// at their default.
const Zeile tabelle[presetZahl] = {
    {"Init", "0 -4 4 0 0 1 0 5 30 50 0 0 0 0 4 50 0 12 0 0", ""},
    {"Stutter Roll", "0 -3 4 0 0 1 0 5 25 40 0 0 0 0 3 25 0 12 0 0", "Repeat: 48-55 = 0.47, 56-59 = 0.62, 60-63 = 0.95"},
    {"Tape Stop Fill", "0 -3 4 0 0 1 0 8 25 40 0 15 0 0 2 25 0 12 0 0", "Repeat: 32-63 = 0.47; Pitch: 50-63 = 0"},
    {"Reverse Snare Echo", "0 -4 4 0 0 0 0 7 45 70 0 10 40 0 5 35 0 12 0 0",
     "Repeat: 56-63 = 0.47; Reverse: 8-15 = 1, 40-47 = 1; Tone: 0.9 0.8 0.7 0.6 0.55 0.5 0.45 0.4"},
    {"Scale Arp Echo", "0 -4 4 0 0 1 0 4 35 60 0 0 0 0 6 55 0 12 0 0",
     "Step: 0.65 0.79 1 0.65 0.79 1 0.65 0.79; Level: 0.8 0.8 0.8 0.6 0.6 0.6 0.4 0.4"},
    {"Falling Steps", "0 -4 4 0 0 1 0 5 40 50 0 0 0 0 7 50 0 12 0 0",
     "Step: 0.44 0.37 0.3 0.23 0.16 0.09 0.02 0.02; Tone: 1 0.9 0.8 0.7 0.6 0.5 0.45 0.4"},
    {"Dub Throw", "0 -6 4 0 0 1 0 10 70 60 20 30 0 0 3 60 0 12 0 0",
     "Send: 0-47 = 0, 56-63 = 0; Tone: 0.5 0.4 0.35 0.3 0.3 0.3 0.3 0.3"},
    {"Trance Gate Echo", "0 -3 4 0 0 1 0 5 40 60 0 0 0 0 4 45 0 12 0 0",
     "Gate: 4-7 = 0, 12-15 = 0, 20-23 = 0, 28-31 = 0, 36-39 = 0, 44-47 = 0, 52-55 = 0, 60-63 = 0"},
    {"Glitch Chop", "0 -4 3 0 0 2 35 3 25 70 10 0 0 0 3 30 0 12 0 0",
     "Repeat: 0-1 = 0.62, 2-3 = 0.77, 4-5 = 0.62, 8-9 = 0.77, 10-11 = 0.62, 12-13 = 0.77, 14-17 = 0.62, 18-19 = 0.77, "
     "20-21 = 0.62, 24-25 = 0.77, 26-27 = 0.62, 28-29 = 0.77, 30-33 = 0.62, 34-35 = 0.77, 36-37 = 0.62, 40-41 = 0.77, "
     "42-43 = 0.62, 44-45 = 0.77, 46-49 = 0.62, 50-51 = 0.77, 52-53 = 0.62, 56-57 = 0.77, 58-59 = 0.62, 60-61 = 0.77, "
     "62-63 = 0.62; Reverse: 4-5 = 1, 10-11 = 1, 20-21 = 1, 26-27 = 1, 36-37 = 1, 42-43 = 1, 52-53 = 1, 58-59 = 1; "
     "Pitch: 2-3 = 0.65, 6-7 = 0.3, 10-11 = 0.65, 14-15 = 0.3, 18-19 = 0.65, 22-23 = 0.3, 26-27 = 0.65, 30-31 = 0.3, "
     "34-35 = 0.65, 38-39 = 0.3, 42-43 = 0.65, 46-47 = 0.3, 50-51 = 0.65, 54-55 = 0.3, 58-59 = 0.65, 62-63 = 0.3"},
    {"Half Time Fill", "0 -3 4 0 0 0 0 8 30 40 0 10 0 0 2 30 0 12 0 0", "Repeat: 32-63 = 0.17; Pitch: 32-63 = 0.16"},
    {"Ping Pong Fifths", "0 -5 4 0 0 1 0 7 50 100 0 0 0 0 6 50 0 12 0 0",
     "Step: 1 0.51 1 0.51 1 0.51 1 0.51; Level: 0.9 0.8 0.7 0.6 0.5 0.4 0.3 0.2"},
    {"Frozen Bar", "0 -3 4 0 0 0 0 8 30 50 0 10 0 0 3 30 0 12 0 0", "Repeat: 0-59 = 0.17"},
    {"Granular Roll", "0 -4 3 0 0 2 30 3 25 60 0 40 0 0 3 25 0 12 0 0",
     "Repeat: 0-63 = 0.77; Pitch: 2-3 = 0.65, 4-5 = 0.37, 6-7 = 0.79, 10-11 = 0.23, 12-13 = 0.65, 14-15 = 0.37, "
     "18-19 = 0.65, 20-21 = 0.37, 22-23 = 0.79, 26-27 = 0.23, 28-29 = 0.65, 30-31 = 0.37, 34-35 = 0.65, 36-37 = 0.37, "
     "38-39 = 0.79, 42-43 = 0.23, 44-45 = 0.65, 46-47 = 0.37, 50-51 = 0.65, 52-53 = 0.37, 54-55 = 0.79, 58-59 = 0.23, "
     "60-61 = 0.65, 62-63 = 0.37"},
    {"Swing Stutter", "0 -4 4 60 0 0 0 3 30 50 0 0 0 0 3 30 0 12 0 0",
     "Repeat: 0-7 = 0.62, 16-23 = 0.62, 24-31 = 0.47, 32-39 = 0.62, 48-55 = 0.62, 56-63 = 0.47"},
    {"Pump Echo", "0 -4 4 0 0 1 0 5 55 60 0 0 0 80 5 55 0 12 0 0", ""},
    {"Backwards Tails", "0 -5 4 0 0 1 0 7 55 70 0 20 100 0 4 50 0 12 0 0", "Tone: 0.9 0.8 0.7 0.6 0.55 0.5 0.45 0.4"},
    {"Rising Steps", "0 -4 4 0 0 1 0 4 35 50 0 0 0 0 7 50 0 12 0 0", "Step: 0.58 0.65 0.72 0.79 0.86 0.93 1 1"},
    {"Slap Drive", "1 -6 4 0 0 1 0 4 20 30 60 20 0 0 2 45 0 12 0 0", "Repeat: 48-63 = 0.32"},
    {"Gate Stairs", "0 -4 4 0 0 1 0 5 35 50 0 0 0 0 4 40 0 12 0 0",
     "Repeat: 0-63 = 0.47; Gate: 4-7 = 0.7, 8-11 = 0.45, 12-15 = 0.2, 20-23 = 0.7, 24-27 = 0.45, 28-31 = 0.2, "
     "36-39 = 0.7, 40-43 = 0.45, 44-47 = 0.2, 52-55 = 0.7, 56-59 = 0.45, 60-63 = 0.2"},
    {"Tape Wobble", "0 -5 4 0 0 1 0 5 55 60 30 80 0 0 4 50 0 12 0 0", "Tone: 0.6 0.5 0.45 0.4 0.35 0.3 0.3 0.3"},
    {"Stutter Reverse Mix", "0 -4 4 0 0 1 0 5 30 50 0 0 0 0 3 30 0 12 0 0",
     "Repeat: 0-63 = 0.32; Reverse: 8-15 = 1, 24-31 = 1, 40-47 = 1, 56-63 = 1"},
    {"Drop Fill", "0 -3 4 0 1 1 0 5 30 50 0 0 0 0 3 30 0 12 0 0", "Repeat: 48-55 = 0.47, 56-59 = 0.62, 60-63 = 0.95"},
    {"Triplet Skip", "0 -4 4 0 0 3 0 3 40 60 0 0 0 0 5 40 0 12 0 0",
     "Repeat: 0-4 = 0.62, 11-15 = 0.77, 16-20 = 0.62, 27-31 = 0.77, 32-36 = 0.62, 43-47 = 0.77, 48-52 = 0.62, "
     "59-63 = 0.77; Gate: 11-15 = 0.6, 27-31 = 0.6, 43-47 = 0.6, 59-63 = 0.6"},
    {"Pitch Staircase", "0 -3 4 0 0 1 0 5 30 50 0 0 0 0 3 30 0 12 0 0",
     "Repeat: 32-63 = 0.47; Pitch: 40-47 = 0.65, 48-55 = 0.79, 56-63 = 1"},
    {"Ghost Taps", "0 -4 4 0 0 1 0 4 60 100 0 20 0 0 8 40 0 12 0 0",
     "Level: 0.5 0.4 0.4 0.3 0.3 0.25 0.2 0.2; Tone: 0.5 0.45 0.4 0.4 0.35 0.35 0.3 0.3"},
    {"Parallel Chop Echo", "2 -5 4 0 0 1 20 7 45 70 0 10 0 0 5 50 0 12 0 0",
     "Repeat: 0-3 = 0.62, 4-7 = 0.77, 12-15 = 0.62, 16-19 = 0.77, 20-23 = 0.62, 28-31 = 0.77, 32-35 = 0.62, "
     "36-39 = 0.77, 44-47 = 0.62, 48-51 = 0.77, 52-55 = 0.62, 60-63 = 0.77; Step: 0.51 0.86 0.51 1 0.51 0.86 0.51 1"},
    {"Bounce Fill", "0 -3 4 0 1 1 0 5 25 40 0 0 0 0 3 25 0 15 0 0", "Bounce: 24-31 = 1, 48-63 = 1"},
    {"Falling Ball", "0 -3 4 0 1 1 0 5 25 40 0 0 0 0 3 25 0 28 2 0", "Bounce: 24-31 = 1, 40-63 = 1"},
    {"Chord Roll", "0 -3 4 0 1 1 0 5 25 40 0 0 0 0 3 25 0 12 0 0", "Chord: 24-31 = 1, 48-63 = 1"},
    {"Three Band Split", "0 -4 4 0 1 1 0 5 25 40 0 0 0 0 3 25 0 12 0 0", "Split: 24-31 = 0.5, 48-63 = 0.5"},
    {"Foreshadow Bar", "0 -4 4 0 1 1 0 5 25 40 0 0 0 0 3 25 0 12 0 0", "Foreshadow: 28-31 = 1, 60-63 = 1"},
    {"Snap Roll", "0 -3 4 0 1 1 0 5 25 40 0 0 0 0 3 25 60 12 0 0",
     "Repeat: 24-31 = 0.47, 48-55 = 0.32, 56-59 = 0.47, 60-63 = 0.62"},
    {"Ball Chord Mix", "0 -4 4 0 1 1 0 5 30 50 0 0 0 0 4 30 40 18 1 0",
     "Repeat: 24-31 = 0.47; Bounce: 48-63 = 1; Chord: 24-31 = 1, 48-63 = 1"},
    {"Split Ahead", "0 -4 4 0 1 1 0 5 25 40 0 0 0 0 3 25 0 12 0 1",
     "Repeat: 48-55 = 0.47; Split: 24-31 = 0.7, 48-55 = 0.5; Foreshadow: 60-63 = 1"},
};

// Builds the curves as one flat array, each in its own stretch from kurvenStart(c) on. Every curve
// is first filled with one value, in the order of kurvenNamen: full for Gate, Send and Tone, about
// the middle for Pitch and Step, zero for the rest.
std::array<float, kurvenWerte> vorgabenBauen()
{
    std::array<float, kurvenWerte> k{};
    const float vorgabe[kurvenZahl] = {0, 0, 0.51f, 1, 1, 0.5f, 0, 1, 0, 0, 0, 0};
    for (int c = 0; c < kurvenZahl; ++c)
        std::fill_n(k.begin() + kurvenStart(c), kurvenPunkte(c), vorgabe[c]);
    // Level is the exception to the flat fill: its eight taps get quieter one by one. The copy
    // must come after the loop, which would otherwise reset them to 0.
    const float pegel[8] = {0.9f, 0.75f, 0.6f, 0.48f, 0.38f, 0.3f, 0.24f, 0.19f};
    std::copy(pegel, pegel + 8, k.begin() + kurvenStart(kLevel));
    return k;
}

// Cuts s at each separator, trims the pieces and drops empty ones, so doubled spaces or a trailing
// semicolon do no harm. The pieces are views into s, so the text must outlive the result.
std::vector<std::string_view> teilen(std::string_view s, char trenner)
{
    std::vector<std::string_view> teile;
    size_t a = 0;
    // Runs one step past the last character, so the final piece is closed without a separator
    // after it.
    for (size_t i = 0; i <= s.size(); ++i)
        if (i == s.size() || s[i] == trenner)
        {
            const auto t = vyxquib::trimmen(s.substr(a, i - a));
            if (!t.empty()) teile.push_back(t);
            a = i + 1;
        }
    return teile;
}

// Applies "Name: a-b = v, ..." or "Name: v0 .. v7" groups; false on any unreadable part.
bool kurvenText(std::string_view text, float* k)
{
    // Values are written while parsing, so a false result can leave k partly changed by the groups
    // before the error. Text without any group returns true and changes nothing.
    for (auto gruppe : teilen(text, ';'))
    {
        const size_t doppel = gruppe.find(':');
        if (doppel == std::string_view::npos) return false;
        const auto name = vyxquib::trimmen(gruppe.substr(0, doppel));
        // Stays -1 for an unknown name, which rejects the text instead of writing to a wrong
        // curve.
        int c = -1;
        for (int i = 0; i < kurvenZahl; ++i)
            if (name == kurvenNamen[i]) c = i;
        if (c < 0) return false;
        const auto rest = gruppe.substr(doppel + 1);
        float* ziel = k + kurvenStart(c);
        // The number of points decides which notation is expected: curves with 8 points take a
        // plain list, the others take ranges. Using the wrong form for a curve makes the text
        // unreadable.
        if (kurvenPunkte(c) == 8)
        {
            const auto werte = teilen(rest, ' ');
            // A list must name all eight taps; a shorter one would leave the rest at their old
            // values unnoticed.
            if (werte.size() != 8) return false;
            for (int i = 0; i < 8; ++i)
                if (!vyxquib::zahlLesen(werte[(size_t) i], ziel[i])) return false;
            continue;
        }
        // For "48-55 = 0.47" the dash is at 2 and the equals sign at 6: von is 48, bis is 55 and v
        // is 0.47.
        for (auto bereich : teilen(rest, ','))
        {
            const size_t gleich = bereich.find('=');
            const size_t strich = bereich.find('-');
            double von, bis;
            float v;
            // The first dash has to stand before the equals sign. This also keeps the length
            // passed to substr below from going negative, and it makes a single point without a
            // dash invalid.
            if (gleich == std::string_view::npos || strich == std::string_view::npos || strich > gleich) return false;
            if (!vyxquib::zahlLesen(bereich.substr(0, strich), von) || !vyxquib::zahlLesen(bereich.substr(strich + 1, gleich - strich - 1), bis)
                || !vyxquib::zahlLesen(bereich.substr(gleich + 1), v))
                return false;
            // Keeps the writes below inside the curve, which needs at least 64 points for this
            // bound to hold. A reversed range is an error rather than an empty one.
            if (von < 0 || bis > 63 || von > bis) return false;
            // Both ends are included, so 48-55 sets eight points. Where ranges overlap, the later
            // one wins.
            for (int i = (int) von; i <= (int) bis; ++i) ziel[i] = v;
        }
    }
    return true;
}

// Owns the numbers of all presets. The entries in zeilen refer to werte and kurven of this same
// object, so a copy could end up pointing at the original's arrays; the one instance in presets()
// is handed out by reference.
struct Presets
{
    float werte[presetZahl][paramZahl];
    float kurven[presetZahl][kurvenWerte];
    BondrayPreset zeilen[presetZahl];
    Presets()
    {
        const auto vorgabe = vorgabenBauen();
        for (int z = 0; z < presetZahl; ++z)
        {
            // The defaults come first, so parameters without a column, or missing at the end of a
            // row, still have a valid value. Inside this struct zeilen means the member, so the
            // parameter table is reached through paramZeile.
            for (int i = 0; i < paramZahl; ++i) werte[z][i] = bondray::paramZeile(i).standard;
            // These five have no column in the table and get the same value in each preset.
            werte[z][pMix] = werte[z][pSliceMix] = 100;
            werte[z][pHold] = werte[z][pFreeze] = werte[z][pStepMode] = 0;
            const auto spalte = teilen(tabelle[z].werte, ' ');
            // The s-th number goes to the parameter named in spalten[s]: the third, s = 2, is
            // pSmooth. Numbers beyond the twentieth are ignored.
            for (size_t s = 0; s < spalte.size() && s < 20; ++s)
                vyxquib::zahlLesen(spalte[s], werte[z][spalten[s]]);
            // The full default set must be in place before the text is applied, since kurvenText
            // writes just the points it names.
            std::copy(vorgabe.begin(), vorgabe.end(), kurven[z]);
            kurvenText(tabelle[z].kurven, kurven[z]);
            zeilen[z] = {tabelle[z].name, paramZahl, werte[z], kurven[z]};
        }
    }
};

const Presets& presets()
{
    // Built on the first call and kept until the program ends, so the references and pointers
    // handed out stay valid. Initialisation of a local static is thread-safe, but that first call
    // parses the whole table and allocates memory.
    static const Presets p;
    return p;
}
} // namespace

// An index outside the table is moved to the nearest end, so callers get a row in any case; -1
// gives "route".
const ParamInfo& paramZeile(int i) { return zeilen[std::clamp(i, 0, paramZahl - 1)]; }

// Returns nullptr for a parameter without labels, which callers must check before walking the
// list.
const char* const* paramAuswahl(int i)
{
    switch (i)
    {
    case pRoute: return routen;
    case pLength: return laengen;
    case pGrid: return raster;
    case pTime: return zeiten;
    case pHold: case pFreeze: return aus_an;
    case pStepMode: return schrittArten;
    case pReach: return reichweiten;
    default: return nullptr;
    }
}

// Clamps like paramZeile. The first call from anywhere builds all presets.
const BondrayPreset& presetZeile(int zeile) { return presets().zeilen[std::clamp(zeile, 0, presetZahl - 1)]; }

const float* kurvenVorgaben()
{
    // Kept in a static so the returned pointer stays valid; the values lie in the same flat layout
    // as a preset's curves.
    static const auto k = vorgabenBauen();
    return k.data();
}

// Reads one preset table row's curve text into k; exposed for the table's own test.
bool presetKurvenText(const char* text, float* k) { return kurvenText(text, k); }
const char* presetKurvenQuelle(int zeile) { return tabelle[std::clamp(zeile, 0, presetZahl - 1)].kurven; }
const char* presetWerteQuelle(int zeile) { return tabelle[std::clamp(zeile, 0, presetZahl - 1)].werte; }

// Maps a step number to a fixed value from 0 up to but not including 1. No state is kept, so the
// same k gives the same answer on every pass and in every caller; bounceSchema relies on this to
// look ahead at steps not yet played.
float zufall(int64_t k)
{
    // The mixing uses unsigned 32-bit arithmetic, where overflow wraps in a defined way. The cast
    // keeps the low 32 bits of k, so negative steps work too.
    uint32_t u = 12345u + (uint32_t) k * 2654435761u;
    u ^= u >> 16;
    u *= 2146121005u;
    u ^= u >> 15;
    u *= 2221713035u;
    u ^= u >> 16;
    // The upper 24 bits fit a float exactly. The largest result is 16777215 / 16777216, so
    // rounding cannot produce 1.0, and with chance 0 the test zufall(k) < chance never succeeds.
    return (float) ((double) (u >> 8) * (1.0 / 16777216.0));
}

} // namespace bondray
