#pragma once
// The half-band decimators of eight voice slots side by side, one slot per lane: the same taps,
// coefficients and order of sums as DecimatorShort and DecimatorLong, so each lane gives the
// values its slot's own decimator would. The lanes share one write position, advanced by the
// caller's sample clock: a slot's history starts from zeros, where any position reads the same.
// Only the lanes marked on take a new input at a call; the others keep theirs.
#include <cstdint>
#include "modul/VektorKlone.h"

namespace wuln
{

constexpr int decimatorLanes = 8;
/// Eight lanes as one value (the compiler's vectors: one step per operation where the machine
/// has them).
using Lanes8 = float __attribute__((vector_size(32)));
using Mask8 = int32_t __attribute__((vector_size(32)));

/// The decimators' coefficients as whole vectors in memory, reached through a pointer the
/// compiler cannot see through (as lanes::konstanten): the sums take them as operands instead
/// of a broadcast each.
struct alignas(32) DecimatorCoefficients
{
    Lanes8 half, shortTaps[3], longTaps[14];
};
extern const DecimatorCoefficients decimatorCoefficientTable;
VYX_INLINE const DecimatorCoefficients& decimatorCoefficients()
{
    const DecimatorCoefficients* k = &decimatorCoefficientTable;
    asm("" : "+r"(k));
    return *k;
}

struct DecimatorShortLanes
{
    Lanes8 first[4] = {};
    Lanes8 second[16] = {};   // twice over, as in DecimatorShort

    /// an: the lanes taking x0 and x1 (all bits set), the others keep their history; Alle: every
    /// lane takes them (an is not read).
    template <bool Alle = false>
    VYX_INLINE void process(uint32_t n, const Lanes8& x0, const Lanes8& x1, const Mask8& an, Lanes8& aus)
    {
        first[n & 3] = Alle ? x0 : an ? x0 : first[n & 3];
        const uint32_t b = (n & 7) + 8;
        const Lanes8 z = Alle ? x1 : an ? x1 : second[b];
        second[b - 8] = second[b] = z;
        const Lanes8* s = second + b;
        const DecimatorCoefficients& k = decimatorCoefficients();
        aus = k.half * first[(n - 2) & 3] + k.shortTaps[0] * (s[-3] + s[-2]) - k.shortTaps[1] * (s[-4] + s[-1])
               + k.shortTaps[2] * (s[-5] + s[0]);
    }
    void clear(int lane)
    {
        for (auto& r : first)
            r[lane] = 0;
        for (auto& r : second)
            r[lane] = 0;
    }
};

struct DecimatorLongLanes
{
    Lanes8 first[16] = {};
    Lanes8 second[64] = {};   // twice over, as in DecimatorLong

    template <bool Alle = false>
    VYX_INLINE void process(uint32_t n, const Lanes8& x0, const Lanes8& x1, const Mask8& an, Lanes8& aus)
    {
        first[n & 15] = Alle ? x0 : an ? x0 : first[n & 15];
        const uint32_t b = (n & 31) + 32;
        const Lanes8 z = Alle ? x1 : an ? x1 : second[b];
        second[b - 32] = second[b] = z;
        const Lanes8* s = second + b;
        const DecimatorCoefficients& k = decimatorCoefficients();
        Lanes8 y = k.half * first[(n - 13) & 15];
        for (int j = 0; j < 14; ++j)
            y += k.longTaps[j] * (s[-14 - j] + s[-13 + j]);
        aus = y;
    }
    void clear(int lane)
    {
        for (auto& r : first)
            r[lane] = 0;
        for (auto& r : second)
            r[lane] = 0;
    }
};

/// A layer's decimators for its 16 voice slots, as two halves of eight lanes: the feedback
/// pair's chain (mono) and the oscillator's (two channels).
struct LayerDecimators
{
    struct Recoil
    {
        DecimatorShortLanes a, b;
        DecimatorLongLanes lang;
    };
    struct Oscillator
    {
        DecimatorShortLanes a[2], b[2];   // per channel
        DecimatorLongLanes lang[2];
    };
    Recoil recoil[2];
    Oscillator oscillator[2];
    uint32_t clock = 0;   ///< output samples rendered; the engine advances it once per sample

    void clear(int slot)
    {
        Recoil& r = recoil[slot >> 3];
        r.a.clear(slot & 7);
        r.b.clear(slot & 7);
        r.lang.clear(slot & 7);
        Oscillator& o = oscillator[slot >> 3];
        for (int c = 0; c < 2; ++c)
        {
            o.a[c].clear(slot & 7);
            o.b[c].clear(slot & 7);
            o.lang[c].clear(slot & 7);
        }
    }
};

} // namespace wuln
