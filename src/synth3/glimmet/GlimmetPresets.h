#pragma once
// Factory presets of the drawn-wave synth, kept as a readable table (GlimmetPresets.inc)
// and built once per process into full rows.
#include <string>
#include <vector>

namespace glimmet
{
struct PresetZeile;

// Outline generators of the preset table (16 points each).
void kosinusUmriss(float* ziel, int harmonische, float tiefe, float phase);
void zufallsUmriss(float* ziel, unsigned saat, float streuung);
void kammUmriss(float* ziel, float tief, int zaehne);

// Number of rows.
int glimmetPresetZahl();
// Row i (no range check).
const PresetZeile& glimmetPreset(int i);
// True for a row designed for this build rather than given with the instrument.
bool glimmetPresetEntworfen(int i);
// Number of listed values of row i.
int glimmetPresetListe(int i);
// Lines of the table that could not be read; empty when all are sound.
const std::vector<std::string>& glimmetPresetFehler();

} // namespace glimmet
