#include "VyxSeqZugang.h"
#include "seq/VyxSeqProcessor.h"

namespace vyxvst
{
namespace
{
class SeqGeraet : public SeqZugang
{
public:
    explicit SeqGeraet(VyxSeqProcessor& proz) : p(proz), e(*proz.einschub()) {}

    bool hatProfil() override { return p.profil() != nullptr; }
    std::string anzeigeName() override { return p.profil() ? p.profil()->anzeigeName : std::string("VYX"); }
    int parameterZahl() override { return std::min(e.parameterZahl(), (int) p.parameter().size()); }
    SeqParamAnsicht parameterAnsicht(int i) override
    {
        SeqParamAnsicht a;
        a.id = e.parameterId(i);
        if (const auto* prof = p.profil(); prof != nullptr && i < (int) prof->parameter.size())
        {
            a.name = prof->parameter[(size_t) i].name;
            a.gruppe = prof->parameter[(size_t) i].gruppe;
        }
        const auto& r = p.parameter()[(size_t) i]->getNormalisableRange();
        a.min = r.start;
        a.max = r.end;
        a.intervall = r.interval;
        return a;
    }
    float parameterWert(int i) override { return p.parameter()[(size_t) i]->get(); }
    int parameterIndex(const juce::String& id) override { return e.parameterIndex(id); }
    void setzeParameterWert(int i, double w) override { p.setzeParameterWert(i, w); }
    int programmZahl() override { return std::max(1, p.getNumPrograms()); }
    int aktuellesProgramm() override { return e.aktuellesProgramm.load(); }
    juce::String programmName(int i) override { return e.programmName(i); }
    juce::String eigenerProgrammName() override { return e.eigenerProgrammName(); }
    void editorBefehl(const juce::String& n, const juce::StringArray& a) override { e.editorBefehl(n, a); }
    void holeUiMeldungen(juce::StringArray& z, int m, int c, int b) override { e.holeUiMeldungen(z, m, c, b); }
    void setzeEditorOffen(bool offen) override { e.setzeEditorOffen(offen); }
    juce::String fehlerText() override { return e.fehlerText(); }
    bool laeuft() override { return e.spielt.load(); }
    double bpm() override { return e.bpm.load(); }
    double ppq() override { return e.ppq.load(); }
    int busIndex() override { return p.busWahl() ? p.busWahl()->getIndex() : 0; }
    void setzeBus(int k) override
    {
        auto* b = p.busWahl();
        if (b == nullptr) return;
        b->beginChangeGesture();
        b->setValueNotifyingHost(b->convertTo0to1((float) k));
        b->endChangeGesture();
    }
    bool busLebt() override { return e.leiterLebt.load(); }
    int spaet() override { return e.verspaetet.load(); }
    int skalaStufen() override { return e.leiterStufen.load(); }
    float skalaPeriode() override { return e.leiterPeriode.load(); }
    int skalaGrundton() override { return e.leiterGrund.load(); }
    bool skalaHalbton() override { return e.leiterZwoelfton.load(); }
    juce::String skalaName() override
    {
        std::lock_guard<std::mutex> l(e.skalaMutex);
        return juce::String::fromUTF8(e.leiterSkalaName.c_str());
    }
    std::atomic<int>& groesse() override { return p.groesse; }
    void meldeZustandsAenderung() override
    {
        p.updateHostDisplay(juce::AudioProcessor::ChangeDetails {}.withNonParameterStateChanged(true));
    }

private:
    VyxSeqProcessor& p;
    SeqEinschub& e;
};
} // namespace

std::unique_ptr<SeqZugang> vyxSeqZugang(VyxSeqProcessor& prozessor) { return std::make_unique<SeqGeraet>(prozessor); }

} // namespace vyxvst
