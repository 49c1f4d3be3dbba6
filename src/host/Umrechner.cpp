#include "Umrechner.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include "modul/VektorKlone.h"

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
    tafel = UmrechnerTafel::fuer(einRate, ausRate);
    schritt = tafel->schritt;
    grenze = tafel->grenze;
    halbeLaenge = tafel->halbeLaenge;
    const int L = halbeLaenge;
    taps = tafel->taps;
    genauPhasen = tafel->genauPhasen;
    gruppen = tafel->gruppen.get();
    // A step of whole 1024ths (2x and 1/2x) keeps every position a multiple of 1/1024 that
    // doubles hold exactly, so many steps at once land where one at a time would.
    schrittGenau = schritt < 1024.0 && std::floor(schritt * 1024.0) == schritt * 1024.0;
    ausgeben = &Umrechner::ausgebenStandard;
#if defined(__GNUC__) && defined(__x86_64__) && !defined(__clang__)
    __builtin_cpu_init();
    if (__builtin_cpu_supports("x86-64-v4")) ausgeben = &Umrechner::ausgebenV4;
    else if (__builtin_cpu_supports("x86-64-v3")) ausgeben = &Umrechner::ausgebenV3;
#endif
    maxBlock = std::max(1, block);
    umfang = maxBlock + 2 * L + 4104;
    vorne = (gruppen ? gruppen->rueckgriff : 0) + 1;
    hinten = (gruppen ? gruppen->spanne : 0) + 4;
    fenster = std::min(umfang, 1024 + maxBlock);
    const size_t laenge = (size_t) (vorne + umfang + hinten);
    verlaufL.assign(laenge, 0.0f);
    verlaufR.assign(laenge, 0.0f);
    zuruecksetzen();
}

void Umrechner::zuruecksetzen()
{
    std::fill(verlaufL.begin(), verlaufL.end(), 0.0f);
    std::fill(verlaufR.begin(), verlaufR.end(), 0.0f);
    basis = vorne;
    gefuellt = halbeLaenge;
    position = halbeLaenge;
}

void Umrechner::platzSchaffen(int m)
{
    // Moving back costs the kept samples, so it waits until at least as many (and a few
    // hundred) have been dropped: the history then stays within a few kilobytes.
    const int frei = basis - vorne;
    if (frei == 0 || (frei + gefuellt + m <= fenster && frei < std::max(vorne + gefuellt, 256)))
        return;
    const size_t zahl = (size_t) (vorne + gefuellt);
    std::memmove(verlaufL.data(), verlaufL.data() + (basis - vorne), sizeof(float) * zahl);
    std::memmove(verlaufR.data(), verlaufR.data() + (basis - vorne), sizeof(float) * zahl);
    basis = vorne;
}

int Umrechner::verarbeite(const float* einL, const float* einR, int anzahl, float* ausL, float* ausR, int maxAus)
{
    if (verlaufL.empty() || anzahl < 0)
        return 0;
    const int L = halbeLaenge;
    int erzeugt = 0;
    int gelesen = 0;
    bool weiter = true;
    while (weiter)
    {
        const int raum = umfang - gefuellt;
        if (raum > 0 && gelesen < anzahl)
        {
            const int m = std::min(raum, anzahl - gelesen);
            platzSchaffen(m);
            float* zl = verlaufL.data() + basis + gefuellt;
            float* zr = verlaufR.data() + basis + gefuellt;
            std::memcpy(zl, einL + gelesen, sizeof(float) * (size_t) m);
            std::memcpy(zr, einR + gelesen, sizeof(float) * (size_t) m);
            std::fill_n(zl + m, hinten, 0.0f);
            std::fill_n(zr + m, hinten, 0.0f);
            gefuellt += m;
            gelesen += m;
        }
        erzeugt = (this->*ausgeben)(erzeugt, maxAus, ausL, ausR);
        const int k = (int) position - L;
        if (k >= 1)
        {
            const int behalten = gefuellt - k;
            basis += std::min(k, gefuellt);
            gefuellt = std::max(0, behalten);
            position -= k;
        }
        // Stop when all input is in; also when neither input nor output can move (the
        // caller gave too little output room), so a call never loops.
        weiter = gelesen < anzahl && (umfang - gefuellt > 0);
    }
    return erzeugt;
}

