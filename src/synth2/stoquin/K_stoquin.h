#pragma once
// Kernel of the "stoquin" catalogue row: besides forwarding to the engine it runs four
// macro controls, a morph pad over four vertices and an automatic circling of that pad,
// and echoes the values it writes back to the host.
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include "StoquinInstrument.h"
#include "host/KernInstrumentT.h"

namespace vyxvst
{

class K_stoquin : public KernInstrumentT<vyxquib::StoquinInstrument, vyxquib::Instrument>
{
public:
    static constexpr int zahl = 99;

    K_stoquin();
    bool hatLeiterParameter() override { return true; }
    void vorbereiten(int maxBlock) override;
    void setzeParam(int index, float wert) override;
    void rechne(float* links, float* rechts, int anzahl) override;
    std::string zustand() override;
    void ladeZustand(const std::string& text) override;
    void transport(bool laeuft, double bpm, double ppq, double viertelProTakt) override;
    void presetGewaehlt(int index) override;
    void setzeSkala(int grundtonNote, const float* stufenCent, int stufenZahl, float periodeCent, double a4Hz) override;
    void extra(const std::string& name, const std::string& wert) override;

    // Vertex values of the morph pad as last read; for the page and tests.
    float ecke(int e, int k) const { return ecken[e][k]; }

private:
    double normal(int p, double v) const;
    double wertAus(int p, double n) const;
    bool verschieden(int p, double a, double b) const;
    void schreibe(int p, double v);
    void morph(const bool* marken, bool kreisend);
    void eckenLesen(const std::string& text);

    std::mutex zustandSperre;
    std::string uiZustand;
    float werte[zahl];
    std::atomic<int32_t> aenderungen[zahl];
    std::atomic<int32_t> aenderungenGesamt{0};   // one more with every row written
    float ecken[4][5];
    std::atomic<int32_t> zustandsZaehler{0};
    std::atomic<int32_t> presetZaehler{0};
    std::atomic<int32_t> presetZeile{0};

    float angewandt[zahl];
    float eigeneWerte[zahl];
    int32_t gesehen[zahl];
    int32_t gesehenZustand = 0, gesehenPreset = 0, gesehenGesamt = 0;
    double bahnPhase = 0.0;
    int32_t bahnZaehler = 0;
    bool bahnLaeuft = false;
};

std::unique_ptr<Kern> stoquinKernErzeugen();

} // namespace vyxvst
