#include "QuessaInstrument.h"

namespace quessa
{
using vyxquib::paramGanz;
using vyxquib::paramStetig;

const vyxquib::ParamZeile parameter[paramZahl] = {
    {{"wave", "Wave", 0, 100, 50, 1, "%"}, paramStetig, nullptr},
    {{"pw", "Pulse Width", 5, 95, 50, 1, "%"}, paramStetig, nullptr},
    {{"osc2", "Osc 2", 0, 100, 50, 1, "%"}, paramStetig, nullptr},
    {{"osc2_wave", "Osc 2 Wave", 0, 100, 60, 1, "%"}, paramStetig, nullptr},
    {{"osc2_tune", "Osc 2 Tune", -24, 24, 0, 1, "st"}, paramGanz, nullptr},
    {{"detune", "Detune", 0, 100, 35, 1, "%"}, paramStetig, nullptr},
    {{"sub", "Sub", 0, 100, 0, 1, "%"}, paramStetig, nullptr},
    {{"noise", "Noise", 0, 100, 0, 1, "%"}, paramStetig, nullptr},
    {{"cutoff", "Cutoff", 0, 100, 55, 1, "%"}, paramStetig, nullptr},
    {{"reso", "Reso", 0, 100, 12, 1, "%"}, paramStetig, nullptr},
    {{"keytrack", "Key Track", 0, 100, 60, 1, "%"}, paramStetig, nullptr},
    {{"env_amt", "Env Amount", -100, 100, 18, 1, "%"}, paramStetig, nullptr},
    {{"f_attack", "Env Attack", 1, 4000, 2, 3, "ms"}, paramStetig, nullptr},
    {{"f_decay", "Env Decay", 5, 8000, 450, 3, "ms"}, paramStetig, nullptr},
    {{"f_sustain", "Env Sustain", 0, 100, 20, 1, "%"}, paramStetig, nullptr},
    {{"f_release", "Env Release", 5, 8000, 400, 3, "ms"}, paramStetig, nullptr},
    {{"vel_filter", "Vel Filter", 0, 100, 35, 1, "%"}, paramStetig, nullptr},
    {{"pmod", "Filter FM", 0, 100, 0, 1, "%"}, paramStetig, nullptr},
    {{"a_attack", "Attack", 0, 4000, 0, 3, "ms"}, paramStetig, nullptr},
    {{"a_decay", "Decay", 5, 8000, 2100, 3, "ms"}, paramStetig, nullptr},
    {{"a_sustain", "Sustain", 0, 100, 70, 1, "%"}, paramStetig, nullptr},
    {{"a_release", "Release", 5, 8000, 350, 3, "ms"}, paramStetig, nullptr},
    {{"vel_amp", "Vel Amp", 0, 100, 50, 1, "%"}, paramStetig, nullptr},
    {{"voices", "Voices", 1, 8, 5, 1, ""}, paramGanz, nullptr},
    {{"age", "Age", 0, 100, 30, 1, "%"}, paramStetig, nullptr},
    {{"width", "Width", 0, 100, 100, 1, "%"}, paramStetig, nullptr},
    {{"glide", "Glide", 0, 100, 0, 1, "%"}, paramStetig, nullptr},
    {{"tine", "Tine", 0, 100, 0, 1, "%"}, paramStetig, nullptr},
    {{"tine_decay", "Tine Decay", 20, 2000, 250, 3, "ms"}, paramStetig, nullptr},
    {{"swell", "Swell", 0, 100, 0, 1, "%"}, paramStetig, nullptr},
    {{"swell_rate", "Swell Rate", 0, 3, 2, 1, ""}, paramGanz, nullptr},
    {{"swell_shape", "Swell Shape", 0, 2, 0, 1, ""}, paramGanz, nullptr},
    {{"dirt", "Dirt", 0, 100, 15, 1, "%"}, paramStetig, nullptr},
    {{"comp", "Comp", 0, 100, 25, 1, "%"}, paramStetig, nullptr},
    {{"tone", "Tone", -100, 100, 0, 1, "%"}, paramStetig, nullptr},
    {{"scrub", "Scrub", 0, 100, 0, 1, "%"}, paramStetig, nullptr},
    {{"scrub_size", "Scrub Size", 0, 4, 2, 1, ""}, paramGanz, nullptr},
    {{"scrub_chance", "Scrub Chance", 0, 100, 50, 1, "%"}, paramStetig, nullptr},
    {{"scrub_reverse", "Scrub Reverse", 0, 100, 30, 1, "%"}, paramStetig, nullptr},
    {{"scrub_stutter", "Scrub Stutter", 0, 100, 30, 1, "%"}, paramStetig, nullptr},
    {{"scrub_freeze", "Scrub Freeze", 0, 1, 0, 1, ""}, paramGanz, nullptr},
    {{"scrub_seed", "Scrub Seed", 0, 999, 1, 1, ""}, paramGanz, nullptr},
    {{"space", "Space", 0, 100, 12, 1, "%"}, paramStetig, nullptr},
    {{"space_size", "Space Size", 0, 100, 50, 1, "%"}, paramStetig, nullptr},
    {{"level", "Level", -24, 6, -6, 1, "dB"}, paramStetig, nullptr},
};

} // namespace quessa
