#include "LucenthFft.h"
#include <cmath>
#include <utility>

namespace lucenth
{

LucenthFft::LucenthFft()
{
    for (int k = 0; k < 2048; ++k)
    {
        const double w = -2.0 * M_PI * k / 2048.0;
        dreh[k] = {(float) std::cos(w), (float) std::sin(w)};
    }
    for (int k = 0; k < 2049; ++k)
    {
        const double w = -2.0 * M_PI * k / 4096.0;
        teil[k] = {(float) std::cos(w), (float) std::sin(w)};
    }
}

void LucenthFft::komplex(int M, bool invers)
{
    for (int i = 1, j = 0; i < M; ++i)
    {
        int bit = M >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(z[i], z[j]);
    }
    for (int span = 2; span <= M; span <<= 1)
    {
        const int stride = 2048 / span, halb = span / 2;
        for (int s = 0; s < M; s += span)
            for (int j = 0; j < halb; ++j)
            {
                std::complex<float> w = dreh[j * stride];
                if (invers) w = std::conj(w);
                const std::complex<float> u = z[s + j], v = z[s + j + halb] * w;
                z[s + j] = u + v;
                z[s + j + halb] = u - v;
            }
    }
    if (invers)
    {
        const float f = 1.0f / (float) M;
        for (int i = 0; i < M; ++i) z[i] *= f;
    }
}

void LucenthFft::vorwaerts(const float* x, int N, float* betrag, float* phase)
{
    const int M = N / 2, stride = 4096 / N;
    for (int m = 0; m < M; ++m) z[m] = {x[2 * m], x[2 * m + 1]};
    komplex(M, false);
    const float summe = z[0].real() + z[0].imag(), differenz = z[0].real() - z[0].imag();
    betrag[0] = std::abs(summe);
    phase[0] = summe < 0.0f ? 3.1415927f : 0.0f;
    betrag[M] = std::abs(differenz);
    phase[M] = differenz < 0.0f ? 3.1415927f : 0.0f;
    for (int k = 1; k < M; ++k)
    {
        const std::complex<float> a = z[k], b = std::conj(z[M - k]);
        const std::complex<float> gerade = (a + b) * 0.5f;
        const std::complex<float> ungerade = (a - b) * std::complex<float>(0.0f, -0.5f);
        const std::complex<float> X = gerade + teil[k * stride] * ungerade;
        betrag[k] = std::hypot(X.real(), X.imag());
        phase[k] = std::atan2(X.imag(), X.real());
    }
}

void LucenthFft::rueckwaerts(const float* betrag, const float* phase, int N, float* x)
{
    const int M = N / 2, stride = 4096 / N;
    const float x0 = betrag[0] * std::cos(phase[0]), xM = betrag[M] * std::cos(phase[M]);
    z[0] = {(x0 + xM) * 0.5f, (x0 - xM) * 0.5f};
    for (int k = 1; k < M; ++k)
    {
        const std::complex<float> a = std::polar(betrag[k], phase[k]);
        const std::complex<float> b = std::conj(std::polar(betrag[M - k], phase[M - k]));
        const std::complex<float> gerade = (a + b) * 0.5f;
        const std::complex<float> ungerade = (a - b) * 0.5f * std::conj(teil[k * stride]);
        z[k] = gerade + std::complex<float>(0.0f, 1.0f) * ungerade;
    }
    komplex(M, true);
    for (int m = 0; m < M; ++m)
    {
        x[2 * m] = z[m].real();
        x[2 * m + 1] = z[m].imag();
    }
}

} // namespace lucenth
