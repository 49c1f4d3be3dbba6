#pragma once
// Kernel of the "quessa" catalogue row: presets, the leader's scale straight to the engine
// with the reference pitch as a detune, the host transport for the beat clock, and the
// status for the page.
#include <memory>
#include <string>
#include "QuessaInstrument.h"
#include "host/KernInstrumentT.h"

namespace vyxvst
{

class K_quessa : public KernInstrumentT<quessa::QuessaInstrument, vyxquib::Instrument>
{
public:
    K_quessa();
    bool hatLeiterParameter() override { return true; }
    void setzeFolgeGrundton(bool folgen, int grundton) override;
    std::string zustand() override { return dsp->zustandText(); }
    // The engine keeps nothing in its text; a foreign text changes nothing.
    void ladeZustand(const std::string& text) override { dsp->zustandLaden(text); }
    void transport(bool laeuft, double bpm, double ppq, double viertelProTakt) override { dsp->setzeTransportGenau(laeuft, bpm, ppq, viertelProTakt); }
    bool istGanzzahlig(int index) override;
    void setzeSkala(int grundtonNote, const float* stufenCent, int stufenZahl, float periodeCent, double a4Hz) override;
    int latenz() override { return quessa::latenzProben; }
    std::string anzeigeJson() override;
    bool willController() override { return true; }
    // The engine has no per-note expression.
    void notenBend(int, float) override {}
    void notenDruck(int, float) override {}
};

std::unique_ptr<Kern> quessaKernErzeugen();

} // namespace vyxvst
