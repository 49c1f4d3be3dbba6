#pragma once
// Two 96 kHz sub-samples in, one 48 kHz sample out: a linear-phase FIR over a ring that
// holds the oversampled stream. With T taps the output lags by (T - 1) / 4 samples.
#include <algorithm>
#include <cmath>
#include <cstring>
#include "modul/VektorKlone.h"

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
    // The same as schieben(a[j], b[j]) for j < m, outputs into aus. Eight outputs run side
    // by side as vector lanes, each summing its taps in the same order, so the values are
    // those of schieben to the bit. Inline, so that a caller built for several machines
    // (VYX_KLONE) gets a build of it for each.
    VYX_INLINE void schiebenBlock(const float* a, const float* b, float* aus, int m)
    {
        using F8 = float __attribute__((vector_size(32)));
        constexpr int schub = 32;
        constexpr int vor = Taps - 1 + (Taps - 1) % 2;
        static_assert(vor + 2 * schub <= Ring, "ring: room for the history and a full step");
        for (int start = 0; start < m; start += schub)
        {
            const int z = std::min(schub, m - start);
            for (int j = 0; j < z; ++j)
            {
                ring[pos] = ring[pos + Ring] = a[start + j];
                pos = (pos + 1) & (Ring - 1);
                ring[pos] = ring[pos + Ring] = b[start + j];
                pos = (pos + 1) & (Ring - 1);
            }
            // The history and the new sub-samples in one unbroken run, split into even and
            // odd places: output j's tap k then reads place j + const of one of them.
            const float* lauf = ring + pos + Ring - (vor + 2 * z);
            alignas(32) float gerade[vor / 2 + schub + 8] = {}, ungerade[vor / 2 + schub + 8] = {};
            for (int i = 0; i < vor / 2 + z; ++i)
            {
                gerade[i] = lauf[2 * i];
                ungerade[i] = lauf[2 * i + 1];
            }
            // Output j reads lauf[vor + 2j + 1 - k]. The number of vectors is fixed in each
            // branch, so that the sums stay in registers.
            F8 summe[schub / 8] = {};
            const auto taps = [&]<int gruppen>()
            {
                for (int k = 0; k < Taps; ++k)
                {
                    const int t = vor + 1 - k;
                    const float* q = (t & 1) ? ungerade + (t - 1) / 2 : gerade + t / 2;
                    const F8 h = F8{} + kern[k];
                    for (int g = 0; g < gruppen; ++g)
                    {
                        F8 x;
                        std::memcpy(&x, q + 8 * g, sizeof(F8));
                        summe[g] += h * x;
                    }
                }
            };
            static_assert(schub == 32);
            switch ((z + 7) / 8)
            {
            case 1: taps.template operator()<1>(); break;
            case 2: taps.template operator()<2>(); break;
            case 3: taps.template operator()<3>(); break;
            default: taps.template operator()<4>(); break;
            }
            std::memcpy(aus + start, summe, sizeof(float) * z);
        }
    }
    // Delay of the filter in output samples.
    static constexpr int latenz() { return (Taps - 1) / 4; }

private:
    float kern[Taps] = {};
    float ring[2 * Ring] = {};
    int pos = 0;
};

} // namespace vyxquib
