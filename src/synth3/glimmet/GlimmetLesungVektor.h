#pragma once
// The windowed table reads as vector lanes: four reads a step, each lane from a table of
// its own. Only for sources built with -Wno-psabi: the helpers pass AVX vectors.
#include <cstdint>
#include <cstring>
#include "GlimmetLesungen.h"
#include "modul/VektorKlone.h"

namespace glimmet
{
namespace lesung4
{
using V4 = double __attribute__((vector_size(32)));
using V4i = int32_t __attribute__((vector_size(16)));
using V4u = uint32_t __attribute__((vector_size(16)));
using V4l = int64_t __attribute__((vector_size(32)));

// Four records (s / 6, f / 2, F1, F2), one per lane, turned into four vectors of one
// coefficient each.
VYX_INLINE void drehen(const V4* p, V4& s, V4& f, V4& F1, V4& F2)
{
    const V4 t01 = __builtin_shuffle(p[0], p[1], V4l{0, 4, 2, 6});
    const V4 t23 = __builtin_shuffle(p[2], p[3], V4l{0, 4, 2, 6});
    const V4 u01 = __builtin_shuffle(p[0], p[1], V4l{1, 5, 3, 7});
    const V4 u23 = __builtin_shuffle(p[2], p[3], V4l{1, 5, 3, 7});
    s = __builtin_shuffle(t01, t23, V4l{0, 1, 4, 5});
    F1 = __builtin_shuffle(t01, t23, V4l{2, 3, 6, 7});
    f = __builtin_shuffle(u01, u23, V4l{0, 1, 4, 5});
    F2 = __builtin_shuffle(u01, u23, V4l{2, 3, 6, 7});
}

// floor of each lane, exact for |x| < 2^51: rounded to the nearest whole number by the
// binary point of 1.5 * 2^52, then moved down where that rounded up; the comparison's
// mask picks 1.0 by its bits.
VYX_INLINE V4 boden(V4 x)
{
    const V4 schieber = V4{} + 6755399441055744.0;
    const V4 n = (x + schieber) - schieber;
    return n - (V4) ((V4l) (n > x) & (V4l) (V4{} + 1.0));
}

// floor of each lane for -1 <= x < 2, where it is -1, 0 or 1: picked by a comparison and
// the sign bit, a shorter chain than rounding, to the same value. The sign bit takes -0.0
// for below 0; no phase is -0.0, as a sum or difference is -0.0 only of -0.0 and every
// phase comes from +0.0 or above.
VYX_INLINE V4 bodenImZyklus(V4 x)
{
    const V4 eins = (V4) ((V4l) (x >= 1.0) & (V4l) (V4{} + 1.0));
    return (V4l) x < 0 ? V4{} - 1.0 : eins;
}

// Where four lanes read a table at their phases x: each lane's byte offset of its record
// from the tables' base, the place u within the segment in samples (0..1) and k * P2 of
// the whole cycles k.
// Taking a read in these two steps lets the places of many reads be worked out before
// any record is waited for.
struct Punkt4
{
    V4 u, kp2;
    uint32_t o[4];
};

// The place of each lane's read at its phase x, for IntegralTabelle::zweitesIntegral.
// versatz holds each lane's byte offset of its records (IntegralTabelle::paket) from the
// base, unsigned, so that taking a lane's offset out of the vector needs no sign extension.
// Four lanes a step: wider vectors of these integer and mask steps fall apart into single
// lanes on AVX2.
// With imZyklus the phase lies in -1 <= x < 2 and is not -0.0, as every read of a voice
// does (phase 0..1; twist, stereo offset and window each at most a quarter cycle), and takes
// bodenImZyklus.
// With more than one table, versatz, p2 and p hold one for each, all read at x.
template <bool imZyklus, int tabellen = 1>
VYX_INLINE void punkt4(const V4u* versatz, const V4* p2, V4 x, Punkt4* p)
{
    const V4 k = imZyklus ? bodenImZyklus(x) : boden(x);
    const V4 r = (x - k) * (double) tabellenLaenge;
    // r lies in 0..512, 512 where x - k rounded up to 1: the table's last record. A NaN
    // converts to 0x80000000, which the shift below takes to the first record. Phases
    // beyond the floor's exact range are held inside the table by the unsigned limit.
    V4u j = (V4u) __builtin_convertvector(r, V4i);
    if (!imZyklus) j = j > (uint32_t) tabellenLaenge ? (uint32_t) tabellenLaenge : j;
    // Lane by lane, so that one conversion of all four is taken.
    const V4 jd = V4{(double) (int32_t) j[0], (double) (int32_t) j[1], (double) (int32_t) j[2], (double) (int32_t) j[3]};
    const V4 u = r - jd;
    for (int t = 0; t < tabellen; ++t)
    {
        p[t].u = u;
        p[t].kp2 = k * p2[t];
        const V4u o = (j << 5) + versatz[t];
        std::memcpy(p[t].o, &o, sizeof(o));
    }
}

// The second integral of each lane's table at the place p, from the base basis. The
// offsets go through memory: one store and four plain loads keep the vector units freer
// than four lane extractions (about 3 % of the voices' time on AVX2 for one more
// instruction a read). A caller that keeps its places in registers puts them in memory
// first with an empty statement, so that the compiler does not extract anyway.
VYX_INLINE V4 wert4(const char* basis, const Punkt4& p)
{
    V4 q[4];
    std::memcpy(&q[0], basis + p.o[0], sizeof(V4));
    std::memcpy(&q[1], basis + p.o[1], sizeof(V4));
    std::memcpy(&q[2], basis + p.o[2], sizeof(V4));
    std::memcpy(&q[3], basis + p.o[3], sizeof(V4));
    V4 s, f, F1, F2;
    drehen(q, s, f, F1, F2);
    const V4 u = p.u;
    return ((u * s + f) * u + F1) * u + F2 + p.kp2;
}

// The second integral of each lane's table at its phase x, as IntegralTabelle::zweitesIntegral.
template <bool imZyklus>
VYX_INLINE V4 zweitesIntegral4(const char* basis, V4u versatz, V4 p2, V4 x)
{
    Punkt4 p;
    punkt4<imZyklus>(&versatz, &p2, x, &p);
    asm("" : "+m"(p));
    return wert4(basis, p);
}

// IntegralTabelle::fensterLesen of four lanes, with kehr = 1 / c²; imZyklus as above for
// all three phases.
template <bool imZyklus>
VYX_INLINE V4 fensterLesen4(const char* basis, V4u versatz, V4 p2, V4 x, V4 c, V4 kehr)
{
    const V4 a = zweitesIntegral4<imZyklus>(basis, versatz, p2, x + c);
    const V4 b = zweitesIntegral4<imZyklus>(basis, versatz, p2, x);
    const V4 e = zweitesIntegral4<imZyklus>(basis, versatz, p2, x - c);
    return (a - 2.0 * b + e) * kehr;
}
} // namespace lesung4

} // namespace glimmet
