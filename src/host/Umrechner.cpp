#include "Umrechner.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <immintrin.h>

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

float weichBegrenzen(float x)
{
    const float a = std::fabs(x);
    if (!(a > 0.95f))
        return std::isfinite(x) ? x : 0.0f;
    const float y = 0.95f + 0.05f * std::tanh((a - 0.95f) * 20.0f);
    return x < 0.0f ? -y : y;
}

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
    constexpr double i0Neun = 1093.5883545113745;
    for (int f = 0; f <= L * 1024 + 2; ++f)
    {
        const double h = f / 512.0 - L;
        if (std::fabs(h) >= L)
            continue;
        const double s = std::fabs(h) < 1e-12 ? grenze : std::sin(grenze * M_PI * h) / (M_PI * h);
        const double q = h / L;
        tabelle[(size_t) f] = (float) (s * besselI0(9.0 * std::sqrt(std::max(0.0, 1.0 - q * q))) / i0Neun);
    }
    taps = 2 * L - 1;
    phasen.assign((size_t) 513 * (size_t) taps, 0.0f);
    phasenSchritt.assign(phasen.size(), 0.0f);
    for (int p = 0; p <= 512; ++p)
        for (int t = 0; t < taps; ++t)
        {
            const float a = tabelle[(size_t) (p + t * 512)];
            phasen[(size_t) (p * taps + t)] = a;
            phasenSchritt[(size_t) (p * taps + t)] = tabelle[(size_t) (p + t * 512 + 1)] - a;
        }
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
        while (erzeugt < maxAus && (int) std::floor(position) + L < gefuellt)
        {
            const int i = (int) std::floor(position);
            // The taps are one input sample apart, so they share the interpolation
            // fraction and step through the table by 512 entries.
            const double basis = ((double) (i - L + 1) - position + L) * 512.0;
            const int j0 = std::clamp((int) basis, 0, 512);
            const float frac = (float) (basis - j0);
            const float* a = phasen.data() + (size_t) j0 * (size_t) taps;
            const float* d = phasenSchritt.data() + (size_t) j0 * (size_t) taps;
            const float* xl = verlaufL.data() + (i - L + 1);
            const float* xr = verlaufR.data() + (i - L + 1);
            const __m128 f4 = _mm_set1_ps(frac);
            __m128 sL = _mm_setzero_ps(), sR = _mm_setzero_ps();
            int t = 0;
            for (; t + 4 <= taps; t += 4)
            {
                const __m128 w = _mm_add_ps(_mm_loadu_ps(a + t), _mm_mul_ps(_mm_loadu_ps(d + t), f4));
                sL = _mm_add_ps(sL, _mm_mul_ps(_mm_loadu_ps(xl + t), w));
                sR = _mm_add_ps(sR, _mm_mul_ps(_mm_loadu_ps(xr + t), w));
            }
            alignas(16) float teilL[4], teilR[4];
            _mm_store_ps(teilL, sL);
            _mm_store_ps(teilR, sR);
            float summeL = (teilL[0] + teilL[1]) + (teilL[2] + teilL[3]);
            float summeR = (teilR[0] + teilR[1]) + (teilR[2] + teilR[3]);
            for (; t < taps; ++t)
            {
                const float w = a[t] + d[t] * frac;
                summeL += xl[t] * w;
                summeR += xr[t] * w;
            }
            ausL[erzeugt] = summeL;
            ausR[erzeugt] = summeR;
            ++erzeugt;
            position += schritt;
        }
        const int k = (int) std::floor(position) - L;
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

} // namespace vyxvst
