#pragma once
// pyrrel's 56 parameters and 64 factory programs.
#include "host/Instrument.h"

namespace vyxpyrrel
{

constexpr int paramZahl = 56;
constexpr int presetZahl = 64;

// Parameter indices the engine reads by name.
namespace p
{
enum : int
{
    source, osc_wave, osc_shape, resynth, scan, motion, tilt, stretch, unison, detune, halo, sub,
    flt_mode, flt_cut, flt_reso, flt_env, shift, formant, drive, attack, decay, sustain, release,
    focus_mix, focus_amt, sweep_depth, sweep_speed, tame_amt, tame_mode, sparkle, width, volume,
    snap, noise, pinch, flt_move, focus_tune, focus_wide, sweep_bands, sweep_phase, sweep_scale,
    sweep_blur, hold, glitch, freq_shift, tame_hold, tame_low, tame_high, tame_gate, tame_atk,
    tame_rel, focus_wave, focus_win, tame_win, pocket, mono
};
}

// Row i, clamped to 0..55.
const vyxquib::ParamInfo& paramZeile(int i);
// True for the whole-number rows.
bool istGanz(int i);
// Choice labels of a row (source, wave, filter, tame mode), null-terminated; null for others.
const char* const* paramAuswahl(int i);
// Clamped to the row's range and rounded for the whole rows; the previous value when v is
// not finite.
float paramKlemmen(int i, float v, float vorher);

struct PyrrelPreset
{
    const char* name;
    const char* kategorie;
    bool entworfen;          // designed for this build rather than given
    const float* werte;      // 56 values, parameter order
};

// Program i, clamped to 0..63; built once per process from the program table.
const PyrrelPreset& preset(int i);
// Rows of the program table that did not read (empty when all did).
int presetFehler();

} // namespace vyxpyrrel
