/*
 * Runs the echo and reverb one sample at a time on ring buffers, from read positions worked out
 * beforehand. prepare has to come first; update turns the global values into coefficients and
 * taps; process then reads each line before writing it, since a tap counts back from the slot the
 * next write fills. The tone-filtered echo feeds both its own repeats and the reverb's pre-delay,
 * whose output enters the eight damped and mixed lines. clear empties the sound but leaves
 * settings, taps and a running crossfade in place.
 */
#include "Effects.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include "EngineLayout.h"

namespace wuln
{
namespace
{
// How far ahead of a read its line is fetched, in rows: a few cache lines of the reverb's rows.
constexpr int vorausZeilen = 16;
} // namespace

DelayTap DelayLine::tap(float d) const
{
    if (buffer.size() < 4)   // not yet sized: nothing reads it
        return DelayTap{};
    // The upper limit keeps the older neighbour inside the ring too: at size - 2 the read reaches
    // size - 1 back, just short of the slot about to be overwritten. A d of 2.25 gives three
    // quarters of the sample two writes back and one quarter of the one before it.
    d = std::clamp(d, 1.0f, (float) ((int) buffer.size() - 2));
    const int t = (int) d;
    return DelayTap{t, d - (float) t};
}

inline float DelayLine::read(DelayTap a) const
{
    const int size = (int) buffer.size();
    int i = position - a.whole;
    if (i < 0)
        i += size;
    const int j = i == 0 ? size - 1 : i - 1;
    // As DelayLines8::read: the reads' rows fetched ahead.
    const int voraus = i + vorausZeilen < size ? i + vorausZeilen : i + vorausZeilen - size;
    __builtin_prefetch(buffer.data() + voraus);
    return buffer[(size_t) i] + (buffer[(size_t) j] - buffer[(size_t) i]) * a.fraction;
}

float DelayLine::read(float d) const
{
    return read(tap(d));
}

void DelayLine::write(float x)
{
    buffer[(size_t) position] = x;
    if (++position >= (int) buffer.size())
        position = 0;
}

void DelayLine::clear()
{
    std::fill(buffer.begin(), buffer.end(), 0.0f);
    position = 0;
    state1 = state2 = 0;
}

void DelayLine::resize(int size)
{
    buffer.assign((size_t) std::max(size, 4), 0.0f);
    position = 0;
    state1 = state2 = 0;
}

DelayTap DelayLines8::tap(float d) const
{
    if (length < 4)   // not yet sized: nothing reads it
        return DelayTap{};
    d = std::clamp(d, 1.0f, (float) (length - 2));
    const int t = (int) d;
    return DelayTap{t, d - (float) t};
}

inline float DelayLines8::read(int k, DelayTap a) const
{
    int i = position - a.whole;
    if (i < 0)
        i += length;
    const int j = i == 0 ? length - 1 : i - 1;
    const float* b = buffer.data() + k;
    // The line's reads move one row a sample through rows written long ago, which the chain's
    // other work has pushed out of the near caches by then: fetched ahead, they wait there.
    const int voraus = i + vorausZeilen < length ? i + vorausZeilen : i + vorausZeilen - length;
    __builtin_prefetch(b + 8 * (size_t) voraus);
    return b[8 * (size_t) i] + (b[8 * (size_t) j] - b[8 * (size_t) i]) * a.fraction;
}

inline void DelayLines8::write(const float* row)
{
    std::copy(row, row + 8, buffer.begin() + 8 * (std::ptrdiff_t) position);
    if (++position >= length)
        position = 0;
}

void DelayLines8::clear()
{
    std::fill(buffer.begin(), buffer.end(), 0.0f);
    position = 0;
}

void DelayLines8::resize(int size)
{
    length = std::max(size, 4);
    buffer.assign(8 * (size_t) length, 0.0f);
    position = 0;
}

void Effects::prepare(double r)
{
    rate = r;
    fadeStep = (float) (1.0 / (0.025 * rate));
    // The echo lines have room above update's limit of 3 s. The longest reverb line update can ask
    // for is (1.55 + 0.55) * 0.0739 = 0.155 s, within the 0.17 s given below.
    delayLeft.resize((int) (3.01 * r));
    delayRight.resize((int) (3.01 * r));
    preLeft.resize((int) (0.26 * r));
    preRight.resize((int) (0.26 * r));
    lines.resize((int) (0.17 * r));
    fade = 1;
    lastTarget = 0;
    std::fill(std::begin(lineState), std::end(lineState), 0.0f);
    workOutTaps();
}

void Effects::workOutTaps()
{
    delayTap = delayLeft.tap(delay);
    oldDelayTap = delayLeft.tap(oldDelay);
    predelayTap = preLeft.tap(predelay);
    for (int i = 0; i < 8; ++i)
        lineTap[i] = lines.tap(lineLength[i]);
}

namespace
{
inline float ausDb(float v)
{
    return v > -72.0f ? std::pow(10.0f, v / 20.0f) : 0.0f;
}
} // namespace

void Effects::update(const float* g, double tempo, float feedbackOffset, float roomOffset)
{
    constexpr double schlaege[8] = {0, 0.5, 1, 2, 0.75, 1.5, 1.0 / 3.0, 2.0 / 3.0};
    const int sync = std::clamp((int) g[G::delaySync], 0, 7);
    const double zeit = sync == 0 ? g[G::delayTime] : schlaege[sync] * 60.0 / std::max(tempo, 1.0);
    const float ziel = (float) std::clamp(rate * zeit, 1.0, 3.0 * rate);
    // A change during a running fade starts from the length in between: old 1000, current 2000 and
    // fade 0.25 give 1250. A last target of 0 marks the first update after prepare, which takes
    // its delay at once. Comparing with the last accepted target lets slow drifts add up until
    // they pass half a sample.
    if (std::fabs(ziel - lastTarget) > 0.5f)
    {
        oldDelay = oldDelay + (delay - oldDelay) * fade;
        delay = ziel;
        fade = lastTarget == 0 ? 1.0f : 0.0f;
        lastTarget = ziel;
    }
    feedback = std::clamp(g[G::delayFeedback] + feedbackOffset, 0.0f, 0.96f);
    highpass = (float) (1.0 - std::exp(-2.0 * M_PI * g[G::delayHp] / rate));
    lowpass = (float) (1.0 - std::exp(-2.0 * M_PI * g[G::delayLp] / rate));
    pingPong = g[G::delayPingpong] != 0.0f;
    masterGain = ausDb(g[G::masterGain]);
    delayReturn = ausDb(g[G::delayReturn]);
    reverbReturn = ausDb(g[G::reverbReturn]);
    toReverb = g[G::delayToReverb];
    predelay = (float) std::max(1.0, g[G::reverbPredelay] * rate);
    // The exponent keeps the damping per second the same at other rates: at 96000 it is 0.5, so
    // two samples damp as much as one does at 48000.
    damping = (float) std::pow(0.86 * g[G::reverbDamping] + 0.05, 48000.0 / rate);
    constexpr double basis[8] = {0.0311, 0.0377, 0.0411, 0.0473, 0.0527, 0.0599, 0.0671, 0.0739};
    const double room = std::clamp((double) g[G::reverbRoom] + roomOffset, 0.0, 1.0);
    const double decay = std::max((double) g[G::reverbDecay], 1e-3);
    for (int i = 0; i < 8; ++i)
    {
        lineLength[i] = (float) ((1.55 * room + 0.55) * basis[i] * rate);
        // Each pass loses its line's share of 60 dB over the decay time: a 0.05 s line with a 2 s
        // decay gets 0.001^0.025, about 0.84.
        lineGain[i] = (float) std::pow(0.001, lineLength[i] / (decay * rate));
    }
    workOutTaps();
}

void Effects::process(float dl, float dr, float rl, float rr, float& left, float& right)
{
    // Both channels' lines have one size, and so one tap.
    float yl = delayLeft.read(delayTap), yr = delayRight.read(delayTap);
    if (fade < 1.0f)
    {
        const float ol = delayLeft.read(oldDelayTap), orr = delayRight.read(oldDelayTap);
        yl = ol + (yl - ol) * fade;
        yr = orr + (yr - orr) * fade;
    }
    // The difference of two chained one-pole low-passes cuts both ends of the band. It sits inside
    // the feedback loop, so each repeat is filtered again.
    auto ton = [this](DelayLine& d, float y)
    {
        d.state1 += (y - d.state1) * lowpass;
        d.state2 += (d.state1 - d.state2) * highpass;
        return d.state1 - d.state2;
    };
    yl = ton(delayLeft, yl);
    yr = ton(delayRight, yr);
    fade = std::min(1.0f, fade + fadeStep);
    // Ping-pong swaps only the fed-back part; the new input stays on its own side.
    delayLeft.write((pingPong ? yr : yl) * feedback + dl);
    delayRight.write((pingPong ? yl : yr) * feedback + dr);
    const float pl = preLeft.read(predelayTap), pr = preRight.read(predelayTap);
    preLeft.write(yl * toReverb + rl);
    preRight.write(yr * toReverb + rr);
    float x[8], s[8], m = 0;
    for (int i = 0; i < 8; ++i)
    {
        x[i] = lines.read(i, lineTap[i]);
        s[i] = lineState[i] = x[i] + (lineState[i] - x[i]) * damping;
        m += s[i];
    }
    // A quarter of the sum is twice the mean of the eight, so s - m is a reflection that keeps
    // their energy: eight ones give m = 2 and become eight minus ones. Decay comes from damping
    // and lineGain alone.
    m *= 0.25f;
    const float u[8] = {pl * 0.5f, pr * 0.5f, -pl * 0.5f, -pr * 0.5f, pl * 0.5f, pr * 0.5f, -pl * 0.5f, -pr * 0.5f};
    float zeile[8];
    for (int i = 0; i < 8; ++i)
        zeile[i] = (s[i] - m) * lineGain[i] + u[i];
    lines.write(zeile);
    const float vl = 0.25f * (-x[0] + x[2] - x[4] + x[6]);
    const float vr = 0.25f * (x[1] - x[3] + x[5] - x[7]);
    left = (yl * delayReturn + left + vl * reverbReturn) * masterGain;
    right = (yr * delayReturn + right + vr * reverbReturn) * masterGain;
}

void Effects::clear()
{
    delayLeft.clear();
    delayRight.clear();
    preLeft.clear();
    preRight.clear();
    lines.clear();
    std::fill(std::begin(lineState), std::end(lineState), 0.0f);
}

} // namespace wuln
