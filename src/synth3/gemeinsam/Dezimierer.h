#pragma once
// Two 96 kHz sub-samples in, one 48 kHz sample out: a linear-phase FIR over a ring that
// holds the oversampled stream. With T taps the output lags by (T - 1) / 4 samples.
#include <algorithm>
#include <cmath>

namespace vyxquib
{

template <int Taps, int Ring>
class Dezimierer
{
    static_assert((Ring & (Ring - 1)) == 0 && Ring >= Taps + 1, "ring: a power of two longer than the filter");

public:
    // Coefficients, Taps of them; copied.
    void setzeKern(const float* h) { std::copy(h, h + Taps, kern); }
    // Clears the stream history.
    void leeren()
    {
        std::fill(ring, ring + 2 * Ring, 0.0f);
        pos = 0;
    }
    // Takes two sub-samples and returns the filtered output sample.
    float schieben(float a, float b)
    {
        // Every sample is kept twice, a ring apart, so the taps read one unbroken run
        // without wrapping each index.
        ring[pos] = ring[pos + Ring] = a;
        pos = (pos + 1) & (Ring - 1);
        ring[pos] = ring[pos + Ring] = b;
        const float* neu = ring + pos + Ring;
        pos = (pos + 1) & (Ring - 1);
        float summe = 0.0f;
        for (int k = 0; k < Taps; ++k) summe += kern[k] * neu[-k];
        return summe;
    }
    // Delay of the filter in output samples.
    static constexpr int latenz() { return (Taps - 1) / 4; }

private:
    float kern[Taps] = {};
    float ring[2 * Ring] = {};
    int pos = 0;
};

} // namespace vyxquib
