#include <algorithm>
#include <cmath>
#include <cstring>

#include "PyrrelRender.h"
#include "PyrrelVektor.h"
#include "modul/Naeherung.h"
#include "modul/VektorKlone.h"

// The vector type below stays inside this file; its ABI does not cross it.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace vyxpyrrel
{
namespace
{
typedef float F8 __attribute__((vector_size(32)));

VYX_INLINE F8 laden(const float* p) { return vektorLaden<F8>(p); }
VYX_INLINE void speichern(float* p, F8 v) { vektorAblegen(p, v); }
typedef float F4 __attribute__((vector_size(16)));

// Each vector's lanes summed as ((v0 + v4) + (v1 + v5)) + ((v2 + v6) + (v3 + v7)), the four
// sums side by side.
VYX_INLINE F4 summen4(F8 a, F8 b, F8 c, F8 d)
{
    const auto halb = [](F8 v) { return __builtin_shufflevector(v, v, 0, 1, 2, 3) + __builtin_shufflevector(v, v, 4, 5, 6, 7); };
    const F4 ha = halb(a), hb = halb(b), hc = halb(c), hd = halb(d);
    const F4 ab = __builtin_shufflevector(ha, hb, 0, 2, 4, 6) + __builtin_shufflevector(ha, hb, 1, 3, 5, 7);
    const F4 cd = __builtin_shufflevector(hc, hd, 0, 2, 4, 6) + __builtin_shufflevector(hc, hd, 1, 3, 5, 7);
    return __builtin_shufflevector(ab, cd, 0, 2, 4, 6) + __builtin_shufflevector(ab, cd, 1, 3, 5, 7);
}

// summen4 of two samples' vectors at once, the first's sums in lanes 0..3, the second's in
// 4..7: each half of the vectors takes the steps that summen4 takes on one sample.
VYX_INLINE F8 summen4Paar(const F8 (&x)[4], const F8 (&y)[4])
{
    F8 h[4];
    for (int j = 0; j < 4; ++j)
        h[j] = __builtin_shufflevector(x[j], y[j], 0, 1, 2, 3, 8, 9, 10, 11) + __builtin_shufflevector(x[j], y[j], 4, 5, 6, 7, 12, 13, 14, 15);
    const auto paare = [](F8 u, F8 v) {
        return __builtin_shufflevector(u, v, 0, 2, 8, 10, 4, 6, 12, 14) + __builtin_shufflevector(u, v, 1, 3, 9, 11, 5, 7, 13, 15);
    };
    return paare(paare(h[0], h[1]), paare(h[2], h[3]));
}
typedef double D4 __attribute__((vector_size(32)));

// The kit's sinZweiPi of four angles (radians) and of them plus a quarter turn, in double
// and as floats. On vector lanes its choices are a comparison and a blend each, where a
// loop of its scalar form compiles them into twice as many steps.
VYX_INLINE void cosSin(const double* winkel, double* cosD, double* sinD, float* cos, float* sin)
{
    using N = vyxquib::Naeherung;
    constexpr double proUmlauf = 1.0 / (2.0 * M_PI);
    D4 w;
    std::memcpy(&w, winkel, sizeof w);
    const D4 u = w * proUmlauf;
    const D4 c = N::sinZweiPiBahnen(u + 0.25), s = N::sinZweiPiBahnen(u);
    std::memcpy(cosD, &c, sizeof c);
    std::memcpy(sinD, &s, sizeof s);
    const F4 cf = __builtin_convertvector(c, F4), sf = __builtin_convertvector(s, F4);
    std::memcpy(cos, &cf, sizeof cf);
    std::memcpy(sin, &sf, sizeof sf);
}

// A phasor turned on in double lies within this of the kit's sines of its angle: each turn
// adds a few units in the last place (the products, the phase's sum and wrap, the step's
// own turn), some 2e-14 over partialVorrat turns of long glides, far below this bound.
constexpr double zeigerFehler = 0x1p-36;
typedef int32_t I8 __attribute__((vector_size(32)));
typedef int64_t L4 __attribute__((vector_size(32)));

VYX_INLINE D4 ladenD4(const double* p)
{
    D4 x;
    std::memcpy(&x, p, sizeof x);
    return x;
}
VYX_INLINE void ablegenD4(double* p, D4 x) { std::memcpy(p, &x, sizeof x); }
VYX_INLINE F8 alsF8(D4 a, D4 b)
{
    return __builtin_shufflevector(__builtin_convertvector(a, F4), __builtin_convertvector(b, F4), 0, 1, 2, 3, 4, 5, 6, 7);
}
VYX_INLINE I8 alsI8(L4 a, L4 b)
{
    typedef int32_t J4 __attribute__((vector_size(16)));
    return __builtin_shufflevector(__builtin_convertvector(a, J4), __builtin_convertvector(b, J4), 0, 1, 2, 3, 4, 5, 6, 7);
}
VYX_INLINE bool keine(I8 m)
{
    uint64_t t[4];
    std::memcpy(t, &m, sizeof t);
    return (t[0] | t[1] | t[2] | t[3]) == 0;
}

// Turns eight double phasors (c, s) by (dc, ds) and writes them with their floats where
// every value within zeigerFehler of them rounds to the same float; a lane in bleibt keeps
// its float, one in zweifel counts as unsure. Returns the unsure lanes, whose sines the
// caller takes.
VYX_INLINE I8 weiterDrehen(double* cD, double* sD, const D4 (&dc)[2], const D4 (&ds)[2], float* cF, float* sF, I8 bleibt, I8 zweifel)
{
    D4 cn[2], sn[2];
    for (int h = 0; h < 2; ++h)
    {
        const D4 c = ladenD4(cD + 4 * h), s = ladenD4(sD + 4 * h);
        cn[h] = c * dc[h] - s * ds[h];
        sn[h] = s * dc[h] + c * ds[h];
        ablegenD4(cD + 4 * h, cn[h]);
        ablegenD4(sD + 4 * h, sn[h]);
    }
    const F8 cu = alsF8(cn[0] - zeigerFehler, cn[1] - zeigerFehler), co = alsF8(cn[0] + zeigerFehler, cn[1] + zeigerFehler);
    const F8 su = alsF8(sn[0] - zeigerFehler, sn[1] - zeigerFehler), so = alsF8(sn[0] + zeigerFehler, sn[1] + zeigerFehler);
    speichern(cF, bleibt ? laden(cF) : cu);
    speichern(sF, bleibt ? laden(sF) : su);
    return (((cu != co) | (su != so)) & ~bleibt) | zweifel;
}

// cos and sin of a small angle d (|d| <= 1/32) to double precision: the series' first terms
// left out are below 1e-19.
VYX_INLINE void kleinCosSin(D4 d, D4& c, D4& s)
{
    const D4 d2 = d * d;
    s = d - d * d2 * (1.0 / 6.0 - d2 * (1.0 / 120.0 - d2 * (1.0 / 5040.0)));
    c = 1.0 - d2 * (0.5 - d2 * (1.0 / 24.0 - d2 * (1.0 / 720.0 - d2 * (1.0 / 40320.0))));
}
} // namespace

VYX_KLONE void partialeSetzen(PyrrelPartialZeiger& z, const double* neueSchritte)
{
    constexpr double zweiPi = 2.0 * M_PI, proUmlauf = 1.0 / (2.0 * M_PI);
    const double n = z.seitSetzen;
    // One sample on from the last setting the double phasors turn on by their steps'
    // double turns, and new steps' turns follow from the old ones by the small change:
    // where every rounding of theirs is certain, those are the floats that the sines give.
    // The sines are taken where one is unsure, and every partialVorrat settings.
    const bool folgt = z.doppeltZuege < partialVorrat;
    const int weiter = z.seitSetzen == 1 && folgt ? z.doppeltGruppen : 0;
    for (int k = 0; k < partialZahl; k += 4)
    {
        D4 ph, schritt;
        std::memcpy(&ph, z.phase + k, sizeof ph);
        std::memcpy(&schritt, z.schritt + k, sizeof schritt);
        ph += n * schritt;
        D4 umlauf = ph * proUmlauf;
        for (int i = 0; i < 4; ++i) umlauf[i] = std::floor(umlauf[i]);
        ph -= zweiPi * umlauf;
        ph = ph >= zweiPi ? ph - zweiPi : (ph < 0.0 ? ph + zweiPi : ph);
        std::memcpy(z.phase + k, &ph, sizeof ph);
    }
    z.seitSetzen = 0;
    z.vorratRest = 0;
    int gruppen = z.gruppen;
    if (neueSchritte)
    {
        int bewegt = partialZahl;
        while (bewegt > 0 && neueSchritte[bewegt - 1] == 0.0) --bewegt;
        gruppen = (bewegt + 7) / 8;
    }
    const auto sinus = [](const double* winkel, double* cD, double* sD, float* c, float* s) {
        cosSin(winkel, cD, sD, c, s);
        cosSin(winkel + 4, cD + 4, sD + 4, c + 4, s + 4);
    };
    // The unsure lanes of each group, and of all: seldom any, so that one test covers them.
    I8 zweifel[partialZahl / 8], zweifelAlle = {};
    const int gedreht = std::min(weiter, gruppen);
    for (int g = 0; g < gedreht; ++g)
    {
        const int k = 8 * g;
        const D4 dc[2] = {ladenD4(z.drehCosD + k), ladenD4(z.drehCosD + k + 4)};
        const D4 ds[2] = {ladenD4(z.drehSinD + k), ladenD4(z.drehSinD + k + 4)};
        const I8 steht = alsI8(ladenD4(z.schritt + k) == 0.0, ladenD4(z.schritt + k + 4) == 0.0);
        zweifel[g] = weiterDrehen(z.cosD + k, z.sinD + k, dc, ds, z.cos + k, z.sin + k, steht, I8{});
        zweifelAlle |= zweifel[g];
    }
    if (!keine(zweifelAlle))
        for (int g = 0; g < gedreht; ++g)
            if (!keine(zweifel[g])) sinus(z.phase + 8 * g, z.cosD + 8 * g, z.sinD + 8 * g, z.cos + 8 * g, z.sin + 8 * g);
    for (int k = 8 * gedreht; k < 8 * gruppen; k += 8) sinus(z.phase + k, z.cosD + k, z.sinD + k, z.cos + k, z.sin + k);
    bool genau = gedreht == 0;
    if (neueSchritte)
    {
        const int alt = folgt ? std::min(z.doppeltGruppen, gruppen) : 0;
        zweifelAlle = I8{};
        for (int g = 0; g < alt; ++g)
        {
            const int k = 8 * g;
            D4 dc[2], ds[2], d[2];
            for (int h = 0; h < 2; ++h)
            {
                d[h] = ladenD4(neueSchritte + k + 4 * h) - ladenD4(z.schritt + k + 4 * h);
                kleinCosSin(d[h], dc[h], ds[h]);
            }
            const I8 gleich = alsI8(d[0] == 0.0, d[1] == 0.0);
            const I8 gross = alsI8((d[0] > 1.0 / 32) | (d[0] < -1.0 / 32), (d[1] > 1.0 / 32) | (d[1] < -1.0 / 32));
            zweifel[g] = weiterDrehen(z.drehCosD + k, z.drehSinD + k, dc, ds, z.drehCos + k, z.drehSin + k, gleich, gross);
            zweifelAlle |= zweifel[g];
        }
        if (!keine(zweifelAlle))
            for (int g = 0; g < alt; ++g)
                if (!keine(zweifel[g]))
                    sinus(neueSchritte + 8 * g, z.drehCosD + 8 * g, z.drehSinD + 8 * g, z.drehCos + 8 * g, z.drehSin + 8 * g);
        for (int k = 8 * alt; k < 8 * gruppen; k += 8) sinus(neueSchritte + k, z.drehCosD + k, z.drehSinD + k, z.drehCos + k, z.drehSin + k);
        genau = genau && alt == 0;
        z.gruppen = gruppen;
        for (int k = 0; k < partialZahl; ++k) z.schritt[k] = neueSchritte[k];
    }
    else if (genau && z.doppeltZuege > 0)
        // The phasors came from their sines, the steps' turns may still carry turns of their
        // own: they come from their sines too, so that the count starts again for both.
        for (int k = 0; k < 8 * gruppen; k += 8) sinus(z.schritt + k, z.drehCosD + k, z.drehSinD + k, z.drehCos + k, z.drehSin + k);
    z.doppeltZuege = genau ? 0 : z.doppeltZuege + 1;
    z.doppeltGruppen = z.gruppen;
}

// One sample's turn of a group's phasors; returns the new sines.
VYX_INLINE F8 drehen(F8& c, F8& s, F8 dc, F8 ds)
{
    const F8 cn = c * dc - s * ds, sn = s * dc + c * ds;
    c = cn;
    s = sn;
    return sn;
}

VYX_KLONE void partialeVoraus(PyrrelPartialZeiger& z, int gruppen, int proben)
{
    // Group by group over the samples, so that a group's phasors and weights stay in
    // registers; each sample's sums still take the groups in order, from zero.
    F8 summe[partialVorrat][4];
    const auto gruppe = [&](int g, F8& c, F8& s, F8& dc, F8& ds) {
        c = laden(z.cos + 8 * g);
        s = laden(z.sin + 8 * g);
        dc = laden(z.drehCos + 8 * g);
        ds = laden(z.drehSin + 8 * g);
    };
    const auto ablegen = [&](int g, F8 c, F8 s) {
        speichern(z.cos + 8 * g, c);
        speichern(z.sin + 8 * g, s);
    };
    int g = 0;
    // The first two groups also feed the body bus; together, so that a sample's four sums
    // stay in registers across both.
    if (gruppen >= 2)
    {
        F8 c0, s0, dc0, ds0, c1, s1, dc1, ds1;
        gruppe(0, c0, s0, dc0, ds0);
        gruppe(1, c1, s1, dc1, ds1);
        for (int n = 0; n < proben; ++n)
        {
            const F8 sn0 = drehen(c0, s0, dc0, ds0), sn1 = drehen(c1, s1, dc1, ds1);
            for (int j = 0; j < 4; ++j) summe[n][j] = (F8{} + laden(z.gewicht[j]) * sn0) + laden(z.gewicht[j] + 8) * sn1;
        }
        ablegen(0, c0, s0);
        ablegen(1, c1, s1);
        g = 2;
    }
    else if (gruppen == 1)
    {
        F8 c, s, dc, ds;
        gruppe(0, c, s, dc, ds);
        for (int n = 0; n < proben; ++n)
        {
            const F8 sn = drehen(c, s, dc, ds);
            for (int j = 0; j < 4; ++j) summe[n][j] = F8{} + laden(z.gewicht[j]) * sn;
        }
        ablegen(0, c, s);
        g = 1;
    }
    if (gruppen == 0)
        for (int n = 0; n < proben; ++n)
            for (int j = 0; j < 4; ++j) summe[n][j] = F8{};
    // The others two at a time: a sample's sums stay in registers across both.
    for (; g + 1 < gruppen; g += 2)
    {
        F8 c0, s0, dc0, ds0, c1, s1, dc1, ds1;
        gruppe(g, c0, s0, dc0, ds0);
        gruppe(g + 1, c1, s1, dc1, ds1);
        for (int n = 0; n < proben; ++n)
        {
            const F8 sn0 = drehen(c0, s0, dc0, ds0), sn1 = drehen(c1, s1, dc1, ds1);
            summe[n][0] = summe[n][0] + laden(z.gewicht[0] + 8 * g) * sn0 + laden(z.gewicht[0] + 8 * g + 8) * sn1;
            summe[n][1] = summe[n][1] + laden(z.gewicht[1] + 8 * g) * sn0 + laden(z.gewicht[1] + 8 * g + 8) * sn1;
        }
        ablegen(g, c0, s0);
        ablegen(g + 1, c1, s1);
    }
    if (g < gruppen)
    {
        F8 c, s, dc, ds;
        gruppe(g, c, s, dc, ds);
        const F8 w0 = laden(z.gewicht[0] + 8 * g), w1 = laden(z.gewicht[1] + 8 * g);
        for (int n = 0; n < proben; ++n)
        {
            const F8 sn = drehen(c, s, dc, ds);
            summe[n][0] += w0 * sn;
            summe[n][1] += w1 * sn;
        }
        ablegen(g, c, s);
    }
    int n = 0;
    for (; n + 1 < proben; n += 2) speichern(&z.vorrat[0][0] + 4 * n, summen4Paar(summe[n], summe[n + 1]));
    if (n < proben)
    {
        const F4 r = summen4(summe[n][0], summe[n][1], summe[n][2], summe[n][3]);
        std::memcpy(z.vorrat[n], &r, sizeof r);
    }
    z.vorratLage = 0;
    z.vorratRest = proben;
}

VYX_KLONE void sinusReihe(const double* phasen, float* sinus, int n)
{
    // sinZweiPiEinfach eight lanes at a time: the turns off in double, four lanes a vector,
    // the rest in float, eight lanes a vector.
    using N = vyxquib::Naeherung;
    const auto rest = [&](int k) {
        D4 p;
        std::memcpy(&p, phasen + k, sizeof p);
        return __builtin_convertvector(N::drehungsRest(p), F4);
    };
    int k = 0;
    for (; k + 8 <= n; k += 8)
    {
        const F4 a = rest(k), b = rest(k + 4);
        speichern(sinus + k, N::sinHalbeDrehungEinfach(__builtin_shufflevector(a, b, 0, 1, 2, 3, 4, 5, 6, 7)));
    }
    for (; k < n; ++k) sinus[k] = N::sinZweiPiEinfach(phasen[k]);
}

VYX_KLONE void tanhReihe(const double* x, double* y, int n)
{
    for (int k = 0; k < n; ++k) y[k] = vyxquib::Naeherung::tanh(x[k]);
}

VYX_KLONE void expReihe(const double* x, double* y, int n)
{
    for (int k = 0; k < n; ++k) y[k] = vyxquib::Naeherung::expNegativ(x[k]);
}

} // namespace vyxpyrrel
