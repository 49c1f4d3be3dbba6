#pragma once
// The voices' envelope: delay, attack, decay (repeatable), sustain, release.
#include <cstdint>

namespace wuln
{

struct Envelope
{
    int32_t stage = 0; ///< 0 delay, 1 attack, 2 decay, 3 sustain, 4 release, 5 done
    int32_t repeats = 0;
    float level = 0;
    float releaseFrom = 0;
    double time = 0;

    /// Advances by dt seconds and returns the level; repeat 17 cycles while held.
    float advance(float dt, float delay, float attack, float decay, float sustain, float release, int repeat);
    /// Starts the release from the present level (no effect once releasing).
    void release();
};

} // namespace wuln
