#pragma once
// Kernel of the "copelle" catalogue row: the direct form around CopelleMotor. It sets
// the fallback scale itself, normalises the transport, takes the incoming notes for the
// engine to learn and renders into 256 events of its own.
#include <memory>
#include "CopelleMotor.h"
#include "host/Kern.h"
#include "host/KernBeschriftung.h"

namespace vyxvst
{

class K_copelle final : public Kern, public KernBeschriftung
{
public:
    // Builds the preset list and the phrases here, on the thread that makes the kernel.
    K_copelle();

    bool istInstrument() override { return true; }
    int paramAnzahl() override { return vyxmuster::CopelleMotor::paramZahl; }
    const ParamInfo* paramInfo(int i) override;
    void vorbereiten(int) override { motor.neustartAnfordern(); }
    void setzeRate(double rate) override { motor.setzeRate(rate); }
    void setzeParam(int i, float wert) override { motor.setzeParam(i, wert); }
    void rechne(float* l, float* r, int n) override;
    void allesAus() override { motor.neustartSetzen(); }
    int presetZahl() override { return vyxmuster::CopelleMotor::presetZahl; }
    const char* presetName(int i) override;
    const float* presetWerte(int i, int* anzahl) override;
    const char* presetKategorie(int i) override;
    const char* const* paramAuswahl(int i) override { return vyxmuster::CopelleMotor::auswahl(i); }
    bool hatLeiterParameter() override { return true; }
    void setzeFolgeGrundton(bool, int grundton) override { motor.setzeGrundskala(grundton); }
    std::string zustand() override { return motor.zustandText(); }
    void ladeZustand(const std::string& text) override { motor.zustandLaden(text); }
    void transport(bool laeuft, double bpm, double ppq, double vpt) override;
    void setzeSchleife(bool aktiv, double anfang, double ende) override { motor.setzeSchleife(aktiv, anfang, ende); }
    bool istGanzzahlig(int i) override { return vyxmuster::CopelleMotor::istGanzzahlig(i); }
    void presetGewaehlt(int i) override;
    void setzeSkala(int g, const float* c, int n, float p, double a4) override { motor.setzeSkala(g, c, n, p, a4); }
    void leiterVersatz(int versatz) override { motor.leiterVersatz(versatz); }
    std::string anzeigeJson() override { return motor.anzeigeJson(); }
    void extra(const std::string& name, const std::string& wert) override;
    bool istNotengeber() override { return true; }
    int noten(KernEreignis* ziel, int max, int64 position, int anzahl, bool) override;
    bool nimmtMidi() override { return true; }
    void midiEin(int64 position, int status, int d1, int d2) override { motor.midiEin(position, status, d1, d2); }
    bool sendetMpe() override { return motor.sendetMpe(); }

    vyxmuster::CopelleMotor motor;
};

// A new copelle kernel with its engine at the defaults.
std::unique_ptr<Kern> copelleKernErzeugen();

} // namespace vyxvst
