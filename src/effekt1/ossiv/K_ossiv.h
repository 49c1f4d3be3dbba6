#pragma once
// Kernel of the "ossiv" catalogue row (an effect): forwards to the resonator engine,
// hands it the full transport, tunes it to the follow root or the leader's scale, and
// restarts the accent counters when the leader's harmony moves while the song plays.
#include <string>
#include "Ossiv.h"
#include "host/KernInstrumentT.h"

namespace vyxvst
{

class K_ossiv : public KernEffektT<vyxquib::OssivEffekt>
{
public:
    K_ossiv();
    bool hatLeiterParameter() override { return true; }
    void setzeFolgeGrundton(bool folgen, int grundton) override;
    void transport(bool laeuft, double bpm, double ppq, double viertelProTakt) override;
    void setzeSkala(int grundtonNote, const float* stufenCent, int stufenZahl, float periodeCent, double a4Hz) override;
    std::string anzeigeJson() override;

private:
    bool laeuft = false;
    bool skalaGesehen = false;
};

} // namespace vyxvst
