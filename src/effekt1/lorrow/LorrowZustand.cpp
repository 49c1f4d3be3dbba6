#include "LorrowZustand.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include "modul/Naeherung.h"
#include "modul/VektorKlone.h"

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
// sin(pi * p): the shifter windows.
inline double sinPi(double p) { return Naeherung::sinZweiPi(0.5 * p); }
// Both comparisons always run (NaN passes through), so loops over the lines stay vector loops.
inline double klemme(double v, double lo, double hi)
{
    const double u = v < lo ? lo : v;
    return u > hi ? hi : u;
}

// Linear interpolation at position p of the ring of the given size starting at offset.
inline double ringLesen(const Tabelle& t, double offset, double groesse, double p)
{
    const double i0 = std::floor(p);
    const double f = p - i0;
    const double i1 = i0 + 1, i1Rund = i1 - groesse;
    const double j1 = i1 >= groesse ? i1Rund : i1;
    const double a = t.lesen(offset + i0);
    return a + (t.lesen(offset + j1) - a) * f;
}

// Write positions are whole counters inside their rings, so they index the memory directly.
inline void ablegen(const Tabelle& t, double stelle, double wert) { t.werte[(int32_t) stelle] = wert; }

// Position d samples behind index on a ring of the given size.
inline double hinter(double index, double d, double groesse)
{
    const double p = index - d, pRund = p + groesse;
    return p < 0 ? pRund : p;
}

inline double rectAntiAlias(double x, double prev)
{
    // Both branches computed and one chosen, so a loop over the lines stays a vector loop.
    const double d = x - prev;
    const double steil = (x * std::fabs(x) - prev * std::fabs(prev)) * 0.5 / d;
    const double flach = std::fabs(x + prev) * 0.5;
    return std::fabs(d) > 1e-6 ? steil : flach;
}

// One stage of the fast Hadamard transform of n values: sums to the lower index of each pair h apart.
template <int h, int n>
inline void schmetterling(double* m)
{
    for (int i = 0; i < n; i += 2 * h)
        for (int j = i; j < i + h; ++j)
        {
            const double a = m[j], b = m[j + h];
            m[j] = a + b;
            m[j + h] = a - b;
        }
}

// The unnormalised transform of the first n values, n fixed so every stage runs unrolled.
template <int n>
inline void hadamard(double* m)
{
    schmetterling<1, n>(m);
    schmetterling<2, n>(m);
    if constexpr (n > 4) schmetterling<4, n>(m);
    if constexpr (n > 8) schmetterling<8, n>(m);
}

// Per-line constants of the network as tables.
struct LinienTafel
{
    double modSchritt[lorrowNetz::linienZahl] = {};
    double ringFaktor[lorrowNetz::linienZahl] = {};
    double basis4[lorrowNetz::linienZahl] = {};
    constexpr LinienTafel()
    {
        for (int k = 0; k < lorrowNetz::linienZahl; ++k)
        {
            modSchritt[k] = lorrowNetz::modRate(k) / 48000.0;
            ringFaktor[k] = lorrowNetz::ringFaktor(k);
            basis4[k] = k < 4 ? lorrowNetz::basis4[k] : 0.0;
        }
    }
};
constexpr LinienTafel tafel;
} // namespace

LorrowZustand::LorrowZustand()
    : streckeDaten(std::make_unique<Strecke>()), speicherDaten(new double[(size_t) speicherGroesse]())
{
    speicher.werte = speicherDaten.get();
    speicher.anzahl = speicherGroesse;
    anfang();
}

void LorrowZustand::anfang()
{
    bereit = 0;
    glattRuht = false;
    schreibIndex = vorIndex = schiebIndex = allpassIndex = 0;
    std::fill(std::begin(glatt), std::end(glatt), 0.0);
    lfoPhase = schimmerPhase = 0;
    rueckL = rueckR = 0;
    huelle = 0;
    std::fill(std::begin(schnitt), std::end(schnitt), 0.0);
    linien = LorrowLinien{};
    for (int k = 0; k < lorrowNetz::linienZahl; ++k) linien.lfoPhase[k] = lorrowNetz::startPhase(k);
    std::fill(std::begin(aus), std::end(aus), 0.0);
    stilleAb = lorrowNetz::linienZahl;
    // Both callers leave the delay memory zeroed.
    beschrieben = 0;
    std::fill(std::begin(nullen), std::end(nullen), lorrowNetz::linienLaenge);
}

