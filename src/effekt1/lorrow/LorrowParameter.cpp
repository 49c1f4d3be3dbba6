/*
 * Holds the reverb's parameter rows as one constant table that the engine and the preset parser
 * read through lorrowParameter(). A row's position is the index used by setzeParam and the preset
 * pairs, while dspIndex names the state block's input. The two differ from "lines" (row 19, input
 * 20) to "lfo_target" (row 22, input 23); "follow" takes a row without an input, so they agree
 * again from "shimmer" (24) on.
 */
#include "LorrowParameter.h"

namespace vyxquib
{
namespace
{
// A label's position is the parameter value: 1 to 4 are the cases of LorrowZustand::stufe, and 0
// passes the signal through.
const char* const nichtlinear[] = {"Off", "Sat", "Ring", "Rect", "Shift", nullptr};
const char* const matrixArt[] = {"Hadamard", "Householder", nullptr};
const char* const schalter[] = {"Off", "On", nullptr};
// The value is a position, not a line count: the default 1 means 8 lines.
const char* const linienZahl[] = {"4", "8", "16", nullptr};
const char* const lfoZiel[] = {"Size", "Tone", "Shift", nullptr};
// The text is not parsed; steuern() maps positions 0 to 3 to 12, 7, -12 and 19 semitones, so both
// orders must agree.
const char* const schimmerIntervall[] = {"+12", "+7", "-12", "+19", nullptr};

// 0 stays free, as paramArt returns it for an index outside the table.
constexpr int stetig = 1, wahl = 2, umschalter = 3;

// Minimum and maximum also bound what reaches the DSP, except for "shift", which the engine limits
// to -24..24 instead of its row's -12..12. The array size is fixed, so a forgotten row would be
// zero-filled, with a null id that the strcmp calls cannot take.
const LorrowParam tabelle[lorrowParamZahl] = {
    {{"mode", "Nonlinearity", 0, 4, 0, 1, ""}, 0, wahl, nichtlinear},
    {{"amount", "Nonlinearity Amount", 0, 100, 50, 1, "%"}, 1, stetig, nullptr},
    {{"mode2", "Second Nonlinearity", 0, 4, 0, 1, ""}, 2, wahl, nichtlinear},
    {{"amount2", "Second Nonlinearity Amount", 0, 100, 50, 1, "%"}, 3, stetig, nullptr},
    {{"ring_hz", "Ring Frequency", 20, 2000, 220, 1, "Hz"}, 4, stetig, nullptr},
    {{"ring_hz2", "Second Ring Frequency", 20, 2000, 220, 1, "Hz"}, 5, stetig, nullptr},
    {{"shape", "Rectifier Shape", 0, 100, 50, 1, "%"}, 6, stetig, nullptr},
    {{"shift", "Shift Semitones", -12, 12, 12, 1, "st"}, 7, stetig, nullptr},
    {{"matrix", "Feedback Matrix", 0, 1, 0, 1, ""}, 8, wahl, matrixArt},
    {{"wet", "Dry/Wet", 0, 100, 40, 1, "%"}, 9, stetig, nullptr},
    {{"size", "Room Size", 5, 100, 60, 1, "%"}, 10, stetig, nullptr},
    {{"decay", "Decay", 0, 100, 50, 1, "%"}, 11, stetig, nullptr},
    {{"tone", "Damping Tone", 0, 100, 60, 1, "%"}, 12, stetig, nullptr},
    {{"predelay", "Pre-Delay", 0, 500, 10, 1, "ms"}, 13, stetig, nullptr},
    {{"width", "Stereo Width", 0, 200, 100, 1, "%"}, 14, stetig, nullptr},
    {{"moddepth", "Modulation Depth", 0, 100, 20, 1, "%"}, 15, stetig, nullptr},
    {{"freeze", "Freeze", 0, 1, 0, 1, ""}, 16, umschalter, schalter},
    {{"gain", "Output Gain", -24, 24, 0, 1, "dB"}, 17, stetig, nullptr},
    {{"limit", "Output Limiter", 0, 1, 0, 1, ""}, 18, umschalter, schalter},
    // Input 19 of the state block belongs to no row and stays 0.
    {{"lines", "Delay Lines", 0, 2, 1, 1, ""}, 20, wahl, linienZahl},
    {{"lfo_rate", "LFO Rate", 0, 100, 40, 1, "%"}, 21, stetig, nullptr},
    {{"lfo_depth", "LFO Depth", 0, 100, 0, 1, "%"}, 22, stetig, nullptr},
    {{"lfo_target", "LFO Target", 0, 2, 1, 1, ""}, 23, wahl, lfoZiel},
    // Stored and saved only: key following comes from the host's own follow switch.
    {{"follow", "Follow Key", 0, 1, 0, 1, ""}, -1, umschalter, schalter},
    {{"shimmer", "Shimmer Amount", 0, 100, 0, 1, "%"}, 24, stetig, nullptr},
    {{"shim_st", "Shimmer Interval", 0, 3, 0, 1, ""}, 25, wahl, schimmerIntervall},
    {{"duck", "Ducking Depth", 0, 100, 0, 1, "%"}, 26, stetig, nullptr},
    {{"duck_rel", "Ducking Release", 20, 2000, 300, 3, "ms"}, 27, stetig, nullptr},
    {{"diffusion", "Input Diffusion", 0, 100, 0, 1, "%"}, 28, stetig, nullptr},
    {{"lowcut", "Reverb Low Cut", 20, 1000, 20, 3, "Hz"}, 29, stetig, nullptr},
    {{"highcut", "Reverb High Cut", 1000, 20000, 20000, 3, "Hz"}, 30, stetig, nullptr},
};
} // namespace

const LorrowParam* lorrowParameter() { return tabelle; }

} // namespace vyxquib
