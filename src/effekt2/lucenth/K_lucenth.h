#pragma once
// Kernel of the "lucenth" catalogue row: presets with curves, the follow switch and leader
// scale, chord and transport, the curve state text, the page status and curve commands.
#include <string>
#include "Lucenth.h"
#include "effekt2/gemeinsam/LeiterFolge.h"
#include "host/KernInstrumentT.h"

namespace vyxvst
{

class K_lucenth : public KernEffektT<lucenth::LucenthEffekt>
{
public:
    K_lucenth();

    bool hatLeiterParameter() override { return true; }
    void setzeFolgeGrundton(bool folgen, int grundton) override;
    std::string zustand() override;
    void ladeZustand(const std::string& text) override { zustandLesen(text); }
    // Restores the curves of a state text; false, with nothing changed, when it is refused.
    bool zustandLesen(const std::string& text);
    void transport(bool laeuft, double bpm, double ppq, double viertelProTakt) override;
    bool istGanzzahlig(int i) override;
    void presetGewaehlt(int i) override;
    void setzeSkala(int grundtonNote, const float* stufenCent, int stufenZahl, float periodeCent, double a4Hz) override;
    void setzeAkkord(const uint8_t* noten, int anzahl, int oktave) override { dsp->setzeAkkord(noten, anzahl, oktave); }
    void setzeStufenAkkord(bool stufen) override { dsp->setzeStufenAkkord(stufen); }
    int latenz() override { return lucenth::latenzSamples; }
    std::string anzeigeJson() override;
    void extra(const std::string& name, const std::string& wert) override;

    // Drops steps that do not rise inside the period, appends the period, hands it on.
    void skalaAnwenden(int grundtonNote, const float* cent, int anzahl, float periode, double a4Hz);
    // Reads anzahl comma-separated numbers; false at the first missing or non-finite one.
    static bool zahlenLesen(const char* text, float* ziel, int anzahl);

private:
    LeiterFolge<lucenth::LucenthEffekt> folge;
};

} // namespace vyxvst
