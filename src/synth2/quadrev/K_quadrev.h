#pragma once
// Kernel of the "quadrev" catalogue row: forwards to the Walsh synth, hides the 832 table
// cells from the host, saves them in its state text and hands the engine the leader's reference pitch.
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
    // The table cells (hidden from the host, so no host parameter saves them), then the editor text.
    std::string zustand() override;
    // Cells and editor text, all or nothing: a refused state leaves both as they were.
    void ladeZustand(const std::string& text) override;
    bool istVerborgen(int index) override;
    void presetGewaehlt(int index) override { dsp->presetLaden(index); }
    // Only the reference pitch is used; the scale steps are not.
    void setzeSkala(int grundtonNote, const float* stufenCent, int stufenZahl, float periodeCent, double a4Hz) override;
};

std::unique_ptr<Kern> quadrevKernErzeugen();

} // namespace vyxvst
