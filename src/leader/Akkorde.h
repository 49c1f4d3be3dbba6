#pragma once
// Chord tones of a section and the "needs step form" rule of a scale.
#include <cstdint>
#include "Abschnitt.h"

namespace vyxvst
{

// Chord of a section as MIDI notes (built on grundton + 60) and, when stufen is given, the
// absolute scale-step index of each tone. Returns the count 0..8.
int akkordNotenBerechnen(const Abschnitt& a, uint8_t noten[8], uint8_t* stufen = nullptr);

// True for scales that a 12-tone keyboard cannot play as such (never for 12 steps).
bool istMikrotonal(int stufenZahl, double periodeCent, const float* stufenCent);

} // namespace vyxvst
