#pragma once
// Kernel of the "kraddle" catalogue row, around KraddleMotor: its own copy of the rows,
// no host loop, the leader's chord, 256 events of its own. It plays no incoming MIDI, so
// it leaves that MIDI to the modules after it.
#include <memory>
#include "KraddleMotor.h"
#include "host/Kern.h"
#include "host/KernBeschriftung.h"

namespace vyxvst
{

class K_kraddle final : public Kern, public KernBeschriftung
{
public:
    K_kraddle();

    bool istInstrument() override { return true; }
    int paramAnzahl() override { return vyxmuster::KraddleMotor::paramZahl; }
    const ParamInfo* paramInfo(int i) override;
    void vorbereiten(int) override {}
    void setzeRate(double rate) override { motor.setzeRate(rate); }
    void setzeParam(int i, float wert) override { motor.setzeParam(i, wert); }
    void rechne(float* l, float* r, int n) override;
    void allesAus() override { motor.spielZuruecksetzen(); }
    int presetZahl() override { return vyxmuster::KraddleMotor::presetZahl; }
    const char* presetName(int i) override;
    const float* presetWerte(int i, int* anzahl) override;
    const char* presetKategorie(int i) override;
    const char* const* paramAuswahl(int i) override { return vyxmuster::KraddleMotor::auswahl(i); }
    bool hatLeiterParameter() override { return true; }
    void setzeFolgeGrundton(bool folgen, int grundton) override;
    std::string zustand() override { return motor.zustandText(); }
    void ladeZustand(const std::string& text) override { motor.zustandLaden(text); }
    void transport(bool laeuft, double bpm, double ppq, double vpt) override { motor.transport(laeuft, bpm, ppq, vpt); }
    bool istGanzzahlig(int i) override { return vyxmuster::KraddleMotor::istGanzzahlig(i); }
    void presetGewaehlt(int) override { motor.skulpturLeeren(); }
    void setzeSkala(int g, const float* c, int n, float p, double a4) override { motor.setzeSkala(g, c, n, p, a4); }
    void setzeAkkord(const uint8_t* noten, int anzahl, int oktave) override { motor.setzeAkkord(noten, anzahl, oktave); }
    void leiterVersatz(int versatz) override { motor.leiterVersatz(versatz); }
    void setzeStufenAkkord(bool stufen) override { motor.setzeStufenAkkord(stufen); }
    std::string anzeigeJson() override { return motor.anzeigeJson(); }
    void extra(const std::string& name, const std::string& wert) override { motor.seitenBefehl(name, wert); }
    bool istNotengeber() override { return true; }
    int noten(KernEreignis* ziel, int max, int64 position, int anzahl, bool) override;
    bool nimmtMidi() override { return false; }
    bool sendetMpe() override { return true; }

    vyxmuster::KraddleMotor motor;

private:
    ParamInfo zeilen[vyxmuster::KraddleMotor::paramZahl];
};

// A new kraddle kernel with its engine at the defaults.
std::unique_ptr<Kern> kraddleKernErzeugen();

} // namespace vyxvst
