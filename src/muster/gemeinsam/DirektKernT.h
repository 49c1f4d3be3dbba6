#pragma once
// The direct form of the pattern-sequencer kernels: the kernel sets the fallback scale
// itself, normalises the transport (bpm 120 unless above 1, bar length 4 unless above 0)
// and renders into 256 events on its own stack; audio is always silence. A kernel adds
// how it names a preset and what choosing one does beyond the host's values.
//
// Motor offers: paramZahl, presetZahl, zeilen(), auswahl(i), istGanzzahlig(i), presets()
// (rows with name, kategorie, werte), setzeParam, setzeRate, transport, setzeSchleife,
// setzeSkala, setzeGrundskala, leiterVersatz, neustartAnfordern, neustartSetzen, renderEreignisse,
// sendetMpe, zustandText, zustandLaden, anzeigeJson and seitenBefehl.
#include <algorithm>
#include <cstring>
#include <string>
#include "host/Kern.h"
#include "host/KernBeschriftung.h"

namespace vyxmuster
{

template <class Motor>
class DirektKernT : public vyxvst::Kern, public vyxvst::KernBeschriftung
{
public:
    // Builds the preset list here, on the thread that makes the kernel, not in a render.
    DirektKernT() { Motor::presets(); }

    bool istInstrument() override { return true; }
    int paramAnzahl() override { return Motor::paramZahl; }
    const vyxquib::ParamInfo* paramInfo(int i) override { return &Motor::zeilen()[std::clamp(i, 0, Motor::paramZahl - 1)]; }
    void vorbereiten(int) override { motor.neustartAnfordern(); }
    void setzeRate(double rate) override { motor.setzeRate(rate); }
    void setzeParam(int i, float wert) override { motor.setzeParam(i, wert); }
    void rechne(float* l, float* r, int n) override
    {
        std::fill(l, l + n, 0.0f);
        std::fill(r, r + n, 0.0f);
    }
    void allesAus() override { motor.neustartSetzen(); }
    int presetZahl() override { return Motor::presetZahl; }
    const float* presetWerte(int i, int* anzahl) override
    {
        const auto& p = zeile(i);
        if (anzahl) *anzahl = (int) p.werte.size();
        return p.werte.data();
    }
    const char* presetKategorie(int i) override { return i < 0 || i >= Motor::presetZahl ? "" : zeile(i).kategorie.c_str(); }
    const char* const* paramAuswahl(int i) override { return Motor::auswahl(i); }
    bool hatLeiterParameter() override { return true; }
    void setzeFolgeGrundton(bool, int grundton) override { motor.setzeGrundskala(grundton); }
    std::string zustand() override { return motor.zustandText(); }
    void ladeZustand(const std::string& text) override { motor.zustandLaden(text); }
    void transport(bool laeuft, double bpm, double ppq, double vpt) override
    {
        motor.transport(laeuft, bpm > 1.0 ? bpm : 120.0, ppq, vpt > 0.0 ? vpt : 4.0);
    }
    void setzeSchleife(bool aktiv, double anfang, double ende) override { motor.setzeSchleife(aktiv, anfang, ende); }
    bool istGanzzahlig(int i) override { return Motor::istGanzzahlig(i); }
    void setzeSkala(int g, const float* c, int n, float p, double a4) override { motor.setzeSkala(g, c, n, p, a4); }
    void leiterVersatz(int versatz) override { motor.leiterVersatz(versatz); }
    std::string anzeigeJson() override { return motor.anzeigeJson(); }
    void extra(const std::string& name, const std::string& wert) override { motor.seitenBefehl(name, wert); }
    bool istNotengeber() override { return true; }
    int noten(vyxvst::KernEreignis* ziel, int max, int64_t position, int anzahl, bool) override
    {
        vyxvst::KernEreignis puffer[256];
        const int m = motor.renderEreignisse(puffer, std::clamp(max, 0, 256), position, anzahl);
        std::memcpy(ziel, puffer, sizeof(vyxvst::KernEreignis) * (size_t) m);
        return m;
    }
    bool sendetMpe() override { return motor.sendetMpe(); }

    Motor motor;

protected:
    // Preset row i, clamped to the list.
    static const auto& zeile(int i)
    {
        const auto& l = Motor::presets();
        return l[(size_t) std::clamp(i, 0, (int) l.size() - 1)];
    }
};

} // namespace vyxmuster
