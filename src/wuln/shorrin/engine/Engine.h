#pragma once
// The layered instrument's sound engine: two layers, each a motion world and 16 voices, the
// clock and note scheduling, MIDI input, the layer mix, the effects and the runtime the page
// reads. Runs on the audio thread; allocates only in its constructor and on a rate change.
#include <atomic>
#include <cstdint>
#include "Effects.h"
#include "LatestSlots.h"
#include "EngineLayout.h"
#include "RuntimeState.h"
#include "Voice.h"

namespace wuln
{

/// A media view the processor fills every block. Audio: left, right (or null), frames,
/// file rate. Video: luma frames, frame times (or null), frame count, clip duration.
struct MediaView
{
    const void* data = nullptr;
    const void* data2 = nullptr;
    int64_t count = 0;
    double rate = 48000;
};

struct Transport
{
    uint8_t valid = 0;
    uint8_t playing = 0;
    double tempo = 120;
    double ppq = 0;
    int64_t hostSample = 0;
    uint8_t hasHostSample = 0;
    double beatsPerBar = 4;
};

struct Command
{
    int32_t type = 0;
    int32_t layer = 0;
    int32_t value = 0;
    Gesture gesture{};
};

struct ChannelState
{
    float pressure = 0, slide = 0.5f, bend = 0, modWheel = 0;
    uint8_t sustain = 0;
};

struct HeldKey
{
    int32_t note = 0, channel = 0;
    float velocity = 0;
    uint64_t serial = 0;
    uint8_t active = 0;
};

struct BarSnapshot
{
    World worldA, worldB;
    uint32_t rngA = 0, rngB = 0;
    double beat = -1, barStart = 0, loopLastPhase = -1;
    uint64_t tickRemainder = 0;
    int64_t clock = 0;
};

// A layer's voices as the sample loop takes them, in the voices' order: the active ones and
// their slots, those among them whose sources render side by side (in runs of one lane kind)
// and the others, and the timed ones. They change only when a voice starts or ends.
struct VoiceLists
{
    Voice* active[16];
    Voice* lanes[16];
    Voice* single[16];
    Voice* timed[16];
    int32_t activeSlot[16], laneSlot[16];
    // The active voices' slots as Voice::slotsOn gives them, for the output stage.
    alignas(32) int32_t slotOn[16];
    int32_t halvesOn = 0;
    int32_t runStart[16], runLength[16];
    // each run's slots as bits (bit s: slot s)
    uint32_t runSlots[16];
    int32_t activeCount = 0, laneCount = 0, singleCount = 0, timedCount = 0, runCount = 0;
    // Whether a run plays the layer's sample (no other source reads it).
    uint8_t sampler = 0;
};

class Engine
{
public:
    Engine();

    /// Clamps and applies a new rate; resets the sound.
    void setAudioRate(double rate);
    /// The processor's values, once per block before any sample.
    void setParameters(const float* values);
    /// Resets the runtime to the default for a program number.
    void loadProgram(int program);
    /// Takes a stored runtime, rescaling its sample times to the present rate.
    void restoreRuntime(const RuntimeState& saved);
    /// Takes only the worlds (bit 0 A, bit 1 B) and optionally the gesture loop.
    void restoreLayers(const RuntimeState& saved, int layerMask, bool withLoop);
    /// Scale and reference pitch from the leader.
    void setScale(const Scale& scale, float a4);
    /// Host transport, once per block before MIDI and samples.
    void setTransport(const Transport& t, int samples);
    /// A page or processor command.
    void command(const Command& cmd);
    /// One short MIDI message at its sample position.
    void midiIn(const uint8_t* bytes, int length);
    /// The next output sample.
    void renderSample(float& left, float& right);
    /// Bookkeeping after the block's last sample.
    void endBlock();
    /// A media slot of a layer changed.
    void mediaChanged(int layer, bool video);
    /// Copies the newest published runtime; false when none could be read.
    bool readPublished(RuntimeState& out);

    /// The live runtime (audio thread only).
    const RuntimeState& live() const { return runtime; }
    const float* values() const { return params; }
    double rate() const { return audioRate; }
    int activeVoices(int layer) const;
    /// Whether held notes are latched; safe from any thread.
    bool latched() const { return latch.load(std::memory_order_relaxed) != 0; }

    // Written by the processor before each block.
    MediaView media[4];
    uint8_t mpe = 0;
    int32_t collector[2] = {0, 0};
    int32_t selected[2] = {-1, -1};
    float lastPlayedPitch = -1;

