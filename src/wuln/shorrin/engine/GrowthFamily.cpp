// Step of the growth modes: Branch, Forest, Crystal, Mycelium (tips leaving segments) and
// Erosion (raindrops on a terrain).
#include <algorithm>
#include <cmath>
#include <cstring>
#include "EngineLayout.h"
#include "World.h"

namespace wuln
{
namespace
{

// Lets drops fall on random cells at 30 steps per unit of time, two per column and step. Each
// carries material to the lowest of five neighbours and leaves its reading in the object whose
// strip of columns it hit, so an object shows its latest drop.
void erosion(World& w, float force, float s, const float* p, int64_t now, MotionEvents& out)
{
    const double a = std::floor(w.time * 30.0 + 1e-7) - std::floor((w.time - s) * 30.0 + 1e-7);
    const int schritte = a > 0 ? (int) std::min(a, 1000.0) : 0;
    const int cols = w.columns, rows = w.rows();
    const int n = std::clamp(w.count, 1, 64);
    const float schwelle = p[L::motionThreshold];
    auto h = [&](int r, int c) -> float& { return w.value[r * gridStride + c]; };
    for (int st = 0; st < schritte; ++st)
        for (int d = 0; d < 2 * cols; ++d)
        {
            // Keeps off the border, as the neighbours at c - 1, c + 1 and r + 1 must lie in the
            // grid.
            const int c = 1 + (int) (w.draw() * (float) (cols - 2));
            const int r = 1 + (int) (w.draw() * (float) (rows - 2));
            const int kand[5][2] = {{r + 1, c}, {r, c + 1}, {r, c - 1}, {r + 1, c - 1}, {r + 1, c + 1}};
            int br = kand[0][0], bc = kand[0][1];
            // The strict comparison leaves ties with the earlier candidate, straight down first.
            for (int k = 1; k < 5; ++k)
                if (h(kand[k][0], kand[k][1]) < h(br, bc))
                    br = kand[k][0], bc = kand[k][1];
            // Nothing moves when all the neighbours are higher. With force 1 and heights 0.8 and
            // 0.5, 0.4 * 0.3 = 0.12 leaves the cell (0.68) and 96% of it arrives (0.6152).
            const float sediment = std::max(h(r, c) - h(br, bc), 0.0f) * (0.28f * force + 0.12f);
            h(r, c) -= sediment;
            h(br, bc) += 0.96f * sediment;
            // Splits the columns into n strips: column 50 of 96 with n = 8 belongs to object 4.
            const int k = c * n / cols;
            MotionObject& o = w.objects[std::clamp(k, 0, n - 1)];
            o.x = (float) c / (float) cols;
            o.y = (float) r / (float) rows;
            o.level = h(r, c);
            o.change = sediment;
            o.flow = std::clamp(24.0f * sediment, 0.0f, 1.0f);
            if (o.flow > schwelle && o.tag == 0)
            {
                w.emit(std::clamp(k, 0, n - 1), 0.6f, (float) c / (float) cols, o.flow, now, out);
                o.tag = 1;
            }
            // Half the threshold must be undercut before the next event, so similar drops in a row
            // fire once.
            if (o.flow < 0.5f * schwelle)
                o.tag = 0;
        }
}

} // namespace

// Moves each tip by its mode's rule, now and then joins its path with a segment, and restarts it
// when it leaves the field. Erosion has no tips and takes its own path.
void growthStep(World& w, float force, float s, const float* p, int64_t now, MotionEvents& out)
{
    const int mode = w.mode;
    if (mode == 21)
    {
        erosion(w, force, s, p, now, out);
        return;
    }
    const int n = std::clamp(w.count, 1, 64);
    const float g = (1.7f * force + 0.3f) * s;
    const int S = std::clamp((int) p[L::motionSymmetry], 2, 12);
    const int ankerZahl = std::clamp(w.anchorCount, 1, 8);
    // Calls between a tip's segments: 16 at full detail, 41 at none.
    const int teiler = 16 + (int) (25.0f * (1.0f - p[L::motionDetail]));
    for (int i = 0; i < n; ++i)
    {
        MotionObject& o = w.objects[i];
        const float altX = o.x, altY = o.y;
        if (mode == 20)
        {
            // The tag can be any integer, and % keeps a negative sign: -1 with 3 anchors becomes
            // 2.
            const int J = ((o.tag % ankerZahl) + ankerZahl) % ankerZahl;
            const float dx = w.anchors[J][0] - o.x, dy = w.anchors[J][1] - o.y;
            const float F = std::sqrt(dx * dx + dy * dy) + 0.001f;
            // A slow sideways sway, applied at right angles to the direction of the anchor, so
            // tips weave instead of running straight.
            const float ww = 0.035f * (float) std::sin(1.7 * w.time + 3.41 * i + 7.0 * o.generation);
            o.vy += 0.06f * (dx * ww / F + 0.14f * dy / F - o.vy);
            o.vx += 0.06f * (0.14f * dx / F - dy * ww / F - o.vx);
            if (F < 0.039f)
            {
                // Picks another anchor than J: with 4 anchors and J = 1 the sum runs over 2, 3 and
                // 4, giving 2, 3 or 0. A single anchor is simply kept.
                o.tag = ((int) (w.draw2() * (float) (ankerZahl - 1)) + J + 1) % ankerZahl;
                o.flow = std::clamp(o.flow + 0.08f * force + 0.18f, 0.0f, 1.0f);
                for (int k = 0; k < std::clamp(w.segmentCount, 0, 128); ++k)
                    if (w.segments[k].owner == i)
                        w.segments[k].value = std::min(w.segments[k].value + 0.08f, 1.0f);
                w.emit(i, 0.45f, o.x, 0.6f * o.flow + 0.35f, now, out);
            }
        }
        else if (mode == 19)
        {
            // Recovers the number of segments from generation, which grows by 1/24 each; lround
            // absorbs the float error. The arm bends the other way after each segment, until
            // generation stops at 1.
            const bool ungerade = ((int) std::lround(24.0f * o.generation)) % 2 != 0;
            const float winkel = (float) (i % S) * 6.283185307f / (float) S + (ungerade ? 0.25f : -0.25f);
            o.vx = 0.12f * std::cos(winkel);
            o.vy = 0.12f * std::sin(winkel);
        }
        else
        {
            float E = 1.0f;
            // Tips higher up (smaller y) and close in x shade this one: each pushes it aside and
            // cuts its climb to 86%, so three leave about 64%.
            if (mode == 18)
                for (int j = 0; j < n; ++j)
                    if (j != i && w.objects[j].y < o.y && std::fabs(o.x - w.objects[j].x) < 0.14f)
                    {
                        o.vx += s * 0.011f * (o.x - w.objects[j].x >= 0.0f ? 1.0f : -1.0f);
                        E *= 0.86f;
                    }
            o.vx += (w.draw() - 0.5f) * 0.12f * s;
            const float D = mode == 18 ? 0.07f * o.flow : 0.0f;
            o.vy += 0.02f * (-0.085f * E - D - o.vy);
        }
        o.x += g * o.vx;
        o.y += g * o.vy;
        o.flow = std::clamp(o.flow + s * (mode == 18 ? 0.18f * (1.0f - o.y) : 0.015f), 0.0f, 1.0f);
        // The 7 * i staggers the tips: with teiler 16, tips 0, 1 and 2 draw at tick counts 0, 9
        // and 2 modulo 16.
        if ((7 * i + w.tickCount) % teiler == 0)
        {
            // Starts at the end of the tip's last segment so the line has no gaps; without one, at
            // the position before this move.
            float x0 = altX, y0 = altY;
            if (o.link >= 0 && o.link < 128)
            {
                x0 = w.segments[o.link].x1;
                y0 = w.segments[o.link].y1;
            }
            // Read ahead of the append, so that link names the slot as it stood then.
            const int index = w.segmentNext;
            w.appendSegment(x0, y0, o.x, o.y, 0.75f * o.flow + 0.17f, i);
            o.link = index;
            o.generation = std::clamp(o.generation + 1.0f / 24.0f, 0.0f, 1.0f);
            if (mode == 17)
            {
                if (w.draw() < 0.22f)
                {
                    // Another tip gives way to the branch: with n = 8 and i = 3, k is one of 4..7
                    // or 0..2. It copies the link too, so its next segment starts at the fork.
                    const int k = ((int) (w.draw() * (float) (n - 1)) + i + 1) % n;
                    w.objects[k] = o;
                    MotionObject& t = w.objects[k];
                    t.vx = std::clamp(t.vx + 0.34f * (w.draw() - 0.5f), -0.23f, 0.23f);
                    t.side = 0;
                    w.emit(k, 0.64f, t.generation, 0.38f * t.flow + 0.5f, now, out);
                }
            }
            else if (mode == 19 && i % S == 0)
                w.emit(i, 0.5f, o.generation, 0.5f * o.flow + 0.44f, now, out);
        }
        // In mode 18 the age limit rises with i (tip 10: 5.9), so the trees do not all restart
        // together.
        if (o.x < 0.025f || o.x > 0.975f || o.y < 0.035f || o.y > 0.975f || (mode == 18 && o.age > 0.31f * (float) i + 2.8f))
        {
            if (mode == 18)
                o.x = std::clamp(w.anchors[i % ankerZahl][0] + 0.1f * (w.draw() - 0.5f), 0.0f, 1.0f);
            else
                o.x = 0.5f;
            o.y = mode == 19 ? 0.5f : mode == 18 ? 0.86f : 0.85f;
            const float u = w.draw();
            o.vy = -0.1f;
            o.vx = 0.25f * (u - 0.5f);
            o.age = o.generation = 0;
            o.side = 0;
            // Cuts the tie to the old path; otherwise the next segment would run from there across
            // to the new start. The flow is kept.
            o.link = -1;
            if (mode == 18)
                w.emit(i, 0.5f, o.x, 0.64f, now, out);
        }
        o.level = o.flow;
    }
}

} // namespace wuln
