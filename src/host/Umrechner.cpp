#include "Umrechner.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vyxvst
{

double besselI0(double x)
{
    double summe = 1.0;
    double term = 1.0;
    const double halb = x / 2.0;
    for (int k = 1; k <= 39; ++k)
    {
        term *= halb / k;
        summe += term * term;
    }
    return summe;
}

double umrechnerKern(double h, double grenze, int L)
{
    if (std::fabs(h) >= L)
        return 0.0;
    constexpr double i0Neun = 1093.5883545113745;
    const double s = std::fabs(h) < 1e-12 ? grenze : std::sin(grenze * M_PI * h) / (M_PI * h);
    const double q = h / L;
    return s * besselI0(9.0 * std::sqrt(std::max(0.0, 1.0 - q * q))) / i0Neun;
}

float weichBegrenzen(float x)
{
    const float a = std::fabs(x);
    if (!(a > 0.95f))
        return std::isfinite(x) ? x : 0.0f;
    const float y = 0.95f + 0.05f * std::tanh((a - 0.95f) * 20.0f);
    return x < 0.0f ? -y : y;
}

namespace
{
#if defined(__GNUC__)
#define VYX_INLINE inline __attribute__((always_inline))
#else
#define VYX_INLINE inline
#endif

// Taps side by side: 4 with SSE2, 8 with AVX2, 16 with AVX-512.
typedef float F4 __attribute__((vector_size(4 * sizeof(float))));
typedef float F8 __attribute__((vector_size(8 * sizeof(float))));
typedef float F16 __attribute__((vector_size(16 * sizeof(float))));

template <class V>
VYX_INLINE void laden(V& v, const float* p)
{
    std::memcpy(&v, p, sizeof v);
}

// Sum of the lanes in registers: a wide vector folds its upper half onto its lower one
// down to four lanes, which add as (a0 + a1) + (a2 + a3).
VYX_INLINE float quersumme(const F4& a) { return (a[0] + a[1]) + (a[2] + a[3]); }
VYX_INLINE float quersumme(const F8& a)
{
    return quersumme(F4(__builtin_shufflevector(a, a, 0, 1, 2, 3)) + F4(__builtin_shufflevector(a, a, 4, 5, 6, 7)));
}
VYX_INLINE float quersumme(const F16& a)
{
    return quersumme(F8(__builtin_shufflevector(a, a, 0, 1, 2, 3, 4, 5, 6, 7)) +
                     F8(__builtin_shufflevector(a, a, 8, 9, 10, 11, 12, 13, 14, 15)));
}
} // namespace

void Umrechner::vorbereiten(double einRate, double ausRate, int block)
{
    if (!(einRate > 0.0) || !(ausRate > 0.0) || !std::isfinite(einRate) || !std::isfinite(ausRate))
        einRate = ausRate = 48000.0;
    schritt = einRate / ausRate;
    grenze = 0.95 * std::min(1.0, ausRate / einRate);
    const int L = (int) std::ceil(16.0 / grenze) + 1;
    halbeLaenge = L;
    const int eintraege = L * 1024 + 4;
    tabelle.assign((size_t) eintraege, 0.0f);
    for (int f = 0; f <= L * 1024 + 2; ++f)
        tabelle[(size_t) f] = (float) umrechnerKern(f / 512.0 - L, grenze, L);
    taps = 2 * L - 1;
    // Tap t of an output at fraction phase / q past its input sample lies at
    // t + 1 - phase / q - L input samples.
    genau.clear();
    genauPhasen = 0;
    for (int q = 1; q <= 1024; ++q)
        if (std::fabs(schritt * q - std::round(schritt * q)) < 1e-9 * q)
        {
            genauPhasen = q;
            break;
        }
    if (genauPhasen > 0)
    {
        genau.assign((size_t) genauPhasen * (size_t) taps, 0.0f);
        for (int ph = 0; ph < genauPhasen; ++ph)
            for (int t = 0; t < taps; ++t)
                genau[(size_t) (ph * taps + t)] = (float) umrechnerKern(t + 1 - (double) ph / genauPhasen - L, grenze, L);
    }
    phasen.assign((size_t) 513 * (size_t) taps, 0.0f);
    phasenSchritt.assign(phasen.size(), 0.0f);
    for (int p = 0; p <= 512; ++p)
        for (int t = 0; t < taps; ++t)
        {
            const float a = tabelle[(size_t) (p + t * 512)];
            phasen[(size_t) (p * taps + t)] = a;
            phasenSchritt[(size_t) (p * taps + t)] = tabelle[(size_t) (p + t * 512 + 1)] - a;
        }
    ausgeben = &Umrechner::ausgebenStandard;
#if defined(__GNUC__) && defined(__x86_64__) && !defined(__clang__)
    __builtin_cpu_init();
    if (__builtin_cpu_supports("x86-64-v4")) ausgeben = &Umrechner::ausgebenV4;
    else if (__builtin_cpu_supports("x86-64-v3")) ausgeben = &Umrechner::ausgebenV3;
#endif
    maxBlock = std::max(1, block);
    const size_t laenge = (size_t) maxBlock + 2 * (size_t) L + 4104;
    verlaufL.assign(laenge, 0.0f);
    verlaufR.assign(laenge, 0.0f);
    zuruecksetzen();
}

void Umrechner::zuruecksetzen()
{
    std::fill(verlaufL.begin(), verlaufL.end(), 0.0f);
    std::fill(verlaufR.begin(), verlaufR.end(), 0.0f);
    gefuellt = halbeLaenge;
    position = halbeLaenge;
}

int Umrechner::verarbeite(const float* einL, const float* einR, int anzahl, float* ausL, float* ausR, int maxAus)
{
    if (verlaufL.empty() || anzahl < 0)
        return 0;
    const int L = halbeLaenge;
    const int groesse = (int) verlaufL.size();
    int erzeugt = 0;
    int gelesen = 0;
    bool weiter = true;
    while (weiter)
    {
        const int raum = groesse - gefuellt;
        if (raum > 0 && gelesen < anzahl)
        {
            const int m = std::min(raum, anzahl - gelesen);
            std::memcpy(verlaufL.data() + gefuellt, einL + gelesen, sizeof(float) * (size_t) m);
            std::memcpy(verlaufR.data() + gefuellt, einR + gelesen, sizeof(float) * (size_t) m);
            gefuellt += m;
            gelesen += m;
        }
        erzeugt = (this->*ausgeben)(erzeugt, maxAus, ausL, ausR);
        const int k = (int) position - L;
        if (k >= 1)
        {
            const int behalten = gefuellt - k;
            if (behalten > 0)
            {
                std::memmove(verlaufL.data(), verlaufL.data() + k, sizeof(float) * (size_t) behalten);
                std::memmove(verlaufR.data(), verlaufR.data() + k, sizeof(float) * (size_t) behalten);
            }
            gefuellt = std::max(0, behalten);
            position -= k;
        }
        // Stop when all input is in; also when neither input nor output can move (the
        // caller gave too little output room), so a call never loops.
        weiter = gelesen < anzahl && (groesse - gefuellt > 0);
    }
    return erzeugt;
}

template <class V>
VYX_INLINE int Umrechner::ausgebenT(int erzeugt, int maxAus, float* ausL, float* ausR)
{
    constexpr int W = sizeof(V) / sizeof(float);
    const int L = halbeLaenge;
    // The position never falls below L, so a cast is its floor.
    while (erzeugt < maxAus && (int) position + L < gefuellt)
    {
        int i = (int) position;
        int ph = 0;
        if (genauPhasen > 0)
        {
            // A position a rounding error below a sample is that sample, so the
            // same position always takes the same taps.
            ph = (int) ((position - i) * genauPhasen + 0.5);
            if (ph >= genauPhasen)
            {
                ++i;
                ph = 0;
            }
        }
        const float* xl = verlaufL.data() + (i - L + 1);
        const float* xr = verlaufR.data() + (i - L + 1);
        V sL = {}, sR = {};
        float summeL = 0.0f, summeR = 0.0f;
        int t = 0;
        if (genauPhasen > 0)
        {
            const float* w = genau.data() + (size_t) ph * (size_t) taps;
            for (; t + W <= taps; t += W)
            {
                V w4, x;
                laden(w4, w + t);
                laden(x, xl + t);
                sL += x * w4;
                laden(x, xr + t);
                sR += x * w4;
            }
            for (; t < taps; ++t)
            {
                summeL += xl[t] * w[t];
                summeR += xr[t] * w[t];
            }
        }
        else
        {
            // The taps are one input sample apart, so they share the interpolation
            // fraction and step through the table by 512 entries.
            const double basis = ((double) (i - L + 1) - position + L) * 512.0;
            const int j0 = std::clamp((int) basis, 0, 512);
            const float frac = (float) (basis - j0);
            const float* a = phasen.data() + (size_t) j0 * (size_t) taps;
            const float* d = phasenSchritt.data() + (size_t) j0 * (size_t) taps;
            for (; t + W <= taps; t += W)
            {
                V av, dv, x;
                laden(av, a + t);
                laden(dv, d + t);
                const V w = av + dv * frac;
                laden(x, xl + t);
                sL += x * w;
                laden(x, xr + t);
                sR += x * w;
            }
            for (; t < taps; ++t)
            {
                const float w = a[t] + d[t] * frac;
                summeL += xl[t] * w;
                summeR += xr[t] * w;
            }
        }
        ausL[erzeugt] = summeL + quersumme(sL);
        ausR[erzeugt] = summeR + quersumme(sR);
        ++erzeugt;
        position += schritt;
    }
    return erzeugt;
}

int Umrechner::ausgebenStandard(int erzeugt, int maxAus, float* ausL, float* ausR)
{
    return ausgebenT<F4>(erzeugt, maxAus, ausL, ausR);
}

#if defined(__GNUC__) && defined(__x86_64__) && !defined(__clang__)
__attribute__((target("arch=x86-64-v3"))) int Umrechner::ausgebenV3(int erzeugt, int maxAus, float* ausL, float* ausR)
{
    return ausgebenT<F8>(erzeugt, maxAus, ausL, ausR);
}
__attribute__((target("arch=x86-64-v4"))) int Umrechner::ausgebenV4(int erzeugt, int maxAus, float* ausL, float* ausR)
{
    return ausgebenT<F16>(erzeugt, maxAus, ausL, ausR);
}
#else
int Umrechner::ausgebenV3(int erzeugt, int maxAus, float* ausL, float* ausR)
{
    return ausgebenT<F8>(erzeugt, maxAus, ausL, ausR);
}
int Umrechner::ausgebenV4(int erzeugt, int maxAus, float* ausL, float* ausR)
{
    return ausgebenT<F16>(erzeugt, maxAus, ausL, ausR);
}
#endif

} // namespace vyxvst
