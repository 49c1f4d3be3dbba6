/*
 * Creates the synth through sefiroErzeugen and passes kernel calls on to it, transport unchanged,
 * scale messages reduced to a4Hz.
 */
#include "K_sefiro.h"

namespace vyxvst
{

K_sefiro::K_sefiro() : KernInstrumentT(vyxquib::sefiroErzeugen()) {}

void K_sefiro::transport(bool laeuft, double bpm, double ppq, double viertelProTakt)
{
    dsp->setzeTransportGenau(laeuft, bpm, ppq, viertelProTakt);
}

void K_sefiro::setzeSkala(int, const float*, int, float, double a4Hz) { dsp->setzeKammerton(a4Hz); }

std::unique_ptr<Kern> sefiroKernErzeugen() { return std::make_unique<K_sefiro>(); }

} // namespace vyxvst
