#pragma once
// Kernel of the "fennik" catalogue row (an effect): forwards to the plate effect engine
// and tunes the plate to the follow root or the leader's root.
#include "FennikEffekt.h"
#include "host/KernInstrumentT.h"

namespace vyxvst
{

class FennikKern : public KernEffektT<vyxquib::FennikEffekt>
{
public:
    FennikKern();
    bool hatLeiterParameter() override { return true; }
    bool istGanzzahlig(int index) override;
    void setzeFolgeGrundton(bool folgen, int grundton) override;
    void setzeSkala(int grundtonNote, const float* stufenCent, int stufenZahl, float periodeCent, double a4Hz) override;
};

} // namespace vyxvst