int Umrechner::eingabenFuer(int ausgaben) const
{
    if (ausgaben <= 0)
        return 0;
    // The last of the outputs can be written once its taps are in.
    return std::max(0, (int) positionNach(position, ausgaben - 1) + halbeLaenge + 1 - gefuellt);
}

VYX_INLINE double Umrechner::positionNach(double von, int schritte) const
{
    if (schrittGenau)
        return von + schritte * schritt;
    for (int k = 0; k < schritte; ++k)
        von += schritt;
    return von;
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
        const float* xl = verlaufL.data() + basis + (i - L + 1);
        const float* xr = verlaufR.data() + basis + (i - L + 1);
        V sL = {}, sR = {};
        float summeL = 0.0f, summeR = 0.0f;
        int t = 0;
        if (genauPhasen > 0)
        {
            const float* w = tafel->genau.data() + (size_t) ph * (size_t) taps;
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
            const float* a = tafel->phasen.data() + (size_t) j0 * (size_t) taps;
            const float* d = tafel->phasenSchritt.data() + (size_t) j0 * (size_t) taps;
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

namespace
{
// Where the group holding the next output starts and how many of its outputs can be
// computed now.
struct GruppenPlan
{
    const float* w = nullptr;   // the group's matrix
    int i0 = 0;                 // the group's first input sample
    int zurueck = 0;            // outputs of the group before the next one
    int n = 0;                  // outputs that can be computed now
    double pos = 0.0;           // the position after them
};
} // namespace

template <bool breit>
VYX_INLINE int Umrechner::ausgebenGruppenT(int erzeugt, int maxAus, float* ausL, float* ausR)
{
    constexpr int B = GruppenTafel::breite;
    static_assert(2 * sizeof(F8) == B * sizeof(float) && sizeof(F16) == B * sizeof(float));
    const GruppenTafel& tafel = *gruppen;
    const int L = halbeLaenge, q = genauPhasen, G = tafel.ausgaben, S = tafel.zeilen;
    const float* vl = verlaufL.data() + basis;
    const float* vr = verlaufR.data() + basis;
    // The group of the output at position with room for raum outputs (the first of them
    // computable).
    auto planen = [&](double position, int raum) {
        // The next output's sample and phase, taken as the single-output path takes them.
        int i = (int) position;
        int ph = (int) ((position - i) * q + 0.5);
        if (ph >= q)
        {
            ++i;
            ph = 0;
        }
        // Its group starts a few outputs back (written by an earlier call) on an aligned
        // phase. How many of the group's outputs can be computed now: the position steps
        // exactly as it would one output at a time, and when the group's last output can
        // be computed so can all before it.
        const GruppenTafel::Anfang& a = tafel.anfang(ph);
        const int frei = std::min(G - a.zurueck, raum);
        GruppenPlan g;
        double pos = positionNach(position, frei - 1);
        int n = frei;
        if ((int) pos + L < gefuellt)
            pos += schritt;
        else
        {
            pos = position;
            n = 0;
            do
            {
                pos += schritt;
                ++n;
            } while (n < frei && (int) pos + L < gefuellt);
        }
        g.w = tafel.matrix(a.matrix);
        g.i0 = i - a.vorlauf;
        g.zurueck = a.zurueck;
        g.n = n;
        g.pos = pos;
        return g;
    };
    while (erzeugt < maxAus && (int) position + L < gefuellt)
    {
        const GruppenPlan g = planen(position, maxAus - erzeugt);
        const float* xl = vl + (g.i0 - L + 1);
        const float* xr = vr + (g.i0 - L + 1);
        float fl[B], fr[B];
        if constexpr (breit)
        {
            // A row is one vector of sixteen outputs; the input sample is broadcast from memory.
            F16 sL = {}, sR = {};
#pragma GCC unroll 4
            for (int s = 0; s < S; ++s)
            {
                F16 w16;
                laden(w16, g.w + (size_t) s * B);
                sL += xl[s] * w16;
                sR += xr[s] * w16;
            }
            std::memcpy(fl, &sL, sizeof sL);
            std::memcpy(fr, &sR, sizeof sR);
        }
        else
        {
            // Two whole groups in a row on the same matrix (the usual case once the phases
            // are aligned) run side by side: each sum takes its rows in the same order, and
            // the two groups' eight sums hide each other's latency.
            if (g.zurueck == 0 && g.n == G && erzeugt + G + B <= maxAus && (int) g.pos + L < gefuellt)
            {
                const GruppenPlan h = planen(g.pos, maxAus - erzeugt - G);
                if (h.zurueck == 0 && h.n == G && h.w == g.w)
                {
                    const float* yl = vl + (h.i0 - L + 1);
                    const float* yr = vr + (h.i0 - L + 1);
                    F8 uL = {}, oL = {}, uR = {}, oR = {}, uL2 = {}, oL2 = {}, uR2 = {}, oR2 = {};
#pragma GCC unroll 2
                    for (int s = 0; s < S; ++s)
                    {
                        F8 w0, w1;
                        laden(w0, g.w + (size_t) s * B);
                        laden(w1, g.w + (size_t) s * B + 8);
                        const float x = xl[s], y = xr[s], x2 = yl[s], y2 = yr[s];
                        uL += x * w0;
                        oL += x * w1;
                        uR += y * w0;
                        oR += y * w1;
                        uL2 += x2 * w0;
                        oL2 += x2 * w1;
                        uR2 += y2 * w0;
                        oR2 += y2 * w1;
                    }
                    // Whole rows: the first group's lanes past G are the second's to overwrite.
                    std::memcpy(ausL + erzeugt, &uL, sizeof uL);
                    std::memcpy(ausL + erzeugt + 8, &oL, sizeof oL);
                    std::memcpy(ausR + erzeugt, &uR, sizeof uR);
                    std::memcpy(ausR + erzeugt + 8, &oR, sizeof oR);
                    std::memcpy(ausL + erzeugt + G, &uL2, sizeof uL2);
                    std::memcpy(ausL + erzeugt + G + 8, &oL2, sizeof oL2);
                    std::memcpy(ausR + erzeugt + G, &uR2, sizeof uR2);
                    std::memcpy(ausR + erzeugt + G + 8, &oR2, sizeof oR2);
                    erzeugt += 2 * G;
                    position = h.pos;
                    continue;
                }
            }
            // A row is two vectors of eight outputs: one broadcast input sample feeds both.
            F8 uL = {}, oL = {}, uR = {}, oR = {};
#pragma GCC unroll 4
            for (int s = 0; s < S; ++s)
            {
                F8 w0, w1;
                laden(w0, g.w + (size_t) s * B);
                laden(w1, g.w + (size_t) s * B + 8);
                const float x = xl[s], y = xr[s];
                uL += x * w0;
                oL += x * w1;
                uR += y * w0;
                oR += y * w1;
            }
            std::memcpy(fl, &uL, sizeof uL);
            std::memcpy(fl + 8, &oL, sizeof oL);
            std::memcpy(fr, &uR, sizeof uR);
            std::memcpy(fr + 8, &oR, sizeof oR);
        }
        // Whole rows where the room allows: lanes past n land beyond what is returned.
        if (g.zurueck == 0 && erzeugt + B <= maxAus)
        {
            std::memcpy(ausL + erzeugt, fl, sizeof fl);
            std::memcpy(ausR + erzeugt, fr, sizeof fr);
        }
        else
            for (int l = 0; l < g.n; ++l)
            {
                ausL[erzeugt + l] = fl[g.zurueck + l];
                ausR[erzeugt + l] = fr[g.zurueck + l];
            }
        erzeugt += g.n;
        position = g.pos;
    }
    return erzeugt;
}

int Umrechner::ausgebenStandard(int erzeugt, int maxAus, float* ausL, float* ausR)
{
    return gruppen ? ausgebenGruppenT<false>(erzeugt, maxAus, ausL, ausR) : ausgebenT<F4>(erzeugt, maxAus, ausL, ausR);
}

#if defined(__GNUC__) && defined(__x86_64__) && !defined(__clang__)
#define VYX_ZIEL(arch) __attribute__((target(arch)))
#else
#define VYX_ZIEL(arch)
#endif

VYX_ZIEL("arch=x86-64-v3") int Umrechner::ausgebenV3(int erzeugt, int maxAus, float* ausL, float* ausR)
{
    return gruppen ? ausgebenGruppenT<false>(erzeugt, maxAus, ausL, ausR) : ausgebenT<F8>(erzeugt, maxAus, ausL, ausR);
}
VYX_ZIEL("arch=x86-64-v4") int Umrechner::ausgebenV4(int erzeugt, int maxAus, float* ausL, float* ausR)
{
    return gruppen ? ausgebenGruppenT<true>(erzeugt, maxAus, ausL, ausR) : ausgebenT<F16>(erzeugt, maxAus, ausL, ausR);
}

} // namespace vyxvst