void LorrowZustand::leeren()
{
    anfang();
    if (speicherSauber) return;
    std::memset(speicherDaten.get(), 0, sizeof(double) * (size_t) speicherGroesse);
    speicherSauber = true;
    ++leerungen;
}

void LorrowZustand::zieleHolen()
{
    for (int i = 0; i < glattZahl; ++i)
    {
        const double ziel = param[glattQuelle[i]];
        if (!(ziel == glattZiel[i])) glattRuht = false;
        glattZiel[i] = ziel;
    }
}

// Both take every helper inline (flatten), so each build computes the whole sample with its
// own instructions; a helper left out of line would run in the plain build, whose products
// and sums round apart where the others fuse them.
VYX_KLONE __attribute__((flatten)) void LorrowZustand::rechne(const double eingang[2], double ausgang[2])
{
    speicherSauber = false;
    zieleHolen();
    schritt(eingang, ausgang);
}

VYX_KLONE __attribute__((flatten)) void LorrowZustand::verarbeite(float* links, float* rechts, int n)
{
    speicherSauber = speicherSauber && n <= 0;
    zieleHolen();   // param holds still for the block
    for (int i = 0; i < n;)
    {
        // The first sample of a block always runs alone: it takes the block's controls.
        const int laenge = i == 0 ? 0 : ruhigeStrecke(n - i);
        if (laenge > 0)
        {
            strecke(links + i, rechts + i, laenge);
            i += laenge;
            continue;
        }
        // Non-finite input would stay in the delay lines forever: it enters as silence.
        double ein[2] = {links[i], rechts[i]};
        if (!std::isfinite(ein[0])) ein[0] = 0.0;
        if (!std::isfinite(ein[1])) ein[1] = 0.0;
        double aus[2];
        schritt(ein, aus);
        links[i] = std::isfinite(aus[0]) ? (float) aus[0] : 0.0f;
        rechts[i] = std::isfinite(aus[1]) ? (float) aus[1] : 0.0f;
        ++i;
    }
}

VYX_INLINE void LorrowZustand::schritt(const double eingang[2], double ausgang[2])
{
    const double xL = eingang[0], xR = eingang[1];
    steuern();
    double sL, sR;
    vorstufe(xL, xR, sL, sR);
    schimmerSchreiben();
    schimmer(sL, sR);
    // 8./9. Network.
    double x[lorrowNetz::linienZahl];
    linienVerstaerkung();
    netzLesen(schreibIndex, x);
    netzRest(sL, sR, x);
    double wetL, wetR;
    abgriff(wetL, wetR);
    ausgangsStufe(ausWerte(), xL, xR, wetL, wetR, ausgang);
    weiter();
}

