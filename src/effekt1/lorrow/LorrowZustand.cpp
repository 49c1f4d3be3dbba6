#include "LorrowZustand.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace vyxquib
{
namespace
{
constexpr double rate = 48000.0;
constexpr double pi = 3.14159265358979323846;
constexpr double zweiPi = 2.0 * pi;

// Regions of the delay memory (offsets in values).
constexpr double vorL = 2097152, vorR = 2162688;          // pre-delay, 65536 each
constexpr double schieb1 = 2228224;                       // first-stage shifters, 4096 per line
constexpr double schimmerL = 2293760, schimmerR = 2297856;
constexpr double allpassL = 2301952, allpassR = 2310144;  // four 2048-value rings each
constexpr double schieb2 = 2318336;                       // second-stage shifters
constexpr double vorLaenge = 65536;
constexpr double allpassLaenge = 2048;
constexpr double allpassL_n[4] = {113, 162, 240, 336};
constexpr double allpassR_n[4] = {127, 181, 267, 361};

// Parameter inputs.
enum : int
{
    dMode = 0, dAmount, dMode2, dAmount2, dRing, dRing2, dShape, dShift, dMatrix, dWet, dSize,
    dDecay, dTone, dPredelay, dWidth, dModdepth, dFreeze, dGain, dLimit, dLeer, dLines,
    dLfoRate, dLfoDepth, dLfoTarget, dShimmer, dShimSt, dDuck, dDuckRel, dDiffusion, dLowcut, dHighcut
};
// Smoothed controls, in their order in glatt, with the input each one follows.
enum : int
{
    gAmount = 0, gAmount2, gRing, gRing2, gShape, gShift, gWet, gSize, gDecay, gTone, gPredelay,
    gWidth, gModdepth, gFreeze, gLfoRate, gLfoDepth, gShimmer, gDuck, gDuckRel, gDiffusion, gLowcut, gHighcut
};
constexpr int glattQuelle[LorrowZustand::glattZahl] = {
    dAmount, dAmount2, dRing, dRing2, dShape, dShift, dWet, dSize, dDecay, dTone, dPredelay,
    dWidth, dModdepth, dFreeze, dLfoRate, dLfoDepth, dShimmer, dDuck, dDuckRel, dDiffusion, dLowcut, dHighcut};

inline double frac(double x) { return x - std::floor(x); }
inline double klemme(double v, double lo, double hi) { return v < lo ? lo : (v > hi ? hi : v); }

// Linear interpolation at position p of the ring of the given size starting at offset.
inline double ringLesen(const Tabelle& t, double offset, double groesse, double p)
{
    const double i0 = std::floor(p);
    const double f = p - i0;
    double i1 = i0 + 1;
    if (i1 >= groesse) i1 -= groesse;
    const double a = t.lesen(offset + i0);
    return a + (t.lesen(offset + i1) - a) * f;
}

// Position d samples behind index on a ring of the given size.
inline double hinter(double index, double d, double groesse)
{
    double p = index - d;
    if (p < 0) p += groesse;
    return p;
}

inline double rectAntiAlias(double x, double prev)
{
    const double d = x - prev;
    if (std::fabs(d) > 1e-6) return (x * std::fabs(x) - prev * std::fabs(prev)) * 0.5 / d;
    return std::fabs(x + prev) * 0.5;
}
} // namespace

LorrowZustand::LorrowZustand()
    : speicherDaten(new double[(size_t) speicherGroesse]())
{
    speicher.werte = speicherDaten.get();
    speicher.anzahl = speicherGroesse;
    anfang();
}

void LorrowZustand::anfang()
{
    bereit = 0;
    schreibIndex = vorIndex = schiebIndex = allpassIndex = 0;
    std::fill(std::begin(glatt), std::end(glatt), 0.0);
    lfoPhase = schimmerPhase = 0;
    rueckL = rueckR = 0;
    huelle = 0;
    std::fill(std::begin(schnitt), std::end(schnitt), 0.0);
    for (int k = 0; k < lorrowNetz::linienZahl; ++k)
    {
        linien[k] = LorrowLinie{};
        linien[k].lfoPhase = lorrowNetz::startPhase(k);
    }
    std::fill(std::begin(aus), std::end(aus), 0.0);
}

void LorrowZustand::leeren()
{
    anfang();
    std::memset(speicherDaten.get(), 0, sizeof(double) * (size_t) speicherGroesse);
}

void LorrowZustand::rechne(const double eingang[2], double ausgang[2])
{
    const double xL = eingang[0], xR = eingang[1];

    // 1. Unsmoothed controls.
    st.m1 = (int) std::floor(param[dMode] + 0.5);
    st.m2 = (int) std::floor(param[dMode2] + 0.5);
    st.householder = param[dMatrix] > 0.5;
    const double gain = mGain(param[dGain], [](double x) { return std::pow(10.0, x / 20.0); });
    st.c = param[dLines] < 0.5 ? 4 : (param[dLines] < 1.5 ? 8 : 16);
    const double tapNorm = std::sqrt(8.0 / st.c);

    // 2. Smoothing; the first sample after a clear takes the targets directly.
    if (bereit < 0.5)
    {
        for (int i = 0; i < glattZahl; ++i) glatt[i] = param[glattQuelle[i]];
        bereit = 1;
    }
    else
        for (int i = 0; i < glattZahl; ++i) glatt[i] += (param[glattQuelle[i]] - glatt[i]) * 0.001;

    // 3. Global LFO on one target.
    const double fL = mLfo(glatt[gLfoRate], [](double x) { return 0.05 * std::pow(100.0, x / 100.0); });
    const double v = glatt[gLfoDepth] / 100.0 * std::sin(zweiPi * lfoPhase);
    lfoPhase = frac(lfoPhase + fL / rate);
    const double ziel = param[dLfoTarget];
    const double vSize = ziel < 0.5 ? v : 0.0;
    const double vTone = (ziel >= 0.5 && ziel < 1.5) ? v : 0.0;
    const double vShift = ziel >= 1.5 ? v : 0.0;

    // 4. Control values of the network.
    st.j = glatt[gSize] / 100.0 * (1.0 + 0.12 / std::max(fL, 1.0) * vSize);
    st.t60 = mT60(glatt[gDecay], [](double x) { return 0.3 * std::pow(40.0, x / 100.0) * rate; });
    const double t = klemme(glatt[gTone] + 40.0 * vTone, 0.0, 100.0);
    st.a = mTon(t, [](double x) { return std::exp(-zweiPi * 400.0 * std::pow(40.0, x / 100.0) / rate); });
    st.q = mShift(klemme(glatt[gShift] + 12.0 * vShift, -24.0, 24.0), [](double x) { return std::pow(2.0, x / 12.0); });
    st.schritt = (1.0 - st.q) / 2048.0;
    st.f = glatt[gAmount] / 100.0;
    st.g = glatt[gAmount2] / 100.0;
    st.i = glatt[gShape] / 100.0;
    st.k = std::sqrt(std::max(0.0, 2.0 - 2.0 * std::fabs(st.i - 0.5)));
    st.ring1 = glatt[gRing];
    st.ring2 = glatt[gRing2];
    st.modTiefe = glatt[gModdepth] / 100.0 * 0.003 * rate;
    st.h = glatt[gFreeze];

    // 5. Pre-delay; writing first lets a delay of 0 pass the current input.
    const double d = klemme(glatt[gPredelay] * 0.001 * rate, 0.0, 60000.0);
    speicher.schreiben(xL, vorL + vorIndex);
    speicher.schreiben(xR, vorR + vorIndex);
    const double pv = hinter(vorIndex, d, vorLaenge);
    double sL = ringLesen(speicher, vorL, vorLaenge, pv) * (1.0 - st.h);
    double sR = ringLesen(speicher, vorR, vorLaenge, pv) * (1.0 - st.h);

    // 6. Input diffusion: four allpasses per channel, crossfaded in by the amount.
    const double diff = klemme(glatt[gDiffusion] / 100.0, 0.0, 1.0);
    if (diff > 0.0)
    {
        const double gA = 0.3 + 0.45 * diff;
        auto kette = [&](double x, double basis, const double* n)
        {
            double y = x;
            for (int s = 0; s < 4; ++s)
            {
                const double ring = basis + s * allpassLaenge;
                const double z = speicher.lesen(ring + hinter(allpassIndex, n[s], allpassLaenge));
                const double w = y + gA * z;
                speicher.schreiben(w, ring + allpassIndex);
                y = z - gA * w;
            }
            return x + (y - x) * diff;
        };
        sL = kette(sL, allpassL, allpassL_n);
        sR = kette(sR, allpassR, allpassR_n);
    }

    // 7. Shimmer: the previous wet signal through a two-tap pitch shifter.
    speicher.schreiben(rueckL, schimmerL + schiebIndex);
    speicher.schreiben(rueckR, schimmerR + schiebIndex);
    const int r = (int) std::floor(param[dShimSt] + 0.5);
    const double intervall = r < 1 ? 12.0 : (r == 1 ? 7.0 : (r == 2 ? -12.0 : 19.0));
    const double b = mSchimmer(intervall, [](double x) { return std::pow(2.0, x / 12.0); });
    schimmerPhase = frac(schimmerPhase + (1.0 - b) / 2048.0);
    const double p1 = schimmerPhase, p2 = frac(p1 + 0.5);
    const double w1 = std::sin(pi * p1), w2 = std::sin(pi * p2);
    const double q1 = hinter(schiebIndex, p1 * 2048.0 + 1.0, lorrowNetz::schiebLaenge);
    const double q2 = hinter(schiebIndex, p2 * 2048.0 + 1.0, lorrowNetz::schiebLaenge);
    const double shimL = w2 * w2 * ringLesen(speicher, schimmerL, lorrowNetz::schiebLaenge, q2)
                       + w1 * w1 * ringLesen(speicher, schimmerL, lorrowNetz::schiebLaenge, q1);
    const double shimR = w2 * w2 * ringLesen(speicher, schimmerR, lorrowNetz::schiebLaenge, q2)
                       + w1 * w1 * ringLesen(speicher, schimmerR, lorrowNetz::schiebLaenge, q1);

    // 8./9. Network.
    const double shimGewicht = glatt[gShimmer] / 100.0 * (1.0 - st.h);
    const double eL = sL + shimL * shimGewicht;
    const double eR = sR + shimR * shimGewicht;
    netz(eL, eR);

    // 10. Taps from the line outputs, before any filtering.
    double sumL = 0, sumR = 0;
    for (int k = 0; k < st.c; k += 2) sumL += aus[k];
    for (int k = 1; k < st.c; k += 2) sumR += aus[k];
    double wetL = tapNorm * 0.5 * sumL;
    double wetR = tapNorm * 0.5 * sumR;
    rueckL = wetL;
    rueckR = wetR;

    // 11. Low cut, 12. high cut: both always run so switching them in is seamless.
    const double cl = mTief(glatt[gLowcut], [](double x) { return std::exp(-zweiPi * klemme(x, 1.0, 21600.0) / rate); });
    const double ch = mHoch(glatt[gHighcut], [](double x) { return std::exp(-zweiPi * klemme(x, 1.0, 21600.0) / rate); });
    const bool tief = glatt[gLowcut] > 20.5, hoch = glatt[gHighcut] < 19999.0;
    auto filtern = [&](double x, double* s)
    {
        s[0] = cl * s[0] + (1.0 - cl) * x;
        const double h1 = x - s[0];
        s[2] = cl * s[2] + (1.0 - cl) * h1;
        const double h2 = h1 - s[2];
        const double y = tief ? h2 : x;
        s[1] = ch * s[1] + (1.0 - ch) * y;
        s[3] = ch * s[3] + (1.0 - ch) * s[1];
        return hoch ? s[3] : y;
    };
    wetL = filtern(wetL, schnitt);
    wetR = filtern(wetR, schnitt + 4);

    // 13. Ducking keyed by the dry input.
    const double key = std::max(std::fabs(xL), std::fabs(xR));
    const double cd = huelle < key ? 1.0 - std::exp(-1.0 / 240.0)
                                   : mDuck(glatt[gDuckRel], [](double x) { return 1.0 - std::exp(-1.0 / (klemme(x, 1.0, 20000.0) * 0.001 * rate)); });
    huelle += (key - huelle) * cd;
    const double pegel = klemme((20.0 * std::log10(huelle + 1e-9) + 36.0) / 24.0, 0.0, 1.0);
    const double duckBasis = 1.0 - pegel * glatt[gDuck] / 100.0;
    const double duckGain = duckBasis * duckBasis;

    // 14. Width and mix; the output gain acts on the wet part only.
    const double mid = (wetL + wetR) * 0.5;
    const double side = (wetL - wetR) * 0.5 * glatt[gWidth] / 100.0;
    const double w = glatt[gWet] / 100.0;
    const double nass = w * gain * duckGain;
    double outL = (mid + side) * nass + (1.0 - w) * xL;
    double outR = (mid - side) * nass + (1.0 - w) * xR;

    // 15. Soft limiter above 0.8, never beyond 1.
    if (param[dLimit] > 0.5)
    {
        auto begrenzen = [](double x)
        {
            const double m = std::fabs(x);
            if (m <= 0.8) return x;
            return std::copysign(0.8 + 0.2 * std::tanh((m - 0.8) / 0.2), x);
        };
        outL = begrenzen(outL);
        outR = begrenzen(outR);
    }

    ausgang[0] = outL;
    ausgang[1] = outR;

    // 16. Advance the write positions.
    if (++schreibIndex >= lorrowNetz::linienLaenge) schreibIndex = 0;
    if (++vorIndex >= vorLaenge) vorIndex = 0;
    if (++schiebIndex >= lorrowNetz::schiebLaenge) schiebIndex = 0;
    if (++allpassIndex >= allpassLaenge) allpassIndex = 0;
}

void LorrowZustand::netz(double eL, double eR)
{
    using namespace lorrowNetz;
    const int c = st.c;
    const double sqrt2 = std::sqrt(2.0);

    auto schieben = [&](double x, double& phase, double ring, double a)
    {
        speicher.schreiben(x, ring + schiebIndex);
        phase = frac(phase + st.schritt);
        const double p1 = phase, p2 = frac(p1 + 0.5);
        const double t1 = ringLesen(speicher, ring, schiebLaenge, hinter(schiebIndex, p1 * 2048.0 + 1.0, schiebLaenge));
        const double t2 = ringLesen(speicher, ring, schiebLaenge, hinter(schiebIndex, p2 * 2048.0 + 1.0, schiebLaenge));
        const double verschoben = std::sin(pi * p2) * t2 + std::sin(pi * p1) * t1;
        return verschoben * a + (1.0 - a) * x;
    };

    for (int k = 0; k < linienZahl; ++k)
    {
        LorrowLinie& li = linien[k];
        if (k >= c)
        {
            li.daempfer = li.dcEin = li.dcAus = 0;
            aus[k] = 0;
            continue;
        }
        const double laenge = klemme((c == 4 ? basis4[k] : basis[k]) * st.j, 64.0, 100000.0);
        if (linieT60[k] != st.t60) { linieT60[k] = st.t60; mLinie[k].ein = std::numeric_limits<double>::quiet_NaN(); }
        const double g = mLinie[k](laenge, [&](double x) { return std::pow(10.0, -3.0 * x / st.t60); });
        const double mod = st.modTiefe != 0.0 ? std::sin(zweiPi * li.lfoPhase) : 0.0;
        li.lfoPhase = frac(li.lfoPhase + modRate(k) / 48000.0);
        const double ring = (double) k * linienLaenge;
        const double p = hinter(schreibIndex, mod * st.modTiefe + laenge, linienLaenge);
        double x = ringLesen(speicher, ring, linienLaenge, p);

        li.daempfer = (1.0 - st.a) * x + st.a * li.daempfer;
        x = li.daempfer;
        x *= (1.0 - g) * st.h + g;

        // First stage.
        {
            const double a = st.f, drive = 1.0 + 7.0 * st.f;
            switch (st.m1)
            {
                case 1: x = std::tanh(x * drive) / drive; break;
                case 2:
                    li.ring1Phase = frac(li.ring1Phase + st.ring1 * ringFaktor(k) / 48000.0);
                    x = std::sin(zweiPi * li.ring1Phase) * sqrt2 * x * a + (1.0 - a) * x;
                    break;
                case 3:
                {
                    const double rr = rectAntiAlias(x, li.rect1);
                    li.rect1 = x;
                    x = ((1.0 - st.i) * x + st.i * rr) * st.k * a + (1.0 - a) * x;
                    break;
                }
                case 4: x = schieben(x, li.schieb1Phase, schieb1 + k * (double) schiebLaenge, a); break;
                default: break;
            }
        }
        // Second stage; its rectifier sees a high-passed signal.
        {
            const double a = st.g, drive = 1.0 + 7.0 * st.g;
            switch (st.m2)
            {
                case 1: x = std::tanh(x * drive) / drive; break;
                case 2:
                    li.ring2Phase = frac(li.ring2Phase + st.ring2 * ringFaktor(k) / 48000.0);
                    x = std::sin(zweiPi * li.ring2Phase) * sqrt2 * x * a + (1.0 - a) * x;
                    break;
                case 3:
                {
                    li.hp2 += (x - li.hp2) * 0.1;
                    x -= li.hp2;
                    const double rr = rectAntiAlias(x, li.rect2);
                    li.rect2 = x;
                    x = ((1.0 - st.i) * x + st.i * rr) * st.k * a + (1.0 - a) * x;
                    break;
                }
                case 4: x = schieben(x, li.schieb2Phase, schieb2 + k * (double) schiebLaenge, a); break;
                default: break;
            }
        }

        const double y = x - li.dcEin + 0.995 * li.dcAus;
        li.dcEin = x;
        li.dcAus = y;
        aus[k] = std::tanh(y);
    }

    // Feedback matrix.
    double m[linienZahl];
    for (int k = 0; k < linienZahl; ++k) m[k] = aus[k];
    if (st.householder)
    {
        double summe = 0;
        for (int k = 0; k < linienZahl; ++k) summe += aus[k];
        const double s = 2.0 / c * summe;
        for (int k = 0; k < c; ++k) m[k] = aus[k] - s;
    }
    else
    {
        for (int h = 1; h < c; h *= 2)
            for (int i = 0; i < c; i += 2 * h)
                for (int j = i; j < i + h; ++j)
                {
                    const double a = m[j], b = m[j + h];
                    m[j] = a + b;
                    m[j + h] = a - b;
                }
        const double norm = 1.0 / std::sqrt((double) c);
        for (int k = 0; k < c; ++k) m[k] *= norm;
    }

    for (int k = 0; k < linienZahl; ++k)
    {
        const double wert = k < c ? m[k] + 0.5 * ((k & 1) ? eR : eL) : 0.0;
        speicher.schreiben(wert, (double) k * linienLaenge + schreibIndex);
    }
}

} // namespace vyxquib
