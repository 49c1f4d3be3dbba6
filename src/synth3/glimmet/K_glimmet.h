#pragma once
// Kernel of the "glimmet" catalogue row: presets with their outlines, the leader's scale
// as the engine's step list, the outline page commands and the status for the page.
#include <memory>
#include <string>
#include "GlimmetInstrument.h"
#include "host/KernInstrumentT.h"

namespace vyxvst
{

class K_glimmet : public KernInstrumentT<glimmet::GlimmetInstrument, vyxquib::Instrument>
{
public:
    K_glimmet();
    bool hatLeiterParameter() override { return true; }
    void setzeFolgeGrundton(bool folgen, int grundton) override;
    std::string zustand() override { return dsp->zustandText(); }
    // An unreadable or foreign text is refused by the engine; the outlines stay.
    void ladeZustand(const std::string& text) override { dsp->zustandLaden(text); }
    bool istGanzzahlig(int index) override { return index >= 7 && index <= 11; }
    void presetGewaehlt(int index) override;
    void setzeSkala(int grundtonNote, const float* stufenCent, int stufenZahl, float periodeCent, double a4Hz) override;
    int latenz() override { return glimmet::latenzProben; }
    std::string anzeigeJson() override;
    void extra(const std::string& name, const std::string& wert) override;
};

std::unique_ptr<Kern> glimmetKernErzeugen();

} // namespace vyxvst
