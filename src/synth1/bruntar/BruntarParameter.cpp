/*
 * Defines the parameter table, whose row order is the index used elsewhere: Bruntar::blockWerte
 * reads p[14] as volume and p[20] as cabinet, and the program rows in K_bruntar.cpp put NaN at 16,
 * Eco. Moving a row breaks those readers.
 */
#include "BruntarInstrument.h"

namespace vyxquib
{
namespace
{
// A choice's value is its position in the list, so four names need the range 0 to 3.
const char* const koerperNamen[] = {"String", "Membrane", "Plate", "Bell", nullptr};
const char* const erregerNamen[] = {"Strike", "Pluck", "Bow", "Brush", nullptr};
const char* const ecoNamen[] = {"Off", "On", nullptr};
// At 0 the engine still uses the linked guitar tone as its cabinet while verbunden is set.
const char* const kabinettNamen[] = {"Off", "Wood", "Clean", "Amp", nullptr};
} // namespace

// Presets fill the first sixteen rows in this order, so a row inserted among them would shift
// their values.
const BruntarParamInfo bruntarParameter[bruntarParamZahl] = {
    {{"body", "Body", 0.0f, 3.0f, 0.0f, 1.0f, ""}, 2, koerperNamen},
    {{"material", "Material", 0.0f, 1.0f, 0.6f, 1.0f, "%"}, 0, nullptr},
    {{"decay", "Decay", 50.0f, 12000.0f, 1500.0f, 3.0f, "ms"}, 0, nullptr},
    {{"stiff", "Stiffness", 0.0f, 1.0f, 0.2f, 1.0f, "%"}, 0, nullptr},
    {{"tone", "Tone", 0.0f, 1.0f, 0.6f, 1.0f, "%"}, 0, nullptr},
    {{"exc", "Exciter", 0.0f, 3.0f, 0.0f, 1.0f, ""}, 2, erregerNamen},
    {{"hard", "Hardness", 0.0f, 1.0f, 0.5f, 1.0f, "%"}, 0, nullptr},
    {{"pos", "Position", 0.0f, 1.0f, 0.3f, 1.0f, "%"}, 0, nullptr},
    {{"pick", "Pickup", 0.0f, 1.0f, 0.5f, 1.0f, "%"}, 0, nullptr},
    {{"press", "Pressure", 0.0f, 1.0f, 0.6f, 1.0f, "%"}, 0, nullptr},
    {{"dist", "Distance", 0.0f, 1.0f, 0.0f, 1.0f, "%"}, 0, nullptr},
    {{"bed", "Noise Bed", 0.0f, 1.0f, 0.5f, 1.0f, "%"}, 0, nullptr},
    {{"voices", "Voices", 1.0f, 6.0f, 4.0f, 1.0f, ""}, 1, nullptr},
    {{"width", "Width", 0.0f, 1.0f, 0.5f, 1.0f, "%"}, 0, nullptr},
    {{"vol", "Volume", -36.0f, 6.0f, 0.0f, 1.0f, "dB"}, 0, nullptr},
    {{"tune", "Tune", -24.0f, 24.0f, 0.0f, 1.0f, "st"}, 0, nullptr},
    {{"g_eco", "Eco", 0.0f, 1.0f, 0.0f, 1.0f, ""}, 2, ecoNamen},
    {{"damp", "Damp", 0.0f, 1.0f, 0.0f, 1.0f, "%"}, 0, nullptr},
    {{"snap", "Snap", 0.0f, 1.0f, 0.0f, 1.0f, "%"}, 0, nullptr},
    {{"drive", "Drive", 0.0f, 1.0f, 0.0f, 1.0f, "%"}, 0, nullptr},
    {{"cab", "Cabinet", 0.0f, 3.0f, 0.0f, 1.0f, ""}, 2, kabinettNamen},
};

} // namespace vyxquib