// Steps 1 to 4: the controls of this sample.
VYX_INLINE void LorrowZustand::steuern()
{
    // 1. Unsmoothed controls.
    st.m1 = (int) std::floor(param[dMode] + 0.5);
    st.m2 = (int) std::floor(param[dMode2] + 0.5);
    st.householder = param[dMatrix] > 0.5;
    st.c = param[dLines] < 0.5 ? 4 : (param[dLines] < 1.5 ? 8 : 16);
    if (st.c != normC)
    {
        normC = st.c;
        tapNorm = std::sqrt(8.0 / st.c);
        netzNorm = 1.0 / std::sqrt((double) st.c);
    }

    // 2. Smoothing; the first sample after a clear takes the targets directly. A step that
    // moves no control is the same for every sample after it while the targets stand, so the
    // smoothing rests from there until a target changes, and so does what follows from the
    // smoothed controls alone (its divisions and roots).
    bool bewegt = !glattRuht;
    if (bereit < 0.5)
    {
        for (int i = 0; i < glattZahl; ++i) glatt[i] = glattZiel[i];
        bereit = 1;
        bewegt = true;
    }
    else if (!glattRuht)
    {
        double neu[glattZahl];
        for (int i = 0; i < glattZahl; ++i) neu[i] = glatt[i] + (glattZiel[i] - glatt[i]) * 0.001;
        glattRuht = std::memcmp(neu, glatt, sizeof neu) == 0;
        std::memcpy(glatt, neu, sizeof neu);
    }
    if (bewegt)
    {
        fest.lfoTiefe = glatt[gLfoDepth] / 100.0;
        fest.groesse = glatt[gSize] / 100.0;
        st.f = glatt[gAmount] / 100.0;
        st.g = glatt[gAmount2] / 100.0;
        st.i = glatt[gShape] / 100.0;
        st.k = std::sqrt(std::max(0.0, 2.0 - 2.0 * std::fabs(st.i - 0.5)));
        st.ring1 = glatt[gRing];
        st.ring2 = glatt[gRing2];
        st.modTiefe = glatt[gModdepth] / 100.0 * 0.003 * rate;
        st.h = glatt[gFreeze];
        fest.vor = klemme(glatt[gPredelay] * 0.001 * rate, 0.0, 60000.0);
        fest.diffusion = klemme(glatt[gDiffusion] / 100.0, 0.0, 1.0);
        fest.schimmer = glatt[gShimmer] / 100.0 * (1.0 - st.h);
        fest.nass = glatt[gWet] / 100.0;
    }

    // 3. Global LFO on one target.
    const double fL = mLfo(glatt[gLfoRate], [](double x) { return 0.05 * std::pow(100.0, x / 100.0); });
    st.lfoSchritt = fL / rate;
    const double v = fest.lfoTiefe * Naeherung::sinZweiPi(lfoPhase);
    lfoPhase = frac(lfoPhase + st.lfoSchritt);
    const double ziel = param[dLfoTarget];
    const double vSize = ziel < 0.5 ? v : 0.0;
    const double vTone = (ziel >= 0.5 && ziel < 1.5) ? v : 0.0;
    const double vShift = ziel >= 1.5 ? v : 0.0;

    // 4. Control values of the network.
    st.j = fest.groesse * (1.0 + 0.12 / std::max(fL, 1.0) * vSize);
    st.t60 = mT60(glatt[gDecay], [](double x) { return 0.3 * std::pow(40.0, x / 100.0) * rate; });
    const double t = klemme(glatt[gTone] + 40.0 * vTone, 0.0, 100.0);
    st.a = mTon(t, [](double x) { return std::exp(-zweiPi * 400.0 * std::pow(40.0, x / 100.0) / rate); });
    st.q = mShift(klemme(glatt[gShift] + 12.0 * vShift, -24.0, 24.0), [](double x) { return std::pow(2.0, x / 12.0); });
    st.schritt = (1.0 - st.q) / 2048.0;

    // The shimmer's interval (step 7).
    const int r = (int) std::floor(param[dShimSt] + 0.5);
    const double intervall = r < 1 ? 12.0 : (r == 1 ? 7.0 : (r == 2 ? -12.0 : 19.0));
    const double b = mSchimmer(intervall, [](double x) { return std::pow(2.0, x / 12.0); });
    st.schimmerSchritt = (1.0 - b) / 2048.0;
}

