#pragma once
// The listed form of the pattern-sequencer kernels: everything forwarded to the engine,
// preset names "category · name", transport values kept when out of range, the events
// rendered through the kernel's own 2048-event buffer, audio always silence.
//
// Motor offers: paramZahl, zeilen(), setzeParam, istGanzzahlig, presets(),
// presetAnwenden, zustandText, zustandLaden, anzeigeJson, seitenBefehl, midiEin,
// nimmtMidi, zuruecksetzen, renderEreignisse and the GlebraGrund setters; optionally
// auswahl(i), the choice labels of a parameter row for the module's page, and
// seitenZusatz(), further members of that page's data.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>
#include "ListenPresets.h"
#include "host/Kern.h"
#include "host/KernBeschriftung.h"

namespace vyxmuster
{

constexpr int zwischenPlatz = 2048;

template <class Motor>
class ListenKernT : public vyxvst::Kern, public vyxvst::KernBeschriftung
{
public:
    // Builds the preset list here, on the thread that makes the kernel, not in a render.
    ListenKernT() { Motor::presets(); }

    bool istInstrument() override { return true; }
    int paramAnzahl() override { return Motor::paramZahl; }
    const vyxvst::ParamInfo* paramInfo(int i) override { return &Motor::zeilen()[std::clamp(i, 0, Motor::paramZahl - 1)]; }
    // The event buffer is made here, off the audio thread, and kept for the kernel's life.
    void vorbereiten(int) override
    {
        zwischen.resize(zwischenPlatz);
        motor.zuruecksetzen();
    }
    void setzeRate(double rate) override { motor.setzeRate(rate); }
    void setzeParam(int i, float wert) override { motor.setzeParam(i, wert); }
    void rechne(float* l, float* r, int n) override
    {
        std::fill(l, l + n, 0.0f);
        std::fill(r, r + n, 0.0f);
    }
    void allesAus() override { motor.zuruecksetzen(); }
    int presetZahl() override { return (int) Motor::presets().size(); }
    const char* presetName(int i) override
    {
        const auto& l = Motor::presets();
        return l.empty() ? "" : l[(size_t) presetIndex(l, i)].anzeige.c_str();
    }
    const float* presetWerte(int i, int* anzahl) override
    {
        const auto& l = Motor::presets();
        if (l.empty())
        {
            if (anzahl) *anzahl = 0;
            return nullptr;
        }
        const auto& p = l[(size_t) presetIndex(l, i)];
        if (anzahl) *anzahl = (int) p.werte.size();
        return p.werte.data();
    }
    const char* presetKategorie(int i) override
    {
        const auto& l = Motor::presets();
        return i < 0 || i >= (int) l.size() ? "" : l[(size_t) i].kategorie.c_str();
    }
    const char* const* paramAuswahl(int i) override
    {
        if constexpr (requires { Motor::auswahl(0); })
            return Motor::auswahl(i);
        else
            return nullptr;
    }
    std::string seitenZusatz() override
    {
        if constexpr (requires { Motor::seitenZusatz(); })
            return Motor::seitenZusatz();
        else
            return {};
    }
    bool hatLeiterParameter() override { return true; }
    void setzeFolgeGrundton(bool folgen, int grundton) override { motor.setzeGrundskala(folgen, grundton); }
    std::string zustand() override { return motor.zustandText(); }
    void ladeZustand(const std::string& text) override { motor.zustandLaden(text); }
    void transport(bool laeuft, double bpm, double ppq, double vpt) override { motor.transport(laeuft, bpm, ppq, vpt); }
    void setzeSchleife(bool aktiv, double anfang, double ende) override { motor.setzeSchleife(aktiv, anfang, ende); }
    bool istGanzzahlig(int i) override { return motor.istGanzzahlig(i); }
    void presetGewaehlt(int i) override { motor.presetAnwenden(i); }
    void setzeSkala(int g, const float* c, int n, float p, double a4) override { motor.setzeSkala(g, c, n, p, a4); }
    void leiterVersatz(int versatz) override { motor.leiterVersatz(versatz); }
    std::string anzeigeJson() override { return motor.anzeigeJson(); }
    void extra(const std::string& name, const std::string& wert) override { motor.seitenBefehl(name, wert); }
    bool istNotengeber() override { return true; }
    int noten(vyxvst::KernEreignis* ziel, int max, int64_t position, int anzahl, bool) override
    {
        // Before the first preparation there is no room, so no events.
        const int platz = std::clamp(max, 0, (int) zwischen.size());
        const int m = motor.renderEreignisse(zwischen.data(), platz, position, anzahl);
        const int k = std::clamp(m, 0, platz);
        if (k > 0)
            std::memcpy(ziel, zwischen.data(), sizeof(vyxvst::KernEreignis) * (size_t) k);
        return k;
    }
    bool nimmtMidi() override { return Motor::nimmtMidi; }
    void midiEin(int64_t position, int status, int d1, int d2) override { motor.midiEin(position, status, d1, d2); }
    bool sendetMpe() override { return true; }

    Motor motor;

private:
    std::vector<vyxvst::KernEreignis> zwischen;
};

} // namespace vyxmuster
