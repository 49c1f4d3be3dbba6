#pragma once
// One sounding note of a layer: control state updated per motion tick (modulation, pitch,
// glide), parameters interpolated across the tick, and one of five sources rendered per
// sample through a common output stage.
#include <cstdint>
#include "DecimatorLanes.h"
#include "Envelope.h"
#include "ModelLanes.h"
#include "OutputLanes.h"
#include "Scale.h"
#include "SourceLanes.h"
#include "VoiceDsp.h"
#include "World.h"

namespace wuln
{

/// A layer's loaded sample; `right` is null for mono.
struct SampleData
{
    const float* left = nullptr;
    const float* right = nullptr;
    int32_t frames = 0;
    double fileRate = 48000;
};

constexpr int sourceCount = 29;
constexpr int destinationCount = 24;

struct Voice
{
    // identity and note state
    uint8_t active = 0, timed = 0, crossLayer = 0, released = 0, pendingRelease = 0, keyHeld = 0,
            detached = 0, fastRelease = 0;
    uint64_t serial = 0;
    int32_t object = 0, note = 0, channel = 0, sourceKind = 0, modelAlgorithm = 0;
    int64_t gateEnd = -1;
    float velocity = 0, releaseVelocity = 0.5f, pressure = 0, slide = 0.5f, bendNorm = 0, modWheel = 0,
          bendOffset = 0, startBend = 0, fastReleaseTime = 0.012f;
    double beatsPerBar = 4;

    // modulation
    MotionObject objectCopy{};
    float noteRandom[4] = {};
    double lfoStart[2] = {};
    float basePitch = 60, lastQuantised = -200, currentPitch = 60, targetPitch = 60;
    float lfo[2] = {};
    Envelope env[2];
    float step = 0;
    float sources[sourceCount] = {};
    float routeState[16] = {};
    float modTotal[destinationCount] = {}, modFrom[destinationCount] = {}, modTo[destinationCount] = {},
          modStepped[destinationCount] = {}, modNow[destinationCount] = {};
    float pitchFrom = 60, pitchTo = 60, pitchNow = 60, pitchBase = 60;
    int32_t tickSamples = 400, tickPos = 0;
    uint8_t firstUpdate = 1, steady = 0;

    // output. The output stage steps the first line's values for every voice each sample,
    // the envelope held at its sustain: they share one cache line.
    alignas(64) double age = 0;
    // 1 / outputRate, worked out with the rate so the samples add the same quotient without
    // dividing.
    double outputPeriod = 1.0 / 48000;
    Envelope ampEnv;
    float ampSustain = 1;
    int32_t samplesRendered = 0, fadeLeft = 0;
    // This voice's slot in the layer's lanes, set by the engine.
    int32_t slot = 0;
    uint32_t alignPos = 0;   // moves on once per output sample
    float ampAttack = 0.01f, ampDecay = 0.1f, ampRelease = 0.1f;
    int32_t fadeLength = 8;
    double outputRate = 48000;
    // The tube's steps per sample, worked out with the rate as outputPeriod is.
    double tractStep = 44000.0 / 48000;
    float frequency = 440, gainL = 0.7f, gainR = 0.7f, loudness = 0, loudnessNow = 0, heldL = 0, heldR = 0;
    float lastL = 0, lastR = 0;   // the last output (with laneOutputs, the lanes keep it instead)
    uint32_t rng = 1, seed = 1;

    // derived source parameters
    float morph = 0, fold = 0, fmIndex = 0, damping = 0, strike = 0, pick = 0, tongue = 0, constriction = 0,
          decay = 1, sampleStart = 0, sampleEnd = 1, playbackRate = 1;

    // oscillator; the three waves' phases in fixed point, a turn in 2^64 steps (Phase64)
    uint64_t carrierPhase = 0, ensemblePhase1 = 0, ensemblePhase2 = 0;
    float modPhase = 0, feedback = 0, foldPrev = 0, foldPrevIntegral = 0;
    uint8_t foldPrimed = 0;

    // inputs of the coefficients worked out last (NaN: none yet)
    float seenCutoff = 0, seenResonance = 0, seenSource[5] = {};
    // The filter's tangent argument while filterTangents has yet to work out its gTarget.
    float filterArgument = 0;
    uint8_t filterPending = 0;
    float frequencyPitchSeen = __builtin_nanf(""), decaySeen[2] = {__builtin_nanf(""), __builtin_nanf("")};

