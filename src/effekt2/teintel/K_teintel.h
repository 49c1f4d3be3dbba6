#pragma once
// Kernel of the "teintel" catalogue row: the follow switch and leader scale, chord and
// transport, the lane state text, the page status and the lane commands.
#include <string>
#include "Teintel.h"
#include "effekt2/gemeinsam/LeiterFolge.h"
#include "host/KernInstrumentT.h"

namespace vyxvst
{

class K_teintel : public KernEffektT<teintel::TeintelEffekt>
{
public:
    K_teintel();

    bool hatLeiterParameter() override { return true; }
    void setzeFolgeGrundton(bool folgen, int grundton) override;
    std::string zustand() override { return dsp->zustand(); }
    void ladeZustand(const std::string& text) override { zustandLesen(text); }
    // Restores the lanes of a state text; false, with nothing changed, when it is refused.
    bool zustandLesen(const std::string& text) { return dsp->ladeZustand(text); }
    void transport(bool laeuft, double bpm, double ppq, double viertelProTakt) override;
    void transportAbstand(double proben48) override { dsp->setzeTransportAbstand(proben48); }
    bool istGanzzahlig(int i) override;
    void setzeSkala(int grundtonNote, const float* stufenCent, int stufenZahl, float periodeCent, double a4Hz) override;
    void setzeAkkord(const uint8_t* noten, int anzahl, int oktave) override { dsp->setzeAkkord(noten, anzahl, oktave); }
    void setzeStufenAkkord(bool stufen) override { dsp->setzeStufenAkkord(stufen); }
    int latenz() override { return dsp->latenz(); }
    std::string anzeigeJson() override;
    void extra(const std::string& name, const std::string& wert) override;

private:
    LeiterFolge<teintel::TeintelEffekt> folge;
};

} // namespace vyxvst