// Steps 5 and 6: pre-delay and input diffusion; their write positions move on here, as only
// these steps use them.
VYX_INLINE void LorrowZustand::vorstufe(double xL, double xR, double& sL, double& sR)
{
    // 5. Pre-delay; writing first lets a delay of 0 pass the current input.
    const double d = fest.vor;
    ablegen(speicher, vorL + vorIndex, xL);
    ablegen(speicher, vorR + vorIndex, xR);
    const double pv = hinter(vorIndex, d, vorLaenge);
    sL = ringLesen(speicher, vorL, vorLaenge, pv) * (1.0 - st.h);
    sR = ringLesen(speicher, vorR, vorLaenge, pv) * (1.0 - st.h);

    // 6. Input diffusion: four allpasses per channel, crossfaded in by the amount.
    const double diff = fest.diffusion;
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
                ablegen(speicher, ring + allpassIndex, w);
                y = z - gA * w;
            }
            return x + (y - x) * diff;
        };
        sL = kette(sL, allpassL, allpassL_n);
        sR = kette(sR, allpassR, allpassR_n);
    }
    if (++vorIndex >= vorLaenge) vorIndex = 0;
    if (++allpassIndex >= allpassLaenge) allpassIndex = 0;
}

// 7. Shimmer: the previous wet signal into its rings...
VYX_INLINE void LorrowZustand::schimmerSchreiben()
{
    ablegen(speicher, schimmerL + schiebIndex, rueckL);
    ablegen(speicher, schimmerR + schiebIndex, rueckR);
}

// ... and through a two-tap pitch shifter onto the network's inputs (step 8).
VYX_INLINE void LorrowZustand::schimmer(double& eL, double& eR)
{
    schimmerPhase = frac(schimmerPhase + st.schimmerSchritt);
    const double shimGewicht = fest.schimmer;
    // Without shimmer the taps would only be weighted by zero: the ring is kept, the reads skipped.
    if (shimGewicht != 0.0)
    {
        const double p1 = schimmerPhase, p2 = frac(p1 + 0.5);
        const double w1 = sinPi(p1), w2 = sinPi(p2);
        const double q1 = hinter(schiebIndex, p1 * 2048.0 + 1.0, lorrowNetz::schiebLaenge);
        const double q2 = hinter(schiebIndex, p2 * 2048.0 + 1.0, lorrowNetz::schiebLaenge);
        const double shimL = w2 * w2 * ringLesen(speicher, schimmerL, lorrowNetz::schiebLaenge, q2)
                           + w1 * w1 * ringLesen(speicher, schimmerL, lorrowNetz::schiebLaenge, q1);
        const double shimR = w2 * w2 * ringLesen(speicher, schimmerR, lorrowNetz::schiebLaenge, q2)
                           + w1 * w1 * ringLesen(speicher, schimmerR, lorrowNetz::schiebLaenge, q1);
        eL += shimL * shimGewicht;
        eR += shimR * shimGewicht;
    }
}

// 10. Taps from the line outputs, before any filtering.
VYX_INLINE void LorrowZustand::abgriff(double& wetL, double& wetR)
{
    double sumL = 0, sumR = 0;
    for (int k = 0; k < st.c; k += 2) sumL += aus[k];
    for (int k = 1; k < st.c; k += 2) sumR += aus[k];
    wetL = tapNorm * 0.5 * sumL;
    wetR = tapNorm * 0.5 * sumR;
    rueckL = wetL;
    rueckR = wetR;
}

VYX_INLINE LorrowZustand::AusWerte LorrowZustand::ausWerte()
{
    AusWerte a;
    a.gain = mGain(param[dGain], [](double x) { return std::pow(10.0, x / 20.0); });
    a.cl = mTief(glatt[gLowcut], [](double x) { return std::exp(-zweiPi * klemme(x, 1.0, 21600.0) / rate); });
    a.ch = mHoch(glatt[gHighcut], [](double x) { return std::exp(-zweiPi * klemme(x, 1.0, 21600.0) / rate); });
    a.tief = glatt[gLowcut] > 20.5;
    a.hoch = glatt[gHighcut] < 19999.0;
    a.duck = glatt[gDuck];
    a.breite = glatt[gWidth];
    a.nass = fest.nass;
    a.begrenzen = param[dLimit] > 0.5;
    return a;
}

