#include "K_rivolt.h"

#include "modul/SkalaForm.h"

namespace vyxvst
{

K_rivolt::K_rivolt() : KernInstrumentT(vyxquib::rivoltErzeugen()) {}

void K_rivolt::setzeSkala(int grundtonNote, const float* stufenCent, int stufenZahl, float periodeCent, double a4Hz)
{
    // The engine takes its period from the last step; the leader sends the steps below the
    // period and the period apart, so it is appended here.
    float stufen[74];
    const int n = vyxquib::skalaMitPeriode(stufenCent, stufenZahl, periodeCent, stufen, 74);
    dsp->setzeSkala(grundtonNote, stufen, n, periodeCent, a4Hz);
}

std::unique_ptr<Kern> rivoltKernErzeugen() { return std::make_unique<K_rivolt>(); }

} // namespace vyxvst
