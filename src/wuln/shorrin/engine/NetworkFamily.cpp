// Step of the network modes: Neural, Circuit, Pulse, Spring Network, Markov Chain.
#include <algorithm>
#include <cmath>
#include <cstring>
#include "EngineLayout.h"
#include "World.h"

namespace wuln
{

// Advances the first n nodes by s and reports events through w.emit. Nodes read their neighbours
// from a copy taken before the loop, so the result does not depend on the order of the visits.
// What reaches beyond the node itself, a pulse handed on in mode 14 or the jump in mode 16, is
// applied after the loop and shows in the levels from the next step on.
void networkStep(World& w, float force, float s, const float* p, int64_t now, MotionEvents& out)
{
    MotionObject vorher[64];
    std::memcpy(vorher, w.objects, sizeof(vorher));
    // At least 1, so that the ring indices taken modulo n below stay defined even for a count of
    // 0.
    const int n = std::clamp(w.count, 1, 64);
    const int mode = w.mode;
    const float e = 2.6f * force + 0.36f;
    const float schwelle = p[L::motionThreshold];
    // Both are used as indices into the weights and may lie beyond n once the count has shrunk.
    if (mode == 16)
    {
        w.chainCurrent = std::clamp(w.chainCurrent, 0, n - 1);
        w.chainPrevious = std::clamp(w.chainPrevious, 0, n - 1);
    }
    for (int i = 0; i < n; ++i)
    {
        MotionObject& o = w.objects[i];
        const int pv = (i - 1 + n) % n, nx = (i + 1) % n;
        const float alt = o.level;
        switch (mode)
        {
            case 12:
            {
                // Only node 0 is driven, by the positive half of a sine; the others live on the
                // node before them and, more weakly, on the one eleven places ahead round the
                // ring.
                const float ein = (i == 0 ? std::max((float) std::sin(2.2 * w.time), 0.0f) : 0.0f)
                                  + w.weight[pv] * vorher[pv].level + 0.23f * vorher[(i + 11) % n].level;
                const float a = std::tanh(ein * (2.0f * force + 1.0f));
                o.level += (a - o.level) * 5.0f * s;
                // Needs the level from before this step as well, so a node fires once on its way
                // up and must fall below the threshold before it can fire again.
                if (alt < schwelle && o.level >= schwelle)
                    w.emit(i, 0.5f, o.x, o.level, now, out);
                break;
            }
            case 13:
                o.level += (0.7f * w.weight[i] + 0.35f + vorher[pv].level) * e * s / (1.0f + 0.1f * (float) i);
                if (o.level >= 1.0f)
                {
                    // Scaled down instead of set to zero, so a little of the charge stays: 1.02
                    // becomes about 0.036.
                    o.level *= 0.035f;
                    w.emit(i, 0.5f, (float) i / (float) std::max(n - 1, 1), w.weight[i], now, out);
                }
                break;
            case 14:
                o.level *= std::max(1.0f - 5.0f * s, 0.0f);
                if (w.pulse[i] >= 0.0f)
                {
                    // A negative pulse is idle, 0 to 1 is its way along the link. The weight
                    // shortens the trip: at force 0 it takes 0.84 / 0.36 = 2.3 time units for
                    // weight 0 and 0.33 for weight 1.
                    w.pulse[i] += e * s / (0.72f * (1.0f - w.weight[i]) + 0.12f);
                    if (w.pulse[i] >= 1.0f)
                    {
                        w.pulse[i] = -1.0f;
                        // Only marked here and started after the loop; started at once, the pulse
                        // would already advance in node i + 1 during this same step.
                        w.aux[nx] = 1.0f;
                        o.level = 1.0f;
                        w.emit(nx, 0.65f, w.objects[nx].x, w.weight[i], now, out);
                    }
                }
                break;
            case 15:
            {
                // A held node keeps its position and speed here, but its level still follows y
                // below, and its neighbours are still pulled by it.
                const bool gehalten = i == w.held && (w.heldTool == toolMove || w.heldTool == toolThrow || w.heldTool == toolPluck);
                if (!gehalten)
                {
                    const float heim = 0.89f * (float) i / 15.0f + 0.055f;
                    const float yalt = o.y;
                    o.vy += s * ((vorher[nx].y + vorher[pv].y - 2.0f * o.y) * (100.0f * force + 34.0f) - 16.0f * (o.y - 0.5f)
                                 - (4.0f * p[L::motionDamping] + 1.0f) * o.vy);
                    o.vx += s * (16.0f * (heim - o.x) - 2.0f * o.vx);
                    o.y = std::clamp(o.y + o.vy * s, 0.0f, 1.0f);
                    o.x = std::clamp(o.x + o.vx * s, 0.0f, 1.0f);
                    if ((yalt > 0.5f) != (o.y > 0.5f) && std::fabs(o.vy) > 0.02f)
                        w.emit(i, 0.5f, o.x, std::clamp(std::fabs(o.vy), 0.0f, 1.0f), now, out);
                }
                o.level = std::clamp(o.y, 0.0f, 1.0f);
                break;
            }
            default:
                o.level = i == w.chainCurrent ? 1.0f : 0.0f;
                break;
        }
        o.change = o.level - alt;
    }
    if (mode == 14)
    {
        for (int i = 0; i < n; ++i)
            if (w.aux[i] != 0.0f)
            {
                w.pulse[i] = 0.0f;
                w.aux[i] = 0.0f;
            }
        if (w.time >= w.nextRelease)
        {
            w.pulse[0] = 0.0f;
            w.nextRelease = w.time + 1.9;
        }
    }
    else if (mode == 16)
    {
        // At force 0 a jump comes every 0.46 / 0.36 = 1.3 time units, at force 1 every 0.16. The
        // remainder is kept, so the pace does not drift with the step size.
        w.chainClock += e * s;
        if (w.chainClock >= 0.46f)
        {
            w.chainClock -= 0.46f;
            const float u = w.draw2();
            // A weight of 0.77 leaves the return chance at the parameter's value; a weight of 1
            // adds 0.069.
            const float pr = std::clamp(0.3f * (w.weight[w.chainCurrent] - 0.77f) + p[L::motionReturn], 0.0f, 1.0f);
            int naechster;
            if (u < pr)
                naechster = w.chainPrevious;
            else
                naechster = (w.chainCurrent + 1 + (int) (3.0f * w.draw2())) % n;
            // The jump can land on its start, for example two places on in a ring of two; it then
            // goes to the next node, so with n above 1 the chain moves every time.
            if (naechster == w.chainCurrent)
                naechster = (w.chainCurrent + 1) % n;
            w.chainPrevious = w.chainCurrent;
            w.chainCurrent = naechster;
            w.emit(naechster, 0.5f, (float) naechster / (float) std::max(n - 1, 1), w.weight[naechster], now, out);
        }
    }
}

} // namespace wuln
