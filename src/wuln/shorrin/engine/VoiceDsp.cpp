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

void sincRead(const SincReader& k, const float* left, const float* right, double position,
              float& outLeft, float& outRight)
{
    const auto& t = sincTabelle();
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
        const double w = t[(size_t) ui] + (t[(size_t) ui + 1] - t[(size_t) ui]) * (u - ui);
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

float foldIntegral(float x)
{
    float a = std::fmod(x + 1.0f, 4.0f);
    if (a < 0)
        a += 4.0f;
    if (a < 2.0f)
        return (a - 1.0f) * (a - 1.0f) * 0.5f - 0.5f;
    return 0.5f - (a - 3.0f) * (a - 3.0f) * 0.5f;
}

float foldTriangle(float x)
{
    float a = std::fmod(x + 1.0f, 4.0f);
    if (a < 0)
        a += 4.0f;
    return 1.0f - std::fabs(a - 2.0f);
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

namespace
{
inline void residuen(float p, float d, float& S, float& R)
{
    if (p < d)
    {
        const float r = p / d;
        S = 2 * r - r * r - 1;
        R = (1 - r) * (1 - r) * (1 - r) / 6.0f;
    }
    else if (p > 1 - d)
    {
        const float r = (p - 1) / d;
        S = r * r + 2 * r + 1;
        R = (r + 1) * (r + 1) * (r + 1) / 6.0f;
    }
    else
        S = R = 0;
}
} // namespace

float morphWave(float phase, float morph, float symmetry, float step)
{
    const float d = std::clamp(step, 1e-6f, 0.45f);
    const float w = std::clamp(0.8f * symmetry + 0.1f, std::max(1.05f * d, 0.1f), std::min(1 - 1.05f * d, 0.9f));
    const float g = phase < w ? phase * 0.5f / w : 0.5f + (phase - w) * 0.5f / (1 - w);
    float e = phase + 1 - w;
    e -= std::floor(e);
    float S0, R0, S1, R1;
    residuen(phase, d, S0, R0);
    residuen(e, d, S1, R1);
    const float k = (1 / w - 1 / (1 - w)) * d;
    const float m = 3.0f * std::clamp(morph, 0.0f, 1.0f);
    const int j = std::min((int) m, 2);
    auto form = [&](int i) -> float
    {
        switch (i)
        {
            case 0: return std::sin(2.0f * (float) M_PI * g) + (float) M_PI * k * (R0 + R1);
            case 1: return 1 - 4 * std::fabs(g - 0.5f) + 2 * d * (R0 - R1) / ((1 - w) * w);
            case 2: return 2 * g - 1 - S0 + k * (R0 - R1);
            default: return (phase < w ? 1.0f : -1.0f) + S0 - S1;
        }
    };
    const float a = form(j);
    return a + (form(j + 1) - a) * (m - (float) j);
}

float DecimatorLong::process(float x0, float x1)
{
    static constexpr float c[14] = {0.31698388f, -0.1021109f, 0.05719041f, -0.03679577f, 0.02483448f,
                                    -0.01694642f, 0.01145569f, -0.00756226f, 0.0048134f, -0.00291344f,
                                    0.00164678f, -0.00084512f, 0.0003735f, -0.00012422f};
    first[n & 15] = x0;
    second[n & 31] = x1;
    float y = 0.5f * first[(n - 13) & 15];
    for (uint32_t j = 0; j < 14; ++j)
        y += c[j] * (second[(n - 14 - j) & 31] + second[(n - 13 + j) & 31]);
    ++n;
    return y;
}

float DecimatorShort::process(float x0, float x1)
{
    first[n & 3] = x0;
    second[n & 7] = x1;
    const float y = 0.5f * first[(n - 2) & 3] + 0.30086032f * (second[(n - 3) & 7] + second[(n - 2) & 7])
                    - 0.06271465f * (second[(n - 4) & 7] + second[(n - 1) & 7])
                    + 0.01185434f * (second[(n - 5) & 7] + second[n & 7]);
    ++n;
    return y;
}

void Svf::setup(float cutoffHz, float resonance, double outputRate)
{
    gTarget = std::tan((float) M_PI * std::clamp((float) (std::min(cutoffHz, 21000.0f) / outputRate), 0.0001f, 0.44f));
    smoothing = (float) std::min(1600.0 / outputRate, 1.0);
    k = 2.0f - 1.85f * std::clamp(resonance, 0.0f, 1.0f);
}

float Svf::process(float x, int type)
{
    const float g = (gNow < 0 || (ic1 == 0 && ic2 == 0)) ? gTarget : gNow + (gTarget - gNow) * smoothing;
    gNow = g;
    const float band = (g * (x - ic2) + ic1) / (1 + g * (g + k));
    ic1 = 2 * band - ic1;
    const float low = ic2 + g * band;
    ic2 = 2 * low - ic2;
    const float high = x - k * band - low;
    switch (type)
    {
        case 0: return low;
        case 1: return band;
        case 2: return high;
        default: return low + high;
    }
}

} // namespace wuln
