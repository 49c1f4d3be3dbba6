#pragma once
// The C library's single-precision sine and cosine (glibc on x86-64) for lanes of floats: the
// same range reduction and polynomials in double precision, so that every lane gives the value
// sinf or cosf gives, to the bit, while a loop over lanes runs as vector steps instead of one call
// per value. The library runs a build with fused multiply-adds on machines with FMA and AVX2 and
// a plain one elsewhere; `mitFma()` says which, and the callers take the matching variant.
// Arguments of magnitude 120 or more (and NaN) go to the library itself, lane by lane.
#include <bit>
#include <cmath>
#include <cstdint>
#include "modul/VektorKlone.h"

namespace vyxquib
{

struct BibliothekSinus
{
    /// Whether the library takes its fused build on this machine.
    static bool mitFma()
    {
#if defined(__GNUC__) && defined(__x86_64__)
        static const bool f = __builtin_cpu_supports("fma") && __builtin_cpu_supports("avx2");
        return f;
#else
        return false;
#endif
    }

    /// out[i] = sinf(x[i]) (Cos false) or cosf(x[i]) (Cos true) for N lanes; out may be x.
    template <bool Fma, bool Cos, int N>
    static VYX_INLINE void lanes(const float* x, float* out)
    {
        float y[N];
        int weit = 0;
        for (int i = 0; i < N; ++i)
        {
            y[i] = x[i];
            weit |= !(std::fabs(y[i]) < 120.0f);
        }
        for (int i = 0; i < N; ++i)
            out[i] = eins<Fma, Cos>(std::fabs(y[i]) < 120.0f ? y[i] : 0.0f);
        if (weit)
            for (int i = 0; i < N; ++i)
                if (!(std::fabs(y[i]) < 120.0f))
                    out[i] = Cos ? std::cos(y[i]) : std::sin(y[i]);
    }

    /// lanes for arguments known to lie below 120 in magnitude (or NaN, which gives NaN), without
    /// the check for the library's own lanes; out may be x.
    template <bool Fma, bool Cos, int N>
    static VYX_INLINE void lanesNah(const float* x, float* out)
    {
        for (int i = 0; i < N; ++i)
            out[i] = eins<Fma, Cos>(x[i]);
    }

    /// lanesNah of the sine and the cosine of the same lanes at once: one range reduction and
    /// one pair of polynomials serve both, each value the one lanesNah gives.
    template <bool Fma, int N>
    static VYX_INLINE void lanesNahBeide(const float* x, float* sinOut, float* cosOut)
    {
        for (int i = 0; i < N; ++i)
        {
            const float y = x[i];
            float s, c;
            beide<Fma>(y, s, c);
            sinOut[i] = s;
            cosOut[i] = c;
        }
    }

    /// eins of the sine and the cosine of one value.
    template <bool Fma>
    static VYX_INLINE void beide(float y, float& sinOut, float& cosOut)
    {
        double sinus, cosinus;
        int32_t n;
        polynome<Fma>(y, sinus, cosinus, n);
        const bool winzig = std::fabs(y) < 0x1p-12f;
        const float s = (float) ((n & 1) ? cosinus : sinus), c = (float) (((n + 1) & 1) ? cosinus : sinus);
        sinOut = winzig ? y : s;
        cosOut = winzig ? 1.0f : c;
    }

    /// The same for |y| < 120 only, one value (written without branches, for lane loops).
    template <bool Fma, bool Cos>
    static VYX_INLINE float eins(float y)
    {
        double sinus, cosinus;
        int32_t n;
        polynome<Fma>(y, sinus, cosinus, n);
        const bool ungerade = ((Cos ? n + 1 : n) & 1) != 0;
        const float v = (float) (ungerade ? cosinus : sinus);
        // Below 2^-12 the library returns the argument itself (and 1 for the cosine).
        const bool winzig = std::fabs(y) < 0x1p-12f;
        return winzig ? (Cos ? 1.0f : y) : v;
    }

private:
    /// The quadrant n of y and the sine and cosine polynomials of its reduced argument, signed
    /// for that quadrant.
    template <bool Fma>
    static VYX_INLINE void polynome(float y, double& sinus, double& cosinus, int32_t& n)
    {
        const double x = (double) y;
        // The quadrant from x times 2/pi, scaled by 2^24, truncated and rounded in the top bits.
        const double r = x * hpiInv;
        n = ((int32_t) r + 0x800000) >> 24;
        const double xr = mulAdd<Fma>(-(double) n, hpi, x);
        const double x2 = xr * xr;
        // The quadrant's sign of the sine, and the cosine's sign in quadrants 2 and 3.
        const double xs = ((n ^ (n >> 1)) & 1) ? -xr : xr;
        sinus = sinPoly<Fma>(xs, x2);
        const double c = cosPoly<Fma>(x2);
        cosinus = (n & 2) ? -c : c;
    }

    template <bool Fma>
    static VYX_INLINE double mulAdd(double a, double b, double c)
    {
        if constexpr (Fma)
            return std::fma(a, b, c);
        else
            return a * b + c;
    }

    template <bool Fma>
    static VYX_INLINE double sinPoly(double x, double x2)
    {
        const double x3 = x * x2;
        const double s1 = mulAdd<Fma>(x2, s3c, s2c);
        const double x7 = x3 * x2;
        const double s = mulAdd<Fma>(x3, s1c, x);
        return mulAdd<Fma>(x7, s1, s);
    }

    template <bool Fma>
    static VYX_INLINE double cosPoly(double x2)
    {
        const double x4 = x2 * x2;
        const double c2 = mulAdd<Fma>(x2, c4c, c3c);
        const double c1 = mulAdd<Fma>(x2, c1c, c0c);
        const double x6 = x4 * x2;
        const double c = mulAdd<Fma>(x4, c2c, c1);
        return mulAdd<Fma>(x6, c2, c);
    }

    static constexpr double hpiInv = 0x1.45F306DC9C883p+23;
    static constexpr double hpi = 0x1.921FB54442D18p0;
    static constexpr double c0c = 0x1p0;
    static constexpr double c1c = -0x1.ffffffd0c621cp-2;
    static constexpr double c2c = 0x1.55553e1068f19p-5;
    static constexpr double c3c = -0x1.6c087e89a359dp-10;
    static constexpr double c4c = 0x1.99343027bf8c3p-16;
    static constexpr double s1c = -0x1.555545995a603p-3;
    static constexpr double s2c = 0x1.1107605230bc4p-7;
    static constexpr double s3c = -0x1.994eb3774cf24p-13;
};

} // namespace vyxquib