    Svf svf[2];
    DecimatorShort decShortA[2], decShortB[2];
    DecimatorLong decLong[2], tractDecimator;
    float align[2][32] = {};
    // The layer's decimator lanes, set by the engine, with this voice at its slot in them (none:
    // the voice's own decimators above serve).
    LayerDecimators* laneDecimators = nullptr;
    // The layer's output lanes, set by the engine: they then hold this voice's filter states,
    // smoothed loudness and the values its parameters set for them (none: svf, loudnessNow etc.
    // above serve, through renderOutput).
    LayerOutputs* laneOutputs = nullptr;
    // The layer's physical model lanes, set by the engine: they then hold this voice's waveguide
    // and modal state and the values its parameters set for them (none: the fields below serve).
    LayerModels* laneModels = nullptr;
    // The layer's source lanes, set by the engine: they then hold this voice's oscillator and
    // feedback pair states and steps (none: the fields below serve, through sourceLanes).
    LayerSources* laneSources = nullptr;

    // waveguide
    float ring[ringSize];
    int32_t writeIndex = 0, written = 0;
    float loopState = 0, exciteNoise = 0, delayLength = 100, loopFilter = 0.5f, loopGain = 0.99f;
    // modal bank
    float a1[8] = {}, a2[8] = {}, b[8] = {}, y1[8] = {}, y2[8] = {};
    // feedback oscillators
    double phase1 = 0, phase2 = 0;
    float state1 = 0, state2 = 0, dcIn = 0, dcOut = 0;
    float recoilDampSeen = 0, recoilSmoothing = 0, recoilDc = 0;
    double recoilRateSeen = 0;   // 0: not yet worked out
    // vocal tract
    // The tube's arrays run on to whole vectors of eight: the reflections past 20 stay 0 and the
    // waves past 21 are scratch that no section reads.
    float areas[22] = {}, reflection[24] = {}, fwd[25] = {}, bwd[25] = {};
    double tractClock = 0, glottisPhase = 0;
    // The output ring of 32, twice over, so its 16 newest values read without wrapping.
    float tractRing[64] = {};
    uint32_t tractCount = 0;
    float lastTract = 0;
    // sample playback
    double position = 0;
    // The step and the reader worked out last and their inputs (NaN: none yet).
    float speedPitchSeen = __builtin_nanf(""), speedRateSeen = 0;
    double speedFileRateSeen = 0, speedOutputRateSeen = 0, speed = 0;
    SincReader reader;

    Voice();

