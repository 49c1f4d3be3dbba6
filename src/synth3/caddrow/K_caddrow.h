#pragma once
// Kernel of the "caddrow" catalogue row: presets with their masks, the host transport,
// loop and the leader's scale and chord, the mask page commands with an undo list, and
// the status for the page.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>
#include "CaddrowInstrument.h"
#include "host/KernInstrumentT.h"

namespace vyxvst
{

class K_caddrow : public KernInstrumentT<caddrow::CaddrowInstrument, vyxquib::Instrument>
{
public:
    K_caddrow();
    bool hatLeiterParameter() override { return true; }
    void setzeFolgeGrundton(bool folgen, int grundton) override;
    std::string zustand() override { return dsp->zustandText(); }
    // An unreadable or foreign text is refused by the engine; the mask stays.
    void ladeZustand(const std::string& text) override { dsp->zustandLaden(text); }
    void transport(bool laeuft, double bpm, double ppq, double viertelProTakt) override { dsp->setzeTransportGenau(laeuft, bpm, ppq, viertelProTakt); }
    void transportAbstand(double proben48) override { dsp->setzeTransportAbstand(proben48); }
    void setzeSchleife(bool aktiv, double anfang, double ende) override { dsp->setzeSchleife(aktiv, anfang, ende); }
    bool istGanzzahlig(int index) override;
    void presetGewaehlt(int index) override;
    void setzeSkala(int grundtonNote, const float* stufenCent, int stufenZahl, float periodeCent, double a4Hz) override;
    void setzeAkkord(const uint8_t* noten, int anzahl, int oktave) override { dsp->setzeAkkord(noten, anzahl, oktave); }
    void setzeStufenAkkord(bool stufen) override { dsp->setzeStufenAkkord(stufen); }
    int latenz() override { return caddrow::latenzProben; }
    std::string anzeigeJson() override;
    void extra(const std::string& name, const std::string& wert) override;
    bool willController() override { return true; }
    // The engine has no per-note expression.
    void notenBend(int, float) override {}
    void notenDruck(int, float) override {}

    // Undo entries kept (at most 16).
    int undoTiefe() const { return (int) undo.size(); }
    // The next kernel random number (the clock-mixed generator of the dice commands).
    uint32_t wuerfelZahl();

private:
    struct MaskeStand
    {
        float maske[16];
        float modus, saat;
    };
    void merken();

    std::vector<MaskeStand> undo;   // message thread only
    uint32_t zufall = 12345;
};

std::unique_ptr<Kern> caddrowKernErzeugen();

} // namespace vyxvst
