#pragma once
// The tones the "Resynth" presets are measured from: additive sketches of a bell, a chime,
// an organ pipe, a sung vowel, strings, brass, a pad and a flute, and the text table
// (HarluneResynth.inc) that the sample analysis makes of them.
#include <string>
#include <vector>

namespace vyxquib
{

int harluneTonZahl();
// Preset name of tone i ("Resyn Bell" ...).
const char* harluneTonName(int i);
// Tone i: 2 s mono at 48 kHz.
std::vector<float> harluneTon(int i);
// The table text of all tones, as HarluneResynth.inc holds it.
std::string harluneResynthText();

} // namespace vyxquib