    /// Starts a note on this (free or stolen) voice.
    void start(uint64_t serial, int object, int note, int channel, float pitch, float velocity, bool timed,
               int64_t gateEnd, const float* layerParams, double outputRate, unsigned seed, float previousPitch,
               bool legato, const SampleData* sample);
    /// Note-off or automatic release; forced also ends one-shot samples.
    void release(float releaseVelocity, bool forced);
    /// Once per motion tick (and with dt 0 on changes): modulation, pitch and glide.
    void updateControl(const float* layerParams, const float* globalParams, const Scale& scale,
                       const MotionObject& object, double beat, double seconds, double tempo, float dt,
                       float a4Offset);
    /// Synthesis parameters at position x (0..1) in the current tick. With tangentLater, a new
    /// filter cutoff leaves its tangent to filterTangents (filterPending is then set).
    void deriveParameters(const float* layerParams, float x, bool tangentLater = false);
    /// Moves the tick position on by a number of samples (tangentLater as deriveParameters').
    void advance(const float* layerParams, int samples, bool tangentLater = false);
    /// The filter coefficients n voices' deriveParameters left pending: their tangents side by
    /// side, each within a unit in the last place of std::tan's.
    static void filterTangents(Voice* const* voices, int n);
    /// Adds one output sample.
    void render(const float* layerParams, const SampleData* sample, float& left, float& right);
    /// The first half of render: the source's sample, left and right.
    void renderSource(const float* layerParams, const SampleData* sample, float& l, float& r);
    /// The second half of render: the output stage of a source's sample into the sums.
    void renderOutput(const float* layerParams, float l, float r, float& left, float& right);
    /// The output stage of n voices of one layer that have laneOutputs, from their sources'
    /// samples by slot (l, r) into their outputs by slot (outL, outR), as renderOutput gives
    /// them but for the sums: the caller adds each voice's output in the voices' order. Each
    /// voice's last output stays in the lanes; true when a voice ended with this sample (it is
    /// no longer active then). on and halves are the voices' slots as slotsOn gives them: the
    /// slots rendering now, the others keep their state.
    static bool outputLanes(Voice* const* voices, int n, const float* layerParams, const float* l, const float* r,
                            float* outL, float* outR, const int32_t* on, int halves);
    /// The slots of n voices as outputLanes takes them: on[16] is -1 at each voice's slot, else
    /// 0; the result has bit h set for a voice in slots 8h..8h+7.
    static int slotsOn(Voice* const* voices, int n, int32_t* on);
    /// The envelope's level for this sample (the first step of the output stage).
    float outputLevel();
    /// The fade, the sums and the counters of the output stage (its last step); true when the
    /// voice ended with this sample.
    bool finishOutput(float L_, float R_, float& left, float& right);
    /// Whether this voice's source renders side by side with others of its layer (the engine
    /// then calls sourceLanes for them).
    bool laneSource() const { return sourceKind <= 4; }
    /// Voices whose laneSource is true render side by side only with others of the same lane
    /// kind: the source, and for the sources whose lanes keep their state by slot (the physical
    /// model with its algorithm, the oscillator) the half of the slots. A half of those runs
    /// once a sample then, where a run of eight voices across both halves left a second call
    /// for the half it shares with the next run. The feedback pairs of both halves run in one
    /// call (up to 16 voices), which steps the two halves together.
    int laneKind() const
    {
        if (sourceKind == 1)
            return 8 + 8 * (slot >> 3) + modelAlgorithm;
        return sourceKind == 0 ? 32 * (slot >> 3) : sourceKind;
    }
    /// The most voices of a lane kind in one call of sourceLanes.
    static int laneRun(int kind) { return kind == 2 ? 16 : 8; }
    /// The sources of n (1..laneRun) voices of one layer whose laneSource is true and of one
    /// lane kind, side by side: each voice's own sample, as renderSource would give it.
    static void sourceLanes(Voice* const* voices, int n, const float* layerParams, float* l, float* r,
                            const SampleData* sample = nullptr);
    /// sourceLanes for voices in ascending slots, slotBits their slots (bit s: slot s): each
    /// voice's sample goes to its slot of l and r (16 each), the other slots keep theirs.
    static void sourceLanesBySlot(Voice* const* voices, int n, uint32_t slotBits, const float* layerParams, float* l,
                                  float* r, const SampleData* sample = nullptr);

private:
    /// The oscillator's sources; with slotBits the voices' slots and the outputs by slot (as
    /// sourceLanesBySlot takes them), without (0) by voice.
    static void oscillatorLanes(Voice* const* voices, int n, uint32_t slotBits, const float* p, float* l, float* r);
    /// This voice's oscillator steps and shapes, and its states, into lane j of o; the states
    /// back from lane j.
    void writeOscillatorParameters(OscillatorLanes& o, int j) const;
    void writeOscillatorState(OscillatorLanes& o, int j) const;
    void readOscillatorState(const OscillatorLanes& o, int j);
    /// The same for the feedback pair.
    void writeRecoilParameters(RecoilLanes& r, int j) const;
    void writeRecoilState(RecoilLanes& r, int j) const;
    void readRecoilState(const RecoilLanes& r, int j);
    /// Writes this voice's source parameters (or, with state, also its states) into the
    /// layer's lanes, if it has them.
    void writeSourceLanes(bool state) const;
    void oscillatorDecimate(float (*x)[8], int K, float& l, float& r);
    static void modelLanes(Voice* const* voices, int n, const float* p, float* out);
    /// The model's values (delay, loop filter and gain, pick, strike, modes) into its lanes.
    void modelValuesToLanes();
    /// All of the model's state and values into its lanes.
    void modelStateToLanes();
    static void recoilLanes(Voice* const* voices, int n, const float* p, float* out);
    float recoilDecimate(float* out, int k);
    /// The tract's sources of n voices into l and r (the same, mono).
    static void tractLanes(Voice* const* voices, int n, const float* p, float* l, float* r);
    static void samplerLanes(Voice* const* voices, int n, const float* p, const SampleData* sample, float* l,
                             float* r);
    float alignDelay(int channel, float x, int samples);
};

// Inline: the engine runs it for every voice at every sample.
inline bool Voice::finishOutput(float L_, float R_, float& left, float& right)
{
    if (fadeLeft > 0)
    {
        const float t = (float) fadeLeft / (float) fadeLength;
        L_ += (heldL - L_) * t;
        R_ += (heldR - R_) * t;
        --fadeLeft;
    }
    left += L_;
    right += R_;
    lastL = L_;
    lastR = R_;
    ++samplesRendered;
    age += outputPeriod;
    if (ampEnv.stage != 5)
        return false;
    active = 0;
    return true;
}

} // namespace wuln
