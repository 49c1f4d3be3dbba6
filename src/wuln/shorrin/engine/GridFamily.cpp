// Step of the grid modes: Cellular Automaton, Fractals, Fluid, Ripple, Noise Field, Video Scan.
#include <algorithm>
#include <cmath>
#include <cstring>
#include "EngineLayout.h"
#include "World.h"

namespace wuln
{
namespace
{

int schritteBei(double time, float s, double rate)
{
    // The 1e-7 counts a time that rounding left just short of a tick as on it; both ends carry it,
    // so the next span does not count that tick again.
    const double a = std::floor(time * rate + 1e-7) - std::floor((time - s) * rate + 1e-7);
    return a > 0 ? (int) std::min(a, 1000.0) : 0;
}

void automat(World& w, int rows, int cols, int regel)
{
    // Goes from the bottom row up so that a row is copied down before the one above overwrites it;
    // top down, row 0 would spread over the whole grid.
    for (int r = rows - 2; r >= 0; --r)
        std::memcpy(&w.value[(r + 1) * gridStride], &w.value[r * gridStride], sizeof(float) * (size_t) cols);
    // A copy, since row 0 is rewritten cell by cell while later cells still need their old
    // neighbours; it limits cols to 96.
    float alt[96];
    // The copied row 1 now holds the previous generation.
    std::memcpy(alt, &w.value[rows > 1 ? gridStride : 0], sizeof(float) * (size_t) cols);
    if (rows <= 1)
        std::memcpy(alt, w.value, sizeof(float) * (size_t) cols);
    for (int k = 0; k < cols; ++k)
    {
        // The row is a ring: for k = 0 the left neighbour is column cols - 1.
        const int l = alt[(k - 1 + cols) % cols] > 0.5f ? 1 : 0;
        const int c = alt[k] > 0.5f ? 1 : 0;
        const int r = alt[(k + 1) % cols] > 0.5f ? 1 : 0;
        // The three cells form a number 0..7 that picks a bit of regel. With regel 30 (binary
        // 00011110), the cells 1,0,0 give 4, and bit 4 is set, so the new cell lives; 1,1,1 gives
        // 7 and it dies.
        w.value[k] = ((regel >> (4 * l + 2 * c + r)) & 1) ? 1.0f : 0.0f;
    }
}

void fraktal(World& w, int rows, int cols, float detail)
{
    const int N = 16 + (int) (20.0f * detail);
    // The zoom is a divisor below, so zero, negative, infinite or NaN values fall back to 1.
    const float zoom = w.zoom > 0.0f && std::isfinite(w.zoom) ? w.zoom : 1.0f;
    for (int j = 0; j < rows; ++j)
    {
        const float cy = ((float) j / (float) rows - 0.5f) * 2.2f / zoom + w.centerY;
        for (int k = 0; k < cols; ++k)
        {
            const float cx = ((float) k / (float) cols - 0.5f) * 3.3f / zoom + w.centerX;
            float zx = 0, zy = 0;
            int n = 0;
            // Iterates z = z * z + c until |z| reaches 2 or N passes are done. Points that stay
            // inside get n = N and so the value 1; quick escapes come out near 0.
            while (zx * zx + zy * zy < 4.0f && n < N)
            {
                const float t = zx * zx - zy * zy + cx;
                zy = 2.0f * zx * zy + cy;
                zx = t;
                ++n;
            }
            w.value[j * gridStride + k] = (float) n / (float) N;
        }
    }
}

// Moves the picture backwards in thought: each cell fetches the value from where the flow would
// have carried it, then fades a little. Reading from the copy in shadow keeps cells already moved
// in this step from feeding later ones.
void fluid(World& w, int rows, int cols, float force, float rate)
{
    std::memcpy(w.shadow, w.value, sizeof(w.value));
    const float t = (float) w.time, g = (force + 0.4f) * rate;
    for (int j = 0; j < rows; ++j)
        for (int k = 0; k < cols; ++k)
        {
            const int z = j * gridStride + k;
            const float sc = (float) k - (0.1f * std::sin(0.38f * t + 0.12f * (float) j) + w.flowX[z]) * g;
            const float sr = (float) j - (0.1f * std::cos(0.08f * (float) k - 0.33f * t) + w.flowY[z]) * g;
            w.value[z] = 0.997f * sampleGrid(w.shadow, sc, sr, cols, rows);
            w.flowX[z] *= 0.998f;
            w.flowY[z] *= 0.998f;
        }
}

// Wave equation on two buffers: value holds the present heights and shadow those of the step
// before. The new height replaces the old one in shadow, which is no longer needed, and the swap
// makes it the present. Border cells are not computed.
void welle(World& w, int rows, int cols, float force, float damping)
{
    // At force 1 c2 is 0.40, under the limit of 0.5 above which this scheme grows without bound.
    const float c2 = 0.22f + 0.18f * force, keep = 0.9994f - 0.0005f * damping;
    for (int j = 1; j < rows - 1; ++j)
        for (int k = 1; k < cols - 1; ++k)
        {
            const int z = j * gridStride + k;
            const float mitte = w.value[z];
            const float summe = w.value[z - gridStride] + w.value[z + gridStride] + w.value[z - 1] + w.value[z + 1];
            w.shadow[z] = std::clamp(((summe - 4.0f * mitte) * c2 + 2.0f * mitte - w.shadow[z]) * keep, -2.0f, 2.0f);
        }
    std::swap(w.value, w.shadow);
}

void rauschen(World& w, int rows, int cols)
{
    const float t = (float) w.time;
    for (int j = 0; j < rows; ++j)
        for (int k = 0; k < cols; ++k)
        {
            // Time moves the pattern by 0.19 / 0.05 = 3.8 columns per unit of w.time; moving
            // anchor 0 right by 0.1 lowers X by 0.5 and so shifts the pattern 10 columns right.
            const float X = 0.05f * (float) k + 0.19f * t - 5.0f * (w.anchors[0][0] - 0.36f);
            const float Y = 0.045f * (float) j - 3.0f * (w.anchors[0][1] - 0.52f);
            // The weights add up to 1, so the sum keeps the range of valueNoise.
            w.value[j * gridStride + k] = 0.3f * valueNoise(2.2f * X, 3.3f * Y) + 0.55f * valueNoise(X, Y)
                                          + 0.15f * valueNoise(4.0f * X, 7.0f * Y);
        }
}

void video(World& w, int rows, int cols, const VideoClip* clip)
{
    // The negated comparison also turns away a NaN duration, which would spoil the fmod below.
    if (clip == nullptr || clip->frames == nullptr || clip->frameCount <= 0 || !(clip->duration > 0))
    {
        std::fill(std::begin(w.value), std::end(w.value), 0.0f);
        return;
    }
    const double t = std::fmod(std::max(w.time, 0.0), clip->duration);
    int bild = 0;
    if (clip->times != nullptr)
    {
        // Finds the last frame that starts at or before t, so times must ascend. With starts 0,
        // 0.5, 1.2 and t = 0.7 the first later entry is index 2, giving frame 1; a t before the
        // first start gives frame 0.
        const double* ende = std::upper_bound(clip->times, clip->times + clip->frameCount, t);
        bild = std::max(0, (int) (ende - clip->times) - 1);
    }
    else
        bild = std::min((int) (t / clip->duration * clip->frameCount), clip->frameCount - 1);
    const uint8_t* f = clip->frames + (size_t) bild * 96 * 64;
    // Takes the nearest pixel of the 96 x 64 frame: with 32 rows, grid row 5 reads frame row 10.
    for (int j = 0; j < rows; ++j)
        for (int k = 0; k < cols; ++k)
            w.value[j * gridStride + k] = (float) f[(j * 64 / rows) * 96 + k * 96 / cols] / 255.0f;
}

} // namespace

// Steps the grid of the present mode as often as is due, then lets each listener read a window of
// its column. The readings come from the finished grid, also on calls where no step was due.
void gridStep(World& w, float force, float s, const float* p, const VideoClip* clip, int64_t now, MotionEvents& out)
{
    w.count = std::clamp((int) p[L::motionListeners], 1, 16);
    const int mode = w.mode, rows = w.rows(), cols = w.columns;
    int schritte = 0;
    switch (mode)
    {
        case 6: schritte = schritteBei(w.time, s, 10.0); break;
        case 7: schritte = w.tickCount % 8 == 0 ? 1 : 0; break;
        case 8: schritte = w.tickCount % 2 == 0 ? 1 : 0; break;
        case 9: schritte = schritteBei(w.time, s, 60.0); break;
        case 10: schritte = w.tickCount % 4 == 0 ? 1 : 0; break;
        default: schritte = w.tickCount % 2 == 0 ? 1 : 0; break;
    }
    for (int n = 0; n < schritte; ++n)
        switch (mode)
        {
            case 6: automat(w, rows, cols, std::clamp((int) p[L::motionRule], 0, 255)); break;
            case 7: fraktal(w, rows, cols, p[L::motionDetail]); break;
            case 8: fluid(w, rows, cols, force, p[L::motionRate]); break;
            case 9: welle(w, rows, cols, force, p[L::motionDamping]); break;
            case 10: rauschen(w, rows, cols); break;
            default: video(w, rows, cols, clip); break;
        }

    for (int i = 0; i < w.count; ++i)
    {
        MotionObject& o = w.objects[i];
        if (mode == 7 || mode == 10)
        {
            // A listener held with the scan tool stays where it is put; the others drift right and
            // start again at the left edge.
            if (!(i == w.held && w.heldTool == toolMoveScan))
                o.x = std::clamp(o.x + 0.023f * s, 0.0f, 1.0f);
            if (o.x > 0.997f)
                o.x = 0.002f;
        }
        const int spalte = std::clamp((int) ((float) (cols - 1) * o.x), 0, cols - 1);
        const float h = w.aux[i] > 0.0f ? w.aux[i] : 0.5f;
        const float eigenFenster = p[L::listener + 2 * i + 1];
        const float fenster = eigenFenster > 0.0f ? eigenFenster : p[L::motionWindow];
        const int eigenArt = (int) p[L::listener + 2 * i];
        // The listener's own kind is stored one higher, as 0 means the shared setting: 3 stands
        // for kind 2.
        const int art = eigenArt != 0 ? eigenArt - 1 : (int) p[L::motionReadout];
        const int r0 = std::clamp((int) ((h - fenster * 0.5f) * (float) rows), 0, rows - 1);
        // Clamped from r0 up, so the window has at least one row and the mean below never divides
        // by zero. With h 0.5, window 0.2 and 64 rows it covers rows 25 to 38.
        const int r1 = std::clamp((int) ((h + fenster * 0.5f) * (float) rows), r0, rows - 1);
        float S = 0, P = 0, W = 0;
        for (int r = r0; r <= r1; ++r)
        {
            // Wave heights may be negative; their size is what counts.
            const float v = std::clamp(std::fabs(w.value[r * gridStride + spalte]), 0.0f, 1.0f);
            S += v;
            P = std::max(P, v);
            W += v * (float) r / (float) std::max(rows - 1, 1);
        }
        // A nearly empty window has no meaningful centre, so the listener's own height stands in.
        const float schwerpunkt = S > 0.0001f ? W / S : h;
        o.y = schwerpunkt;
        const float neu = art == 2 ? schwerpunkt : art == 1 ? P : S / (float) (r1 - r0 + 1);
        // Must come before level is overwritten, as it is the difference from the last reading.
        o.change = neu - o.level;
        o.level = neu;
        if (mode == 6 || mode == 9 || mode == 11)
        {
            float q, T;
            // The automaton is judged by the newest row alone, whatever the window; its cells are
            // 0 or 1, so a run of live ones gives a single event.
            if (mode == 6)
                q = w.value[spalte], T = 0.5f;
            else if (mode == 9)
                q = std::max(o.level, P), T = 0.3f * p[L::motionThreshold];
            else
                q = o.level, T = p[L::motionThreshold];
            if (q > T && o.tag == 0)
            {
                w.emit(i, 0.5f, o.x, std::clamp(0.9f * q + 0.16f, 0.0f, 1.0f), now, out);
                o.tag = 1;
            }
            // Arms the listener again only well below the threshold (0.385 for T = 0.5), so a
            // value trembling around T does not fire repeatedly.
            if (q <= 0.77f * T)
                o.tag = 0;
        }
    }
}

} // namespace wuln
