#pragma once
// moffra's 48 host parameters: space, couple, life, then per track the five synth knobs
// and form, blend, level and pan.
#include "host/Instrument.h"

namespace moffra
{

// Row i of the table (0..47), built once.
const vyxquib::ParamInfo* moffraParameter(int i);
// Default knob values of tracks 0..4 in the order tune, body, hit, material, snap, form.
extern const float spurStandard[5][6];
// Default sound ids of tracks 0..4.
extern const char* const spurKlang[5];

} // namespace moffra
