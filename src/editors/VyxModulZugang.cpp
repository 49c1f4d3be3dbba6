#include "VyxModulZugang.h"
#include "host/VyxProcessor.h"

namespace vyxvst
{
namespace
{
// Stands in for a processor without a kernel so the natives always have one.
struct LeererKern : Kern
{
    bool istInstrument() override { return false; }
    int paramAnzahl() override { return 0; }
    const ParamInfo* paramInfo(int) override { return nullptr; }
    void vorbereiten(int) override {}
    void setzeParam(int, float) override {}
    void rechne(float*, float*, int) override {}
    void allesAus() override {}
};

class VyxModul : public ModulZugang
{
public:
    explicit VyxModul(VyxProcessor& proz) : p(proz) {}

    std::string kennung() override { return p.geraet().kennung; }
    std::string anzeigeName() override { return p.geraet().anzeigeName; }
    Kern& kern() override { return p.kernel() != nullptr ? *p.kernel() : leer; }
    float parameterWert(int i) override { return p.parameterWert(i); }
    void setzeParameterWert(int i, float w, bool geste) override { p.setzeParameterWert(i, w, geste); }
    void parameterGeste(int i, bool anfang) override { p.parameterGeste(i, anfang); }
    int folgenIndex() override { return p.folgenParam ? (p.folgenParam->get() ? 1 : 0) : -1; }
    int grundtonIndex() override { return p.grundtonParam ? p.grundtonParam->getIndex() : -1; }
    int busIndex() override { return p.kanalParam ? p.kanalParam->getIndex() : -1; }
    void setzeFolgen(bool f) override { p.setzeFolgen(f); }
    void setzeGrundton(int g) override { p.setzeGrundton(g); }
    void setzeBus(int index) override
    {
        if (p.kanalParam == nullptr || p.kanalParam->getIndex() == index) return;
        p.kanalParam->beginChangeGesture();
        *p.kanalParam = index;
        p.kanalParam->endChangeGesture();
    }
    int aktuellesProgramm() override { return p.getCurrentProgram(); }
    void waehleProgramm(int i) override { p.setCurrentProgram(i); }
    void meldeAnzeigeAenderung() override
    {
        p.updateHostDisplay(juce::AudioProcessor::ChangeDetails {}
                                .withLatencyChanged(true)
                                .withParameterInfoChanged(true)
                                .withProgramChanged(true));
    }
    std::atomic<int>& groesse() override { return p.uiGroesse; }
    std::atomic<bool>& startMenu() override { return p.frisch; }
    float pegel() override { return p.pegel.load(std::memory_order_relaxed); }
    bool laeuft() override { return p.spielt.load(std::memory_order_relaxed); }
    double bpm() override { return p.bpm.load(std::memory_order_relaxed); }
    double ppq() override { return p.ppq.load(std::memory_order_relaxed); }
    bool busFolgt() override { return p.leiterDa.load(std::memory_order_relaxed); }
    double abtastRate() override { return p.getSampleRate(); }
    void kopiereScope(float* aus, float* ein, int anzahl) override { p.kopiereScope(aus, ein, anzahl); }
    void kopiereTasten(uint8_t ziel[128]) override { p.kopiereTasten(ziel); }

private:
    VyxProcessor& p;
    LeererKern leer;
};
} // namespace

std::unique_ptr<ModulZugang> vyxModulZugang(VyxProcessor& prozessor) { return std::make_unique<VyxModul>(prozessor); }

} // namespace vyxvst
