#pragma once
// The voices' envelope: delay, attack, decay (repeatable), sustain, release. Inline: the voices
// step their level envelope every sample.
#include <algorithm>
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

private:
    // A stage's share of its length; a zero-length stage is done at once.
    static float anteil(double t, float laenge)
    {
        return laenge > 0.0f ? (float) std::clamp(t / laenge, 0.0, 1.0) : 1.0f;
    }
};

inline float Envelope::advance(float dt, float delay, float attack, float decay, float sustain, float release,
                               int repeat)
{
    time += dt;
    if (stage == 0)
    {
        if (time < delay)
            return level = 0.0f;
        stage = 1;
        time -= delay;
    }
    switch (stage)
    {
        case 1:
            level = anteil(time, attack);
            if (time >= attack)
            {
                stage = 2;
                time -= attack;
            }
            break;
        case 2:
            level = 1.0f + (sustain - 1.0f) * anteil(time, decay);
            if (time >= decay)
            {
                time = 0;
                if (repeat >= 17 || repeats < repeat)
                {
                    ++repeats;
                    stage = 1;
                }
                else
                    stage = 3;
            }
            break;
        case 3:
            level = sustain;
            break;
        case 4:
            level = (1.0f - anteil(time, release)) * releaseFrom;
            if (time >= release)
            {
                stage = 5;
                level = 0.0f;
            }
            break;
        default:
            level = 0.0f;
            break;
    }
    return level;
}

inline void Envelope::release()
{
    if (stage <= 3)
    {
        releaseFrom = level;
        stage = 4;
        time = 0;
    }
}

} // namespace wuln
