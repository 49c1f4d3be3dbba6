#pragma once
// Kernel of the "nebbin" catalogue row (an effect): forwards to the spectral freeze
// engine, turns the follow switch and leader scales into its external scale and builds
// the page's status JSON.
#include <string>
#include "Nebbin.h"
#include "host/KernInstrumentT.h"

namespace vyxvst
{

class K_nebbin : public KernEffektT<vyxquib::NebbinEffekt>
{
public:
    K_nebbin();

    void setzeParam(int index, float wert) override;
    bool hatLeiterParameter() override { return true; }
    void setzeFolgeGrundton(bool folgen, int grundton) override;
    void setzeSkala(int grundtonNote, const float* stufenCent, int stufenZahl, float periodeCent, double a4Hz) override;
    std::string anzeigeJson() override;

private:
    void skalaAnwenden(int grundtonNote, const float* cent, int anzahl, float periode, double a4Hz);
    void merkeSkala(int grundtonNote, const float* cent, int anzahl, float periode);

    float merkCent[128] = {};
    int merkAnzahl = 0;
    int merkGrundton = 60;
    float merkPeriode = 1200.0f;
    float paramSpiegel[16] = {};
    int idxSkala = -1, idxGrundton = -1, idxFolgen = -1;
};

} // namespace vyxvst
