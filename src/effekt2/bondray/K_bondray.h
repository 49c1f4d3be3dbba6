#pragma once
// Kernel of the "bondray" catalogue row: presets with twelve curves, the follow switch and
// leader scale, chord and transport, the curve state text, the page status and curve commands.
#include <string>
#include "Bondray.h"
#include "effekt2/gemeinsam/LeiterFolge.h"
#include "host/KernInstrumentT.h"

namespace vyxvst
{

class K_bondray : public KernEffektT<bondray::BondrayEffekt>
{
public:
    K_bondray();

    bool hatLeiterParameter() override { return true; }
    void setzeFolgeGrundton(bool folgen, int grundton) override;
    std::string zustand() override { return dsp->zustand(); }
    void ladeZustand(const std::string& text) override { zustandLesen(text); }
    // Restores the curves of a state text; false, with nothing changed, when it is refused.
    bool zustandLesen(const std::string& text) { return dsp->ladeZustand(text); }
    void transport(bool laeuft, double bpm, double ppq, double viertelProTakt) override;
    bool istGanzzahlig(int i) override;
    void presetGewaehlt(int i) override;
    void setzeSkala(int grundtonNote, const float* stufenCent, int stufenZahl, float periodeCent, double a4Hz) override;
    void setzeAkkord(const uint8_t* noten, int anzahl, int oktave) override { dsp->setzeAkkord(noten, anzahl, oktave); }
    void setzeStufenAkkord(bool stufen) override { dsp->setzeStufenAkkord(stufen); }
    int latenz() override { return 0; }
    std::string anzeigeJson() override;
    void extra(const std::string& name, const std::string& wert) override;

private:
    LeiterFolge<bondray::BondrayEffekt> folge;
};

} // namespace vyxvst
