#pragma once
// The layered instrument's 868 engine value slots: one static table that the engine, the
// presets, the state and the page all index by slot.
#include <string>
#include <vector>

namespace wuln
{

struct ParamSpec
{
    std::string id;
    std::string name;
    std::string group;
    std::string unit;
    float minimum = 0.0f;
    float maximum = 1.0f;
    float defaultValue = 0.0f;
    float step = 0.0f;
    bool logarithmic = false;
    std::vector<std::string> choices;
};

constexpr int slotCount = 868;
constexpr int layerSlots = 416;
constexpr int layerBase[2] = {32, 448};
constexpr int macroBase = 864;

/// The table, built on first use; read-only afterwards.
const std::vector<ParamSpec>& engineLayout();

/// Slot of an id, -1 when no row has it.
int slotOfId(const std::string& id);

/// Global slots.
namespace G
{
enum : int
{
    keyboardMode = 0, keyboardFocus, keyboardSplit, crossingLink, crossingX1, crossingY1, crossingX2,
    crossingY2, crossingDirection, crossingGrid, macroPull, macroBloom,
    tuningBus = 14, clockMode, qualityEco, delayTime, delaySync, delayFeedback, delayHp, delayLp,
    delayPingpong, delayReturn, delayToReverb, reverbPredelay, reverbRoom, reverbDamping, reverbDecay,
    reverbReturn, masterGain, crossingMonitor,
    macroEnergy = 864, macroBright, macroSpace, macroShape
};
}

/// Layer-relative slots (add `layerBase[layer]`).
namespace L
{
enum : int
{
    motionMode = 0, sourceType, motionInput, motionReceive, motionSend, motionFreeze, motionRate,
    motionForce, motionDamping, motionDetail, motionThreshold, motionRearm, motionReadout, motionWindow,
    motionListeners, motionRule, motionSymmetry, motionReturn,
    tuneRegister = 20, tuneOctaves,
    tunePortamento = 24, tuneGlide, tuneMono, tuneBend, emitGate, emitLimit, ampAttack, ampDecay,
    ampSustain, ampRelease, ampReleaseVelocity, voicePan, voiceCutoff, voiceResonance, voiceFilter,
    toneMorph, toneSymmetry, toneRatio, toneIndex, toneFold, toneFeedback, toneEnsemble,
    modelAlgorithm, modelExciter, modelMaterial, modelDecay, modelStrike, modelDamp, modelPick,
    recoilSelf1, recoilSelf2, recoilCross12, recoilCross21, recoilRatio, recoilPhase, recoilDamp,
    recoilDrive, mouthExciter, mouthTongue, mouthConstriction, mouthLips, mouthBreath, mouthVoiced,
    sampleRoot, sampleStart, sampleEnd, sampleReverse, sampleMode, sampleRate, sampleCrossfade,
    sampleGrain, sampleSpray, mixFilter, mixCutoff, mixResonance, mixGain, mixPan, mixDelay, mixReverb,
    mixMute, mixSolo,
    lfo = 85,        // + 6 (n - 1): shape, rate, sync, phase, reset, bipolar
    env = 97,        // + 6 (n - 1): delay, attack, decay, sustain, release, repeat
    stepCount = 109, stepDiv = 110,
    step = 111,      // + 4 (k - 1): value, gate, prob, length
    route = 239,     // + 8 (r - 1): from, to, depth, bipolar, curve, floor, ceil, smooth
    collector = 367, // + (r - 1)
    listener = 383,  // + 2 (k - 1): readout, window
    velocityDepth = 415
};
}

} // namespace wuln
