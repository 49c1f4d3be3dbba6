/*
 * Lays out the playing state as one fixed-size record: two worlds, the gesture loop, the note
 * queue, the event log and the values shown on the page. Since the bytes themselves are stored,
 * the order, types and array lengths of the fields form a data format, which the assertions on
 * sizes and offsets pin down. Inserting, resizing or reordering a field shifts what follows it, so
 * bytes stored earlier would be read into the wrong fields.
 */
#pragma once
// The engine's runtime: everything that changes while the instrument plays and that the page
// shows. One plain little-endian record; the state stores its bytes.
#include <cstddef>
#include <cstdint>
#include "Scale.h"
#include "World.h"

namespace wuln
{

struct LoopGesture
{
    Gesture gesture;
    double phase; ///< loop phase in beats at which it was recorded
};
static_assert(sizeof(LoopGesture) == 40);

struct ScheduledNote
{
    int64_t due;
    int32_t layer;
    int32_t object;
    float position;
    float velocity;
    uint8_t crossLayer;
    // Names the seven bytes that alignment would otherwise add as padding after crossLayer: 8 + 4
    // + 4 + 4 + 4 + 1 + 7 = 32. Unnamed padding has no dependable value, which matters in a record
    // stored as bytes.
    uint8_t reserved[7];
};
static_assert(sizeof(ScheduledNote) == 32);

struct EventLogEntry
{
    uint64_t serial;
    int32_t layer;
    int32_t object;
    int32_t note;
    int32_t kind; ///< 0 motion event, 1 own note, 2 note from the other layer's event
    float velocity;
    int32_t reserved;
    int64_t time;
};
static_assert(sizeof(EventLogEntry) == 40);

struct RuntimeState
{
    World worldA;
    World worldB;
    LoopGesture loop[1024];
    int32_t loopCount;
    int32_t loopBars;
    uint8_t loopPlaying;
    uint8_t loopRecording;
    uint8_t reserved0[6];
    double loopStart;
    double loopLastPhase;
    Scale reservedScales[2];
    uint32_t seed[2];
    uint32_t rng[2];
    float lineOverride[4];
    uint32_t lineOverrideMask;
    uint32_t reserved1;
    double timingRate;
    ScheduledNote queue[160];
    int32_t queueCount;
    int32_t reserved2;
    int64_t clock;
    int64_t nextTick;
    uint64_t tickRemainder;
    uint64_t noteCounter;
    double beat;
    double tempo;
    EventLogEntry events[48];
    uint64_t eventsTotal;
    int32_t eventWrite;
    float peaks[3];
    float outputPeakHold;
    int32_t voiceCount[2];
    float scope[2][128];
    int32_t objectNote[2][64];
    uint8_t playing;
    uint8_t busScale;
    uint8_t reserved3[2];
    Scale layerScale[2];
    float voiceView[2][29];
    float voiceView2[2][22];
    float modValues[2][24];

    // Layer 0 gives worldA and any other number worldB; the argument is not range-checked.
    World& world(int layer) { return layer == 0 ? worldA : worldB; }
    const World& world(int layer) const { return layer == 0 ? worldA : worldB; }
    /// The constant default image.
    static const RuntimeState& defaultImage();
};
static_assert(sizeof(RuntimeState) == 269464);
// The loop's 1024 gestures of 40 bytes take 40960 bytes, so from 217952 they end at 258912,
// exactly where loopCount begins. A larger Gesture or a longer loop fails here at compile time.
static_assert(offsetof(RuntimeState, loop) == 217952 && offsetof(RuntimeState, loopCount) == 258912);
static_assert(offsetof(RuntimeState, loopStart) == 258928 && offsetof(RuntimeState, reservedScales) == 258944);
static_assert(offsetof(RuntimeState, seed) == 259544 && offsetof(RuntimeState, lineOverride) == 259560);
static_assert(offsetof(RuntimeState, timingRate) == 259584 && offsetof(RuntimeState, queue) == 259592);
static_assert(offsetof(RuntimeState, queueCount) == 264712 && offsetof(RuntimeState, clock) == 264720);
static_assert(offsetof(RuntimeState, beat) == 264752 && offsetof(RuntimeState, events) == 264768);
static_assert(offsetof(RuntimeState, eventsTotal) == 266688 && offsetof(RuntimeState, peaks) == 266700);
static_assert(offsetof(RuntimeState, scope) == 266724 && offsetof(RuntimeState, objectNote) == 267748);
static_assert(offsetof(RuntimeState, playing) == 268260 && offsetof(RuntimeState, layerScale) == 268264);
static_assert(offsetof(RuntimeState, voiceView) == 268864 && offsetof(RuntimeState, voiceView2) == 269096);
static_assert(offsetof(RuntimeState, modValues) == 269272);

} // namespace wuln
