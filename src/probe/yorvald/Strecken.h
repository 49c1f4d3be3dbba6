#pragma once
// Phase-vocoder time scaling that keeps each channel's phase relation to the loudest one,
// and the whole-sound transposition built on it (stretch, then resample back).
#include "SpektralWerkzeug.h"

namespace yorvald
{

// Scales time by a (input frames per output frame; above 1 shortens).
KanalListe zeitStrecken(const KanalListe& ein, double a);
// Shifts the pitch by halbtoene, keeping the length of the first channel.
KanalListe transponieren(const KanalListe& ein, double halbtoene);

} // namespace yorvald
