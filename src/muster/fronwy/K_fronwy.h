#pragma once
// Kernel of the "fronwy" catalogue row: the direct form around FronwyMotor. It sets the
// fallback scale itself, normalises the transport and renders into 256 events of its own.
#include <memory>
#include "FronwyMotor.h"
#include "host/Kern.h"
#include "host/KernBeschriftung.h"

namespace vyxvst
{

class K_fronwy final : public Kern, public KernBeschriftung
{
public:
    // Builds the preset list here, on the thread that makes the kernel, not in a render.
    K_fronwy() { vyxmuster::FronwyMotor::presets(); }

    bool istInstrument() override { return true; }
    int paramAnzahl() override { return vyxmuster::FronwyMotor::paramZahl; }
    const ParamInfo* paramInfo(int i) override;
    void vorbereiten(int) override { motor.neustartAnfordern(); }
    void setzeRate(double rate) override { motor.setzeRate(rate); }
    void setzeParam(int i, float wert) override { motor.setzeParam(i, wert); }
    void rechne(float* l, float* r, int n) override;
    void allesAus() override { motor.neustartSetzen(); }
    int presetZahl() override { return vyxmuster::FronwyMotor::presetZahl; }
    const char* presetName(int i) override;
    const float* presetWerte(int i, int* anzahl) override;
    const char* presetKategorie(int i) override;
    const char* const* paramAuswahl(int i) override { return vyxmuster::FronwyMotor::auswahl(i); }
    bool hatLeiterParameter() override { return true; }
    void setzeFolgeGrundton(bool, int grundton) override { motor.setzeGrundskala(grundton); }
    std::string zustand() override { return motor.zustandText(); }
    void ladeZustand(const std::string& text) override { motor.zustandLaden(text); }
    void transport(bool laeuft, double bpm, double ppq, double vpt) override;
    void setzeSchleife(bool aktiv, double anfang, double ende) override { motor.setzeSchleife(aktiv, anfang, ende); }
    bool istGanzzahlig(int i) override { return vyxmuster::FronwyMotor::istGanzzahlig(i); }
    void presetGewaehlt(int i) override { motor.presetAnwenden(i); }
    void setzeSkala(int g, const float* c, int n, float p, double a4) override { motor.setzeSkala(g, c, n, p, a4); }
    std::string anzeigeJson() override { return motor.anzeigeJson(); }
    void extra(const std::string& name, const std::string& wert) override { motor.seitenBefehl(name, wert); }
    bool istNotengeber() override { return true; }
    int noten(KernEreignis* ziel, int max, int64 position, int anzahl, bool) override;
    bool sendetMpe() override { return motor.sendetMpe(); }

    vyxmuster::FronwyMotor motor;
};

// A new fronwy kernel with its engine at the defaults.
std::unique_ptr<Kern> fronwyKernErzeugen();

} // namespace vyxvst