// Steps 11 to 15 on the taps of one sample.
VYX_INLINE void LorrowZustand::ausgangsStufe(const AusWerte& a, double xL, double xR, double wetL, double wetR, double ausgang[2])
{
    // 11. Low cut, 12. high cut: both always run so switching them in is seamless.
    const double cl = a.cl, ch = a.ch;
    const bool tief = a.tief, hoch = a.hoch;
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
    double duckGain = 1.0;
    // The level only matters with some ducking; its logarithm is the costliest call per sample.
    if (a.duck != 0.0)
    {
        const double pegel = klemme((20.0 * std::log10(huelle + 1e-9) + 36.0) / 24.0, 0.0, 1.0);
        const double duckBasis = 1.0 - pegel * a.duck / 100.0;
        duckGain = duckBasis * duckBasis;
    }

    // 14. Width and mix; the output gain acts on the wet part only.
    const double mid = (wetL + wetR) * 0.5;
    const double side = (wetL - wetR) * 0.5 * a.breite / 100.0;
    const double w = a.nass;
    const double nass = w * a.gain * duckGain;
    double outL = (mid + side) * nass + (1.0 - w) * xL;
    double outR = (mid - side) * nass + (1.0 - w) * xR;

    // 15. Soft limiter above 0.8, never beyond 1.
    if (a.begrenzen)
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
}

// 16. Advance the write positions of the network, the shimmer and the shifters.
VYX_INLINE void LorrowZustand::weiter()
{
    if (++schreibIndex >= lorrowNetz::linienLaenge) schreibIndex = 0;
    if (++schiebIndex >= lorrowNetz::schiebLaenge) schiebIndex = 0;
}

int LorrowZustand::ruhigeStrecke(int rest) const
{
    if (!(bereit >= 0.5) || !glattRuht || fest.lfoTiefe != 0.0 || fest.schimmer != 0.0) return 0;
    // A read of sample i of the stretch lies at least the line's length less the modulation
    // depth behind that sample's write position, and reads the value there and the next one:
    // it stays before the stretch's first write while i + 2 is within that distance.
    const double* basisC = st.c == 4 ? tafel.basis4 : lorrowNetz::basis;
    double kuerzeste = 1e300;
    for (int k = 0; k < st.c; ++k) kuerzeste = std::min(kuerzeste, klemme(basisC[k] * st.j, 64.0, 100000.0));
    // The sine of the modulation may pass 1 by a few units of the last place.
    const double frei = kuerzeste - st.modTiefe * 1.000001 - 3.0;
    int n = std::min(rest, streckeMax);
    if (frei < n) n = frei > 0 ? (int) frei : 0;
    return n >= 8 ? n : 0;
}

VYX_INLINE void LorrowZustand::strecke(float* links, float* rechts, int n)
{
    Strecke& s = *streckeDaten;
    // Pass 1: the inputs, pre-delay, diffusion and the network's reads.
    double schreib = schreibIndex;
    for (int i = 0; i < n; ++i)
    {
        double xL = links[i], xR = rechts[i];
        if (!std::isfinite(xL)) xL = 0.0;
        if (!std::isfinite(xR)) xR = 0.0;
        s.xL[i] = xL;
        s.xR[i] = xR;
        // The global LFO turns without a depth.
        lfoPhase = frac(lfoPhase + st.lfoSchritt);
        double sL, sR;
        vorstufe(xL, xR, sL, sR);
        schimmer(sL, sR);
        s.eL[i] = sL;
        s.eR[i] = sR;
        netzLesen(schreib, s.x[i]);
        if (++schreib >= lorrowNetz::linienLaenge) schreib = 0;
    }
    // Pass 2: the network and its taps, sample by sample.
    for (int i = 0; i < n; ++i)
    {
        schimmerSchreiben();
        netzRest(s.eL[i], s.eR[i], s.x[i]);
        abgriff(s.wetL[i], s.wetR[i]);
        weiter();
    }
    // Pass 3: the output stages.
    const AusWerte a = ausWerte();
    for (int i = 0; i < n; ++i)
    {
        double aus[2];
        ausgangsStufe(a, s.xL[i], s.xR[i], s.wetL[i], s.wetR[i], aus);
        links[i] = std::isfinite(aus[0]) ? (float) aus[0] : 0.0f;
        rechts[i] = std::isfinite(aus[1]) ? (float) aus[1] : 0.0f;
    }
}

