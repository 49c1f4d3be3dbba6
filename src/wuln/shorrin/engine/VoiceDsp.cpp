#include "VoiceDsp.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace wuln
{
namespace
{

double besselI0(double x)
{
    double summe = 1, glied = 1;
    for (int k = 1; k < 64; ++k)
    {
        const double h = x / (2.0 * k);
        glied *= h * h;
        summe += glied;
        if (glied < summe * 1e-17)
            break;
    }
    return summe;
}

// Built once before any voice plays (a function-local static in the first reader).
const std::array<float, 2049>& sincTabelle()
{
    static const std::array<float, 2049> t = []
    {
        std::array<float, 2049> a{};
        const double i0b = besselI0(7.0);
        for (int k = 0; k < 2048; ++k)
        {
            const double x = 0.9 * k / 256.0;
            const double s = k == 0 ? 1.0 : std::sin(M_PI * x) / (M_PI * x);
            const double r = (double) k / 2048.0;
            a[(size_t) k] = (float) (0.9 * s * besselI0(7.0 * std::sqrt(1.0 - r * r)) / i0b);
        }
        a[2048] = 0.0f;
        return a;
    }();
    return t;
}

float hashNoise(uint32_t n)
{
    n ^= n >> 16;
    n *= 0x7FEB352Du;
    n ^= n >> 15;
    n *= 0x846CA68Bu;
    return (float) ((n >> 8) ^ (n >> 24)) * (1.0f / 16777216.0f);
}

} // namespace

float noise1D(uint32_t seed, double x, uint32_t stream)
{
    x = std::max(x, 0.0);
    const uint32_t i = (uint32_t) (int64_t) x;
    const float t = (float) (x - (double) i);
    const float a = 2.0f * hashNoise((i * 0x9E3779B1u) ^ seed ^ stream) - 1.0f;
    const float b = 2.0f * hashNoise(((i + 1u) * 0x9E3779B1u) ^ seed ^ stream) - 1.0f;
    return a + (b - a) * t * t * (3.0f - 2.0f * t);
}

SincReader sincReaderFor(double speed, int last)
{
    const double w = std::clamp(std::fabs(speed) / 0.96, 1.0, 24.0);
    SincReader k;
    k.last = last;
    k.halfWidth = 8.0 * w;
    k.scale = (float) (1.0 / w);
    return k;
}

const float* sincTableData()
{
    return sincTabelle().data();
}

float sincKernel(double x)
{
    const auto& t = sincTabelle();
    const double u = std::fabs(x) * 256.0;
    const int i = (int) u;
    if (i >= 2048)
        return 0.0f;
    const float f = (float) (u - i);
    return t[(size_t) i] + (t[(size_t) i + 1] - t[(size_t) i]) * f;
}

// Built for several instruction sets: its floors and ceilings become single instructions.
VYX_KLONE void sincRead(const SincReader& k, const float* left, const float* right, double position,
                        float& outLeft, float& outRight)
{
    const float* t = sincTabelle().data();
    const double c = std::clamp(position, 0.0, (double) k.last);
    const int von = (int) std::ceil(c - k.halfWidth);
    const int bis = (int) std::floor(c + k.halfWidth);
    double summe = 0, l = 0, r = 0;
    for (int i = von; i <= bis; ++i)
    {
        const double u = std::fabs(c - i) * k.scale * 256.0;
        const int ui = (int) u;
        if (ui >= 2048)
            continue;
        const double w = t[ui] + (t[ui + 1] - t[ui]) * (u - ui);
        const int j = std::clamp(i, 0, k.last);
        summe += w;
        l += w * left[j];
        r += w * right[j];
    }
    if (summe > 1e-8)
    {
        outLeft = (float) (l / summe);
        outRight = (float) (r / summe);
    }
    else
        outLeft = outRight = 0.0f;
}

float ringRead(const float* ring, uint32_t write, int filled, float delay)
{
    const int c = (int) delay;
    const float t = delay - (float) c;
    const uint32_t maske = ringSize - 1;
    const uint32_t base = (write - (uint32_t) c) & maske;
    auto tap = [&](int abstand, uint32_t index) { return abstand >= 1 && abstand <= filled ? ring[index & maske] : 0.0f; };
    const float ym1 = tap(c - 1, base + 1);
    const float y0 = tap(c, base);
    const float y1 = tap(c + 1, base - 1);
    const float y2 = tap(c + 2, base - 2);
    const float A = (y2 - ym1) / 6.0f + (y0 - y1) * 0.5f;
    const float B = (y1 + ym1) * 0.5f - y0;
    const float C = y1 - ym1 / 3.0f - y0 * 0.5f - y2 / 6.0f;
    return ((A * t + B) * t + C) * t + y0;
}

void Svf::setup(float cutoffHz, float resonance, double outputRate)
{
    gTarget = std::tan((float) M_PI * std::clamp((float) (std::min(cutoffHz, 21000.0f) / outputRate), 0.0001f, 0.44f));
    smoothing = (float) std::min(1600.0 / outputRate, 1.0);
    k = 2.0f - 1.85f * std::clamp(resonance, 0.0f, 1.0f);
}

} // namespace wuln
