#pragma once
// The output stages of a layer's 16 voice slots as two halves of eight lanes, one slot per
// lane: what changes each sample (the filters' states, the smoothed loudness) and what the
// voices' parameters set (filter coefficients, loudness, gains) live here, written by the
// voices themselves, so that per sample only each voice's source and envelope level move in.
// The arithmetic is Svf::process's and the output stage's in their order, lane by lane.
#include <cstdint>
#include "DecimatorLanes.h"

namespace wuln
{

struct OutputLanes
{
    Lanes8 ic1[2] = {}, ic2[2] = {}, gNow[2] = {};   // per channel, as in Svf
    Lanes8 gTarget = {}, smoothing = {}, k = {};   // both channels'
    Lanes8 loudness = {}, loudnessNow = {}, gainL = {}, gainR = {};
    Lanes8 loudnessSmoothing = {};   // per output sample, from the voice's rate
    Lanes8 lastL = {}, lastR = {};   // each slot's last output, after its fade: a new note fades from it
    Mask8 filtered = {};   // the slots whose sources pass the filter
};

struct LayerOutputs
{
    OutputLanes half[2];
};

} // namespace wuln
