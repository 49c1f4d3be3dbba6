#include <cmath>
#include <cstring>

#include "PyrrelRender.h"
#include "modul/Naeherung.h"
#include "modul/VektorKlone.h"

// The vector type below stays inside this file; its ABI does not cross it.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace vyxpyrrel
{
namespace
{
typedef float F8 __attribute__((vector_size(32)));

VYX_INLINE F8 laden(const float* p)
{
    F8 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
VYX_INLINE void speichern(float* p, F8 v) { std::memcpy(p, &v, sizeof v); }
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
} // namespace

VYX_KLONE void partialeSetzen(PyrrelPartialZeiger& z, const double* neueSchritte)
{
    using N = vyxquib::Naeherung;
    constexpr double zweiPi = 2.0 * M_PI, proUmlauf = 1.0 / (2.0 * M_PI);
    const double n = z.seitSetzen;
    for (int k = 0; k < partialZahl; ++k)
    {
        double ph = z.phase[k] + n * z.schritt[k];
        ph -= zweiPi * std::floor(ph * proUmlauf);
        z.phase[k] = ph >= zweiPi ? ph - zweiPi : (ph < 0.0 ? ph + zweiPi : ph);
    }
    z.seitSetzen = 0;
    z.vorratRest = 0;
    if (neueSchritte)
        for (int k = 0; k < partialZahl; ++k)
        {
            z.schritt[k] = neueSchritte[k];
            const double u = neueSchritte[k] * proUmlauf;
            z.drehCos[k] = (float) N::sinZweiPi(u + 0.25);
            z.drehSin[k] = (float) N::sinZweiPi(u);
        }
    for (int k = 0; k < partialZahl; ++k)
    {
        const double u = z.phase[k] * proUmlauf;
        z.cos[k] = (float) N::sinZweiPi(u + 0.25);
        z.sin[k] = (float) N::sinZweiPi(u);
    }
}

VYX_KLONE void partialeVoraus(PyrrelPartialZeiger& z, int gruppen, int proben)
{
    // Group by group over the samples, so that a group's phasors and weights stay in
    // registers; each sample's sums still take the groups in order.
    F8 summe[partialVorrat][4];
    for (int n = 0; n < proben; ++n)
        for (int j = 0; j < 4; ++j) summe[n][j] = F8{};
    for (int g = 0; g < gruppen; ++g)
    {
        const int k = 8 * g;
        F8 c = laden(z.cos + k), s = laden(z.sin + k);
        const F8 dc = laden(z.drehCos + k), ds = laden(z.drehSin + k);
        const F8 wL = laden(z.gewicht[0] + k), wR = laden(z.gewicht[1] + k);
        if (g < 2)
        {
            const F8 kL = laden(z.gewicht[2] + k), kR = laden(z.gewicht[3] + k);
            for (int n = 0; n < proben; ++n)
            {
                const F8 cn = c * dc - s * ds, sn = s * dc + c * ds;
                c = cn;
                s = sn;
                summe[n][0] += wL * sn;
                summe[n][1] += wR * sn;
                summe[n][2] += kL * sn;
                summe[n][3] += kR * sn;
            }
        }
        else
            for (int n = 0; n < proben; ++n)
            {
                const F8 cn = c * dc - s * ds, sn = s * dc + c * ds;
                c = cn;
                s = sn;
                summe[n][0] += wL * sn;
                summe[n][1] += wR * sn;
            }
        speichern(z.cos + k, c);
        speichern(z.sin + k, s);
    }
    for (int n = 0; n < proben; ++n)
    {
        const F4 r = summen4(summe[n][0], summe[n][1], summe[n][2], summe[n][3]);
        std::memcpy(z.vorrat[n], &r, sizeof r);
    }
    z.vorratLage = 0;
    z.vorratRest = proben;
}

VYX_KLONE void sinusReihe(const double* phasen, float* sinus, int n)
{
    for (int k = 0; k < n; ++k) sinus[k] = vyxquib::Naeherung::sinZweiPiEinfach(phasen[k]);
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
