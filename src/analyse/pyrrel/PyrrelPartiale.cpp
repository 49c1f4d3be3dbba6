#include <algorithm>
#include <cmath>
#include <cstring>

#include "PyrrelNaeherung.h"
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

VYX_INLINE F8 alsF8(D4 a, D4 b)
{
    return __builtin_shufflevector(__builtin_convertvector(a, F4), __builtin_convertvector(b, F4), 0, 1, 2, 3, 4, 5, 6, 7);
}
VYX_INLINE D4 ladenD4(const double* p)
{
    D4 x;
    std::memcpy(&x, p, sizeof x);
    return x;
}

// cos and sin of eight angles (radians) at p: the turns taken off in double, the kit's
// single-precision forms on the rest.
VYX_INLINE void cosSin8(const double* p, float* cos, float* sin)
{
    using N = vyxquib::Naeherung;
    constexpr double proUmlauf = 1.0 / (2.0 * M_PI);
    const F8 x0 = alsF8(N::drehungsRest(ladenD4(p) * proUmlauf), N::drehungsRest(ladenD4(p + 4) * proUmlauf));
    speichern(cos, N::cosHalbeDrehungEinfach(x0));
    speichern(sin, N::sinHalbeDrehungEinfach(x0));
}

// Group g's phasors from the sines of its phases, which are brought back to -pi..pi.
VYX_INLINE void phasorenAusSinus(PyrrelPartialZeiger& z, int g)
{
    constexpr double zweiPi = 2.0 * M_PI, proUmlauf = 1.0 / (2.0 * M_PI), rundung = 6755399441055744.0;
    const int k = 8 * g;
    for (int h = 0; h < 8; h += 4)
    {
        const D4 ph = ladenD4(z.phase + k + h);
        const D4 rest = ph - zweiPi * ((ph * proUmlauf + rundung) - rundung);
        std::memcpy(z.phase + k + h, &rest, sizeof rest);
    }
    cosSin8(z.phase + k, z.cos + k, z.sin + k);
}

// Group g's steps' turns from the sines of the steps.
VYX_INLINE void drehungAusSinus(PyrrelPartialZeiger& z, const double* schritte, int g) { cosSin8(schritte + 8 * g, z.drehCos + 8 * g, z.drehSin + 8 * g); }
} // namespace

VYX_KLONE void partialeSetzen(PyrrelPartialZeiger& z, const double* neueSchritte)
{
    // The phases follow the samples turned since the last setting; only the moving groups'
    // phases move. They are wrapped where their sines are taken.
    const double n = z.seitSetzen;
    if (n > 0)
        for (int k = 0; k < 8 * z.gruppen; k += 4)
        {
            const D4 ph = ladenD4(z.phase + k) + n * ladenD4(z.schritt + k);
            std::memcpy(z.phase + k, &ph, sizeof ph);
        }
    z.seitSetzen = 0;
    int gruppen = z.gruppen;
    if (neueSchritte)
    {
        int bewegt = partialZahl;
        while (bewegt > 0 && neueSchritte[bewegt - 1] == 0.0) --bewegt;
        gruppen = (bewegt + 7) / 8;
    }
    const double* schritte = neueSchritte ? neueSchritte : z.schritt;
    // A refresh, and every partialVorrat settings of a glide, take the phasors and the
    // steps' turns from their sines, so that the single-precision turns below never add
    // up their roundings for longer.
    const bool neuAusSinus = !neueSchritte || z.zuege >= partialVorrat;
    if (neuAusSinus)
    {
        for (int g = 0; g < gruppen; ++g)
        {
            phasorenAusSinus(z, g);
            if (neueSchritte) drehungAusSinus(z, schritte, g);
        }
        z.zuege = 0;
    }
    else
    {
        // The moving groups' phasors stand where the samples turned them; their steps' turns
        // are the single-precision sines of the new steps (each below half a turn). A group
        // that starts to move takes its phasors from their sines.
        const int laufend = z.vorratRest > 0 ? 0 : std::min(z.laufendeGruppen, gruppen);
        for (int g = 0; g < laufend; ++g) drehungAusSinus(z, schritte, g);
        for (int g = laufend; g < gruppen; ++g)
        {
            phasorenAusSinus(z, g);
            drehungAusSinus(z, schritte, g);
        }
        ++z.zuege;
    }
    z.vorratRest = 0;
    z.laufendeGruppen = gruppen;
    z.gruppen = gruppen;
    if (neueSchritte)
        for (int k = 0; k < partialZahl; ++k) z.schritt[k] = neueSchritte[k];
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
    for (int k = 0; k < n; ++k) y[k] = tanhKurz(x[k]);
}

VYX_KLONE void expReihe(const double* x, double* y, int n)
{
    for (int k = 0; k < n; ++k) y[k] = expKurz(x[k]);
}

} // namespace vyxpyrrel
