#pragma once
// Branch-free sine, tangent, exp, expm1 and tanh in double precision (and a sine in single
// precision, with its cosine and float turns) for loops over voices or lines:
// no library calls, so a loop that uses them runs as vector steps, and each result lies
// within a few units in the last place of the library's (about 1e-16 of full scale).
#include <bit>
#include <cmath>
#include <cstdint>
#include <type_traits>

namespace vyxquib
{

struct Naeherung
{
    /// sin(2 pi * phase) for |phase| up to 2^50 (a phase in turns, e.g. 0..1).
    static inline double sinZweiPi(double phase) { return sinZweiPiBahnen(phase); }

    /// The same lane by lane for a GCC vector of doubles (or a double).
    template <class V>
    static inline __attribute__((always_inline)) V sinZweiPiBahnen(V phase)
    {
        // To the nearest whole turn, then folded into the quarter turn around 0.
        const V n = (phase + rundung) - rundung;
        const V x0 = phase - n;
        // Every arm computed before the choice: a loop then needs no branches to stay vectorised.
        const V oben = 0.5 - x0, unten = -0.5 - x0;
        const V x = x0 > 0.25 ? oben : (x0 < -0.25 ? unten : x0);
        const V t = x * zweiPi;
        const V t2 = t * t;
        // Taylor series to t^23: the first term left out is below 1e-20 at a quarter turn.
        V p = V {} + -1.0 / 25852016738884976640000.0;
        p = p * t2 + 1.0 / 51090942171709440000.0;
        p = p * t2 - 1.0 / 121645100408832000.0;
        p = p * t2 + 1.0 / 355687428096000.0;
        p = p * t2 - 1.0 / 1307674368000.0;
        p = p * t2 + 1.0 / 6227020800.0;
        p = p * t2 - 1.0 / 39916800.0;
        p = p * t2 + 1.0 / 362880.0;
        p = p * t2 - 1.0 / 5040.0;
        p = p * t2 + 1.0 / 120.0;
        p = p * t2 - 1.0 / 6.0;
        return t + t * t2 * p;
    }

    /// sin(2 pi * phase) to single precision (within about 1e-7) for |phase| up to 2^50: the
    /// turn is taken off in double, the rest runs in float, so a loop of them runs in twice
    /// as many lanes.
    static inline float sinZweiPiEinfach(double phase)
    {
        return sinHalbeDrehungEinfach((float) drehungsRest(phase));
    }

    /// The turn taken off lane by lane for a GCC vector of doubles (or a double): phase minus
    /// its nearest whole turn, -0.5..0.5.
    template <class V>
    static inline __attribute__((always_inline)) V drehungsRest(V phase)
    {
        return phase - ((phase + rundung) - rundung);
    }

    /// sin(2 pi * x0) in single precision for -0.5 <= x0 <= 0.5 (what remains of a phase once
    /// drehungsRest took its turns off), lane by lane for a GCC vector of floats (or a float):
    /// the second half of sinZweiPiEinfach, so a loop can take the turns off in double and run
    /// the rest in twice as many float lanes.
    template <class V>
    static inline __attribute__((always_inline)) V sinHalbeDrehungEinfach(V x0)
    {
        const V oben = 0.5f - x0, unten = -0.5f - x0;
        const V x = x0 > 0.25f ? oben : (x0 < -0.25f ? unten : x0);
        const V t = x * (float) zweiPi;
        const V t2 = t * t;
        // Taylor series to t^13: the first term left out is below 1e-9 at a quarter turn.
        V p = V {} + 1.0f / 6227020800.0f;
        p = p * t2 - 1.0f / 39916800.0f;
        p = p * t2 + 1.0f / 362880.0f;
        p = p * t2 - 1.0f / 5040.0f;
        p = p * t2 + 1.0f / 120.0f;
        p = p * t2 - 1.0f / 6.0f;
        return t + t * t2 * p;
    }

    /// cos(2 pi * x0) in single precision for -0.5 <= x0 <= 0.5, lane by lane for a GCC vector
    /// of floats (or a float): the sine a quarter turn on, 0.25 - |x0| being exact where the
    /// cosine is steep, so a lane's sine and cosine share one reduction.
    template <class V>
    static inline __attribute__((always_inline)) V cosHalbeDrehungEinfach(V x0)
    {
        return sinHalbeDrehungEinfach(0.25f - (x0 < 0.0f ? -x0 : x0));
    }

    /// x minus its nearest whole number (-0.5..0.5) lane by lane for a GCC vector of floats (or
    /// a float) with |x| below 2^22: float phases take their turns off without widening to
    /// double. NaN and infinities give NaN.
    template <class V>
    static inline __attribute__((always_inline)) V drehungsRestEinfach(V x)
    {
        return x - ((x + rundungEinfach) - rundungEinfach);
    }

