#pragma once
// The shared effect section: a stereo echo with tone filters and ping-pong, a pre-delay into
// an eight-line feedback-delay-network reverb, and the master gain.
#include <cstdint>
#include <vector>

namespace wuln
{

/// A read position of a DelayLine worked out once: read's whole part and fraction.
struct DelayTap
{
    int32_t whole = 1;
    float fraction = 0;
};

struct DelayLine
{
    std::vector<float> buffer;
    int32_t position = 0;
    float state1 = 0, state2 = 0;

    /// The sample written d samples ago, linear between neighbours, d clamped to the line.
    float read(float d) const;
    /// The tap read gives for d, and its read from the tap (the same value).
    DelayTap tap(float d) const;
    float read(DelayTap t) const;
    /// Writes the next sample.
    void write(float x);
    /// Zeroes the line and its states.
    void clear();
    /// Sizes the line (allocates).
    void resize(int size);
};

/// The reverb's eight lines of one length, side by side: sample p of line i at buffer[8 p + i],
/// so the lines share one write position and a sample's writes are one row.
struct DelayLines8
{
    std::vector<float> buffer;
    int32_t length = 0;
    int32_t position = 0;

    /// The tap DelayLine::tap gives for d on a line of this length.
    DelayTap tap(float d) const;
    /// Line i's read at its tap, as DelayLine::read gives it.
    float read(int i, DelayTap t) const;
    /// Writes the next row.
    void write(const float* row);
    void clear();
    /// Sizes the lines (allocates).
    void resize(int size);
};

struct Effects
{
    DelayLine delayLeft, delayRight, preLeft, preRight;
    DelayLines8 lines;
    double rate = 48000;
    // The crossfade's step per sample, worked out with the rate.
    float fadeStep = (float) (1.0 / (0.025 * 48000));
    float oldDelay = 0, delay = 0, fade = 1, lastTarget = 0, feedback = 0, lowpass = 0, highpass = 0,
          reverbReturn = 0, delayReturn = 0, masterGain = 0, toReverb = 0, predelay = 1, damping = 0;
    uint8_t pingPong = 0;
    float lineLength[8] = {}, lineGain[8] = {}, lineState[8] = {};
    // The reads of delay, oldDelay, predelay and lineLength: these change only in update and
    // the lines' sizes in prepare, so process takes them from here.
    DelayTap delayTap, oldDelayTap, predelayTap, lineTap[8];

    /// Sizes the lines for a rate; the only place that allocates.
    void prepare(double rate);
    /// Recomputes the settings from the global values and the summed modulation.
    void update(const float* globals, double tempo, float feedbackOffset, float roomOffset);
    /// One sample: sends in, the dry mix in left/right replaced by the output.
    void process(float dl, float dr, float rl, float rr, float& left, float& right);
    /// All lines and filter states to zero.
    void clear();

private:
    void workOutTaps();
};

} // namespace wuln
