#pragma once
// Kernel of the "quadrev" catalogue row: forwards to the Walsh synth, hides the 832 table
// cells from the host and hands the engine the leader's reference pitch.
#include <memory>
#include "QuadrevInstrument.h"
#include "host/KernInstrumentT.h"

namespace vyxvst
{

class K_quadrev : public KernInstrumentT<vyxquib::QuadrevInstrument, vyxquib::Instrument>
{
public:
    K_quadrev();
    bool hatLeiterParameter() override { return true; }
    std::string zustand() override { return dsp->zustandText(); }
    void ladeZustand(const std::string& text) override { dsp->zustandLaden(text); }
    bool istVerborgen(int index) override;
    void presetGewaehlt(int index) override { dsp->presetLaden(index); }
    // Only the reference pitch is used; the scale steps are not.
    void setzeSkala(int grundtonNote, const float* stufenCent, int stufenZahl, float periodeCent, double a4Hz) override;
};

std::unique_ptr<Kern> quadrevKernErzeugen();

} // namespace vyxvst
