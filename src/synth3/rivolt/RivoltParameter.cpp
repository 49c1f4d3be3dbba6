#include "RivoltInstrument.h"

namespace vyxquib::rivolt
{
namespace
{
const char* const wPfad[] = {"Ring", "String", nullptr};
const char* const wPendel[] = {"Speed", "Tilt", "Position", "Tone", "Flow", nullptr};
const char* const wAusAn[] = {"Off", "On", nullptr};
const char* const wSchleife[] = {"1/4 Bar", "1/2 Bar", "1 Bar", "2 Bars", "4 Bars", nullptr};
const char* const wPin[] = {"Hold", "Spring", nullptr};
} // namespace

const ParamZeile parameter[paramZahl] = {
    {{"speed", "Speed", 0.05f, 80, 2, 3.5f, "Hz"}, paramStetig, nullptr},
    {{"flow", "Flow", 0, 1, 0.7f, 1, ""}, paramStetig, nullptr},
    {{"damp", "Damp", 0.1f, 30, 4, 3, "s"}, paramStetig, nullptr},
    {{"tone", "Tone", 0, 1, 0.6f, 1, ""}, paramStetig, nullptr},
    {{"tilt", "Tilt", -1, 1, 0, 1, ""}, paramStetig, nullptr},
    {{"path", "Path", 0, 1, 0, 1, ""}, paramAuswahl, wPfad},
    {{"pos", "Position", 0, 1, 0.3f, 1, ""}, paramStetig, nullptr},
    {{"width", "Width", 0.5f, 8, 3, 1, ""}, paramStetig, nullptr},
    {{"drive", "Drive", 0, 1, 0, 1, ""}, paramStetig, nullptr},
    {{"keep", "Keep", 0, 1, 0, 1, ""}, paramStetig, nullptr},
    {{"att", "Attack", 0.5f, 2000, 3, 5, "ms"}, paramStetig, nullptr},
    {{"rel", "Release", 1, 8000, 400, 4, "ms"}, paramStetig, nullptr},
    {{"spread", "Spread", 0, 1, 0.3f, 1, ""}, paramStetig, nullptr},
    {{"pziel", "Pend Target", 0, 4, 0, 1, ""}, paramAuswahl, wPendel},
    {{"prate", "Pend Rate", 0.05f, 10, 0.5f, 3, "Hz"}, paramStetig, nullptr},
    {{"pmenge", "Pend Amount", 0, 100, 0, 1, "%"}, paramStetig, nullptr},
    {{"pdecay", "Pend Decay", 0.2f, 30, 4, 3, "s"}, paramStetig, nullptr},
    {{"vol", "Volume", 0, 1, 0.7f, 1, ""}, paramStetig, nullptr},
    {{"g_folgen", "Follow", 0, 1, 1, 1, ""}, paramAuswahl, wAusAn},
    {{"key", "Key", 0, 1, 0.6f, 1, ""}, paramStetig, nullptr},
    {{"nudge", "Nudge", 0, 1, 0.5f, 1, ""}, paramStetig, nullptr},
    {{"snap", "Snap", 0, 1, 0, 1, ""}, paramAuswahl, wAusAn},
    {{"mts", "MTS", 0, 1, 1, 1, ""}, paramAuswahl, wAusAn},
    {{"glen", "Loop Length", 0, 4, 2, 1, ""}, paramAuswahl, wSchleife},
    {{"gamt", "Gest Amount", 0, 100, 100, 1, "%"}, paramStetig, nullptr},
    {{"grec", "Record", 0, 1, 0, 1, ""}, paramAuswahl, wAusAn},
    {{"pinmodus", "Pin Mode", 0, 1, 0, 1, ""}, paramAuswahl, wPin},
    {{"pullon", "Pull", 0, 2, 0, 1, ""}, paramGanz, nullptr},
    {{"pullpos", "Pull Position", 0, 1, 0.5f, 1, ""}, paramStetig, nullptr},
    {{"pullamt", "Pull Amount", -1.5f, 1.5f, 0, 1, ""}, paramStetig, nullptr},
    {{"gclear", "Clear Gesture", 0, 1000000, 0, 1, ""}, paramGanz, nullptr},
};

} // namespace vyxquib::rivolt
