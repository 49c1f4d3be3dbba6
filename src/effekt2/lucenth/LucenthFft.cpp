#include "LucenthFft.h"
#include <bit>
#include <cmath>
#include <limits>
#include <utility>
#include "Stein.h"
#include "modul/VektorKlone.h"

namespace lucenth
{
namespace
{
// n butterflies of one stage: a' = a + b w, b' = a - b w. The halves never overlap, so
// they run as vector steps of the build's width.
VYX_INLINE void schmetterlinge(float* __restrict ar, float* __restrict ai, float* __restrict br, float* __restrict bi,
                           const float* __restrict wr, const float* __restrict wi, int n)
{
    for (int j = 0; j < n; ++j)
    {
        const float vr = br[j] * wr[j] - bi[j] * wi[j];
        const float vi = br[j] * wi[j] + bi[j] * wr[j];
        const float ur = ar[j], ui = ai[j];
        ar[j] = ur + vr;
        ai[j] = ui + vi;
        br[j] = ur - vr;
        bi[j] = ui - vi;
    }
}

// Magnitude and phase of n bins as vector lanes. The phase takes the single-precision
// arctangent of the classic fdlibm form (the C library's atan2f: its range split, its
// polynomial and its corrections) operation for operation, with every branch a blend, so
// each phase is the library's to the bit, within a float ulp of the exact angle. The
// analysis subtracts k times the hop's turn (thousands of radians) from the phase
// differences in float, which would widen a one-ulp change to about 1e-4 rad. The
// magnitude is the exact hypotenuse rounded once (squares of floats are exact in double),
// as hypotf has it.
VYX_INLINE void polarT(const float* __restrict re, const float* __restrict im, float* __restrict betrag,
                       float* __restrict phase, int n)
{
    constexpr float pi = 3.1415927410e+00f, piTief = -8.7422776573e-08f;
    constexpr float halbPi = 1.5707963705e+00f, viertelPi = 7.8539818525e-01f;
    constexpr int32_t unendlich = 0x7f800000;
    for (int k = 0; k < n; ++k)
    {
        const float x = re[k], y = im[k];
        const int32_t hx = std::bit_cast<int32_t>(x), hy = std::bit_cast<int32_t>(y);
        const int32_t ix = hx & 0x7fffffff, iy = hy & 0x7fffffff;
        const bool xNegativ = hx < 0, yNegativ = hy < 0;
        // atan(t) for t = |y / x|, folded about 1/2, 1, 3/2 or infinity by its range.
        const float t = std::fabs(y / x);
        const int32_t it = std::bit_cast<int32_t>(t);
        const bool b0 = it >= 0x3ee00000, b1 = it >= 0x3f300000, b2 = it >= 0x3f980000, b3 = it >= 0x401c0000;
        float zaehler = wahl(b0, 2.0f * t - 1.0f, t), nenner = wahl(b0, 2.0f + t, 1.0f);
        zaehler = wahl(b1, t - 1.0f, zaehler);
        nenner = wahl(b1, t + 1.0f, nenner);
        zaehler = wahl(b2, t - 1.5f, zaehler);
        nenner = wahl(b2, 1.0f + 1.5f * t, nenner);
        zaehler = wahl(b3, -1.0f, zaehler);
        nenner = wahl(b3, t, nenner);
        const float u = zaehler / nenner;
        const float z = u * u, w = z * z;
        const float s1 = z * (3.3333334327e-01f + w * (1.4285714924e-01f + w * (9.0908870101e-02f
                             + w * (6.6610731184e-02f + w * (4.9768779427e-02f + w * 1.6285819933e-02f)))));
        const float s2 = w * (-2.0000000298e-01f + w * (-1.1111110449e-01f + w * (-7.6918758452e-02f
                             + w * (-5.8335702866e-02f + w * -3.6531571299e-02f))));
        float hoch = wahl(b1, 7.8539812565e-01f, 4.6364760399e-01f), tief = wahl(b1, 3.7748947079e-08f, 5.0121582440e-09f);
        hoch = wahl(b2, 9.8279368877e-01f, hoch);
        tief = wahl(b2, 3.4473217170e-08f, tief);
        hoch = wahl(b3, 1.5707962513e+00f, hoch);
        tief = wahl(b3, 7.5497894159e-08f, tief);
        float a = wahl(b0, hoch - ((u * (s1 + s2) - tief) - u), u - u * (s1 + s2));
        a = wahl(it >= 0x4c000000, 1.5707962513e+00f + 7.5497894159e-08f, a);
        // Quotients beyond 2^60 either way are taken as the axis.
        const int32_t stufen = (iy - ix) >> 23;
        a = wahl(xNegativ & (stufen < -60), 0.0f, a);
        a = wahl(stufen > 60, halbPi + 0.5f * piTief, a);
        // The left half plane about pi, then the sign of y (-a flips the sign bit alone).
        float p = wahl(xNegativ, pi - (a - piTief), a);
        p = wahl(yNegativ, -p, p);
        p = wahl(xNegativ & yNegativ, (a - piTief) - pi, p);
        // Axes, zeros and infinities, the later rule first in rank.
        const float halb = wahl(yNegativ, -halbPi, halbPi);
        p = wahl(iy == unendlich, halb, p);
        float aussen = wahl(iy == unendlich, wahl(xNegativ, 3.0f * viertelPi, viertelPi), wahl(xNegativ, pi, 0.0f));
        aussen = wahl(yNegativ, -aussen, aussen);
        p = wahl(ix == unendlich, aussen, p);
        p = wahl(ix == 0, halb, p);
        p = wahl(iy == 0, wahl(xNegativ, wahl(yNegativ, -pi, pi), y), p);
        p = wahl((ix > unendlich) | (iy > unendlich), x + y, p);
        phase[k] = p;
        const double dx = x, dy = y;
        const float r = (float) std::sqrt(dx * dx + dy * dy);
        betrag[k] = wahl((ix == unendlich) | (iy == unendlich), std::numeric_limits<float>::infinity(), r);
    }
}

} // namespace

VYX_KLONE void LucenthFft::polar(const float* re, const float* im, float* betrag, float* phase, int n)
{
    polarT(re, im, betrag, phase, n);
}

LucenthFft::LucenthFft()
{
    std::complex<float> dreh[1024];    // e^(-2 pi i k / 2048)
    for (int k = 0; k < 1024; ++k)
    {
        const double w = -2.0 * M_PI * k / 2048.0;
        dreh[k] = {(float) std::cos(w), (float) std::sin(w)};
    }
    for (int k = 0; k < 2049; ++k)
    {
        const double w = -2.0 * M_PI * k / 4096.0;
        teilRe[k] = (float) std::cos(w);
        teilIm[k] = (float) std::sin(w);
    }
    // Each stage's twiddles side by side (the stage of h butterflies from place h - 1), so
    // the butterflies read them in order; the inverse's imaginary parts are negated.
    for (int halb = 1; halb <= 1024; halb <<= 1)
        for (int j = 0; j < halb; ++j)
        {
            stufeRe[halb - 1 + j] = dreh[j * (1024 / halb)].real();
            stufeIm[halb - 1 + j] = dreh[j * (1024 / halb)].imag();
            stufeImRueck[halb - 1 + j] = -dreh[j * (1024 / halb)].imag();
        }
}

template <bool invers>
VYX_INLINE void LucenthFft::komplex(int M)
{
    if (umkehrM != M)
    {
        // The bit-reversed partner of every place, renewed when the size changes.
        for (int i = 1, j = 0; i < M; ++i)
        {
            int bit = M >> 1;
            for (; j & bit; bit >>= 1) j ^= bit;
            j ^= bit;
            umkehr[i] = (uint16_t) j;
        }
        umkehrM = M;
    }
    for (int i = 1; i < M; ++i)
        if (i < umkehr[i])
        {
            std::swap(re[i], re[umkehr[i]]);
            std::swap(im[i], im[umkehr[i]]);
        }
    // Real and imaginary parts in arrays of their own, so the butterflies of a stage run
    // as vector steps over j.
    const float* wiAlle = invers ? stufeImRueck : stufeIm;
    for (int s = 0; s < M; s += 2) schmetterlinge(re + s, im + s, re + s + 1, im + s + 1, stufeRe, wiAlle, 1);
    for (int s = 0; s < M; s += 4) schmetterlinge(re + s, im + s, re + s + 2, im + s + 2, stufeRe + 1, wiAlle + 1, 2);
    for (int halb = 4; halb < M; halb <<= 1)
    {
        const float* wr = stufeRe + (halb - 1);
        const float* wi = wiAlle + (halb - 1);
        for (int s = 0; s < M; s += 2 * halb)
            schmetterlinge(re + s, im + s, re + s + halb, im + s + halb, wr, wi, halb);
    }
    if constexpr (invers)
    {
        const float f = 1.0f / (float) M;
        for (int i = 0; i < M; ++i)
        {
            re[i] *= f;
            im[i] *= f;
        }
    }
}

// Both directions are built per vector unit (AVX-512, AVX2, plain): the same operations in
// the same order at any width, so every build gives the same samples.
VYX_KLONE void LucenthFft::vorwaerts(const float* x, int N, float* betrag, float* phase)
{
    const int M = N / 2, stride = 4096 / N;
    for (int m = 0; m < M; ++m)
    {
        re[m] = x[2 * m];
        im[m] = x[2 * m + 1];
    }
    komplex<false>(M);
    const float summe = re[0] + im[0], differenz = re[0] - im[0];
    betrag[0] = std::abs(summe);
    phase[0] = summe < 0.0f ? 3.1415927f : 0.0f;
    betrag[M] = std::abs(differenz);
    phase[M] = differenz < 0.0f ? 3.1415927f : 0.0f;
    // The split into bins first as one vector loop (bin k pairs with M - k), written out
    // component by component, then the magnitudes and phases.
    for (int k = 1; k < M; ++k)
    {
        const float ar = re[k], ai = im[k], br = re[M - k], bi = -im[M - k];
        const float gr = (ar + br) * 0.5f, gi = (ai + bi) * 0.5f;   // even part
        const float dr = ar - br, di = ai - bi;
        const float ur = dr * 0.0f - di * -0.5f, ui = dr * -0.5f + di * 0.0f;   // odd part, times -i/2
        const float tr = teilRe[k * stride], ti = teilIm[k * stride];
        spaltRe[k] = gr + (tr * ur - ti * ui);
        spaltIm[k] = gi + (tr * ui + ti * ur);
    }
    polarT(spaltRe + 1, spaltIm + 1, betrag + 1, phase + 1, M - 1);
}

VYX_KLONE void LucenthFft::rueckwaerts(const float* betrag, const float* phase, int N, float* x)
{
    const int M = N / 2, stride = 4096 / N;
    const float x0 = betrag[0] * std::cos(phase[0]), xM = betrag[M] * std::cos(phase[M]);
    // Every bin is needed twice (as k and as M - k): its cartesian form is taken once.
    for (int k = 1; k < M; ++k)
    {
        spaltRe[k] = betrag[k] * std::cos(phase[k]);
        spaltIm[k] = betrag[k] * std::sin(phase[k]);
    }
    re[0] = (x0 + xM) * 0.5f;
    im[0] = (x0 - xM) * 0.5f;
    for (int k = 1; k < M; ++k)
    {
        const float ar = spaltRe[k], ai = spaltIm[k], br = spaltRe[M - k], bi = -spaltIm[M - k];
        const float gr = (ar + br) * 0.5f, gi = (ai + bi) * 0.5f;   // even part
        const float hr = (ar - br) * 0.5f, hi = (ai - bi) * 0.5f;
        const float tr = teilRe[k * stride], ti = -teilIm[k * stride];
        const float ur = hr * tr - hi * ti, ui = hr * ti + hi * tr;   // odd part, untwisted
        re[k] = gr + (0.0f * ur - 1.0f * ui);                         // plus i times it
        im[k] = gi + (0.0f * ui + 1.0f * ur);
    }
    komplex<true>(M);
    for (int m = 0; m < M; ++m)
    {
        x[2 * m] = re[m];
        x[2 * m + 1] = im[m];
    }
}

} // namespace lucenth