    /// Starts a note on a layer (motion, audition, latch and MIDI notes).
    void startNote(int layer, int note, int channel, float pitch, float velocity, bool timed, int object, bool crossLayer);
    /// Releases a key on both layers.
    void noteOff(int channel, int note, float releaseVelocity);

private:
    float* layerParams(int layer) { return params + layerBase[layer]; }
    const float* layerParams(int layer) const { return params + layerBase[layer]; }
    float bendValue(int layer, int channel) const;
    void refreshVoice(int layer, Voice& v, float dt);
    const Scale& scaleInUse() const;
    SampleData sampleOf(int layer) const;
    VideoClip clipOf(int layer) const;
    void silence();
    /// params from the processor's values: clamped, the macros applied.
    void takeValues(const float* values);
    void fadeAllVoices();
    void clearKeysAndQueue();
    void releasePending(int channel, bool allChannels);
    bool pedalDown(int channel) const;
    void noteOn(int channel, int note, int velocity);
    void updateMix(float dt);
    void gatherVoices(int layer);
    void publish();
    void rescale(double r);
    void tick(bool catchUp);
    void scheduleEvent(int layer, int object, const MotionEvent& e, bool crossLayer, int samplesPerTick);
    void emitScheduled(const ScheduledNote& n);
    void applyGesture(const Gesture& g, bool record);
    void relocate(double ppq);
    void stopNotes();
    void resetLayerWorld(int layer);
    void logEvent(int layer, int object, int note, int kind, float velocity, int64_t time);
    void catchUpStep();
    void endCatchUp();
    void playLatchedChord();
    void routeKey(int channel, int note, float velocity, float pitchOffset);

    float params[slotCount] = {};
    // The input params were last worked out from.
    float lastValues[slotCount] = {};
    uint8_t valuesTaken = 0;
    RuntimeState runtime;
    LatestSlots<RuntimeState> published;
    double audioRate = 48000;
    // Samples per control step (a power of two) for the rate.
    int32_t controlStep = 8;
    // The beats per sample for the tempo beside it, worked out again when the tempo or the rate
    // changes (NaN: none yet).
    double beatStep = 0, beatStepTempo = __builtin_nan("");
    Scale scale{};
    uint8_t scaleValid = 0;
    double beatsPerBar = 4;
    uint8_t softClip = 1;
    // Written on the audio thread, read by the page state on the message thread.
    std::atomic<uint8_t> latch{0};
    Voice voices[2][16];
    VoiceLists voiceLists[2];
    // Set wherever a voice of the layer starts or ends: the lists are then worked out again.
    uint8_t voiceListsStale[2] = {1, 1};
    LayerDecimators decimators[2];
    LayerOutputs outputs[2];
    LayerModels models[2];
    LayerSources sourceStates[2];
    ChannelState channels[17];
    int32_t rpnMsb[17], rpnLsb[17], bendRange[17];
    HeldKey keys[2][128];
    float lastPitch[2][64];
    int64_t emitTimes[2][32];
    int32_t emitWrite[2] = {0, 0}, roundRobin[2] = {0, 0}, stepOnce[2] = {0, 0}, trackedSource[2] = {0, 0},
            trackedAlgorithm[2] = {0, 0};
    uint8_t stopped = 0, seenTransport = 0, wasPlaying = 0, hostSamplesMove = 0;
    int64_t lastHostSample = 0, expectedHostSample = 0;
    int64_t fadeEnd = -1;
    uint64_t stopSerial = 0;
    int64_t holdUntil[2] = {0, 0};
    float fadeGain = 1, a4 = 440, a4Offset = 0;
    World undo[2];
    uint8_t undoSaved[2] = {0, 0};
    Svf filters[2][2];
    float level[2] = {}, gainLeft[2] = {}, gainRight[2] = {}, delaySend[2] = {}, reverbSend[2] = {}, force[2] = {},
          peak[2] = {};
    float outputPeak = 0, heldPeak[3] = {};
    int64_t lastPublish = INT64_MIN / 2;
    uint8_t forcePublish = 0;
    float smoothLeft[2] = {}, smoothRight[2] = {}, smoothCoefficient = 0.004f;
    BarSnapshot bars[3];
    int32_t lastBar = -1;
    Effects effects;
    uint8_t catchingUp = 0;
    int32_t ticksDone = 0;
    int64_t target = 0, catchUpClock = 0;
    uint64_t catchUpRemainder = 0;
    double catchUpBeat = 0;
    int64_t lastNow = 0;
    double allowance = 0;
    int32_t blockSize = 64;
    MotionEvents scratchEvents;
};

} // namespace wuln
