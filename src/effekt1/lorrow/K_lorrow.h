#pragma once
// Kernel of the "lorrow" catalogue row (an effect): forwards to the reverb engine, hands
// the presets out as full value vectors and snaps "shift" to the follow or leader scale.
#include <vector>
#include "LorrowEffekt.h"
#include "host/KernInstrumentT.h"

namespace vyxvst
{

class K_lorrow : public KernEffektT<vyxquib::LorrowEffekt>
{
public:
    K_lorrow();

    int presetZahl() override { return (int) presetVektoren.size(); }
    const char* presetName(int i) override;
    const float* presetWerte(int i, int* anzahl) override;
    bool hatLeiterParameter() override { return true; }
    void setzeFolgeGrundton(bool folgen, int grundton) override;
    bool istGanzzahlig(int index) override;
    void setzeSkala(int grundtonNote, const float* stufenCent, int stufenZahl, float periodeCent, double a4Hz) override;

private:
    // One vector per preset, one value per parameter; NaN where the preset sets nothing.
    std::vector<std::vector<float>> presetVektoren;
};

} // namespace vyxvst
