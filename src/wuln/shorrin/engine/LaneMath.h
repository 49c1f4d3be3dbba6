#pragma once
// Small steps on the lane types of the sources (SourceLanes.h) for the files that render them
// (built with the vector ABI warnings off): broadcasts, loads, magnitudes, floors, and widening
// to double and back.
#include <cmath>
#include <cstdint>
#include <cstring>
#include "SourceLanes.h"

namespace wuln
{

/// The masks of four doubles, and four floats.
using Mask4d = int64_t __attribute__((vector_size(32)));
using Lanes4 = float __attribute__((vector_size(16)));
using Mask4 = int32_t __attribute__((vector_size(16)));

namespace lanes
{
VYX_INLINE Lanes8 breit(float x)
{
    Lanes8 r;
    for (int i = 0; i < 8; ++i)
        r[i] = x;
    return r;
}
VYX_INLINE Lanes8 laden(const float* x)
{
    Lanes8 r;
    std::memcpy(&r, x, sizeof r);
    return r;
}
VYX_INLINE Lanes8 betrag(Lanes8 x)
{
    return (Lanes8) ((Mask8) x & 0x7fffffff);
}
/// Whether any lane of m is set: the halves or'ed first, so the test reads two words, not four.
VYX_INLINE bool irgendeine(Mask8 m)
{
    const Mask4 h = __builtin_shufflevector(m, m, 0, 1, 2, 3) | __builtin_shufflevector(m, m, 4, 5, 6, 7);
    uint64_t w[2];
    std::memcpy(w, &h, sizeof w);
    return (w[0] | w[1]) != 0;
}
/// irgendeine on machines with AVX (Avx true, only inside functions built for them): one test
/// of the whole vector, where the halves' or and the moves to two words take five steps.
template <bool Avx>
VYX_INLINE bool irgendeineMit(Mask8 m)
{
    if constexpr (Avx)
    {
        bool null;
        asm("vptest %1, %1" : "=@ccz"(null) : "x"(m));
        return !null;
    }
    else
        return irgendeine(m);
}
/// The lanes whose bits are set in bits (lane i: bit i), as a mask.
VYX_INLINE Mask8 bahnenAus(uint32_t bits)
{
    const Mask8 stellen = {1, 2, 4, 8, 16, 32, 64, 128};
    return (stellen & (int32_t) bits) != 0;
}
/// The slots of each half of a layer's lanes that the n voices hold, as bits (slot & 7) of
/// belegt[slot >> 3].
/// The bits gather in one register: or'ing into belegt[] in memory chains every voice's step
/// to the one before through the store.
template <class V>
VYX_INLINE void haelften(V* const* v, int n, uint32_t* belegt)
{
    uint32_t bits = 0;
    for (int j = 0; j < n; ++j)
        bits |= 1u << v[j]->slot;
    belegt[0] = bits & 0xffu;
    belegt[1] = bits >> 8;
}
/// std::floor of each lane (a loop the compiler makes one rounding step of where it can).
VYX_INLINE Lanes8 boden(Lanes8 x)
{
    alignas(32) float a[8];
    std::memcpy(a, &x, sizeof a);
    for (int i = 0; i < 8; ++i)
        a[i] = std::floor(a[i]);
    return laden(a);
}
VYX_INLINE Lanes4d boden(Lanes4d x)
{
    alignas(32) double a[4];
    std::memcpy(a, &x, sizeof a);
    for (int i = 0; i < 4; ++i)
        a[i] = std::floor(a[i]);
    Lanes4d r;
    std::memcpy(&r, a, sizeof r);
    return r;
}
/// The lower (h 0) or upper four lanes widened to double, and eight lanes from two halves.
VYX_INLINE Lanes4d breiter(Lanes8 x, int h)
{
    const Lanes4 t = h == 0 ? __builtin_shufflevector(x, x, 0, 1, 2, 3) : __builtin_shufflevector(x, x, 4, 5, 6, 7);
    return __builtin_convertvector(t, Lanes4d);
}
VYX_INLINE Mask4d breiter(Mask8 m, int h)
{
    const Mask4 t = h == 0 ? __builtin_shufflevector(m, m, 0, 1, 2, 3) : __builtin_shufflevector(m, m, 4, 5, 6, 7);
    return __builtin_convertvector(t, Mask4d);
}
VYX_INLINE Lanes8 schmaler(Lanes4d a, Lanes4d b)
{
    const Lanes4 x = __builtin_convertvector(a, Lanes4), y = __builtin_convertvector(b, Lanes4);
    return __builtin_shufflevector(x, y, 0, 1, 2, 3, 4, 5, 6, 7);
}
/// Constants of the lane steps as whole vectors in memory, reached through konstanten(), whose
/// pointer the compiler cannot see through: the steps take them as memory operands, where a
/// constant it knows costs a broadcast of its own at every use once its registers run out (the
/// AVX2 build has 16).
struct alignas(32) Konstanten
{
    Mask8 betragMaske, vorzeichen;   // 0x7fffffff, 0x80000000
    Lanes8 null, eins, halb, viertel, zwei, drei, vier, sechstel;
    // sinDrehung's and cosDrehung's polynomials, the highest term first, each taken as it
    // stands (the sine's second term is subtracted, and so on)
    Lanes8 sinus[6], kosinus[5];
    // sinDrehungAcht's polynomial, the lowest term first, each taken with its sign
    Lanes8 sinusAcht[5];
};
extern const Konstanten konstantenTabelle;
VYX_INLINE const Konstanten& konstanten()
{
    const Konstanten* k = &konstantenTabelle;
    asm("" : "+r"(k));
    return *k;
}
VYX_INLINE Lanes8 betrag(Lanes8 x, const Konstanten& k)
{
    return (Lanes8) ((Mask8) x & k.betragMaske);
}

/// A turn's fixed-point steps from a float step 0 <= x < 1, exactly (its 24 bits lie above
/// 2^-64 for every step of at least 2^-40).
inline uint64_t phaseSchritt(float x)
{
    return (uint64_t) std::ldexp((double) x, 64);
}
/// The same for eight steps (worked out where the steps change).
VYX_INLINE Phase64 phaseSchritte(Lanes8 x)
{
    Phase64 r;
    for (int j = 0; j < 8; ++j)
        r[j] = phaseSchritt(x[j]);
    return r;
}
VYX_INLINE Phase64 operator+(Phase64 x, const Phase64& y)
{
    x.a += y.a;
    x.b += y.b;
    return x;
}
/// The phases' high words in lane order.
VYX_INLINE Phase8 phaseOben(const Phase64& x)
{
    // as floats, which the machines pack in one step
    return (Phase8) __builtin_shufflevector((Lanes8) x.a, (Lanes8) x.b, 1, 3, 9, 11, 5, 7, 13, 15);
}
/// Lanes of x where m is set, of y elsewhere.
VYX_INLINE Phase64 waehle(Mask8 m, const Phase64& x, const Phase64& y)
{
    const Mask8 ma = __builtin_shufflevector(m, m, 0, 0, 1, 1, 4, 4, 5, 5),
                mb = __builtin_shufflevector(m, m, 2, 2, 3, 3, 6, 6, 7, 7);
    Phase64 r;
    r.a = (Lanes4u) (ma ? (Mask8) x.a : (Mask8) y.a);
    r.b = (Lanes4u) (mb ? (Mask8) x.b : (Mask8) y.b);
    return r;
}
/// 2^-31 and 2^31: a phase in turns from its steps of phaseRoh, and back.
constexpr float phaseRohSchritt = 4.656612873077393e-10f, phaseRohTurn = 2147483648.0f;
/// High words of fixed-point phases as floats in 0..2^31, in 2^31 steps a turn, rounded.
VYX_INLINE Lanes8 phaseRoh(Phase8 x)
{
    return __builtin_convertvector((Mask8) (x >> 1), Lanes8);
}
/// High words of fixed-point phases as floats in 0..1, rounded (to 1 from just below a turn).
VYX_INLINE Lanes8 phaseWert(Phase8 x)
{
    return phaseRoh(x) * phaseRohSchritt;
}
/// A share of a turn given in 2^-28 turns (under 8 turns either way) as a high word.
VYX_INLINE Phase8 phaseAnteil(Lanes8 x)
{
    return (Phase8) __builtin_convertvector(x, Mask8) << 4;
}

/// sin(2 pi x) and cos(2 pi x) of phases 0 <= x <= 1 in turns, within about 2e-7 (the
/// polynomials within 3e-9, the rest float rounding): a half turn off by one subtraction, the
/// rest a quarter turn's polynomial (the sine minus the cosine of |x - 1/2| - 1/4, the cosine
/// the sine of it), fitted to least maximum error, without selects.
/// The sine from u = x - 1/2 and its magnitude, for callers that have them already.
VYX_INLINE Lanes8 sinDrehungAus(Lanes8 u, Lanes8 betragU, const Konstanten& k)
{
    const Lanes8 b = betragU - k.viertel, b2 = b * b;
    // minus cos(2 pi b) for |b| <= 1/4, degree 10
    Lanes8 p = b2 * k.sinus[0] - k.sinus[1];
    p = p * b2 + k.sinus[2];
    p = p * b2 - k.sinus[3];
    p = p * b2 + k.sinus[4];
    p = p * b2 - k.sinus[5];
    return (Lanes8) ((Mask8) p ^ ((Mask8) u & k.vorzeichen));
}
/// sinDrehungAus with its polynomial's terms taken in pairs (Estrin's scheme): one step more,
/// but the chain of dependent steps 6 long instead of 10, for a sine on a chain of its own.
VYX_INLINE Lanes8 sinDrehungKurz(Lanes8 u, Lanes8 betragU, const Konstanten& k)
{
    const Lanes8 b = betragU - k.viertel, b2 = b * b, b4 = b2 * b2;
    const Lanes8 p54 = b2 * k.sinus[0] - k.sinus[1], p32 = b2 * k.sinus[2] - k.sinus[3], p10 = b2 * k.sinus[4] - k.sinus[5];
    const Lanes8 p = (p54 * b4 + p32) * b4 + p10;
    return (Lanes8) ((Mask8) p ^ ((Mask8) u & k.vorzeichen));
}
/// sinDrehungKurz with a polynomial of degree 8 instead of 10 (within 4.7e-8 instead of 3e-9,
/// below the float rounding of a phase near a turn, which moves the sine by up to 4e-7), in pairs
/// of terms: two steps fewer, and the chain 5 long instead of 6.
VYX_INLINE Lanes8 sinDrehungAcht(Lanes8 u, Lanes8 betragU, const Konstanten& k)
{
    const Lanes8 b = betragU - k.viertel, b2 = b * b, b4 = b2 * b2;
    const Lanes8 p10 = b2 * k.sinusAcht[1] + k.sinusAcht[0], p32 = b2 * k.sinusAcht[3] + k.sinusAcht[2];
    const Lanes8 p = (b4 * k.sinusAcht[4] + p32) * b4 + p10;
    return (Lanes8) ((Mask8) p ^ ((Mask8) u & k.vorzeichen));
}
VYX_INLINE Lanes8 sinDrehung(Lanes8 x, const Konstanten& k)
{
    const Lanes8 u = x - k.halb;
    return sinDrehungAus(u, betrag(u, k), k);
}
VYX_INLINE Lanes8 sinDrehung(Lanes8 x)
{
    return sinDrehung(x, konstanten());
}
/// The cosine from b = |x - 1/2| - 1/4 and its square.
VYX_INLINE Lanes8 cosDrehungAus(Lanes8 b, Lanes8 b2, const Konstanten& k)
{
    // sin(2 pi b) for |b| <= 1/4, degree 9
    Lanes8 p = b2 * k.kosinus[0] - k.kosinus[1];
    p = p * b2 + k.kosinus[2];
    p = p * b2 - k.kosinus[3];
    p = p * b2 + k.kosinus[4];
    return b * p;
}
VYX_INLINE Lanes8 cosDrehung(Lanes8 x, const Konstanten& k)
{
    const Lanes8 b = betrag(x - k.halb, k) - k.viertel;
    return cosDrehungAus(b, b * b, k);
}
VYX_INLINE Lanes8 cosDrehung(Lanes8 x)
{
    return cosDrehung(x, konstanten());
}
/// Both of one phase, sharing their first steps (the same values as the two above).
VYX_INLINE void sinCosDrehung(Lanes8 x, Lanes8& s, Lanes8& c, const Konstanten& k)
{
    const Lanes8 u = x - k.halb, au = betrag(u, k);
    s = sinDrehungAus(u, au, k);
    const Lanes8 b = au - k.viertel;
    c = cosDrehungAus(b, b * b, k);
}
} // namespace lanes

} // namespace wuln
