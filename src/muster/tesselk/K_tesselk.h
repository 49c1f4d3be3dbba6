#pragma once
// Kernel of the "tesselk" catalogue row: a kernel of its own make around TesselkMotor,
// with plain preset names, the leader's chord, no host loop, no fallback scale and no
// page commands.
#include <memory>
#include "TesselkMotor.h"
#include "host/Kern.h"
#include "host/KernBeschriftung.h"

namespace vyxvst
{

class K_tesselk final : public Kern, public KernBeschriftung
{
public:
    K_tesselk();

    bool istInstrument() override { return true; }
    int paramAnzahl() override { return vyxmuster::TesselkMotor::paramZahl; }
    const ParamInfo* paramInfo(int i) override;
    // The grid starts from the host position; nothing is prepared ahead.
    void vorbereiten(int) override {}
    void setzeRate(double rate) override { motor.setzeRate(rate); }
    void setzeParam(int i, float wert) override { motor.setzeParam(i, wert); }
    void rechne(float* l, float* r, int n) override;
    void allesAus() override { motor.zuruecksetzen(); }
    int presetZahl() override;
    const char* presetName(int i) override;
    const float* presetWerte(int i, int* anzahl) override;
    const char* presetKategorie(int i) override;
    const char* const* paramAuswahl(int i) override { return vyxmuster::TesselkMotor::auswahl(i); }
    std::string seitenZusatz() override { return vyxmuster::TesselkMotor::seitenZusatz(); }
    bool hatLeiterParameter() override { return true; }
    std::string zustand() override { return motor.zustandText(); }
    void ladeZustand(const std::string& text) override { motor.zustandLaden(text); }
    void transport(bool laeuft, double bpm, double ppq, double vpt) override { motor.transport(laeuft, bpm, ppq, vpt); }
    bool istGanzzahlig(int) override { return true; }
    void presetGewaehlt(int i) override { motor.presetAnwenden(i); }
    void setzeSkala(int g, const float* c, int n, float p, double a4) override { motor.setzeSkala(g, c, n, p, a4); }
    void setzeAkkord(const uint8_t* noten, int anzahl, int oktave) override { motor.setzeAkkord(noten, anzahl, oktave); }
    void leiterVersatz(int versatz) override { motor.leiterVersatz(versatz); }
    void setzeStufenAkkord(bool stufen) override { motor.setzeStufenAkkord(stufen); }
    std::string anzeigeJson() override { return motor.anzeigeJson(); }
    bool istNotengeber() override { return true; }
    int noten(KernEreignis* ziel, int max, int64_t position, int anzahl, bool offline) override;
    bool sendetMpe() override { return motor.param(vyxmuster::TesselkMotor::pOut) < 0.5f; }

    vyxmuster::TesselkMotor motor;

private:
    KernEreignis puffer[256];
};

// A new tesselk kernel with its engine at the defaults.
std::unique_ptr<Kern> tesselkKernErzeugen();

} // namespace vyxvst
