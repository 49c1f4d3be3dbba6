#pragma once
// The feedback-delay-network reverb engine "Vyx Lorrow". Parameters reach the DSP once
// per block; "shift" can be snapped to a scale handed down by the kernel.
#include <atomic>
#include <memory>
#include "LorrowEffekt.h"
#include "LorrowParameter.h"
#include "LorrowZustand.h"

namespace vyxquib
{

class Lorrow final : public LorrowEffekt
{
public:
    Lorrow();

    const char* name() override { return "Vyx Lorrow"; }
    int paramAnzahl() override { return lorrowParamZahl; }
    const ParamInfo* paramInfo(int i) override;
    void vorbereiten(int maxBlock) override;
    void setzeParam(int index, float wert) override;
    void verarbeite(float* links, float* rechts, int n) override;
    void leeren() override { leerenAngefordert.store(true); }

    int presetAnzahl() override { return lorrowPresetZahl; }
    const char* presetName(int i) override;
    const char* presetKategorie(int i) override;
    const LorrowPreset* presetInfo(int i) override;
    void presetLaden(int i) override;
    int paramIndex(const char* id) override;
    int paramArt(int i) override;
    const char* const* paramWerte(int i) override;
    void setzeSkala(bool an, const float* cent, int anzahl, float periode) override;
    double quantisiert() override { return quantisiertWert; }

    void parameterUebertragen();
    double quantisiere(double halbtoene) const;

    static constexpr int maxStufen = 130;

private:
    double stufenCent[maxStufen] = {};
    int stufenZahl = 0;
    double periodeCent = 1200;
    bool skalaAn = false;
    bool uebertragenNoetig = true;   // a row or the scale changed since the state was given them
    double quantisiertWert = 0;
    int versatzIndex = -1;
    std::unique_ptr<LorrowZustand> zustand;
    float parameter[lorrowParamZahl] = {};
    std::atomic<bool> leerenAngefordert{false};
};

} // namespace vyxquib
