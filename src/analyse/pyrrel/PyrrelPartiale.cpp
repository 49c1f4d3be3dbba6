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
VYX_INLINE float summe(F8 v) { return ((v[0] + v[4]) + (v[1] + v[5])) + ((v[2] + v[6]) + (v[3] + v[7])); }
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

VYX_KLONE void partialeDrehen(PyrrelPartialZeiger& z, int gruppen, float* summen)
{
    F8 mL = {}, mR = {}, bL = {}, bR = {};
    for (int g = 0; g < gruppen; ++g)
    {
        const int k = 8 * g;
        const F8 c = laden(z.cos + k), s = laden(z.sin + k), dc = laden(z.drehCos + k), ds = laden(z.drehSin + k);
        const F8 cn = c * dc - s * ds, sn = s * dc + c * ds;
        speichern(z.cos + k, cn);
        speichern(z.sin + k, sn);
        mL += laden(z.gewicht[0] + k) * sn;
        mR += laden(z.gewicht[1] + k) * sn;
        if (g < 2)
        {
            bL += laden(z.gewicht[2] + k) * sn;
            bR += laden(z.gewicht[3] + k) * sn;
        }
    }
    ++z.seitSetzen;
    summen[0] = summe(mL);
    summen[1] = summe(mR);
    summen[2] = summe(bL);
    summen[3] = summe(bR);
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