// One stage of kind art on the first st.c lines' values x, with that stage's fields.
VYX_INLINE void LorrowZustand::stufe(int art, double menge, double ringHz, double* ringPhase, double* rect,
                                     double* schiebPhase, double schiebBasis, bool hochpass, double* x)
{
    using namespace lorrowNetz;
    const int c = st.c;
    const double a = menge;
    switch (art)
    {
        case 1:
        {
            const double drive = 1.0 + 7.0 * menge;
            for (int k = 0; k < c; ++k) x[k] = Naeherung::tanh(x[k] * drive) / drive;
            break;
        }
        case 2:
        {
            const double sqrt2 = std::sqrt(2.0);
            for (int k = 0; k < c; ++k)
            {
                const double phase = frac(ringPhase[k] + ringHz * tafel.ringFaktor[k] / 48000.0);
                ringPhase[k] = phase;
                x[k] = Naeherung::sinZweiPi(phase) * sqrt2 * x[k] * a + (1.0 - a) * x[k];
            }
            break;
        }
        case 3:
            if (hochpass)
                for (int k = 0; k < c; ++k)
                {
                    linien.hp2[k] += (x[k] - linien.hp2[k]) * 0.1;
                    x[k] -= linien.hp2[k];
                }
            for (int k = 0; k < c; ++k)
            {
                const double v = x[k];
                const double rr = rectAntiAlias(v, rect[k]);
                rect[k] = v;
                x[k] = ((1.0 - st.i) * v + st.i * rr) * st.k * a + (1.0 - a) * v;
            }
            break;
        case 4:
        {
            // Every line writes its own ring first: a tap one sample behind may read it.
            for (int k = 0; k < c; ++k) ablegen(speicher, schiebBasis + k * (double) schiebLaenge + schiebIndex, x[k]);
            for (int k = 0; k < c; ++k)
            {
                const double ring = schiebBasis + k * (double) schiebLaenge;
                const double phase = frac(schiebPhase[k] + st.schritt);
                schiebPhase[k] = phase;
                const double p1 = phase, p2 = frac(p1 + 0.5);
                const double t1 = ringLesen(speicher, ring, schiebLaenge, hinter(schiebIndex, p1 * 2048.0 + 1.0, schiebLaenge));
                const double t2 = ringLesen(speicher, ring, schiebLaenge, hinter(schiebIndex, p2 * 2048.0 + 1.0, schiebLaenge));
                const double verschoben = sinPi(p2) * t2 + sinPi(p1) * t1;
                x[k] = verschoben * a + (1.0 - a) * x[k];
            }
            break;
        }
        default: break;
    }
}

// Loop gains 10^(-3 L / T60), renewed only when one of their inputs moved.
VYX_INLINE void LorrowZustand::linienVerstaerkung()
{
    using namespace lorrowNetz;
    const int c = st.c;
    const double* basisC = c == 4 ? tafel.basis4 : basis;
    if (st.j != gainJ || st.t60 != gainT60 || c != gainC)
    {
        gainJ = st.j;
        gainT60 = st.t60;
        gainC = c;
        for (int k = 0; k < c; ++k)
        {
            const double laenge = klemme(basisC[k] * st.j, 64.0, 100000.0);
            linieGain[k] = Naeherung::expNegativ(-3.0 * laenge / st.t60 * 2.302585092994045684);
        }
    }
}

