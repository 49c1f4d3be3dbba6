#pragma once
// Kernel of the "sefiro" catalogue row: forwards to the five-voice synth, hands it the
// full transport and the leader's reference pitch.
#include <memory>
#include "SefiroInstrument.h"
#include "host/KernInstrumentT.h"

namespace vyxvst
{

class K_sefiro : public KernInstrumentT<vyxquib::SefiroInstrument, vyxquib::Instrument>
{
public:
    K_sefiro();
    bool hatLeiterParameter() override { return true; }
    void transport(bool laeuft, double bpm, double ppq, double viertelProTakt) override;
    // Only the reference pitch is used; the scale steps are not.
    void setzeSkala(int grundtonNote, const float* stufenCent, int stufenZahl, float periodeCent, double a4Hz) override;
};

std::unique_ptr<Kern> sefiroKernErzeugen();

} // namespace vyxvst
