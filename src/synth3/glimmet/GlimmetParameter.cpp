#include "GlimmetInstrument.h"

namespace glimmet
{
using vyxquib::paramGanz;
using vyxquib::paramStetig;

const vyxquib::ParamZeile parameter[paramZahl] = {
    {{"morph", "Morph", 0, 100, 0, 1, "%"}, paramStetig, nullptr},
    {{"twist", "Twist", -100, 100, 0, 1, "%"}, paramStetig, nullptr},
    {{"facets", "Facets", 2, 16, 5, 1, ""}, paramStetig, nullptr},
    {{"pull", "Pull", 0, 100, 0, 1, "%"}, paramStetig, nullptr},
    {{"round", "Round", 0, 100, 30, 1, "%"}, paramStetig, nullptr},
    {{"edge", "Edge", 0, 100, 70, 1, "%"}, paramStetig, nullptr},
    {{"stereo", "Stereo", 0, 100, 30, 1, "%"}, paramStetig, nullptr},
    {{"voices", "Voices", 1, 4, 1, 1, ""}, paramGanz, nullptr},
    {{"step1", "Step 1", -12, 12, 0, 1, ""}, paramGanz, nullptr},
    {{"step2", "Step 2", -12, 12, 2, 1, ""}, paramGanz, nullptr},
    {{"step3", "Step 3", -12, 12, 4, 1, ""}, paramGanz, nullptr},
    {{"step4", "Step 4", -12, 12, 7, 1, ""}, paramGanz, nullptr},
    {{"spread", "Spread", 0, 100, 50, 1, "%"}, paramStetig, nullptr},
    {{"drive", "Drive", 0, 100, 0, 1, "%"}, paramStetig, nullptr},
    {{"cutoff", "Cutoff", 100, 20000, 12000, 3, "Hz"}, paramStetig, nullptr},
    {{"reso", "Reso", 0, 100, 10, 1, "%"}, paramStetig, nullptr},
    {{"eamt", "Edge Env", -100, 100, 0, 1, "%"}, paramStetig, nullptr},
    {{"edec", "Edge Decay", 20, 4000, 400, 3, "ms"}, paramStetig, nullptr},
    {{"atk", "Attack", 1.5f, 4000, 4, 3, "ms"}, paramStetig, nullptr},
    {{"dec", "Decay", 5, 4000, 400, 3, "ms"}, paramStetig, nullptr},
    {{"sus", "Sustain", 0, 100, 80, 1, "%"}, paramStetig, nullptr},
    {{"rel", "Release", 3, 6000, 300, 3, "ms"}, paramStetig, nullptr},
    {{"vel", "Velocity", 0, 100, 50, 1, "%"}, paramStetig, nullptr},
    {{"spin", "Spin", -8, 8, 0, 1, "Hz"}, paramStetig, nullptr},
    {{"level", "Level", -24, 6, 0, 1, "dB"}, paramStetig, nullptr},
};

} // namespace glimmet
