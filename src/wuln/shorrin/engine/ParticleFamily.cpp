// Step of the particle modes: Gravity, Chaos, Flock, Swarm, Magnetic Poles, Vector Field.
#include <algorithm>
#include <cmath>
#include <cstring>
#include "EngineLayout.h"
#include "World.h"

namespace wuln
{

// Moves each particle by one step of s. The modes other than 1 only gather an acceleration, which
// the shared code at the end of the loop turns into speed, position and wall bounces; mode 1
// computes its new position directly and skips that part. Needs w.count to be at most 64, the size
// of the copy and of each cell's list.
void particleStep(World& w, float force, float s, const float* p, int64_t now, MotionEvents& out)
{
    MotionObject vorher[64];
    // Neighbours are read from this copy, since the objects are overwritten one after another
    // during the loop.
    std::memcpy(vorher, w.objects, sizeof(vorher));
    int zellZahl[64] = {};
    int8_t zellen[64][64];
    // The plane is cut into 8 by 8 cells, so the flock modes look for neighbours only nearby. The
    // clamp puts a coordinate of exactly 1, which gives 8, into cell 7.
    auto zelle = [](float v) { return std::clamp((int) (8.0f * v), 0, 7); };
    for (int i = 0; i < w.count; ++i)
    {
        const int z = zelle(w.objects[i].y) * 8 + zelle(w.objects[i].x);
        zellen[z][zellZahl[z]++] = (int8_t) i;
    }
    const int mode = w.mode;
    const int zeilen = w.rows();
    const float damping = p[L::motionDamping], detail = p[L::motionDetail], schwelle = p[L::motionThreshold];
    for (int j = 0; j < w.count; ++j)
    {
        MotionObject& o = w.objects[j];
        if (j == w.held)
        {
            if (w.heldTool == toolThrow || w.heldTool == toolPluck)
                continue;
            // In the remaining modes a particle held with the move tool is still stepped like the
            // others.
            if (w.heldTool == toolMove && (mode == 1 || mode == 3 || mode == 5))
                continue;
        }
        float ax = 0, ay = 0;
        auto rasterZelle = [&]
        {
            // Row and column of the flow field under the particle. The upper limits keep the index
            // within 64 rows and 96 columns, whatever the grid's current size.
            const int r = std::clamp((int) ((float) (zeilen - 1) * o.y), 0, 63);
            const int c = std::clamp((int) ((float) (w.columns - 1) * o.x), 0, 95);
            return r * gridStride + c;
        };
        if (mode == 0 || mode == 4)
        {
            const float Gk = 0.025f + 0.07f * force;
            const float d0x = w.anchors[0][0] - o.x, d0y = w.anchors[0][1] - o.y;
            const float d1x = w.anchors[1][0] - o.x, d1y = w.anchors[1][1] - o.y;
            // The added 0.013 keeps the divisors above zero when a particle sits right on an
            // anchor, so the pull stays finite there.
            const float h0 = d0x * d0x + d0y * d0y + 0.013f, h1 = d1x * d1x + d1y * d1y + 0.013f;
            float k0 = Gk / (std::sqrt(h0) * h0), k1 = 0.52f * Gk / (std::sqrt(h1) * h1);
            if (mode == 4)
            {
                // The tag is the particle's pole: the anchor of the same number attracts it, the
                // other repels it with 0.72 of its strength.
                const int pol = o.tag != 0 ? 1 : 0;
                k0 *= pol == 0 ? 1.0f : -0.72f;
                k1 *= pol == 1 ? 1.0f : -0.72f;
                const int rechts = o.x > 0.5f ? 1 : 0;
                // The pole follows the half the particle is in. The factors above are already set,
                // so a flip at x = 0.5 reverses the forces only in the next step.
                if (rechts != pol)
                {
                    o.tag = rechts;
                    w.emit(j, 0.5f, o.x, 0.6f, now, out);
                }
            }
            ax = k0 * d0x + k1 * d1x;
            ay = k0 * d0y + k1 * d1y;
        }
        else if (mode == 2 || mode == 3)
        {
            // Compared with the squared distance below: detail 0 gives 0.008, a reach of about
            // 0.089, and detail 1 gives 0.043, a reach of about 0.21.
            const float radius = 0.035f * detail + 0.008f;
            const int cx = zelle(o.x), cy = zelle(o.y);
            float svx = 0, svy = 0, sox = 0, soy = 0;
            int k = 0;
            for (int zy = std::max(cy - 1, 0); zy <= std::min(cy + 1, 7); ++zy)
                for (int zx = std::max(cx - 1, 0); zx <= std::min(cx + 1, 7); ++zx)
                {
                    const int z = zy * 8 + zx;
                    for (int n = 0; n < zellZahl[z]; ++n)
                    {
                        const int i = zellen[z][n];
                        if (i == j)
                            continue;
                        const MotionObject& nb = vorher[i];
                        const float ox = nb.x - o.x, oy = nb.y - o.y;
                        const float d2 = ox * ox + oy * oy;
                        if (d2 > radius)
                            continue;
                        svx += nb.vx;
                        svy += nb.vy;
                        sox += ox;
                        soy += oy;
                        ++k;
                        // Closer than 0.05 a neighbour also pushes away. The 0.002 keeps the
                        // divisor above zero for two particles on the same spot, which then do not
                        // push each other at all.
                        if (d2 < 0.0025f)
                        {
                            ax += -0.09f * ox / (d2 + 0.002f);
                            ay += -0.09f * oy / (d2 + 0.002f);
                        }
                    }
                }
            // Steers towards the neighbours' mean speed and mean position; without neighbours
            // there is no mean, and k would divide by zero.
            if (k > 0)
            {
                ax += 0.6f * (svx / (float) k - o.vx) + 2.0f * (sox / (float) k);
                ay += 0.6f * (svy / (float) k - o.vy) + 2.0f * (soy / (float) k);
            }
            ax += (w.anchors[0][0] - o.x) * (force + 0.8f);
            ay += (w.anchors[0][1] - o.y) * (force + 0.8f);
            if (mode == 3)
            {
                const int z = rasterZelle();
                ax += w.flowX[z];
                ay += w.flowY[z];
                // Each particle wears down the flow it passes over, so a later one in the same
                // cell already meets the weaker value.
                w.flowX[z] *= 0.995f;
                w.flowY[z] *= 0.995f;
                // Threshold 0 asks for 2 neighbours, 1 for 12. The tag remembers whether the crowd
                // was there in the last step, so an event comes only when it forms.
                const int n = (int) (10.0f * schwelle + 2.0f);
                if (k >= n && o.tag == 0)
                    w.emit(j, 0.6f, o.x, std::clamp((float) k / 12.0f, 0.0f, 1.0f), now, out);
                o.tag = k >= n ? 1 : 0;
            }
        }
        else if (mode == 5)
        {
            const int z = rasterZelle();
            ax = (3.0f * force + 2.0f) * w.flowX[z];
            ay = (3.0f * force + 2.0f) * w.flowY[z];
        }
        else
        {
            // One explicit step of the Lorenz equations: x and y are scaled to X within 21 and Y
            // within 27.5 of zero, and the third coordinate is kept in aux. All three updates use
            // the old X, Y and z.
            const float X = 42.0f * (o.x - 0.5f), Y = 55.0f * (o.y - 0.5f), e = 0.19f * s;
            // Zero means not started yet. The clamp below keeps stored values at 1 or more, so a
            // running particle is not reset.
            const float z = w.aux[j] == 0.0f ? 23.0f : w.aux[j];
            w.aux[j] = std::clamp(z + e * (X * Y - 2.67f * z), 1.0f, 54.0f);
            const float nx = std::clamp(0.5f + (X + 10.0f * e * (Y - X)) / 42.0f, 0.01f, 0.99f);
            const float ny = std::clamp(0.5f + (Y + e * ((23.0f + 12.0f * force - z) * X - Y)) / 55.0f, 0.01f, 0.99f);
            // Only so that the speed, derived here from the distance moved, does not divide by
            // zero when s is 0.
            const float st = std::max(s, 0.0001f);
            o.vx = (nx - o.x) / st;
            o.vy = (ny - o.y) / st;
            const bool wechsel = (nx > 0.5f) != (o.x > 0.5f);
            o.x = nx;
            o.y = ny;
            if (wechsel)
                w.emit(j, 0.5f, ny, 0.72f, now, out);
            continue;
        }
        // Friction per step: with damping 1 and s = 0.01 the speed keeps 0.9958 of its value.
        const float m = 1.0f - (0.38f * damping + 0.04f) * s;
        o.vx = std::clamp((o.vx + ax * s) * m, -2.0f, 2.0f);
        o.vy = std::clamp((o.vy + ay * s) * m, -2.0f, 2.0f);
        o.x += o.vx * s;
        o.y += o.vy * s;
        // Bounces with 8 percent loss. The clamp puts the particle exactly on the border, which no
        // longer counts as outside, so its speed is not turned round again in the next step.
        if (o.x < 0.018f || o.x > 0.982f)
        {
            o.vx = -0.92f * o.vx;
            o.x = std::clamp(o.x, 0.018f, 0.982f);
        }
        if (o.y < 0.025f || o.y > 0.975f)
        {
            o.vy = -0.92f * o.vy;
            o.y = std::clamp(o.y, 0.025f, 0.975f);
        }
    }
}

} // namespace wuln
