/*
 * Converts the rate of one channel as a stream. phase counts the source samples due: each output
 * first moves that many inputs into the ring, then sums the ring, oldest sample first, weighted
 * from a table built on first use.
 */
#include "SincResampler.h"

#include <array>
#include <cmath>

namespace vyxbib
{

const float* SincResampler::tabelle()
{
    // sinc(i/99) under a Hann half ending at entry 9900, in double, stored as float.
    static const std::array<float, tabellenGroesse> t = [] {
        std::array<float, tabellenGroesse> a{};
        const double pi = 3.14159265358979323846;
        for (int i = 0; i < 9900; ++i)
        {
            const double x = i / 99.0;
            const double s = i == 0 ? 1.0 : std::sin(pi * x) / (pi * x);
            a[size_t(i)] = float(s * (0.5 + 0.5 * std::cos(pi * i / 9900.0)));
        }
        return a;
    }();
    return t.data();
}

int SincResampler::verarbeite(double schritt, const float* ein, int einAnzahl, float* aus, int anzahl)
{
    const float* T = tabelle();
    int gelesen = 0;
    for (int j = 0; j < anzahl; ++j)
    {
        while (phase >= 1.0)
        {
            // gelesen also counts the zeros fed in past the end, so the result can exceed
            // einAnzahl.
            ring[pos] = gelesen < einAnzahl ? ein[gelesen] : 0.0f;
            pos = pos + 1 == ringGroesse ? 0 : pos + 1;
            ++gelesen;
            phase -= 1.0;
        }
        const float ph = float(phase);
        float summe = 0.0f;
        int idx = pos;
        int b = 0;
        int d = 1;
        float f = 0.0f;
        float vorher = 0.0f;
        for (int k = -100; k <= 100; ++k)
        {
            const float e = float(k) + (1.0f - ph);
            if (k == -100 || (e >= 0.0f && vorher < 0.0f))
            {
                // The table index is computed only at the first tap and where e turns
                // non-negative, then moves by 100 per tap. With ph = 0.25 it falls from 9925 to
                // 25, restarts at 75 and rises.
                const float a = std::fabs(e) * 100.0f;
                b = int(std::floor(a));
                f = a - float(b);
                d = e < 0.0f ? -1 : 1;
            }
            const float x = ring[idx];
            if (e == 0.0f)
                summe += x;
            else if (e > -100.0f && e < 100.0f && b >= 0 && b + 1 < tabellenGroesse)
                summe += (T[b] + (T[b + 1] - T[b]) * f) * x;
            b += d * 100;
            vorher = e;
            idx = idx + 1 == ringGroesse ? 0 : idx + 1;
        }
        aus[j] = summe;
        phase += schritt;
    }
    return gelesen;
}

} // namespace vyxbib
