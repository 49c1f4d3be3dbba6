#include "Blep.h"

#include <cmath>
#include <numbers>

namespace vyxquib
{

double besselI0(double x, int glieder)
{
    double summe = 0.0, glied = 1.0;   // (x/2)^k / k!
    for (int k = 0; k < glieder; ++k)
    {
        if (k > 0) glied *= (x * 0.5) / k;
        summe += glied * glied;
    }
    return summe;
}

void dezimierKernBerechnen(float* ziel)
{
    double h[dezimierTaps];
    double summe = 0.0;
    const double norm = besselI0(7.5, 50);
    for (int i = 0; i < dezimierTaps; ++i)
    {
        const int m = i - 32;
        const double s = m == 0 ? 0.45 : std::sin(0.45 * std::numbers::pi * m) / (std::numbers::pi * m);
        const double t = 2.0 * i / 64.0 - 1.0;
        const double w = besselI0(7.5 * std::sqrt(std::fmax(0.0, 1.0 - t * t)), 50) / norm;
        h[i] = s * w;
        summe += h[i];
    }
    for (int i = 0; i < dezimierTaps; ++i) ziel[i] = (float) (h[i] / summe);
}

} // namespace vyxquib
