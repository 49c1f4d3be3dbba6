// The six built-in sources, synthesised from fixed formulas and one seeded noise stream.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "PyrrelFilter.h"
#include "PyrrelQuelle.h"

namespace vyxpyrrel
{
namespace
{
// Bell curve over octaves: 1 at f = c and 1/e (about 0.37) when f lies w octaves away, so w is a
// width in octaves. For f = 470, c = 235, w = 0.42 the distance is one octave, x = 2.38 and the
// result about 0.003. Both frequencies must be above 0 for the logarithm.
double g(double f, double c, double w)
{
    const double x = std::log2(f / c) / w;
    return std::exp(-x * x);
}

// A floor plus bells at fixed frequencies; source 1 also subtracts one to cut a dip at 410 Hz. The
// sum is not limited here, which is why quellenVorgaben clamps it before storing.
double huelleVon(int q, double f)
{
    switch (q)
    {
        case 0: return 0.42 + 1.05 * g(f, 235, 0.42) + 0.85 * g(f, 1450, 0.38) + 0.65 * g(f, 5600, 0.55);
        case 1: return 0.62 + 0.65 * g(f, 165, 0.45) - 0.36 * g(f, 410, 0.42) + 1.05 * g(f, 2050, 0.48) + 0.72 * g(f, 6800, 0.55);
        case 2: return 0.3 + 1.25 * g(f, 380, 0.32) + 1.1 * g(f, 1160, 0.3) + 0.78 * g(f, 2680, 0.34) + 0.52 * g(f, 6400, 0.55);
        case 3: return 0.44 + 1.08 * g(f, 202, 0.36) + 0.9 * g(f, 3100, 0.58) + 0.74 * g(f, 8200, 0.6);
        case 4: return 0.38 + 1.02 * g(f, 540, 0.32) + 0.96 * g(f, 2250, 0.3) + 0.78 * g(f, 7400, 0.45);
        default: return 0.72 + 0.55 * g(f, 180, 0.55) + 0.58 * g(f, 1100, 0.75) + 0.62 * g(f, 7500, 0.7);
    }
}

// The results stay within ±0.03, inside the ±0.05 that ausFloats accepts for a stored source. In
// case 1 the quadratic meets its cap between n = 17 (0.0289) and n = 18 (0.0324, held at 0.03).
double versatzVon(int q, int n)
{
    switch (q)
    {
        case 0: return 0.014 * std::sin(1.37 * n);
        case 1: return std::min(0.0001 * n * n, 0.03);
        case 2: return 0.003 * std::cos(0.9 * n);
        case 3: return 0.018 * std::sin(2.11 * n);
        case 4: return (n & 1) ? 0.01 : -0.007;
        default: return 0.0015 * std::sin(0.7 * n);
    }
}

// z runs from 0 at the first frame upwards and flattens the roll-off: the exponent is -0.78 at z =
// 0 and -0.54 at z = 1, so later frames carry stronger high partials. n must be at least 1, since
// a negative power of 0 is infinite. Over z from 0 to 1 the shaping factors stay positive.
double amplitudeVon(int q, int n, double z)
{
    const double A = std::pow((double) n, -(0.54 + 0.24 * (1.0 - z)));
    switch (q)
    {
        case 0: return A * (0.55 + 0.45 * std::abs(std::cos((0.65 + 0.4 * z) * n)));
        case 1: return A * (0.72 + 0.28 * std::sin(0.8 * n + 3.1 * z)) * (n % 5 == 0 ? 0.3 : 1.0);
        case 2: return A * (0.52 + 0.48 * std::cos((0.35 + 0.55 * z) * n));
        case 3: return A * (n < 9 ? 0.92 : 1.35 - 0.5 * z);
        case 4: return A * ((n & 1) ? 1.28 : 0.45 + 0.4 * z);
        default: return std::pow((double) n, -0.64) * (0.8 + 0.2 * std::sin(0.45 * n - 4.0 * z));
    }
}

// The band-pass of the fourth source's noise (3400 Hz at 48 kHz).
struct Band
{
    // Integrator states of the filter. They must persist from sample to sample of one source and
    // start at 0 for the next.
    double s1 = 0, s2 = 0;
    double schritt(double v)
    {
        // gg is tan(pi * 3400 / 48000), the prewarped cutoff, and k the damping, 1/0.9. The output
        // peaks at 1/k, which the caller undoes by multiplying with 1.1111112.
        const double gg = std::tan(0.22252949), k = 1.1111112, a1 = 1.0 / (1.0 + gg * (gg + k));
        // bp needs the old s1 and s2, so both states are updated only after bp and lp are known.
        const double bp = a1 * s1 + gg * a1 * (v - s2);
        const double lp = s2 + gg * bp;
        s1 = 2 * bp - s1;
        s2 = 2 * lp - s2;
        return bp;
    }
};

double anschlagVon(int q, double t, uint32_t& rausch, Band& band)
{
    const double tau = 2.0 * M_PI;
    // Sources 0 to 3 draw one noise value per sample, even where the formula hardly uses it; 4 and
    // 5 draw none. The stream is shared, so changing this condition or the order of the sources
    // changes the noise of those that follow.
    const double v = q <= 3 ? (double) rauschen(rausch) : 0.0;
    switch (q)
    {
        case 0: return (0.7 * std::sin(tau * 310 * t + 2.2 * std::sin(tau * 790 * t)) + 0.45 * v * std::exp(-420 * t)) * std::exp(-190 * t);
        case 1: return (0.65 * std::tanh(3.5 * v) * std::sin(tau * 1650 * t) + 0.5 * std::sin(tau * 480 * t)) * std::exp(-240 * t);
        case 2: return std::exp(-170 * t) * std::sin(tau * 520 * t) * (1 + 0.5 * v);
        case 3:
        {
            const double B = band.schritt(v);
            // The sine's argument is a phase in cycles, so pitch is its slope: 1.624 / 0.0028 +
            // 198 = 778 Hz at t = 0, gliding down to 198 Hz. The default case does the same from
            // 1040 Hz to 140 Hz.
            return 0.8 * std::exp(-165 * t) * std::tanh(2.2 * std::sin(tau * (1.624 * (1 - std::exp(-t / 0.0028)) + 198 * t)))
                   + 0.7 * std::exp(-115 * t) * (1 + 0.7 * std::sin(tau * 198 * t)) * 1.1111112 * B;
        }
        case 4: return (0.5 * std::sin(tau * 2970 * t) + 0.6 * std::sin(tau * 1280 * t)) * std::exp(-260 * t);
        default: return std::exp(-260 * t) * std::sin(tau * (1.98 * (1 - std::exp(-t / 0.0022)) + 140 * t));
    }
}

const char* const namen[eingebauteZahl] = {"OIL DRUM", "DJENT", "THROAT", "AMEN", "IRON", "PLASMA"};
} // namespace

void quellenVorgaben(PyrrelQuelle (&quellen)[eingebauteZahl])
{
    // A fixed seed, set on each call, makes the attacks come out the same every time.
    uint32_t rausch = 0x13579bdfu;
    for (int q = 0; q < eingebauteZahl; ++q)
    {
        PyrrelQuelle& s = quellen[q];
        s = PyrrelQuelle();
        s.gueltig = true;
        s.setzeName(namen[q]);
        s.f0Hz = 65.41f;
        // The limits lie inside the 0.18 to 1.95 that ausFloats demands.
        for (int b = 0; b < baenderZahl; ++b)
            s.huelle[b] = (float) std::clamp(huelleVon(q, bandFrequenz(b)), 0.2, 1.95);
        for (int j = 0; j < partialZahl; ++j)
            s.partialVersatz[j] = (float) versatzVon(q, obertonNummern[j]);
        for (int r = 0; r < rahmenZahl; ++r)
        {
            double summe = 0;
            double a[partialZahl];
            for (int j = 0; j < partialZahl; ++j)
            {
                a[j] = amplitudeVon(q, obertonNummern[j], r / 7.0);
                summe += a[j] * a[j];
            }
            // Scales the frame to a sum of squares just under 1, so frames are equally strong and
            // no amplitude exceeds 1. The 1e-5 keeps the root away from zero.
            const double skala = 1.0 / std::sqrt(1e-5 + summe);
            for (int j = 0; j < partialZahl; ++j) s.rahmen[r][j] = (float) (a[j] * skala);
        }
        // Fresh filters for each source, so nothing rings over from the one before; only the noise
        // stream carries on.
        Band band;
        Svf hp;
        for (int i = 0; i < anschlagLaenge; ++i)
        {
            const float roh = (float) anschlagVon(q, i / 48000.0, rausch, band);
            const float y = svfHochpass(hp, roh, 125.0f, 0.707f);
            // Raised-cosine fades against clicks: the gain is 0 at i = 0, 0.5 at 4 and 1 from 8 to
            // 768, then 0.5 at 896 and 0 at 1024. Beyond 1024 it would rise again, so these
            // numbers have to move together with anschlagLaenge.
            double w = 1.0;
            if (i < 8) w = (1.0 - std::cos(M_PI * i / 8.0)) * 0.5;
            else if (i > 768) w = (1.0 + std::cos(M_PI * (i - 768) / 256.0)) * 0.5;
            s.anschlag[i] = (float) (y * w);
        }
    }
}

} // namespace vyxpyrrel
