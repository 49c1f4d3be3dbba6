#pragma once
// A layer's motion world: up to 64 objects, a 64 x 96 field grid, anchors and a ring of line
// segments, moved by one of 22 algorithms in four families. The record is plain bytes: the
// runtime snapshot stores it as it is.
#include <cstddef>
#include <cstdint>

namespace wuln
{

struct MotionObject
{
    float x, y, vx, vy, level, change, energy, age, flow, generation, prevX, prevY, testX, testY;
    int32_t side;
    int32_t reserved0;
    int64_t lastCrossing;
    int64_t nextEventAt;
    int32_t link;
    int32_t tag;
    uint8_t thrown;
    uint8_t reserved1[7];
};
static_assert(sizeof(MotionObject) == 96);
static_assert(offsetof(MotionObject, lastCrossing) == 64 && offsetof(MotionObject, link) == 80);

struct Segment
{
    float x0, y0, x1, y1, value;
    int32_t owner;
};
static_assert(sizeof(Segment) == 24);

struct MotionEvent
{
    int32_t object;
    uint8_t kind; ///< 0 emitted by the family, 1 trigger-line crossing
    float phase, position, velocity;
};

struct MotionEvents
{
    MotionEvent events[128];
    int32_t count = 0;
    /// Appends a clamped event; ignored when full.
    void push(int object, int kind, float phase, float position, float velocity);
};

struct Gesture
{
    int32_t layer;
    int32_t tool;
    uint32_t phase; ///< 0 press, 1 drag, 2 release
    int32_t index;  ///< object, anchor or line handle; -1 nearest
    float x, y, vx, vy;
};
static_assert(sizeof(Gesture) == 32);

/// A decoded video as the Video Scan mode reads it: 96 x 64 luma bytes per frame.
struct VideoClip
{
    const uint8_t* frames = nullptr;
    int frameCount = 0;
    const double* times = nullptr; ///< ascending frame start times, or null
    double duration = 0;
};

enum Tool : int
{
    toolMove = 0, toolThrow, toolTriggerLine, toolBrush, toolDrop, toolMoveScan, toolFeed, toolPluck,
    toolPlant, toolPrune, toolRain, toolWeight, toolSeed, toolZoom
};

constexpr int gridStride = 96;
constexpr int gridCells = 64 * 96;

struct World
{
    int32_t mode;
    int32_t count;
    int32_t segmentCount;
    int32_t segmentNext;
    int32_t chainCurrent;
    int32_t chainPrevious;
    int32_t tickCount;
    int32_t held;
    int32_t heldTool;
    int32_t anchorCount;
    int32_t columns;
    int32_t reserved0;
    double time;
    double nextRelease;
    uint32_t rng;
    uint32_t rng2;
    MotionObject objects[64];
    Segment segments[128];
    float anchors[8][2];
    float weight[64];
    float pulse[64];
    float aux[64];
    float value[gridCells];
    float shadow[gridCells];
    float flowX[gridCells];
    float flowY[gridCells];
    float lineSeen[4];
    int64_t lastEvent[64];
    float chainClock;
    int32_t reserved1;
    float zoom;
    float centerX;
    float centerY;
    uint8_t trailsPending;
    uint8_t reserved2[3];

    /// Rows in use: 2/3 of the columns.
    int rows() const { return 2 * columns / 3; }

    /// The constant start image every reset copies.
    static const World& defaultImage();
    /// Rebuilds the world for a mode from a seed.
    void reset(int mode, unsigned seed, int listeners);
    /// Applies one pointer gesture from the page.
    void applyGesture(const Gesture& g);
    /// Advances by one tick; `out` returns the accepted events.
    void tick(const float* layerParams, const float* globalParams, double dt, double audioRate,
              int64_t now, float force, const VideoClip* clip, MotionEvents& out);
    /// Object nearest to a point (below squared distance 9), lowest index on ties.
    int nearestObject(float x, float y) const;
    /// Positions at the last tests become the present ones.
    void resetTrails();
    /// A played note touches an object.
    void excite(int index, float amount);
    /// Family event, at most one per object per tick.
    void emit(int object, float phase, float position, float velocity, int64_t now, MotionEvents& out);
    /// Writes one segment into the ring.
    void appendSegment(float x0, float y0, float x1, float y1, float value, int owner);
    /// Next uniform number of the main or second random state.
    float draw();
    float draw2();
};
static_assert(sizeof(World) == 108976);
static_assert(offsetof(World, time) == 48 && offsetof(World, rng) == 64 && offsetof(World, objects) == 72);
static_assert(offsetof(World, segments) == 6216 && offsetof(World, anchors) == 9288);
static_assert(offsetof(World, weight) == 9352 && offsetof(World, value) == 10120);
static_assert(offsetof(World, flowY) == 83848 && offsetof(World, lineSeen) == 108424);
static_assert(offsetof(World, lastEvent) == 108440 && offsetof(World, chainClock) == 108952);
static_assert(offsetof(World, zoom) == 108960 && offsetof(World, trailsPending) == 108972);

/// Hash value noise on the integer lattice, 0..1.
float valueNoise(float x, float y);
/// Bilinear read of a grid layer (row stride 96), clamped to the grid.
float sampleGrid(const float* layer, float x, float y, int columns, int rows);

void particleStep(World& w, float force, float s, const float* layerParams, int64_t now, MotionEvents& out);
void gridStep(World& w, float force, float s, const float* layerParams, const VideoClip* clip, int64_t now,
              MotionEvents& out);
void networkStep(World& w, float force, float s, const float* layerParams, int64_t now, MotionEvents& out);
void growthStep(World& w, float force, float s, const float* layerParams, int64_t now, MotionEvents& out);

} // namespace wuln
