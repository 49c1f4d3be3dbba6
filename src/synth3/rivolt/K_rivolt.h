#pragma once
// Kernel of the "rivolt" catalogue row: presets, the song transport, the recorded gesture
// as the state text and the leader's scale in the form the engine takes.
#include <memory>
#include <string>
#include "RivoltInstrument.h"
#include "host/KernInstrumentT.h"

namespace vyxvst
{

class K_rivolt : public KernInstrumentT<vyxquib::RivoltInstrument, vyxquib::Instrument>
{
public:
    K_rivolt();
    bool hatLeiterParameter() override { return true; }
    // The engine keeps the last scale it was given; without a leader nothing changes.
    void setzeFolgeGrundton(bool, int) override {}
    std::string zustand() override { return dsp->zustandText(); }
    // An unreadable or foreign text is refused by the engine; the gesture stays.
    void ladeZustand(const std::string& text) override { dsp->zustandLaden(text); }
    void transport(bool laeuft, double bpm, double ppq, double viertelProTakt) override { dsp->setzeTransportGenau(laeuft, bpm, ppq, viertelProTakt); }
    void setzeSkala(int grundtonNote, const float* stufenCent, int stufenZahl, float periodeCent, double a4Hz) override;
    // The page's picture: the display voice's chain and pendulums, the gesture's play head
    // and its 32 step groups, the voice counts.
    std::string anzeigeJson() override;
};

std::unique_ptr<Kern> rivoltKernErzeugen();

} // namespace vyxvst
