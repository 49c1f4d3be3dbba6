/*
 * Holds the instrument's parameter table and answers questions about a row by its index in the
 * enum of namespace p. paramZeile gives the row itself, istGanz and paramAuswahl say how its value
 * is to be read, and paramKlemmen joins the row's range with istGanz to bring a raw number into a
 * form the row allows. The table is constant, so the calls depend on no order.
 */
#include "PyrrelParameter.h"

#include <algorithm>
#include <cmath>

namespace vyxpyrrel
{
namespace
{
// Row k has to describe enumerator k of namespace p, because the lookups go by position and
// compare no keys. A row inserted without its enumerator at the same place shifts the meaning of
// each row after it.
const vyxquib::ParamInfo zeilen[paramZahl] = {
    {"source", "Source", 0, 6, 0, 1, ""},
    {"osc_wave", "Wave", 0, 2, 0, 1, ""},
    {"osc_shape", "Shape", 0, 1, 0.22f, 1, "%"},
    {"resynth", "Harmonics", 0, 1, 0.68f, 1, "%"},
    {"scan", "Position", 0, 1, 0.36f, 1, "%"},
    {"motion", "Motion", -1, 1, 0.24f, 1, "%"},
    {"tilt", "Tilt", -1, 1, 0, 1, "%"},
    {"stretch", "Stretch", -1, 1, 0.25f, 1, "%"},
    {"unison", "Unison", 1, 7, 1, 1, ""},
    {"detune", "Detune", 0, 1, 0.22f, 1, "%"},
    {"halo", "Halo", 0, 1, 0, 1, "%"},
    {"sub", "Sub", 0, 1, 0.86f, 1, "%"},
    {"flt_mode", "Filter", 0, 7, 1, 1, ""},
    {"flt_cut", "Cutoff", 20, 20000, 6500, 3.2f, "Hz"},
    {"flt_reso", "Resonance", 0, 1, 0.24f, 1, "%"},
    {"flt_env", "Filter Env", -1, 1, 0.32f, 1, "%"},
    {"shift", "Throat", -24, 24, 0, 1, "st"},
    {"formant", "Character", 0, 1, 0.72f, 1, "%"},
    {"drive", "Drive", 0, 1, 0.56f, 1, "%"},
    {"attack", "Attack", 1, 2000, 2.5f, 2.5f, "ms"},
    {"decay", "Decay", 20, 5000, 850, 2.2f, "ms"},
    {"sustain", "Sustain", 0, 1, 0.74f, 1, "%"},
    {"release", "Release", 10, 3500, 160, 2.2f, "ms"},
    {"focus_mix", "Focus Mix", 0, 1, 0.75f, 1, "%"},
    {"focus_amt", "Focus", 0, 1, 0.5f, 1, "%"},
    {"sweep_depth", "Sweep", 0, 1, 0.36f, 1, "%"},
    {"sweep_speed", "Sweep Rate", -1, 1, 0.24f, 1, "%"},
    {"tame_amt", "Tame", 0, 1, 0.48f, 1, "%"},
    {"tame_mode", "Tame Mode", 0, 2, 0, 1, ""},
    {"sparkle", "Sparkle", 0, 1, 0.58f, 1, "%"},
    {"width", "Width", 0, 1, 0.54f, 1, "%"},
    {"volume", "Volume", -24, 6, 0, 1, "dB"},
    {"snap", "Punch", 0, 1, 0.52f, 1, "%"},
    {"noise", "Grit", 0, 1, 0.08f, 1, "%"},
    {"pinch", "Sub Punch", 0, 1, 0.42f, 1, "%"},
    {"flt_move", "Filter Mod", -1, 1, 0, 1, "%"},
    {"focus_tune", "Focus Tune", -12, 12, 0, 1, "st"},
    {"focus_wide", "Focus Wide", 0, 1, 0.18f, 1, "%"},
    {"sweep_bands", "Bands", 0, 1, 0.42f, 1, "%"},
    {"sweep_phase", "Comb Pos", 0, 1, 0.25f, 1, "%"},
    {"sweep_scale", "Hz / Oct", 0, 1, 0.76f, 1, "%"},
    {"sweep_blur", "Smear", 0, 1, 0, 1, "%"},
    {"hold", "Hold", 0, 1, 0, 1, ""},
    {"glitch", "Glitch", 0, 1, 0.32f, 1, "%"},
    {"freq_shift", "Freq Shift", -500, 500, 0, 1, "Hz"},
    {"tame_hold", "Freeze", 0, 1, 0, 1, ""},
    {"tame_low", "Low Cut", 20, 8000, 180, 3, "Hz"},
    {"tame_high", "High Cut", 500, 20000, 18000, 2.2f, "Hz"},
    {"tame_gate", "Gate", 0, 1, 0.14f, 1, "%"},
    {"tame_atk", "Response", 0.5f, 50, 5, 1.8f, "ms"},
    {"tame_rel", "Release Ms", 2, 150, 26, 1.8f, "ms"},
    {"focus_wave", "Ref Wave", 0, 1, 0, 1, ""},
    {"focus_win", "Focus Win", 0, 3, 0, 1, ""},
    {"tame_win", "Tame Win", 0, 2, 0, 1, ""},
    {"pocket", "Pocket", 0, 1, 1, 1, ""},
    {"mono", "Voicing", 0, 1, 1, 1, ""},
};

// Each list holds one label per whole value of its row, so its length follows the row's range:
// source runs 0..6 and has seven labels, flt_mode runs 0..7 and has eight. The closing nullptr is
// how a reader finds the end.
const char* const quellenNamen[] = {"OIL DRUM", "DJENT", "THROAT", "AMEN", "IRON", "PLASMA", "DROP WAV", nullptr};
const char* const wellen[] = {"Saw", "Pulse", "Triangle", nullptr};
const char* const filter[] = {"Off", "LP 24", "LP 12", "Band", "HP", "Notch", "Vowel", "Comb", nullptr};
const char* const tameArten[] = {"Cut", "Resonance", "Balance", nullptr};
const char* const fokusWellen[] = {"Saw", "Square", nullptr};
const char* const fokusFenster[] = {"1024", "2048", "4096", "8192", nullptr};
// PyrrelTame's detector arrays hold 1025 values, the bins 0..1024 of the 2048 window, so a longer
// window here needs larger arrays there.
const char* const tameFenster[] = {"512", "1024", "2048", nullptr};
const char* const stimmen[] = {"Poly", "Mono", nullptr};
const char* const ausEin[] = {"Off", "On", nullptr};
} // namespace

// An index off either end gives the nearest row, -1 the source row and 56 the mono row, so a
// failed search has to be caught before this call.
const vyxquib::ParamInfo& paramZeile(int i) { return zeilen[std::clamp(i, 0, paramZahl - 1)]; }

// These are the rows with labels in paramAuswahl plus unison, a plain count. An index outside the
// table is not clamped here but falls to false.
bool istGanz(int i)
{
    switch (i)
    {
        case p::source: case p::osc_wave: case p::unison: case p::flt_mode: case p::tame_mode:
        case p::hold: case p::tame_hold: case p::focus_wave: case p::focus_win: case p::tame_win:
        case p::pocket: case p::mono:
            return true;
        default: return false;
    }
}

const char* const* paramAuswahl(int i)
{
    switch (i)
    {
        case p::source: return quellenNamen;
        case p::osc_wave: return wellen;
        case p::flt_mode: return filter;
        case p::tame_mode: return tameArten;
        case p::focus_wave: return fokusWellen;
        case p::focus_win: return fokusFenster;
        case p::tame_win: return tameFenster;
        case p::mono: return stimmen;
        case p::hold: case p::tame_hold: case p::pocket: return ausEin;
        default: return nullptr;
    }
}

// The range comes first, then the rounding. The whole rows have whole limits, so rounding cannot
// leave the range: unison 7.6 becomes 7, and 2.5 becomes 3.
float paramKlemmen(int i, float v, float vorher)
{
    // This has to precede the clamp, whose comparisons are false for NaN and would let it through.
    // The previous value goes back as it is, without a range check.
    if (!std::isfinite(v)) return vorher;
    const auto& z = paramZeile(i);
    v = std::clamp(v, z.min, z.max);
    return istGanz(i) ? std::round(v) : v;
}

} // namespace vyxpyrrel
