#include <cmath>

#include "PyrrelRender.h"
#include "modul/Naeherung.h"
#include "modul/VektorKlone.h"

namespace vyxpyrrel
{

VYX_KLONE void partialeSchritt(double* phase, const float* faktor, const float* amp, double schritt, int aktiv, float* y)
{
    using N = vyxquib::Naeherung;
    constexpr double zweiPi = 2.0 * M_PI, proUmlauf = 1.0 / (2.0 * M_PI);
    for (int k = 0; k < partialZahl; ++k)
    {
        const bool an = k < aktiv;
        double ph = phase[k] + (an ? faktor[k] * schritt : 0.0);
        ph = ph >= zweiPi ? ph - zweiPi : ph;
        phase[k] = ph;
        const float v = (float) N::sinZweiPi(ph * proUmlauf) * amp[k];
        y[k] = an ? v : 0.0f;
    }
}

} // namespace vyxpyrrel
