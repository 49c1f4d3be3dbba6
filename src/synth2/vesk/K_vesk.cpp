#include "K_vesk.h"
#include "modul/SkalaForm.h"

namespace vyxvst
{

K_vesk::K_vesk() : KernInstrumentT(vyxquib::veskErzeugen()) {}

void K_vesk::transport(bool laeuft, double bpm, double ppq, double viertelProTakt)
{
    dsp->setzeTransportGenau(laeuft, bpm, ppq, viertelProTakt);
}

void K_vesk::setzeSkala(int grundtonNote, const float* stufenCent, int stufenZahl, float periodeCent, double a4Hz)
{
    // The engine reads the last entry as the period, so it is appended here.
    float liste[128];
    const int n = vyxquib::skalaMitPeriode(stufenCent, stufenZahl, periodeCent, liste, 128);
    if (n > 0) dsp->setzeSkala(grundtonNote, liste, n);
    dsp->setzeKammerton(a4Hz);
}

std::unique_ptr<Kern> veskKernErzeugen() { return std::make_unique<K_vesk>(); }

} // namespace vyxvst
