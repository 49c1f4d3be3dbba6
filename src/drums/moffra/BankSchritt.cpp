// The modal bank's inner loops, eight modes at a time. The loops are compiled twice, for
// AVX and for the x86-64 baseline (the loader picks one); IEEE arithmetic lane by lane
// without fused multiply-adds, so both give the same samples.
#include "DrumHilfen.h"
#include "Modalbank.h"
#include "modul/Naeherung.h"
#include "modul/VektorKlone.h"

namespace moffra
{
namespace
{
using Vier = float __attribute__((vector_size(16)));

[[gnu::always_inline]] inline float summe(const Acht& x)
{
    return ((x[0] + x[1]) + (x[2] + x[3])) + ((x[4] + x[5]) + (x[6] + x[7]));
}

// The sums of a, b, c and d at once in lanes 0..3, each added as summe adds it: pairs,
// then pairs of pairs, then the two halves (pairwise additions across the vectors).
[[gnu::always_inline]] inline Vier summen(const Acht& a, const Acht& b, const Acht& c, const Acht& d)
{
    const Acht ab = __builtin_shufflevector(a, b, 0, 2, 8, 10, 4, 6, 12, 14) + __builtin_shufflevector(a, b, 1, 3, 9, 11, 5, 7, 13, 15);
    const Acht cd = __builtin_shufflevector(c, d, 0, 2, 8, 10, 4, 6, 12, 14) + __builtin_shufflevector(c, d, 1, 3, 9, 11, 5, 7, 13, 15);
    const Acht q = __builtin_shufflevector(ab, cd, 0, 2, 8, 10, 4, 6, 12, 14) + __builtin_shufflevector(ab, cd, 1, 3, 9, 11, 5, 7, 13, 15);
    return __builtin_shufflevector(q, q, 0, 1, 2, 3) + __builtin_shufflevector(q, q, 4, 5, 6, 7);
}

// Forces that are zero and a damping of 1 leave their terms out of the loop.
template <int platz, bool mitB, bool mitC, bool mitD, bool mitNull>
[[gnu::always_inline]] inline float schleife(float* felder, int n, float TA, float TB, float TC, float gd, float* aus)
{
    // The arrays never overlap; local restrict pointers keep them in registers across stores.
    float* __restrict y = felder + bankFeld::y * platz;
    float* __restrict v = felder + bankFeld::v * platz;
    const float* __restrict a11 = felder + bankFeld::a11 * platz;
    const float* __restrict a12 = felder + bankFeld::a12 * platz;
    const float* __restrict a21 = felder + bankFeld::a21 * platz;
    const float* __restrict gS = felder + bankFeld::gS * platz;
    const float* __restrict g0s = felder + bankFeld::g0 * platz;
    const float* __restrict gC = felder + bankFeld::gC * platz;
    const float* __restrict gP = felder + bankFeld::gP * platz;
    Acht P {}, S {}, Z {}, V {};
    for (int i = 0; i < n; i += 8)
    {
        const Acht g = achtLaden(gS + i);
        Acht vin = TA * g + achtLaden(v + i);
        Acht g0 {};
        if constexpr (mitB || mitNull)
            g0 = achtLaden(g0s + i);
        if constexpr (mitB)
            vin += TB * g0;
        if constexpr (mitC)
            vin += TC * achtLaden(gC + i);
        const Acht ya = achtLaden(y + i), c = achtLaden(a11 + i);
        const Acht yn = achtLaden(a12 + i) * vin + c * ya;
        Acht vn = c * vin + achtLaden(a21 + i) * ya;
        if constexpr (mitD)
            vn *= gd;
        achtSpeichern(y + i, yn);
        achtSpeichern(v + i, vn);
        P += vn * achtLaden(gP + i);
        S += yn * g;
        if constexpr (mitNull)
        {
            Z += yn * g0;
            V += vn * g0;
        }
    }
    const Vier s = summen(P, S, Z, V);
    aus[0] = s[1];
    aus[1] = s[2];
    aus[2] = s[3];
    return s[0];
}

// The variant without the terms of zero forces and of a damping of 1, for a bank whose
// arrays are platz floats long.
template <int platz>
[[gnu::always_inline]] inline float schrittFest(float* felder, int n, float TA, float TB, float TC, float gd, bool mitNull, float* aus)
{
    const int art = (TB != 0.0f ? 1 : 0) | (TC != 0.0f ? 2 : 0) | (gd != 1.0f ? 4 : 0) | (mitNull ? 8 : 0);
    switch (art)
    {
        case 0: return schleife<platz, false, false, false, false>(felder, n, TA, TB, TC, gd, aus);
        case 1: return schleife<platz, true, false, false, false>(felder, n, TA, TB, TC, gd, aus);
        case 2: return schleife<platz, false, true, false, false>(felder, n, TA, TB, TC, gd, aus);
        case 3: return schleife<platz, true, true, false, false>(felder, n, TA, TB, TC, gd, aus);
        case 4: return schleife<platz, false, false, true, false>(felder, n, TA, TB, TC, gd, aus);
        case 5: return schleife<platz, true, false, true, false>(felder, n, TA, TB, TC, gd, aus);
        case 6: return schleife<platz, false, true, true, false>(felder, n, TA, TB, TC, gd, aus);
        case 7: return schleife<platz, true, true, true, false>(felder, n, TA, TB, TC, gd, aus);
        case 8: return schleife<platz, false, false, false, true>(felder, n, TA, TB, TC, gd, aus);
        case 9: return schleife<platz, true, false, false, true>(felder, n, TA, TB, TC, gd, aus);
        case 10: return schleife<platz, false, true, false, true>(felder, n, TA, TB, TC, gd, aus);
        case 11: return schleife<platz, true, true, false, true>(felder, n, TA, TB, TC, gd, aus);
        case 12: return schleife<platz, false, false, true, true>(felder, n, TA, TB, TC, gd, aus);
        case 13: return schleife<platz, true, false, true, true>(felder, n, TA, TB, TC, gd, aus);
        case 14: return schleife<platz, false, true, true, true>(felder, n, TA, TB, TC, gd, aus);
        default: return schleife<platz, true, true, true, true>(felder, n, TA, TB, TC, gd, aus);
    }
}
} // namespace

VYX_KLONE_FUER("avx", "default")
float bankSchritt128(float* felder, int n, float TA, float TB, float TC, float gd, bool mitNull, float* aus)
{
    return schrittFest<128>(felder, n, TA, TB, TC, gd, mitNull, aus);
}

VYX_KLONE_FUER("avx", "default")
float bankSchritt40(float* felder, int n, float TA, float TB, float TC, float gd, bool mitNull, float* aus)
{
    return schrittFest<40>(felder, n, TA, TB, TC, gd, mitNull, aus);
}

VYX_KLONE_FUER("avx", "default")
float bankEnergieMehrfach(const float* w, const float* y, const float* v, int n)
{
    Acht e {};
    for (int i = 0; i < n; i += 8)
    {
        const Acht wy = achtLaden(w + i) * achtLaden(y + i), vv = achtLaden(v + i);
        e += wy * wy + vv * vv;
    }
    return 0.5f * summe(e);
}

VYX_KLONE
void bankDrehungen(const float* w, const float* r, float T, float x, int n, float* a11, float* a12, float* a21)
{
    using vyxquib::Naeherung;
    constexpr double proDrehung = 1.0 / 6.283185307179586476925286766559;
    for (int i = 0; i < n; ++i)
    {
        const double th = (double) w[i] * T * x;
        const double u = th * proDrehung;
        const double c = r[i] * Naeherung::sinZweiPi(u + 0.25), s = r[i] * Naeherung::sinZweiPi(u);
        const double wx = (double) w[i] * x;
        a11[i] = (float) c;
        a12[i] = wx > 0 ? (float) (s / wx) : 0.0f;
        a21[i] = (float) (-s * wx);
    }
}

} // namespace moffra
