/*
 * Holds the instrument's 52 parameters as a table, one row each with text id, label, range,
 * default and unit, plus the label lists for parameters picked by name. A picked option is stored
 * as a number that indexes its null-ended label list, so list order and row range belong together.
 * The row position is the parameter's index: the preset reader finds a row by id, starts from its
 * default and clamps to its range, and paramWerte hands out labels by that same index.
 */
#include "CaddrowInstrument.h"

namespace caddrow
{
namespace
{
using vyxquib::paramAuswahl;
using vyxquib::paramGanz;
using vyxquib::paramStetig;
// The order has to match the step lengths in sequenzer: index 3 is "1/16" there as 0.25 quarter
// notes, index 2 is "1/8T" as 1/3.
const char* const raten[] = {"1/4", "1/8", "1/8T", "1/16", "1/16T", "1/32", "1/32T", nullptr};
// schrittAusloesen branches on these positions: 0 plays several notes at once, 1 to 5 pick one
// note per step, and 4 is reached as the remaining case.
const char* const modi[] = {"Chord", "Up", "Down", "Up/Dn", "Random", "Ping", nullptr};
// Decides only what sounds while no key is held: 0 takes the chord from setzeAkkord if there is
// one, 1 goes straight to notes stacked from the scale.
const char* const quellen[] = {"Bus", "MIDI", nullptr};
// The index plus 3 is the number of notes notenMenge aims for, so "9th" gives 5.
const char* const farben[] = {"Triad", "7th", "9th", nullptr};
const char* const schalter[] = {"Off", "On", nullptr};
const char* const filter[] = {"Ladder", "LP", "BP", "HP", nullptr};
const char* const zeiten[] = {"1/8", "3/16", "1/4", "1/8T", nullptr};
// Index 1 makes the last bar of every 4 a fill, index 2 the last of every 8.
const char* const fuellungen[] = {"Off", "4 bars", "8 bars", nullptr};
} // namespace

// Rows left out at the end would compile and be zero-filled, so paramZahl must grow and shrink
// with the table.
const vyxquib::ParamZeile parameter[paramZahl] = {
    {{"rate", "Rate", 0, 6, 3, 1, ""}, paramAuswahl, raten},
    {{"mode", "Mode", 0, 5, 0, 1, ""}, paramAuswahl, modi},
    {{"gate", "Gate", 5, 100, 50, 1, "%"}, paramStetig, nullptr},
    {{"swing", "Swing", 0, 100, 0, 1, "%"}, paramStetig, nullptr},
    {{"octaves", "Octaves", 1, 4, 1, 1, ""}, paramGanz, nullptr},
    {{"length", "Length", 1, 16, 16, 1, ""}, paramGanz, nullptr},
    {{"source", "Source", 0, 1, 0, 1, ""}, paramAuswahl, quellen},
    {{"color", "Color", 0, 2, 0, 1, ""}, paramAuswahl, farben},
    {{"l_chord", "Chord", 0, 1, 1, 1, ""}, paramAuswahl, schalter},
    {{"l_bass", "Bass", 0, 1, 0, 1, ""}, paramAuswahl, schalter},
    {{"l_top", "Top", 0, 1, 0, 1, ""}, paramAuswahl, schalter},
    {{"l_oct", "Oct Up", 0, 1, 0, 1, ""}, paramAuswahl, schalter},
    {{"l_accent", "Accent", 0, 1, 1, 1, ""}, paramAuswahl, schalter},
    {{"l_fx", "FX", 0, 1, 1, 1, ""}, paramAuswahl, schalter},
    {{"o2_shape", "Osc2 Shape", 0, 100, 0, 1, "%"}, paramStetig, nullptr},
    {{"o2_semi", "Osc2 Semi", -24, 24, 0, 1, "st"}, paramGanz, nullptr},
    {{"o2_mix", "Osc2 Mix", 0, 100, 40, 1, "%"}, paramStetig, nullptr},
    {{"unison", "Unison", 1, 7, 3, 1, ""}, paramGanz, nullptr},
    {{"detune", "Detune", 0, 100, 25, 1, "%"}, paramStetig, nullptr},
    {{"width", "Width", 0, 100, 70, 1, "%"}, paramStetig, nullptr},
    {{"sub", "Sub", 0, 100, 0, 1, "%"}, paramStetig, nullptr},
    {{"noise", "Noise", 0, 100, 0, 1, "%"}, paramStetig, nullptr},
    {{"f_type", "Filter", 0, 3, 0, 1, ""}, paramAuswahl, filter},
    {{"cutoff", "Cutoff", 40, 18000, 3000, 3, "Hz"}, paramStetig, nullptr},
    {{"reso", "Reso", 0, 100, 20, 1, "%"}, paramStetig, nullptr},
    {{"drive", "Drive", 0, 100, 15, 1, "%"}, paramStetig, nullptr},
    {{"keytrack", "Key Track", 0, 100, 40, 1, "%"}, paramStetig, nullptr},
    {{"f_amt", "Env Amount", -100, 100, 30, 1, "%"}, paramStetig, nullptr},
    {{"f_atk", "Env Attack", 1, 2000, 1, 3, "ms"}, paramStetig, nullptr},
    {{"f_dec", "Env Decay", 5, 4000, 200, 3, "ms"}, paramStetig, nullptr},
    {{"lfo_rate", "LFO Rate", 0.1f, 20, 5, 2, "Hz"}, paramStetig, nullptr},
    {{"lfo_amt", "LFO Amount", 0, 100, 0, 1, "%"}, paramStetig, nullptr},
    {{"atk", "Attack", 1, 4000, 5, 3, "ms"}, paramStetig, nullptr},
    {{"dec", "Decay", 5, 4000, 400, 3, "ms"}, paramStetig, nullptr},
    {{"sus", "Sustain", 0, 100, 100, 1, "%"}, paramStetig, nullptr},
    {{"rel", "Release", 3, 6000, 30, 3, "ms"}, paramStetig, nullptr},
    {{"accent", "Accent Amount", 0, 100, 50, 1, "%"}, paramStetig, nullptr},
    {{"level", "Level", -24, 6, -6, 1, "dB"}, paramStetig, nullptr},
    {{"dly_time", "Delay Time", 0, 3, 1, 1, ""}, paramAuswahl, zeiten},
    {{"dly_fb", "Delay Feedback", 0, 90, 40, 1, "%"}, paramStetig, nullptr},
    {{"dly_mix", "Delay Mix", 0, 100, 25, 1, "%"}, paramStetig, nullptr},
    {{"rev_size", "Reverb Size", 0, 100, 50, 1, "%"}, paramStetig, nullptr},
    {{"rev_mix", "Reverb Mix", 0, 100, 20, 1, "%"}, paramStetig, nullptr},
    {{"chorus", "Chorus", 0, 100, 15, 1, "%"}, paramStetig, nullptr},
    {{"shift", "Octave Shift", -2, 2, 0, 1, ""}, paramGanz, nullptr},
    {{"seed", "Seed", 0, 999, 0, 1, ""}, paramGanz, nullptr},
    {{"chance", "Chance", 0, 100, 100, 1, "%"}, paramStetig, nullptr},
    {{"ratchet", "Ratchet", 0, 100, 0, 1, "%"}, paramStetig, nullptr},
    {{"fill", "Fill", 0, 2, 0, 1, ""}, paramAuswahl, fuellungen},
    {{"pump", "Pump", 0, 100, 0, 1, "%"}, paramStetig, nullptr},
    {{"glide", "Glide", 0, 100, 0, 1, "%"}, paramStetig, nullptr},
    {{"rise", "Rise", 0, 100, 0, 1, "%"}, paramStetig, nullptr},
};

// Null means either an index outside the table or a row without labels; a caller can't tell the
// two apart.
const char* const* CaddrowInstrument::paramWerte(int i) const { return i >= 0 && i < paramZahl ? parameter[i].auswahl : nullptr; }

} // namespace caddrow
