#include "Modalbank.h"

#include <algorithm>
#include "DrumHilfen.h"

namespace moffra
{
namespace
{
// The 36 smallest zeros j(m,n) of the Bessel functions J_0..J_9, their order m and
// their ratio to j(0,1).
struct MembranModus
{
    double nullstelle;
    int ordnung;
    float verhaeltnis;
};

constexpr MembranModus membranModen[36] = {
    { 2.404825558, 0, 1.0f }, { 3.83170597, 1, 1.593341f }, { 5.135622302, 2, 2.135549f }, { 5.52007811, 0, 2.295417f },
    { 6.380161896, 3, 2.653066f }, { 7.01558667, 1, 2.917295f }, { 7.588342435, 4, 3.155465f }, { 8.41724414, 2, 3.500147f },
    { 8.653727913, 0, 3.598485f }, { 8.771483816, 5, 3.647451f }, { 9.761023130, 3, 4.058932f }, { 9.936109524, 6, 4.131738f },
    { 10.173468135, 1, 4.230439f }, { 11.064709488, 4, 4.601045f }, { 11.086370019, 7, 4.610052f }, { 11.619841172, 2, 4.831885f },
    { 11.791534439, 0, 4.903281f }, { 12.225092264, 8, 5.083567f }, { 12.338604197, 5, 5.130769f }, { 13.015200720, 3, 5.412118f },
    { 13.323691936, 1, 5.540399f }, { 13.354300478, 9, 5.553126f }, { 13.589290170, 6, 5.650842f }, { 14.372536671, 4, 5.97654f },
    { 14.795951782, 2, 6.152609f }, { 14.821268727, 7, 6.163137f }, { 14.930917708, 0, 6.208732f }, { 15.700174079, 5, 6.528612f },
    { 16.037774190, 8, 6.668997f }, { 16.223466160, 3, 6.746213f }, { 16.470630051, 1, 6.848992f }, { 17.003819667, 6, 7.070708f },
    { 17.241220382, 9, 7.169427f }, { 17.615966050, 4, 7.325257f }, { 17.959819495, 2, 7.468242f }, { 18.071063968, 0, 7.514501f },
};

float glatt(float x) { return x * x * (3.0f - 2.0f * x); }
} // namespace

float membranVerhaeltnis(int i) { return membranModen[i].verhaeltnis; }

double besselJ(int n, double x)
{
    double term = 1.0;
    for (int k = 1; k <= n; ++k)
        term *= (x / 2.0) / k;
    double summe = 0;
    const double q = -x * x / 4.0;
    for (int k = 0; k < 80; ++k)
    {
        summe += term;
        if (std::fabs(term) < 1e-16 * (std::fabs(summe) + 1.0) && k > 0)
            break;
        term *= q / ((k + 1.0) * (n + k + 1.0));
    }
    return summe;
}

float formVerbiegen(float a, int i, float F, uint32_t saat)
{
    if (F <= 0)
        return a;
    const float s1 = klemme01(2 * F), s2 = klemme01(2 * F - 1);
    const float exponent = (saat & 1u) ? 1.0f + 0.9f * glatt(s2) : 1.0f - 0.45f * glatt(s2);
    const float h = (float) (i + 1);
    a = std::pow(h, exponent - 1.0f) * (a + glatt(s1) * (h - a));
    const float m = glatt(klemme01((F - 0.6f) / 0.4f));
    if (m > 0 && a > 0.2f)
    {
        static const float stufen[6] = { 0, 3, 5, 7, 10, 12 };
        const float r = std::log2(a);
        const float t = std::floor(r);
        float best = stufen[0], abstand = 1e30f;
        for (float w : stufen)
        {
            const float d = std::fabs(12 * r - 12 * t - w);
            if (d < abstand)
            {
                abstand = d;
                best = w;
            }
        }
        return a + (std::exp2((12 * t + best) / 12.0f) - a) * m;
    }
    return a;
}

template <int Kap>
void modenSatzBauen(Modalbank<Kap>& bank, const Membran& m, uint32_t& zufall, uint32_t saat, float F, double rate2)
{
    const int max = std::min({ m.maxZahl, 36, Kap });
    const float w60 = 6.9078f / ((3 * F * F + 1) * m.a);
    const float T = bank.T;
    int n = 0;
    for (int i = 0; i < max; ++i)
    {
        const auto& mm = membranModen[i];
        const float rho = mm.verhaeltnis;
        const float k = rho * std::sqrt((m.c * rho * rho + 1) / (m.c + 1));
        const float G = formVerbiegen(k, i, F, saat);
        const float g = gaussRauschen(zufall);
        const float f = std::exp2((g * 2.5f * m.h + m.o) / 1200.0f) * G * m.f0;
        if (f > 0.45 * rate2)
            break;
        const float V = std::pow(std::max(G - 1, 0.0f), 0.6f) * 0.4f * m.b + 1 + (f / m.f0) * (f / m.f0) * 0.0004f * m.b;
        const float W = V + (0.7f * std::pow(std::max(1.0f, G), -1.1f) - V) * klemme01(m.a) * F;
        const float u = ziehen(zufall);
        const float X = (2 * u - 1) * m.j + 1;
        bank.r[i] = std::exp(-(w60 * W * X + 0.6f) * T);
        uint32_t h = ((uint32_t) i * 0x85EBCA6Bu + 0xCA516EC7u) ^ ((saat ^ m.salz) * 0x9E3779B1u);
        h ^= h >> 15;
        h *= 0x2C1B3C6Du;
        h ^= h >> 12;
        h *= 0x297A2D39u;
        h ^= h >> 15;
        const double ph = (h & 0xFFFFu) * 2.0 * pi / 65536.0;
        const int o = mm.ordnung;
        const double j = mm.nullstelle;
        const double N = std::max(1e-6, std::fabs(besselJ(o + 1, j)));
        bank.gS[i] = (float) (besselJ(o, j * m.d) * std::cos(o * (m.e - ph)) / N);
        bank.gP[i] = (float) (besselJ(o, j * m.p) * std::cos(o * (m.q - ph)) / N);
        bank.g0[i] = o == 0 ? (float) (1.0 / N) : 0.0f;
        bank.gC[i] = (float) (besselJ(o, 0.45 * j) * std::cos(o * (0.3 - ph)) / N);
        bank.w[i] = (float) (2.0 * pi * f);
        n = i + 1;
    }
    bank.anzahl = n;
    einheitsNorm(bank.gS, n);
    einheitsNorm(bank.gP, n);
    einheitsNorm(bank.g0, n);
    einheitsNorm(bank.gC, n);
    bank.koeffizienten(1.0f);
}

template void modenSatzBauen<128>(Modalbank<128>&, const Membran&, uint32_t&, uint32_t, float, double);
template void modenSatzBauen<36>(Modalbank<36>&, const Membran&, uint32_t&, uint32_t, float, double);

} // namespace moffra
