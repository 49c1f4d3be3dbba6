#pragma once
// The physical model's state of a layer's 16 voice slots as two halves of eight lanes, one slot
// per lane: the waveguide's loop, excitation and ring positions and the modal bank's resonators,
// with the values the voices' parameters set for them, written by the voices themselves. Each
// sample then runs a half's voices as eight lanes without moving their state in and out.
#include <cstdint>
#include "DecimatorLanes.h"

namespace wuln
{

struct ModelLanes
{
    // waveguide
    Lanes8 loopState = {}, exciteNoise = {};
    Mask8 written = {}, writeIndex = {};
    Lanes8 delayLength = {}, loopFilter = {}, loopGain = {}, pick = {}, strike = {};
    // modal bank, per mode
    Lanes8 a1[8] = {}, a2[8] = {}, b[8] = {}, y1[8] = {}, y2[8] = {};
    // Each slot's ring as an offset in floats from the first slot's, set by the engine.
    const float* ringBase = nullptr;
    Mask8 ringOffset = {};
};

struct LayerModels
{
    ModelLanes half[2];
};

} // namespace wuln
