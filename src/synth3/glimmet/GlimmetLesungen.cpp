#include "GlimmetLesungen.h"

#include <cstdint>
#include <cstring>
#include "modul/VektorKlone.h"

namespace glimmet
{
namespace
{
using V4 = double __attribute__((vector_size(32)));
using V8 = double __attribute__((vector_size(64)));
using V8i = int32_t __attribute__((vector_size(32)));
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

VYX_INLINE V8 verbinden(V4 a, V4 b) { return __builtin_shufflevector(a, b, 0, 1, 2, 3, 4, 5, 6, 7); }

// The second integral of each lane's table at its phase x, as IntegralTabelle::zweitesIntegral.
VYX_INLINE V8 zweitesIntegral8(const double (*const* tabelle)[4], V8 p2, V8 x)
{
    // floor as truncation moved down where it rounded up: exact for phases of any voice.
    const V8 abgeschnitten = __builtin_convertvector(__builtin_convertvector(x, V8i), V8);
    const V8 k = abgeschnitten > x ? abgeschnitten - 1.0 : abgeschnitten;
    const V8 r = (x - k) * (double) tabellenLaenge;
    V8i j = __builtin_convertvector(r, V8i);
    j = j < 0 ? 0 : j;
    j = j > tabellenLaenge - 1 ? tabellenLaenge - 1 : j;
    const V8 d = (r - __builtin_convertvector(j, V8)) / (double) tabellenLaenge;
    V4 p[8];
    for (int i = 0; i < 8; ++i) std::memcpy(&p[i], tabelle[i][j[i]], sizeof(V4));
    V4 s0, f0, a0, b0, s1, f1, a1, b1;
    drehen(p, s0, f0, a0, b0);
    drehen(p + 4, s1, f1, a1, b1);
    const V8 s = verbinden(s0, s1), f = verbinden(f0, f1), F1 = verbinden(a0, a1), F2 = verbinden(b0, b1);
    return ((d * s + f * 0.5) * d + F1) * d + F2 + k * p2;
}

VYX_KLONE void alleLesen(int anzahl, const double (*const* tabelle)[4], const double* px, const double* pc, const double* pkehr,
                         const double* pp2, double* aus)
{
    for (int g = 0; g < anzahl; g += 8)
    {
        V8 x, c, kehr, p2;
        std::memcpy(&x, px + g, sizeof(V8));
        std::memcpy(&c, pc + g, sizeof(V8));
        std::memcpy(&kehr, pkehr + g, sizeof(V8));
        std::memcpy(&p2, pp2 + g, sizeof(V8));
        const V8 a = zweitesIntegral8(tabelle + g, p2, x + c);
        const V8 b = zweitesIntegral8(tabelle + g, p2, x);
        const V8 e = zweitesIntegral8(tabelle + g, p2, x - c);
        const V8 w = (a - 2.0 * b + e) * kehr;
        std::memcpy(aus + g, &w, sizeof(V8));
    }
}
} // namespace

void GlimmetLesungen::lesen()
{
    if (anzahl == 0) return;
    // The last group is filled up with copies of the first read, whose values nobody takes.
    const int voll = (anzahl + breite - 1) / breite * breite;
    for (int i = anzahl; i < voll; ++i)
    {
        tabelle[i] = tabelle[0];
        p2[i] = p2[0];
        x[i] = x[0];
        c[i] = c[0];
        kehr[i] = kehr[0];
    }
    alleLesen(voll, tabelle, x, c, kehr, p2, werte);
}

} // namespace glimmet
