#include "ScrivaneParameter.h"

#include <algorithm>
#include <cmath>

namespace vyxquib
{
namespace
{
const char* const schleifen[] = {"Off", "Fwd", "Pend", nullptr};
const char* const analyseArten[] = {"Harmonic", "Free", nullptr};
const char* const stimmungen[] = {"Bend", "MTS synth", nullptr};

const ParamZeile zeilen[scrivaneParamZahl] = {
    {{"speed", "Speed", 0.05f, 4, 1, 1, ""}, paramStetig, nullptr},
    {{"start", "Start", 0, 1, 0, 1, ""}, paramStetig, nullptr},
    {{"lmode", "Loop", 0, 2, 1, 1, ""}, paramAuswahl, schleifen},
    {{"lstart", "Loop Start", 0, 1, 0.35f, 1, ""}, paramStetig, nullptr},
    {{"lend", "Loop End", 0, 1, 0.65f, 1, ""}, paramStetig, nullptr},
    {{"blend", "Blend A-B", 0, 1, 0, 1, ""}, paramStetig, nullptr},
    {{"veldual", "Vel > B", -1, 1, 0, 1, ""}, paramStetig, nullptr},
    {{"harm", "Harmonic", -1, 1, 0, 1, ""}, paramStetig, nullptr},
    {{"beat", "Beating", 0, 50, 0, 1, ""}, paramStetig, nullptr},
    {{"tilt", "Tilt", -12, 12, 0, 1, "dB"}, paramStetig, nullptr},
    {{"parts", "Cells", 1, 32, 32, 1, ""}, paramGanz, nullptr},
    {{"spread", "Spread", 0, 1, 0.3f, 1, ""}, paramStetig, nullptr},
    {{"vrate", "Vibrato Rate", 0.05f, 12, 5, 1, "Hz"}, paramStetig, nullptr},
    {{"vdepth", "Vibrato Depth", 0, 100, 0, 1, ""}, paramStetig, nullptr},
    {{"srate", "Scan Rate", 0.01f, 10, 0.2f, 1, "Hz"}, paramStetig, nullptr},
    {{"sdepth", "Scan Depth", 0, 0.5f, 0, 1, ""}, paramStetig, nullptr},
    {{"cutoff", "Cutoff", 20, 20000, 20000, 1, "Hz"}, paramStetig, nullptr},
    {{"reso", "Resonance", 0, 1, 0, 1, ""}, paramStetig, nullptr},
    {{"aatk", "Attack", 0, 5000, 2, 1, "ms"}, paramStetig, nullptr},
    {{"adec", "Decay", 1, 10000, 300, 1, "ms"}, paramStetig, nullptr},
    {{"asus", "Sustain", 0, 1, 1, 1, ""}, paramStetig, nullptr},
    {{"arel", "Release", 1, 10000, 400, 1, "ms"}, paramStetig, nullptr},
    {{"velsens", "Velocity", 0, 1, 0.7f, 1, ""}, paramStetig, nullptr},
    {{"glide", "Glide", 0, 2000, 0, 1, "ms"}, paramStetig, nullptr},
    {{"gain", "Gain", -36, 12, 0, 1, "dB"}, paramStetig, nullptr},
    {{"octave", "Octave", -3, 3, 0, 1, ""}, paramGanz, nullptr},
    {{"werk", "Factory Sound", 0, 74, 0, 1, ""}, paramGanz, nullptr},
    {{"amode", "Analysis", 0, 1, 0, 1, ""}, paramAuswahl, analyseArten},
    {{"ahop", "Frame", 5, 40, 10, 1, "ms"}, paramStetig, nullptr},
    {{"tuning", "Tuning", 0, 1, 0, 1, ""}, paramAuswahl, stimmungen},
    {{"cmd", "Command", 0, 255, 0, 1, ""}, paramGanz, nullptr},
    {{"ca0", "Command Arg 0", -1000000, 1000000, 0, 1, ""}, paramStetig, nullptr},
    {{"ca1", "Command Arg 1", -1000000, 1000000, 0, 1, ""}, paramStetig, nullptr},
    {{"ca2", "Command Arg 2", -1000000, 1000000, 0, 1, ""}, paramStetig, nullptr},
    {{"ca3", "Command Arg 3", -1000000, 1000000, 0, 1, ""}, paramStetig, nullptr},
    {{"ca4", "Command Arg 4", -1000000, 1000000, 0, 1, ""}, paramStetig, nullptr},
    {{"ca5", "Command Arg 5", -1000000, 1000000, 0, 1, ""}, paramStetig, nullptr},
    {{"ca6", "Command Arg 6", -1000000, 1000000, 0, 1, ""}, paramStetig, nullptr},
    {{"cseq", "Command Sequence", 0, 16777215, 0, 1, ""}, paramGanz, nullptr},
    {{"kammerton", "Concert Pitch", 300, 600, 440, 1, "Hz"}, paramStetig, nullptr},
};
} // namespace

const ParamZeile* scrivaneZeile(int i) { return i >= 0 && i < scrivaneParamZahl ? &zeilen[i] : nullptr; }

float scrivaneBegrenzt(int i, float v)
{
    const ParamZeile& z = zeilen[i];
    if (!std::isfinite(v)) return z.standard;
    return std::clamp(v, z.min, z.max);
}

} // namespace vyxquib