// The modulated read positions of the sample whose write position is schreib, and the reads.
VYX_INLINE void LorrowZustand::netzLesen(double schreib, double* x)
{
    using namespace lorrowNetz;
    const int c = st.c;
    const double* basisC = c == 4 ? tafel.basis4 : basis;
    LorrowLinien& li = linien;

    // Modulated read positions, then the reads.
    double mod[linienZahl];
    if (st.modTiefe != 0.0)
        for (int k = 0; k < c; ++k) mod[k] = Naeherung::sinZweiPi(li.lfoPhase[k]);
    else
        for (int k = 0; k < c; ++k) mod[k] = 0.0;
    for (int k = 0; k < c; ++k) li.lfoPhase[k] = frac(li.lfoPhase[k] + tafel.modSchritt[k]);
    int32_t j0[linienZahl], j1[linienZahl];
    double anteil[linienZahl];
    for (int k = 0; k < c; ++k)
    {
        const double laenge = klemme(basisC[k] * st.j, 64.0, 100000.0);
        const double p = hinter(schreib, mod[k] * st.modTiefe + laenge, linienLaenge);
        const double i0 = std::floor(p);
        const double i1 = i0 + 1, i1Rund = i1 - linienLaenge;
        const double j = i1 >= linienLaenge ? i1Rund : i1;
        const double ring = (double) k * linienLaenge;
        j0[k] = speicher.stelle(ring + i0);
        j1[k] = speicher.stelle(ring + j);
        anteil[k] = p - i0;
    }
    for (int k = 0; k < c; ++k)
    {
        const double a = speicher.werte[j0[k]];
        x[k] = a + (speicher.werte[j1[k]] - a) * anteil[k];
    }
}

// The rest of the network on the reads x: damping, decay, the two stages, the DC blocker and
// soft clip, the matrix and the write-back with the inputs eL and eR.
VYX_INLINE void LorrowZustand::netzRest(double eL, double eR, double* x)
{
    using namespace lorrowNetz;
    const int c = st.c;
    LorrowLinien& li = linien;

    // Damping, then decay or freeze.
    for (int k = 0; k < c; ++k)
    {
        li.daempfer[k] = (1.0 - st.a) * x[k] + st.a * li.daempfer[k];
        const double g = linieGain[k];
        x[k] = li.daempfer[k] * ((1.0 - g) * st.h + g);
    }

    stufe(st.m1, st.f, st.ring1, li.ring1Phase, li.rect1, li.schieb1Phase, schieb1, false, x);
    // The second stage's rectifier sees a high-passed signal.
    stufe(st.m2, st.g, st.ring2, li.ring2Phase, li.rect2, li.schieb2Phase, schieb2, true, x);

    for (int k = 0; k < c; ++k)
    {
        const double y = x[k] - li.dcEin[k] + 0.995 * li.dcAus[k];
        li.dcEin[k] = x[k];
        li.dcAus[k] = y;
        aus[k] = Naeherung::tanh(y);
    }
    // Only active lines write these: the others are cleared once when the line count drops.
    if (c != stilleAb)
    {
        for (int k = c; k < linienZahl; ++k)
        {
            li.daempfer[k] = li.dcEin[k] = li.dcAus[k] = 0;
            aus[k] = 0;
        }
        // Lines that wrote until now start their run of zeros.
        for (int k = c; k < std::min(stilleAb, beschrieben); ++k) nullen[k] = 0;
        stilleAb = c;
    }
    beschrieben = std::max(beschrieben, c);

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
        // Butterflies over the active places only: the inactive lines' zeros would stay zeros.
        if (c == 4) hadamard<4>(m);
        else if (c == 8) hadamard<8>(m);
        else hadamard<16>(m);
        for (int k = 0; k < c; ++k) m[k] *= netzNorm;
    }

    const double halb[2] = {0.5 * eL, 0.5 * eR};
    const int32_t w = (int32_t) schreibIndex;
    for (int k = 0; k < c; ++k) speicher.werte[k * linienLaenge + w] = m[k] + halb[k & 1];
    // A silent line writes zeros until its whole ring holds them; after that they change nothing.
    for (int k = c; k < linienZahl; ++k)
        if (nullen[k] < linienLaenge)
        {
            speicher.werte[k * linienLaenge + w] = 0.0;
            ++nullen[k];
        }
}

} // namespace vyxquib
