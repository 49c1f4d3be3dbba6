#include "LucenthFft.h"
#include <cmath>
#include <utility>

namespace lucenth
{
namespace
{
// n butterflies of one stage: a' = a + b w, b' = a - b w. The halves never overlap, and a
// fixed n of 4 lets the compiler run them as one vector step.
inline void schmetterlinge(float* __restrict ar, float* __restrict ai, float* __restrict br, float* __restrict bi,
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
} // namespace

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
void LucenthFft::komplex(int M)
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
            for (int j = 0; j < halb; j += 4)
                schmetterlinge(re + s + j, im + s + j, re + s + halb + j, im + s + halb + j, wr + j, wi + j, 4);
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

void LucenthFft::vorwaerts(const float* x, int N, float* betrag, float* phase)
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
    for (int k = 1; k < M; ++k)
    {
        betrag[k] = std::hypot(spaltRe[k], spaltIm[k]);
        phase[k] = std::atan2(spaltIm[k], spaltRe[k]);
    }
}

void LucenthFft::rueckwaerts(const float* betrag, const float* phase, int N, float* x)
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
