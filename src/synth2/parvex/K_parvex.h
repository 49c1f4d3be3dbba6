#pragma once
// Kernel of the "parvex" catalogue row: hides the lyric bytes from the host, keeps the
// lyrics as its state text, and answers the page's "text", "springe" and "panik".
#include <memory>
#include <mutex>
#include <string>
#include "ParvexInstrument.h"
#include "host/KernInstrumentT.h"

namespace vyxvst
{

class K_parvex : public KernInstrumentT<vyxquib::ParvexInstrument, vyxquib::Instrument>
{
public:
    K_parvex();
    bool hatLeiterParameter() override { return true; }
    std::string zustand() override;
    void ladeZustand(const std::string& text) override;
    void setzeTransport(double bpm, bool laeuft) override;
    bool istVerborgen(int index) override;
    bool istGanzzahlig(int index) override;
    // Only the reference pitch is used.
    void setzeSkala(int grundtonNote, const float* stufenCent, int stufenZahl, float periodeCent, double a4Hz) override;
    std::string anzeigeJson() override;
    void extra(const std::string& name, const std::string& wert) override;

private:
    void liedtextSetzen(const std::string& text);

    std::mutex textSperre;   // message-thread callers only
    std::string liedtext;
};

std::unique_ptr<Kern> parvexKernErzeugen();

} // namespace vyxvst
