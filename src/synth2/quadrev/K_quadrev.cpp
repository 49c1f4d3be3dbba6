#include "K_quadrev.h"

namespace vyxvst
{

K_quadrev::K_quadrev() : KernInstrumentT(vyxquib::quadrevErzeugen()) {}

bool K_quadrev::istVerborgen(int index)
{
    if (index < 0 || index >= dsp->paramAnzahl()) return false;
    const ParamInfo* p = dsp->paramInfo(index);
    if (!p || !p->id) return false;
    const char* s = p->id;
    if (s[0] != 't' || s[1] != 'b' || s[2] == '\0') return false;
    for (s += 2; *s; ++s)
        if (*s < '0' || *s > '9') return false;
    return true;
}

void K_quadrev::setzeSkala(int, const float*, int, float, double a4Hz) { dsp->setzeKammerton(a4Hz); }

std::unique_ptr<Kern> quadrevKernErzeugen() { return std::make_unique<K_quadrev>(); }

} // namespace vyxvst
