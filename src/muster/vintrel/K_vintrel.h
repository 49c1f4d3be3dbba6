#pragma once
// Kernel of the "vintrel" catalogue row: the direct form around VintrelMotor. It sets the
// fallback scale itself, normalises the transport and renders into 256 events of its own.
#include <memory>
#include "VintrelMotor.h"
#include "host/Kern.h"
#include "host/KernBeschriftung.h"

namespace vyxvst
{

class K_vintrel final : public Kern, public KernBeschriftung
{
public:
    // Builds the preset list here, on the thread that makes the kernel, not in a render.
    K_vintrel() { vyxmuster::VintrelMotor::presets(); }

    bool istInstrument() override { return true; }
    int paramAnzahl() override { return vyxmuster::VintrelMotor::paramZahl; }
    const ParamInfo* paramInfo(int i) override;
    void vorbereiten(int) override { motor.neustartAnfordern(); }
    void setzeRate(double rate) override { motor.setzeRate(rate); }
    void setzeParam(int i, float wert) override { motor.setzeParam(i, wert); }
    void rechne(float* l, float* r, int n) override;
    void allesAus() override { motor.neustartSetzen(); }
    int presetZahl() override { return vyxmuster::VintrelMotor::presetZahl; }
    const char* presetName(int i) override;
    const float* presetWerte(int i, int* anzahl) override;
    const char* presetKategorie(int i) override;
    const char* const* paramAuswahl(int i) override { return vyxmuster::VintrelMotor::auswahl(i); }
    bool hatLeiterParameter() override { return true; }
    void setzeFolgeGrundton(bool, int grundton) override { motor.setzeGrundskala(grundton); }
    std::string zustand() override { return motor.zustandText(); }
    void ladeZustand(const std::string& text) override { motor.zustandLaden(text); }
    void transport(bool laeuft, double bpm, double ppq, double vpt) override;
    void setzeSchleife(bool aktiv, double anfang, double ende) override { motor.setzeSchleife(aktiv, anfang, ende); }
    bool istGanzzahlig(int i) override { return vyxmuster::VintrelMotor::istGanzzahlig(i); }
    // The host has set the row's values already; the line comes with it and the pattern restarts.
    void presetGewaehlt(int i) override { motor.presetLinie(i); }
    void setzeSkala(int g, const float* c, int n, float p, double a4) override { motor.setzeSkala(g, c, n, p, a4); }
    std::string anzeigeJson() override { return motor.anzeigeJson(); }
    void extra(const std::string& name, const std::string& wert) override { motor.seitenBefehl(name, wert); }
    bool istNotengeber() override { return true; }
    int noten(KernEreignis* ziel, int max, int64 position, int anzahl, bool) override;
    bool sendetMpe() override { return motor.sendetMpe(); }

    vyxmuster::VintrelMotor motor;
};

// A new vintrel kernel with its engine at the defaults.
std::unique_ptr<Kern> vintrelKernErzeugen();

} // namespace vyxvst
