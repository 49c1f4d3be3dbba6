#pragma once
// Kernel of the "striva" catalogue row (an effect): forwards to the vocoder engine,
// hands it the follow scale or the leader's sections and builds the page status.
#include <string>
#include "StrivaEffekt.h"
#include "host/KernInstrumentT.h"

namespace vyxvst
{

class K_striva : public KernEffektT<vyxquib::StrivaEffekt>
{
public:
    K_striva();
    bool hatLeiterParameter() override { return true; }
    void setzeFolgeGrundton(bool folgen, int grundton) override;
    void setzeSkala(int grundtonNote, const float* stufenCent, int stufenZahl, float periodeCent, double a4Hz) override;
    std::string anzeigeJson() override;
};

} // namespace vyxvst
