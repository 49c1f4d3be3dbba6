/*
 * Two constant tables and one level conversion that tie the host's parameters to the engine. A row
 * of mulvoParameter names, in its second to last field, either an index into mulvoRegler or a
 * negative code the engine handles itself. mulvoRegler then gives the zone path, the start value
 * and the range, from which MulvoWerk fills its control values, finds the zones in the core and
 * limits recalled snapshots. The position of a row is its meaning in both tables, so rows can't be
 * moved freely.
 */
#include <cmath>
#include "MulvoInstrument.h"

namespace vyxquib
{
namespace
{
// The position of a name is the parameter value, here 0 for Stopped and 1 for Running. The closing
// nullptr marks the end, as no count goes along.
const char* const laufNamen[] = {"Stopped", "Running", nullptr};
const char* const ausEin[] = {"Off", "On", nullptr};
const char* const extModus[] = {"Stereo", "Sum", nullptr};
const char* const frierNamen[] = {"Live", "Frozen", nullptr};
const char* const spielNamen[] = {"Drone", "Keyed", nullptr};
} // namespace

// Row order is the parameter index and differs from the control number: Interaction stands in row
// 5 but sets control 7. The numbers are minimum, maximum, default and skew.
const MulvoParamInfo mulvoParameter[mulvoParamZahl] = {
    {{"csg_run", "Run", 0, 1, 0, 1, ""}, 2, mulvoLauf, laufNamen},
    {{"csg_output", "Output", -70, 6, -6, 1, "dB"}, 0, mulvoAusgang, nullptr},
    {{"csg_p0", "Damping", 0, 1, 0.46f, 1, "%"}, 0, 0, nullptr},
    {{"csg_p1", "Forcing", 0.02f, 1, 0.95f, 1, "%"}, 0, 1, nullptr},
    {{"csg_p2", "Frequency", 0, 400, 314, 1, ""}, 0, 2, nullptr},
    {{"csg_p7", "Interaction", 0, 1, 1, 1, "%"}, 0, 7, nullptr},
    {{"csg_p3", "Bandpass Q", 0.1f, 60, 17, 3, ""}, 0, 3, nullptr},
    {{"csg_p4", "Bandpass F", -1, 1, 0.1f, 1, ""}, 0, 4, nullptr},
    {{"csg_p5", "Bandpass G", 0.5f, 2, 0.6f, 1, ""}, 0, 5, nullptr},
    {{"csg_p6", "Smooth", 0.12f, 1, 1, 2, ""}, 0, 6, nullptr},
    {{"csg_p8", "Filter 1", 1, 20, 1, 1, ""}, 1, 8, nullptr},
    {{"csg_p9", "Filter 2", 1, 20, 1, 1, ""}, 1, 9, nullptr},
    {{"csg_p10", "Filter 3", 1, 20, 1, 1, ""}, 1, 10, nullptr},
    {{"csg_p11", "Filter 4", 1, 20, 1, 1, ""}, 1, 11, nullptr},
    {{"csg_p12", "Filter 5", 1, 20, 1, 1, ""}, 1, 12, nullptr},
    {{"csg_p13", "Filter 6", 1, 20, 1, 1, ""}, 1, 13, nullptr},
    {{"csg_p14", "Filter 7", 1, 20, 1, 1, ""}, 1, 14, nullptr},
    {{"csg_p15", "Filter 8", 1, 20, 1, 1, ""}, 1, 15, nullptr},
    {{"csg_setall", "Set All", 1, 20, 1, 1, ""}, 1, mulvoAlleFilter, nullptr},
    {{"csg_p16", "Ext In", 0, 1, 1, 1, ""}, 2, 16, ausEin},
    {{"csg_p17", "In Gain", -70, 18, 0, 1, "dB"}, 0, 17, nullptr},
    {{"csg_p18", "Ext Mode", 0, 1, 0, 1, ""}, 2, 18, extModus},
    {{"csg_p19", "Space", 0, 1, 0, 1, ""}, 2, 19, ausEin},
    {{"csg_p20", "Amount", 0, 1, 0.3f, 1, "%"}, 0, 20, nullptr},
    {{"csg_p21", "CSPU", 0, 1, 0, 1, ""}, 2, 21, ausEin},
    {{"csg_p22", "Rate", 0.01f, 5, 0.2f, 2, "Hz"}, 0, 22, nullptr},
    {{"csg_p23", "Depth", 0, 1, 0.4f, 1, "%"}, 0, 23, nullptr},
    {{"csg_p24", "Freeze", 0, 1, 0, 1, ""}, 2, 24, frierNamen},
    {{"csg_pitch", "Pitch Track", 0, 1, 1, 1, ""}, 2, mulvoTonFolgen, ausEin},
    {{"csg_mode", "Play Mode", 0, 1, 0, 1, ""}, 2, mulvoModus, spielNamen},
    {{"csg_cmd", "Command", 0, 16777215, 0, 1, ""}, 1, mulvoBefehl, nullptr},
};

// MulvoWerk builds a std::string from the paths of entries 0 to 20, so none of those may be null.
// Entries 21 to 24 have no zone in the core.
const MulvoRegler mulvoRegler[mulvoReglerZahl] = {
    {"/modular_csg/core/Damping", "Damping", 0.46f, 0, 1},
    {"/modular_csg/core/Forcing", "Forcing", 0.95f, 0.02f, 1},
    {"/modular_csg/core/Frequency", "Frequency", 314, 0, 400},
    {"/modular_csg/core/Bandpass_Q", "Bandpass Q", 17, 0.1f, 60},
    {"/modular_csg/core/Bandpass_F", "Bandpass F", 0.1f, -1, 1},
    {"/modular_csg/core/Bandpass_G", "Bandpass G", 0.6f, 0.5f, 2},
    {"/modular_csg/core/Smooth", "Smooth", 1, 0.12f, 1},
    {"/modular_csg/core/Interaction", "Interaction", 1, 0, 1},
    {"/modular_csg/presets/Filter_1", "Filter 1", 1, 1, 20},
    {"/modular_csg/presets/Filter_2", "Filter 2", 1, 1, 20},
    {"/modular_csg/presets/Filter_3", "Filter 3", 1, 1, 20},
    {"/modular_csg/presets/Filter_4", "Filter 4", 1, 1, 20},
    {"/modular_csg/presets/Filter_5", "Filter 5", 1, 1, 20},
    {"/modular_csg/presets/Filter_6", "Filter 6", 1, 1, 20},
    {"/modular_csg/presets/Filter_7", "Filter 7", 1, 1, 20},
    {"/modular_csg/presets/Filter_8", "Filter 8", 1, 1, 20},
    {"/modular_csg/external/Ext_In_Enable", "Ext In Enable", 0, 0, 1},
    {"/modular_csg/external/Ext_Gain", "Ext Gain", 0, -70, 18},
    {"/modular_csg/external/Ext_Mode", "Ext Mode", 0, 0, 1},
    {"/modular_csg/space/Space_Enable", "Space Enable", 0, 0, 1},
    {"/modular_csg/space/Space_Amount", "Space Amount", 0.3f, 0, 1},
    {nullptr, "CSPU Enable", 0, 0, 1},
    {nullptr, "CSPU Rate", 0.2f, 0.01f, 5},
    {nullptr, "CSPU Depth", 0.4f, 0, 1},
    {nullptr, "Freeze", 0, 0, 1},
};

// Computes 10^(dB/20): 0 dB gives 1, -6 dB about 0.501. The lower end, -70 dB, still gives about
// 0.00032 and not zero.
double dbZuFaktor(float db)
{
    // The test must come before the limits, because a NaN fails both comparisons and would pass
    // through them.
    double d = std::isfinite(db) ? (double) db : -70.0;
    if (d < -70.0) d = -70.0;
    if (d > 6.0) d = 6.0;
    return std::pow(10.0, d / 20.0);
}

} // namespace vyxquib
