/*
 * Holds the state of a small motion simulation and turns its movement into timed events. reset()
 * copies a prepared template over the whole object and lays out objects, anchors and grids for one
 * of the modes 0 to 21. tick() then runs one of four step functions by mode range, thins out the
 * events they add, and tests objects against a user-set line to add crossing events.
 * applyGesture() changes the same objects, anchors and grid between ticks. It leaves the held
 * index and tool behind for tick(), and reads the line that tick() last stored.
 */
#include "World.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include "EngineLayout.h"
#include "Presets.h"
#include "VoiceDsp.h"

namespace wuln
{
namespace
{
constexpr float zweiPi = 6.283185307179586f;

// These modes carry prevX/prevY over from the last tick instead of refreshing them before the
// step, so a drag made between two ticks counts as movement. Mode 15 belongs here although
// networkStep moves it.
bool teilchenArtig(int mode)
{
    return mode <= 5 || mode == 15;
}

// Side of a point against a line (x1, y1, x2, y2).
float seiteVon(const float* linie, float x, float y)
{
    const float x1 = linie[0], y1 = linie[1];
    const float dx = linie[2] - x1, dy = linie[3] - y1;
    const float L2 = dx * dx + dy * dy;
    const float L = std::sqrt(std::max(L2, 1e-9f));
    // Signed distance from the infinite line, with a dead band of 0.001 that returns 0. For the
    // line (0,0)-(1,0), a point at y = 0.2 gives q = 0.2 and side 1. The floor on L2 keeps a
    // zero-length line from dividing by zero. tick() repeats the formula and band, so change both
    // together.
    const float q = ((y - y1) * dx - (x - x1) * dy) / L;
    return q > 0.001f ? 1.0f : q < -0.001f ? -1.0f : 0.0f;
}

// The layer values the growth modes grow ahead with at reset: layer A of preset 0.
const std::array<float, layerSlots>& vorwuchsWerte()
{
    // Built once on the first call and kept, so later resets only read it.
    static const std::array<float, layerSlots> w = []
    {
        const PresetValues v = presetValues(0);
        std::array<float, layerSlots> a{};
        std::copy(v.begin() + layerBase[0], v.begin() + layerBase[0] + layerSlots, a.begin());
        return a;
    }();
    return w;
}
} // namespace

void MotionEvents::push(int object, int kind, float phase, float position, float velocity)
{
    // Events past 128 are dropped silently. The clamps below mean readers can rely on phase and
    // position in 0..1 and on a velocity of at least 0.025, even for an object at rest.
    if (count >= 128)
        return;
    events[count++] = {object, (uint8_t) kind, std::clamp(phase, 0.0f, 1.0f), std::clamp(position, 0.0f, 1.0f),
                       std::clamp(velocity, 0.025f, 1.0f)};
}

// Value noise: each integer lattice point hashes to a fixed number, and the four around (x, y) are
// blended with smoothstep weights. The same input gives the same output with no stored state.
float valueNoise(float x, float y)
{
    auto u = [](uint32_t n)
    {
        const uint32_t m = ((n >> 16) ^ n) * 0x7FEB352Du;
        // Dropping 8 bits leaves 24, which a float holds exactly, so the result stays below 1.
        return (float) ((m ^ (m >> 15)) >> 8) * (1.0f / 16777216.0f);
    };
    auto punkt = [&](int p, int q) { return u(2654435761u * (uint32_t) p + 2246822519u * (uint32_t) q + 123u); };
    // floor rather than a plain cast keeps the cell fraction in 0..1 for negative coordinates too.
    const float fi = std::floor(x), fj = std::floor(y);
    const int i = (int) fi, j = (int) fj;
    const float fx = x - fi, fy = y - fj;
    const float sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
    const float a = punkt(i, j) + (punkt(i + 1, j) - punkt(i, j)) * sx;
    const float b = punkt(i, j + 1) + (punkt(i + 1, j + 1) - punkt(i, j + 1)) * sx;
    return a + (b - a) * sy;
}

// Bilinear lookup in cell units, not 0..1. Rows lie gridStride apart whatever the column count, so
// a 48-column grid uses the same storage layout as a 96-column one.
float sampleGrid(const float* layer, float x, float y, int columns, int rows)
{
    x = std::clamp(x, 0.0f, (float) (columns - 1));
    y = std::clamp(y, 0.0f, (float) (rows - 1));
    const int c = (int) x, r = (int) y;
    // On the last column or row the neighbour is the cell itself: with 96 columns, x = 95 gives c
    // = c1 = 95, so nothing is read past the edge.
    const int c1 = std::min(c + 1, columns - 1), r1 = std::min(r + 1, rows - 1);
    const float fx = x - (float) c, fy = y - (float) r;
    const float a = layer[r * gridStride + c] + (layer[r * gridStride + c1] - layer[r * gridStride + c]) * fx;
    const float b = layer[r1 * gridStride + c] + (layer[r1 * gridStride + c1] - layer[r1 * gridStride + c]) * fx;
    return a + (b - a) * fy;
}

// Template that reset() copies as raw bytes, so World must stay trivially copyable. Fields not set
// here start as zero bytes; a new field that needs another start value belongs in this lambda.
const World& World::defaultImage()
{
    static const World* bild = []
    {
        static World w;
        std::memset(&w, 0, sizeof(World));
        w.count = 16;
        w.held = w.heldTool = -1;
        w.anchorCount = 3;
        w.columns = 96;
        w.rng = w.rng2 = 1;
        for (MotionObject& o : w.objects)
        {
            o.x = o.y = o.prevX = o.prevY = o.testX = o.testY = 0.5f;
            // Far in the past, so the first event or crossing is not held back by a waiting time.
            o.lastCrossing = o.nextEventAt = -999999;
            o.link = -1;
        }
        for (Segment& s : w.segments)
        {
            s.x0 = s.y0 = s.x1 = s.y1 = 0.5f;
            s.owner = -1;
        }
        for (auto& a : w.anchors)
            a[0] = a[1] = 0.5f;
        w.zoom = 1.0f;
        w.centerX = -0.52f;
        w.centerY = 0.05f;
        return &w;
    }();
    return *bild;
}

float World::draw()
{
    return uniform(rng);
}

float World::draw2()
{
    return uniform(rng2);
}

void World::reset(int mode_, unsigned seed, int listeners)
{
    std::memcpy((void*) this, &defaultImage(), sizeof(World));
    mode = std::clamp(mode_, 0, 21);
    rng = seed == 0 ? 1u : seed;
    // Neither generator starts at zero: a seed of 0 becomes 1, and the lowest bit is forced on
    // here.
    rng2 = (rng ^ 0x9A473F2Bu) | 1u;
    for (int64_t& e : lastEvent)
        e = -999999999;
    if (mode <= 1 || mode == 4 || mode == 5)
        count = 24;
    else if (mode <= 3)
        count = 48;
    else if (mode <= 11)
        count = std::clamp(listeners, 1, 16);
    else
        count = 16;
    anchors[0][0] = 0.36f; anchors[0][1] = 0.52f;
    anchors[1][0] = 0.70f; anchors[1][1] = 0.46f;
    anchors[2][0] = 0.83f; anchors[2][1] = 0.28f;
    // The order and number of draw() calls from here on fix the layout for a given seed. An extra
    // call shifts the values that follow it.
    for (int i = 3; i < 8; ++i)
    {
        anchors[i][0] = 0.1f + 0.8f * draw();
        anchors[i][1] = 0.1f + 0.8f * draw();
    }
    // All 64 slots are filled whatever count is, so an object beyond count still has a valid
    // state.
    for (int i = 0; i < 64; ++i)
    {
        MotionObject& o = objects[i];
        const float u1 = draw(), u2 = draw();
        const float a = zweiPi * u1, r = 0.12f + 0.27f * u2;
        o.x = 0.5f + r * std::cos(a);
        o.y = 0.5f + 0.7f * r * std::sin(a);
        const float u3 = draw();
        // Velocity is roughly at right angles to the offset from the centre, so objects start out
        // circling it.
        o.vy = 0.3f * std::cos(a);
        o.vx = -(0.22f + 0.18f * u3) * std::sin(a);
        weight[i] = 0.6f + 0.35f * draw();
        pulse[i] = -1.0f;
        const float b = zweiPi * (float) i / 16.0f;
        if (mode >= 6 && mode <= 11)
        {
            // The first three stand at 0.22, 0.48 and 0.74; the rest use the centres of 16 equal
            // slots. count is at most 16 in these modes, so the slots in use stay inside 0..1.
            o.x = i < 3 ? 0.22f + 0.26f * (float) i : ((float) i + 0.5f) / 16.0f;
            o.y = 0.5f;
            o.vx = o.vy = 0;
        }
        else if (mode >= 12 && mode <= 16)
        {
            if (mode == 15)
            {
                o.x = 0.89f * (float) i / 15.0f + 0.055f;
                o.y = 0.5f;
            }
            else
            {
                o.x = 0.5f + 0.38f * std::cos(b);
                o.y = 0.5f + 0.32f * std::sin(b);
            }
            o.vx = o.vy = 0;
        }
        else if (mode >= 17)
        {
            float bx = 0.5f, by = 0.85f;
            // Start points by mode: 18 uses four bases at x = 0.12, 0.36, 0.60 and 0.84, 20 shares
            // out the first three anchors, 19 starts in the middle, and the others share one base
            // at y = 0.85. Except in mode 19, which spreads outward in a ring, vy points toward
            // smaller y.
            if (mode == 18)
                bx = (float) (i % 4) * 0.24f + 0.12f, by = 0.88f;
            else if (mode == 20)
                bx = anchors[i % 3][0], by = anchors[i % 3][1];
            else if (mode == 19)
                bx = 0.5f, by = 0.5f;
            o.x = bx + 0.008f * std::cos(b);
            o.y = by + 0.008f * std::sin(b);
            o.vx = 0.11f * std::cos(b);
            o.vy = mode == 19 ? 0.11f * std::sin(b) : -0.06f - 0.07f * draw();
            o.generation = (float) (i % 3) / 18.0f;
        }
        o.prevX = o.testX = o.x;
        o.prevY = o.testY = o.y;
    }
    for (int j = 0; j < 64; ++j)
        for (int k = 0; k < 96; ++k)
        {
            const int c = j * gridStride + k;
            // The two ramps change sign near the middle of the grid, which makes the starting flow
            // circulate.
            flowX[c] = (0.55f - (float) j / 64.0f) * 0.45f;
            flowY[c] = ((float) k / 96.0f - 0.5f) * 0.65f;
            if (mode == 21)
                value[c] = 0.6f * valueNoise(5.0f * (float) k / 96.0f, 4.0f * (float) j / 64.0f) + 0.32f * (1.0f - (float) j / 64.0f);
            else if (mode == 8)
            {
                const float dx = (float) k / 96.0f - 0.3f, dy = (float) j / 64.0f - 0.5f;
                // A round spot at (0.3, 0.5): a cell 0.1 away gets exp(-0.8), about 0.45.
                value[c] = std::exp(-80.0f * (dx * dx + dy * dy));
            }
        }
    if (mode == 6)
        for (int k = 0; k < 96; ++k)
            value[k] = draw() > 0.68f ? 1.0f : 0.0f;
    pulse[0] = 0.0f;
    // Runs 120 steps of 1/30, four simulated seconds, so these modes start already grown. The
    // events go into a throwaway list, and the layer values come from the preset because reset()
    // is given none.
    if (mode >= 17 && mode <= 20)
    {
        MotionEvents weg;
        const float* p = vorwuchsWerte().data();
        for (int n = 0; n < 120; ++n)
        {
            ++tickCount;
            weg.count = 0;
            growthStep(*this, 0.5f, 1.0f / 30.0f, p, (int64_t) n * 400, weg);
        }
        // The run above used its own clock, up to 47600. Times left over from it could block
        // events once the real clock starts lower, so counter, times and sides are cleared.
        tickCount = 0;
        for (MotionObject& o : objects)
        {
            o.lastCrossing = o.nextEventAt = -999999;
            o.side = 0;
        }
    }
}

int World::nearestObject(float x, float y) const
{
    int beste = 0;
    // Larger than any squared distance inside the unit square, which is at most 2. Ties go to the
    // lower index, and 0 is returned when nothing is closer.
    float abstand = 9.0f;
    for (int i = 0; i < count; ++i)
    {
        const float dx = objects[i].x - x, dy = objects[i].y - y;
        const float d = dx * dx + dy * dy;
        if (d < abstand)
        {
            abstand = d;
            beste = i;
        }
    }
    return beste;
}

// Makes the current positions the start of the next path, so a jump before this call is not read
// as movement or as a crossing.
void World::resetTrails()
{
    for (MotionObject& o : objects)
    {
        o.prevX = o.testX = o.x;
        o.prevY = o.testY = o.y;
        o.side = 0;
    }
}

void World::excite(int index, float amount)
{
    if (index < 0 || index >= count)
        return;
    MotionObject& o = objects[index];
    // Energy is only ever raised here; a weak push cannot dampen a strong one.
    o.energy = std::max(o.energy, amount);
    o.age = 0;
    if (mode == 15)
        o.vy -= 1.6f * amount;
    else if (mode == 12 || mode == 13)
        o.level = std::clamp(o.level + 0.7f * amount, 0.0f, 1.0f);
    else if (mode == 14)
        pulse[index] = 0.0f;
}

void World::emit(int object, float phase, float position, float velocity, int64_t now, MotionEvents& out)
{
    MotionObject& o = objects[object];
    // At most one event per object for the same value of now. object is used as an index
    // unchecked, so the caller must pass a valid one.
    if (now < o.nextEventAt)
        return;
    out.push(object, 0, phase, position, velocity);
    o.nextEventAt = now + 1;
}

void World::appendSegment(float x0, float y0, float x1, float y1, float v, int owner)
{
    // Ring buffer of 128: after 130 calls, slots 0 and 1 hold the newest segments, segmentNext is
    // 2 and segmentCount stays at 128.
    segments[segmentNext] = {x0, y0, x1, y1, v, owner};
    segmentNext = (segmentNext + 1) % 128;
    segmentCount = std::min(segmentCount + 1, 128);
}

void World::applyGesture(const Gesture& g)
{
    // Checked before clamping, because clamp lets NaN through and the casts to grid cells below
    // need a finite number.
    const float x = std::clamp(std::isfinite(g.x) ? g.x : 0.5f, 0.0f, 1.0f);
    const float y = std::clamp(std::isfinite(g.y) ? g.y : 0.5f, 0.0f, 1.0f);
    const float gvx = std::isfinite(g.vx) ? g.vx : 0.0f, gvy = std::isfinite(g.vy) ? g.vy : 0.0f;
    const int n = std::clamp(count, 1, 64);
    int a = g.index < 0 ? nearestObject(x, y) : std::min(g.index, n - 1);
    // Phase 0 grabs, phase 2 releases. The index grabbed first stays in force until then, so a
    // drag does not switch to another object it passes.
    if (g.phase == 0)
    {
        held = a;
        heldTool = g.tool;
    }
    if (held >= 0)
        a = std::min(held, n - 1);
    MotionObject& o = objects[a];
    const bool teilchen = teilchenArtig(mode);
    const int tool = g.tool;
    const bool ankerModus = mode == 0 || mode == 2 || mode == 4;
    if (tool == toolMove && ankerModus)
    {
        // In modes 0, 2 and 4 the move tool drags an anchor instead of an object: only anchor 0 in
        // mode 2, otherwise 0 or 1, with higher indices landing on 1.
        const int k = std::clamp(a, 0, mode == 2 ? 0 : 1);
        anchors[k][0] = x;
        anchors[k][1] = y;
    }
    else if (tool == toolMove || tool == toolThrow || tool == toolMoveScan || tool == toolPluck)
    {
        if (tool == toolThrow)
            o.thrown = 1;
        o.x = x;
        o.y = y;
        // Particle modes take the gesture speed during the drag as well; the others get it only on
        // release and stand still until then.
        if (g.phase == 2 || (g.phase == 1 && teilchen))
        {
            o.vx = std::clamp(gvx, -2.4f, 2.4f);
            o.vy = std::clamp(gvy, -2.4f, 2.4f);
        }
        else
            o.vx = o.vy = 0;
        o.energy = 0.9f;
        if (tool == toolMoveScan)
            aux[a] = std::clamp(y, 0.01f, 0.99f);
        // The jump to the grab point must not count as a path. While a particle is dragged on, the
        // old points stay, so tick() sees the distance covered. The side comes from the stored
        // line, so the first drag across it can already trigger.
        if (g.phase == 0 || !teilchen)
        {
            o.prevX = o.testX = x;
            o.prevY = o.testY = y;
            o.side = teilchen ? (int32_t) seiteVon(lineSeen, x, y) : 0;
        }
        // Adds a pull back toward y = 0.5 on release: at y = 0.9 it is -0.48.
        if (tool == toolPluck && g.phase == 2)
            o.vy += (0.5f - y) * 1.2f;
    }
    else if (tool == toolBrush || tool == toolDrop || tool == toolRain || tool == toolSeed)
    {
        if (!(mode == 10 && tool == toolBrush))
        {
            // Rows are two thirds of the columns: 96 gives 64, 48 gives 32.
            const int spalten = std::clamp(columns, 1, 96), zeilen = std::max(1, 2 * spalten / 3);
            const int c = (int) ((float) (spalten - 1) * x);
            const int r = (mode == 6 && tool == toolSeed) ? 0 : (int) ((float) (zeilen - 1) * y);
            const int R = tool == toolDrop ? 4 : 5;
            for (int rr = std::max(0, r - R); rr <= std::min(zeilen - 1, r + R); ++rr)
                for (int cc = std::max(0, c - R); cc <= std::min(spalten - 1, c + R); ++cc)
                {
                    const float dc = (float) (cc - c), dr = (float) (rr - r);
                    // Bell-shaped falloff: five cells out the weight is exp(-5), under 0.01, so
                    // the cut at radius 5 hardly shows.
                    const float w = std::exp(-0.2f * (dc * dc + dr * dr));
                    const int z = rr * gridStride + cc;
                    if (mode == 6)
                        value[cc] = 1.0f;
                    else
                    {
                        if (tool == toolBrush)
                        {
                            // The added 0.12 lets even a resting brush push the flow toward larger
                            // x.
                            flowX[z] = std::clamp(flowX[z] + (gvx + 0.12f) * w, -2.0f, 2.0f);
                            flowY[z] = std::clamp(flowY[z] + gvy * w, -2.0f, 2.0f);
                        }
                        value[z] = std::clamp(value[z] + (tool == toolRain ? 0.25f * w : w), -1.0f, 2.0f);
                    }
                }
            if (tool == toolRain && mode == 21)
            {
                o.energy = 1.0f;
                aux[a] = 1.0f;
            }
        }
        anchors[0][0] = x;
        anchors[0][1] = y;
    }
    else if (tool == toolFeed || tool == toolPlant)
    {
        // Without an explicit index the object number wraps over the anchors: object 7 with three
        // anchors moves anchor 1.
        const int k = std::clamp(g.index >= 0 ? g.index : a % std::clamp(anchorCount, 1, 8), 0, 7);
        anchors[k][0] = x;
        anchors[k][1] = y;
        if (tool == toolPlant)
        {
            o.x = x;
            o.y = y;
            o.age = o.generation = 0;
            o.tag = 0;
        }
    }
    else if (tool == toolPrune)
    {
        o.x = anchors[0][0];
        o.y = anchors[0][1];
        o.generation = 0;
        o.tag = 0;
        for (int i = 0; i < std::clamp(segmentCount, 0, 128); ++i)
            if (segments[i].owner == a)
                segments[i].value = 0;
    }
    else if (tool == toolWeight)
    {
        weight[a] = std::clamp(1.0f - y, 0.01f, 0.99f);
        if (mode == 14)
            pulse[a] = 0.0f;
    }
    else if (tool == toolZoom)
    {
        // The zoom runs from 1 at y = 1 to 13 at y = 0; y = 0.75 gives 4.
        zoom = (1.0f - y) * 12.0f + 1.0f;
        centerX = 2.0f * (x - 0.5f) - 0.52f;
        centerY = 1.6f * (y - 0.5f);
    }
    if (g.phase == 2)
        held = heldTool = -1;
}

void World::tick(const float* p, const float* g, double dt, double audioRate, int64_t now, float force,
                 const VideoClip* clip, MotionEvents& out)
{
    ++tickCount;
    // s is time scaled by the motion rate and drives the simulation. Ages and crossing velocities
    // use the unscaled dt.
    const float s = (float) (dt * p[L::motionRate]);
    time += s;
    columns = g[G::qualityEco] != 0.0f ? 48 : 96;
    count = std::clamp(count, 1, 64);
    const bool teilchen = teilchenArtig(mode);
    if (!teilchen)
        for (MotionObject& o : objects)
        {
            o.prevX = o.x;
            o.prevY = o.y;
        }

    // Events already in the list belong to the caller; the filter below only touches those added
    // from here on.
    const int vorher = out.count;
    if (mode <= 5)
        particleStep(*this, force, s, p, now, out);
    else if (mode <= 11)
        gridStep(*this, force, s, p, clip, now, out);
    else if (mode <= 16)
        networkStep(*this, force, s, p, now, out);
    else
        growthStep(*this, force, s, p, now, out);
    count = std::clamp(count, 1, 64);

    // Milliseconds to samples: 50 ms at 48000 Hz is 2400.
    const double rearm = p[L::motionRearm] * 0.001 * audioRate;
    int behalten = vorher;
    for (int i = vorher; i < out.count; ++i)
    {
        const int obj = std::clamp(out.events[i].object, 0, 63);
        // Kept events move forward over dropped ones. An object that fires twice within one step
        // keeps only the first event as long as rearm is above zero.
        if ((double) (now - lastEvent[obj]) >= rearm)
        {
            lastEvent[obj] = now;
            out.events[behalten++] = out.events[i];
        }
    }
    out.count = behalten;

    const float x1 = g[G::crossingX1], y1 = g[G::crossingY1], x2 = g[G::crossingX2], y2 = g[G::crossingY2];
    const float dx = x2 - x1, dy = y2 - y1;
    const float L2 = dx * dx + dy * dy;
    const float Ll = std::sqrt(std::max(L2, 1e-9f));
    bool linieNeu = false;
    // When the line itself moves, the old sides mean nothing. Clearing them keeps a shifted line
    // from triggering objects that did not cross it.
    if (x1 != lineSeen[0] || y1 != lineSeen[1] || x2 != lineSeen[2] || y2 != lineSeen[3])
    {
        lineSeen[0] = x1;
        lineSeen[1] = y1;
        lineSeen[2] = x2;
        lineSeen[3] = y2;
        for (MotionObject& o : objects)
        {
            o.testX = o.x;
            o.testY = o.y;
            o.side = 0;
        }
        linieNeu = true;
    }
    // Lines shorter than about 0.003 are not tested, which also keeps the division by L2 below
    // well defined.
    const bool pruefen = (mode <= 11 || mode == 15 || (mode >= 17 && mode <= 20)) && L2 >= 1e-5f;
    const int richtung = (int) g[G::crossingDirection];
    // Keeps the speeds finite when the motion rate is zero.
    const float s1 = std::max(s, 0.0001f);
    auto abstand = [&](float x, float y) { return ((y - y1) * dx - (x - x1) * dy) / Ll; };
    for (int i = 0; i < count; ++i)
    {
        MotionObject& o = objects[i];
        float px = o.prevX, py = o.prevY;
        if (teilchen)
        {
            o.prevX = o.x;
            o.prevY = o.y;
        }
        else if (mode <= 11)
        {
            o.vx = std::clamp((o.x - px) / s1, -2.0f, 2.0f);
            o.vy = std::clamp((o.y - py) / s1, -2.0f, 2.0f);
        }
        o.age += (float) dt;
        float speed = std::hypot(o.x - px, o.y - py) / s1;
        // In modes 0, 2 and 4 the move tool holds an anchor, so no object counts as held.
        const bool gehalten = teilchen && i == held &&
                              (heldTool == toolThrow || heldTool == toolPluck ||
                               (heldTool == toolMove && mode != 0 && mode != 2 && mode != 4));
        if (gehalten)
        {
            // A pointer that stops sends no new speed, so the old one fades: after three still
            // ticks about half is left.
            if (o.x == px && o.y == py)
            {
                o.vx *= 0.8f;
                o.vy *= 0.8f;
            }
            speed = std::hypot(o.vx, o.vy);
        }
        // Rises at once and falls by 0.9 percent per tick, halving in roughly 77 ticks.
        o.energy = std::max(std::clamp(speed, 0.0f, 1.0f), 0.991f * o.energy);
        if (mode <= 5)
        {
            const float lv = std::clamp(speed, 0.0f, 1.0f);
            o.change = lv - o.level;
            o.level = lv;
        }
        if (!pruefen)
            continue;
        const float q = abstand(o.x, o.y);
        const int seite = q > 0.001f ? 1 : q < -0.001f ? -1 : 0;
        // Inside the dead band, side and test point stay as they were. An object that creeps
        // slowly over the line is still caught when it leaves the band on the other side.
        if (seite == 0)
            continue;
        const bool erlaubt = richtung == 2 || (richtung == 0 && seite == 1) || (richtung == 1 && seite == -1);
        if (!linieNeu && o.side != 0 && o.side != seite && erlaubt && (double) (now - o.lastCrossing) >= rearm)
        {
            const float q0 = abstand(o.testX, o.testY);
            // Share of the path since the last test point at which the line was met: q0 = 0.03 and
            // q = -0.01 give t = 0.75.
            const float t = q0 - q != 0.0f ? std::clamp(q0 / (q0 - q), 0.0f, 1.0f) : 0.0f;
            const float Px = o.testX + t * (o.x - o.testX), Py = o.testY + t * (o.y - o.testY);
            const float u = ((Px - x1) * dx + (Py - y1) * dy) / L2;
            // The side test covers the infinite line; only hits between its two end points count.
            // The side is updated either way.
            if (u >= 0.0f && u <= 1.0f)
            {
                const float qp = abstand(px, py);
                // Time of the hit within this tick, from the previous position rather than the
                // test point: qp = 0.02 and q = -0.03 give 0.4. Without movement across the line
                // it falls back to the middle.
                const float phase = std::fabs(q - qp) <= 1e-6f ? 0.5f : std::clamp(qp / (qp - q), 0.0f, 1.0f);
                // Only the speed at right angles to the line counts. A held object uses its
                // gesture velocity, a free one the distance covered in dt; push() limits the
                // result to 1.
                const float v = 1.7f * (gehalten ? std::fabs(dx * o.vy - dy * o.vx) / Ll : std::fabs(q - qp) / (float) dt);
                out.push(i, 1, phase, u, v);
                o.lastCrossing = now;
            }
        }
        o.testX = o.x;
        o.testY = o.y;
        o.side = seite;
    }
}

} // namespace wuln
