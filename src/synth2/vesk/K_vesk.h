#pragma once
// Kernel of the "vesk" catalogue row: forwards to the drone instrument and hands it the
// host transport and the leader's scale in the engine's form, period last.
#include <memory>
#include "VeskInstrument.h"
#include "host/KernInstrumentT.h"

namespace vyxvst
{

class K_vesk : public KernInstrumentT<vyxquib::VeskInstrument, vyxquib::Instrument>
{
public:
    K_vesk();
    bool hatLeiterParameter() override { return true; }
    // Play state, tempo and position for the key clock and the steps.
    void transport(bool laeuft, double bpm, double ppq, double viertelProTakt) override;
    // Steps after 0 with the period appended, then the reference pitch.
    void setzeSkala(int grundtonNote, const float* stufenCent, int stufenZahl, float periodeCent, double a4Hz) override;
};

std::unique_ptr<Kern> veskKernErzeugen();

} // namespace vyxvst
