#pragma once
// The kit's exponential and tanh with fewer terms, for values the render takes on in single
// precision: the same range reduction, the series to r^8 (below 1e-10 of the result), lane by
// lane for a GCC vector of doubles or a double.
#include <bit>
#include <cmath>
#include <cstdint>
#include <type_traits>

#include "modul/VektorKlone.h"

namespace vyxpyrrel
{

// e^x for -700 <= x <= 0 (below -700 it gives e^-700): 2^n times the Taylor series of e^r,
// x = n ln 2 + r, |r| <= ln 2 / 2.
template <class V>
VYX_INLINE V expKurz(V x)
{
    constexpr double rundung = 6755399441055744.0;   // 1.5 * 2^52: adding it rounds to an integer
    constexpr double ln2Hoch = 6.93147180369123816490e-01, ln2Tief = 1.90821492927058770002e-10;
    x = x < -700.0 ? V{} - 700.0 : x;
    const V n = (x * 1.4426950408889634 + rundung) - rundung;
    const V r = (x - n * ln2Hoch) - n * ln2Tief;
    // The series in pairs of terms (Estrin's order): a few steps deep instead of nine, for
    // the chains that wait on it.
    const V r2 = r * r, r4 = r2 * r2;
    const V p01 = r + 1.0, p23 = r * (1.0 / 6.0) + 0.5, p45 = r * (1.0 / 120.0) + 1.0 / 24.0, p67 = r * (1.0 / 5040.0) + 1.0 / 720.0;
    const V q = (p01 + r2 * p23) + r4 * ((p45 + r2 * p67) + r4 * (1.0 / 40320.0));
    // 2^n from the exponent bits; n + 1023 sits in the low bits of the rounded sum.
    if constexpr (std::is_same_v<V, double>)
        return q * std::bit_cast<double>(std::bit_cast<uint64_t>(n + (rundung + 1023.0)) << 52);
    else
    {
        typedef uint64_t G __attribute__((vector_size(sizeof(V))));
        return q * std::bit_cast<V>(std::bit_cast<G>(n + (rundung + 1023.0)) << 52);
    }
}

// tanh(x) as (1 - e) / (1 + e) with e = e^(-2 |x|), whose difference keeps its digits down to
// the smallest values; |x| is taken to at most 10, whose tanh is 1 in single precision, and
// NaN gives +-1, as the kit's tanh does.
template <class V>
VYX_INLINE V tanhKurz(V x)
{
    if constexpr (std::is_same_v<V, double>)
    {
        double a = std::fabs(x);
        a = a < 10.0 ? a : 10.0;
        const double e = expKurz(-2.0 * a);
        return std::copysign((1.0 - e) / (1.0 + e), x);
    }
    else
    {
        typedef int64_t L __attribute__((vector_size(sizeof(V))));
        V a = (V) ((L) x & INT64_MAX);
        a = a < 10.0 ? a : V{} + 10.0;
        const V e = expKurz(-2.0 * a);
        const V t = (1.0 - e) / (1.0 + e);
        return (V) ((L) t | ((L) x & INT64_MIN));
    }
}

} // namespace vyxpyrrel
