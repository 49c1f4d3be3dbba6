#pragma once
// Kernel of the "plekka" catalogue row: the host's calls adapted to PlekkaMotor, the
// leader's scale kept to turn step chords into notes, and the kernel's share of the
// string hub. Runs on the audio thread only; no thread of its own.
#include <array>
#include <cmath>
#include <memory>
#include <string>

#include "PlekkaMotor.h"
#include "host/Kern.h"
#include "host/KernBeschriftung.h"

namespace vyxvst
{

class K_plekka final : public Kern, public KernBeschriftung
{
public:
    // hub: the host's string hub, adapted; may be empty.
    explicit K_plekka(std::shared_ptr<vyxplekka::HubSeite> hub);
    ~K_plekka() override;

    bool istInstrument() override { return true; }
    int paramAnzahl() override { return vyxplekka::paramZahl; }
    const ParamInfo* paramInfo(int i) override { return &vyxplekka::paramZeile(i); }
    void vorbereiten(int) override { motor.zuruecksetzen(); }
    // The engine's events leave one lead later than their samples, so that what a step sends
    // before it is never before its block: a delay reported to the host.
    void setzeRate(double rate) override
    {
        motor.setzeRate(rate);
        motor.setzeVerzug(motor.vorlauf());
    }
    int latenz() override { return vyxplekka::PlekkaMotor::vorlauf48; }
    void setzeParam(int i, float wert) override { motor.setzeParam(i, wert); }
    void rechne(float* l, float* r, int n) override;
    void allesAus() override { motor.zuruecksetzen(); }
    int presetZahl() override { return vyxplekka::presetZahl; }
    const char* presetName(int i) override { return vyxplekka::programm(i).name; }
    const float* presetWerte(int i, int* anzahl) override;
    bool hatLeiterParameter() override { return true; }
    void setzeFolgeGrundton(bool folgen, int grundton) override { motor.folgeGrundtonGeaendert(grundton); }
    std::string zustand() override { return motor.zustandText(); }
    void ladeZustand(const std::string& text) override { motor.zustandLaden(text); }
    bool brauchtEingang() override { return false; }
    void transport(bool laeuft, double bpm, double ppq, double viertelProTakt) override;
    bool istGanzzahlig(int i) override { return vyxplekka::istGanz(i); }
    void presetGewaehlt(int i) override { motor.presetLaden(i); }
    void setzeSkala(int grundtonNote, const float* stufenCent, int anzahl, float periodeCent, double a4Hz) override;
    void setzeAkkord(const uint8_t* noten, int anzahl, int oktave) override;
    void setzeStufenAkkord(bool stufen) override { stufenAkkord = stufen; }
    std::string anzeigeJson() override { return motor.anzeigeJson(); }
    void setzeKettenPlatz(int position, int anzahl, int ebene) override { motor.setzeKettenPlatz(position, anzahl, ebene); }
    void extra(const std::string& name, const std::string& wert) override { motor.seitenBefehl(name, wert); }
    bool istNotengeber() override { return true; }
    int noten(KernEreignis* ziel, int max, int64 position, int anzahl, bool offline) override;
    bool nimmtMidi() override { return true; }
    void midiEin(int64 position, int status, int d1, int d2) override { motor.midiEin(position, status, d1, d2); }
    bool sendetMpe() override { return (int) std::lround(motor.param(vyxplekka::pZiel)) != 2; }

    // KernBeschriftung: the programs' categories, the choice labels and the page's tables.
    const char* presetKategorie(int i) override;
    const char* const* paramAuswahl(int i) override;
    std::string seitenZusatz() override;

    vyxplekka::PlekkaMotor motor;

private:
    int grundtonNote = 60;
    float periodeCent = 1200.0f;
    std::array<float, vyxvst::busStufenMax> stufenCent{};
    int stufenZahl = 0;
    bool stufenAkkord = false;
    std::shared_ptr<vyxplekka::HubSeite> hub;
};

// A new plekka kernel on that hub (empty: plays unlinked).
std::unique_ptr<Kern> plekkaKernErzeugen(std::shared_ptr<vyxplekka::HubSeite> hub = {});

} // namespace vyxvst
