/*
 * Adapts OmnarelProcessor to the HostZugang interface, so that a caller can work with the chain
 * without knowing the processor type. Most calls are forwarded unchanged; the adapter itself adds
 * only a catalogue built at construction and the check for a live bus slot.
 */
#include "OmnarelHostZugang.h"
#include "host/LeiterBus.h"
#include "host/ModulKatalog.h"
#include "host/OmnarelProcessor.h"

namespace vyxvst
{
namespace
{
class OmnarelHost : public HostZugang
{
public:
    explicit OmnarelHost(OmnarelProcessor& proz) : p(proz)
    {
        // Filled once here, so katalog does not pick up later changes to modulListe. The enum art
        // is flattened to an int for the interface.
        for (auto& d : modulListe()) zeilen.push_back({ d.kennung, d.anzeigeName, (int) d.art, d.listenText, d.verborgen });
    }

    // The reference points into this object and is valid only as long as the adapter lives.
    const std::vector<KatalogZeile>& katalog() override { return zeilen; }
    int modulAnzahl() override { return p.modulAnzahl(); }
    std::string modulKennung(int i) override { return p.modulKennung(i); }
    juce::AudioProcessor* modulProzessor(int i) override { return p.modulProzessor(i); }
    bool istAus(int i) override { return p.istAus(i); }
    void setzeAus(int i, bool aus) override { p.setzeAus(i, aus); }
    bool fuegeEinGeordnet(const std::string& k, int pos) override { return p.fuegeEinGeordnet(k, pos); }
    void loesche(int i) override { p.loesche(i); }
    bool darfVerschieben(int von, int nach) override { return p.darfVerschieben(von, nach); }
    bool verschiebeGeprueft(int von, int nach) override { return p.verschiebeGeprueft(von, nach); }
    // Hands out the processor's own atomic, so a store by the caller takes effect there directly.
    std::atomic<int>& aktiv() override { return p.aktiv; }
    bool instrumentHost() override { return p.istInstrument; }
    // Replaces both callbacks together. They are kept in the processor and can outlive this
    // adapter, so pass empty functions before anything they capture goes away.
    void setzeRueckrufe(std::function<void()> beiAenderung, std::function<void()> vorAbbau) override
    {
        p.beiAenderung = std::move(beiAenderung);
        p.vorAbbau = std::move(vorAbbau);
    }
    bool istLeiterDa() override
    {
        auto* kopf = leiterBus();
        if (kopf == nullptr) return false;
        // Read once, so all slots are measured against the same moment.
        const auto jetzt = jetztMs();
        // Checks slots 0 to 3 and stops at the first live one. If slot 0 is null, slot 1 has
        // expired and slot 2 is live, the result is true and slot 3 is not read. The null test
        // must stay ahead of herzschlagLesen.
        for (int k = 0; k < 4; ++k)
            if (const auto* platz = busPlatz(kopf, k); platz != nullptr && herzschlagLebt(herzschlagLesen(platz), jetzt)) return true;
        return false;
    }

private:
    // Held by reference, so the processor must outlive the adapter.
    OmnarelProcessor& p;
    std::vector<KatalogZeile> zeilen;
};
} // namespace

std::unique_ptr<HostZugang> omnarelHostZugang(OmnarelProcessor& prozessor)
{
    return std::make_unique<OmnarelHost>(prozessor);
}

} // namespace vyxvst
