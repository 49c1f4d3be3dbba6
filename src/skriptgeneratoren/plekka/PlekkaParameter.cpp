/*
 * Constant tables for the parameters, factory programs, chord progressions and gesture labels,
 * with the small functions that read them. The lookups clamp or wrap their index, so a bad index
 * yields a valid row instead of a read past the table. Row order carries the meaning: enum Param,
 * the parameter values and the gesture numbers serve directly as indices. Nothing here changes
 * shared state.
 */
#include "PlekkaParameter.h"

#include <algorithm>

namespace vyxplekka
{
namespace
{
using vyxquib::ParamZeile;
using vyxquib::paramAuswahl;
using vyxquib::paramGanz;
using vyxquib::paramStetig;

const char* const modusNamen[] = {"Auto", "MIDI", "Latch", nullptr};
const char* const voicingNamen[] = {"Open", "Barre", "Power", "Funk", "Drop", nullptr};
const char* const rateNamen[] = {"1/4", "1/8", "1/16", "1/16T", nullptr};
const char* const klangNamen[] = {"Pure", "Wood", "Clean", "Amp", nullptr};
// Serves both as the choices of the progression parameter and as the source of progressionsName,
// so its order must match the rows of progressionen.
const char* const progNamen[] = {"Marvish", "Anthem", "Funk 9", "Power", "Indie", "Minor", "Pellis", "Drone", nullptr};
const char* const zielNamen[] = {"Auto", "MPE", "CC", nullptr};
const char* const muteNamen[] = {"Off", "On", nullptr};

// Rows stand in the order of enum Param: pCapo is 13 and picks the fourteenth row, capo. Moving a
// row without the enum would give a parameter another one's range.
const ParamZeile zeilen[paramZahl] = {
    {{"mode", "Input Mode", 0, 2, 0, 1, ""}, paramAuswahl, modusNamen},
    {{"voicing", "Voicing", 0, 4, 0, 1, ""}, paramAuswahl, voicingNamen},
    {{"rate", "Rate", 0, 3, 2, 1, ""}, paramAuswahl, rateNamen},
    {{"steps", "Steps", 4, 16, 16, 1, ""}, paramGanz, nullptr},
    {{"swing", "Swing", 0, 100, 0, 1, "%"}, paramStetig, nullptr},
    {{"plekka", "Plekka Speed", 4, 600, 26, 2.2f, "ms"}, paramStetig, nullptr},
    {{"pos", "Pick Pos", 0, 100, 30, 1, "%"}, paramStetig, nullptr},
    {{"tight", "Tightness", 0, 100, 62, 1, "%"}, paramStetig, nullptr},
    {{"snap", "Pick Snap", 0, 100, 65, 1, "%"}, paramStetig, nullptr},
    {{"human", "Humanize", 0, 100, 35, 1, "%"}, paramStetig, nullptr},
    {{"body", "Guitar Tone", 0, 3, 1, 1, ""}, paramAuswahl, klangNamen},
    {{"drive", "Drive", 0, 100, 0, 1, "%"}, paramStetig, nullptr},
    {{"prog", "Progression", 0, 7, 0, 1, ""}, paramAuswahl, progNamen},
    {{"capo", "Capo", -12, 12, 0, 1, "st"}, paramGanz, nullptr},
    {{"out", "Target Mode", 0, 2, 0, 1, ""}, paramAuswahl, zielNamen},
    {{"vel", "Velocity", 25, 150, 100, 1, "%"}, paramStetig, nullptr},
    {{"mute", "Mute", 0, 1, 0, 1, ""}, paramAuswahl, muteNamen},
};

const Programm programme[presetZahl] = {
#include "PlekkaPresetTabelle.inc"
};

const ProgressionsAkkord progressionen[progressionZahl][4] = {
    {{4, 4}, {7, 0}, {2, 6}, {0, 7}},   // Em7 G Dsus4 Cadd9
    {{0, 0}, {7, 0}, {9, 4}, {5, 7}},   // C G Am7 Fadd9
    {{4, 5}, {4, 5}, {9, 5}, {3, 5}},   // E9 E9 A9 Eb9
    {{4, 8}, {7, 8}, {9, 8}, {0, 8}},   // E5 G5 A5 C5
    {{9, 1}, {5, 3}, {0, 0}, {7, 0}},   // Am Fmaj7 C G
    {{9, 1}, {2, 4}, {4, 2}, {9, 1}},   // Am Dm7 E7 Am
    {{2, 4}, {7, 5}, {0, 3}, {9, 2}},   // Dm7 G9 Cmaj7 A7
    {{4, 7}, {4, 6}, {0, 7}, {7, 6}},   // Eadd9 Esus4 Cadd9 Gsus4
};

const char* const anschlagsNamen[15] = {"Ring", "Down", "Up", "Soft down", "Ghost up", "Palm mute", "Chuck", "Stop",
                                        "String 1", "String 2", "String 3", "String 4", "String 5", "String 6", "Hammer"};
} // namespace

const ParamZeile& paramZeile(int i) { return zeilen[std::clamp(i, 0, paramZahl - 1)]; }

// Must agree with the rows marked paramAuswahl or paramGanz above; a new parameter of either kind
// has to be added here too.
bool istGanz(int i)
{
    return i == pModus || i == pVoicing || i == pRate || i == pSchritte || i == pKlang || i == pProgression
           || i == pCapo || i == pZiel || i == pMute;
}

const Programm& programm(int i) { return programme[std::clamp(i, 0, presetZahl - 1)]; }

Schritt schrittBegrenzt(int art, int staerke, int gate)
{
    Schritt s;
    // The clamps work on the int before the cast to eight bits; cast first, a strength of 300
    // would wrap to 44 instead of stopping at 127.
    s.art = (uint8_t) std::clamp(art, 0, 14);
    s.staerke = (uint8_t) std::clamp(staerke, 1, 127);
    s.gate = (uint8_t) std::clamp(gate, 15, 180);
    return s;
}

ProgressionsAkkord progressionsAkkord(int r, int b)
{
    // The C++ remainder keeps the sign, so 4 is added before a second one: bar -1 gives -1, then
    // 3, the last chord; bar 5 gives 1.
    return progressionen[std::clamp(r, 0, progressionZahl - 1)][((b % 4) + 4) % 4];
}

const char* progressionsName(int r) { return progNamen[std::clamp(r, 0, progressionZahl - 1)]; }

const char* anschlagsName(int art) { return anschlagsNamen[std::clamp(art, 0, 14)]; }

} // namespace vyxplekka
