#include <algorithm>
#include <cmath>

#include "PyrrelRender.h"
#include "modul/Naeherung.h"
#include "modul/VektorKlone.h"

namespace vyxpyrrel
{
namespace
{
// ln(1 + y) for 0 <= y <= 1 as 2 atanh(y / (2 + y)), whose series in z = y / (2 + y) <= 1/3
// is below 1e-17 after its term z^35.
VYX_INLINE double log1pBisEins(double y)
{
    const double z = y / (2.0 + y), w = z * z;
    double p = 1.0 / 35;
    p = p * w + 1.0 / 33;
    p = p * w + 1.0 / 31;
    p = p * w + 1.0 / 29;
    p = p * w + 1.0 / 27;
    p = p * w + 1.0 / 25;
    p = p * w + 1.0 / 23;
    p = p * w + 1.0 / 21;
    p = p * w + 1.0 / 19;
    p = p * w + 1.0 / 17;
    p = p * w + 1.0 / 15;
    p = p * w + 1.0 / 13;
    p = p * w + 1.0 / 11;
    p = p * w + 1.0 / 9;
    p = p * w + 1.0 / 7;
    p = p * w + 1.0 / 5;
    p = p * w + 1.0 / 3;
    p = p * w + 1.0;
    return 2.0 * z * p;
}
} // namespace

VYX_KLONE void antriebStammfunktion(const double* G, double* phi, int n, double k1, double F)
{
    using N = vyxquib::Naeherung;
    constexpr double proUmlauf = 1.0 / (2.0 * M_PI);
    for (int i = 0; i < n; ++i)
    {
        const double h = k1 * G[i];
        const double H = h < -9.0 ? -9.0 : (h > 9.0 ? 9.0 : h);
        const double aH = std::fabs(H);
        phi[i] = (log1pBisEins(N::expNegativ(-2.0 * aH)) + aH - 0.6931471805599453) / k1
                 - F * N::sinZweiPi(2.2 * H * proUmlauf + 0.25) / (2.2 * k1);
    }
}

} // namespace vyxpyrrel