    /// sin(2 pi * x) in single precision (within about 2e-7) for float lanes (or a float) with
    /// |x| below 2^22.
    template <class V>
    static inline __attribute__((always_inline)) V sinZweiPiEinfachBahnen(V x)
    {
        return sinHalbeDrehungEinfach(drehungsRestEinfach(x));
    }

    /// sin(pi * x) / cos(pi * x) for -0.5 < x < 0.5 (e.g. a filter's tan(pi f / rate)).
    static inline double tanPi(double x) { return tanPiBahnen(x); }

    /// exp(x) for -700 <= x <= 0 (below -700 it gives exp(-700)).
    static inline double expNegativ(double x) { return expNegativBahnen(x); }

    /// The same lane by lane for a GCC vector of doubles (or a double).
    template <class V>
    static inline __attribute__((always_inline)) V expNegativBahnen(V x)
    {
        V s, p;
        zerlegen(x < -700.0 ? V {} - 700.0 : x, s, p);
        return s + s * p;
    }

    /// 2^x for -1000 <= x <= 1000 (clamped there).
    static inline double exp2(double x) { return exp2Bahnen(x); }

    /// The same lane by lane for a GCC vector of doubles (or a double).
    template <class V>
    static inline __attribute__((always_inline)) V exp2Bahnen(V x)
    {
        x = x < -1000.0 ? V {} - 1000.0 : (x > 1000.0 ? V {} + 1000.0 : x);
        const V n = (x + rundung) - rundung;
        V s, p;
        teilen(n, (x - n) * 0.6931471805599453, s, p);
        return s + s * p;
    }

    /// tanPi lane by lane for a GCC vector of doubles (or a double).
    template <class V>
    static inline __attribute__((always_inline)) V tanPiBahnen(V x)
    {
        return sinZweiPiBahnen(0.5 * x) / sinZweiPiBahnen(0.5 * x + 0.25);
    }

    /// exp(x) - 1 for -700 <= x <= 0, accurate also near 0.
    static inline double expm1Negativ(double x)
    {
        double s, p;
        zerlegen(x, s, p);
        return (s - 1.0) + s * p;
    }

    /// tanh(x); NaN gives +-1, so a bad value cannot run on through a feedback loop.
    static inline double tanh(double x)
    {
        double a = std::fabs(x);
        a = a < 20.0 ? a : 20.0;   // tanh(20) is 1 in double precision
        const double e = expm1Negativ(-2.0 * a);
        return std::copysign((0.0 - e) / (2.0 + e), x);
    }

private:
    // exp(x) = s * (1 + p) with s = 2^n and p = expm1(r), x = n ln 2 + r.
    template <class V>
    static inline __attribute__((always_inline)) void zerlegen(V x, V& s, V& p)
    {
        const V n = (x * 1.4426950408889634 + rundung) - rundung;   // x / ln 2, rounded
        teilen(n, (x - n * ln2Hoch) - n * ln2Tief, s, p);           // |r| <= ln 2 / 2
    }

    // s = 2^n (n whole, -1022..1023) and p = expm1(r).
    template <class V>
    static inline __attribute__((always_inline)) void teilen(V n, V r, V& s, V& p)
    {
        // expm1(r) by its Taylor series to r^13 (remainder below 1e-17 of the result).
        V q = V {} + 1.0 / 6227020800.0;
        q = q * r + 1.0 / 479001600.0;
        q = q * r + 1.0 / 39916800.0;
        q = q * r + 1.0 / 3628800.0;
        q = q * r + 1.0 / 362880.0;
        q = q * r + 1.0 / 40320.0;
        q = q * r + 1.0 / 5040.0;
        q = q * r + 1.0 / 720.0;
        q = q * r + 1.0 / 120.0;
        q = q * r + 1.0 / 24.0;
        q = q * r + 1.0 / 6.0;
        q = q * r + 0.5;
        p = r + r * r * q;
        // 2^n from the exponent bits; n + 1023 sits in the low bits of the rounded sum.
        if constexpr (std::is_same_v<V, double>)
            s = std::bit_cast<double>(std::bit_cast<uint64_t>(n + (rundung + 1023.0)) << 52);
        else
        {
            typedef uint64_t G __attribute__((vector_size(sizeof(V))));
            s = std::bit_cast<V>(std::bit_cast<G>(n + (rundung + 1023.0)) << 52);
        }
    }

    static constexpr double rundung = 6755399441055744.0;   // 1.5 * 2^52: adding it rounds to an integer
    static constexpr float rundungEinfach = 12582912.0f;   // 1.5 * 2^23, the same for floats
    static constexpr double zweiPi = 6.283185307179586476925286766559;
    static constexpr double ln2Hoch = 6.93147180369123816490e-01;   // ln 2 in 32 bits, so n * ln2Hoch is exact
    static constexpr double ln2Tief = 1.90821492927058770002e-10;
};

} // namespace vyxquib
