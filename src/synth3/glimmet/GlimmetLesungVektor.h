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
using V4l = int64_t __attribute__((vector_size(32)));

// Four records (s / 6, f, F1, F2), one per lane, turned into four vectors of one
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

// The second integral of each lane's table at its phase x, as IntegralTabelle::zweitesIntegral.
// Four lanes a step: wider vectors of these integer and mask steps fall apart into single
// lanes on AVX2.
VYX_INLINE V4 zweitesIntegral4(const Paket* tabelle, V4 p2, V4 x)
{
    // floor as truncation moved down where it rounded up: exact for phases of any voice.
    // The comparison's mask picks 1.0 by its bits.
    const V4 abgeschnitten = __builtin_convertvector(__builtin_convertvector(x, V4i), V4);
    const V4l eins = (V4l) (V4{} + 1.0);
    const V4 k = abgeschnitten - (V4) ((V4l) (abgeschnitten > x) & eins);
    const V4 r = (x - k) * (double) tabellenLaenge;
    V4i j = __builtin_convertvector(r, V4i);
    j = j < 0 ? 0 : j;
    j = j > tabellenLaenge - 1 ? tabellenLaenge - 1 : j;
    const V4 d = (r - __builtin_convertvector(j, V4)) / (double) tabellenLaenge;
    V4 p[4];
    std::memcpy(&p[0], tabelle[0][j[0]], sizeof(V4));
    std::memcpy(&p[1], tabelle[1][j[1]], sizeof(V4));
    std::memcpy(&p[2], tabelle[2][j[2]], sizeof(V4));
    std::memcpy(&p[3], tabelle[3][j[3]], sizeof(V4));
    V4 s, f, F1, F2;
    drehen(p, s, f, F1, F2);
    return ((d * s + f * 0.5) * d + F1) * d + F2 + k * p2;
}

// IntegralTabelle::fensterLesen of four lanes, with kehr = 1 / c².
VYX_INLINE V4 fensterLesen4(const Paket* tabelle, V4 p2, V4 x, V4 c, V4 kehr)
{
    const V4 a = zweitesIntegral4(tabelle, p2, x + c);
    const V4 b = zweitesIntegral4(tabelle, p2, x);
    const V4 e = zweitesIntegral4(tabelle, p2, x - c);
    return (a - 2.0 * b + e) * kehr;
}
} // namespace lesung4

} // namespace glimmet
