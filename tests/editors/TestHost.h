/*
 * Keeps a module chain in two parallel vectors, the ids in kette and the off flags in aus,
 * together with the index of the active slot. Inserting and moving both rest on the rank that
 * rangVon derives from the catalogue: an insert is steered between the lower and the higher ranks,
 * a move is first tried on a copy and refused if it adds disorder. A test fills the chain with
 * lade, lets the editor code work through the HostZugang interface and then reads the public
 * fields. The processor with empty callbacks is independent of the chain.
 */
#pragma once
// A host for the slot-list editor tests: the real catalogue, a chain of module ids, and
// the host's ordering rules, without any module processors.
#include <algorithm>
#include "HostZugang.h"
#include "host/ModulKatalog.h"

namespace vyxtest
{

struct TestHost : vyxvst::HostZugang
{
    std::vector<vyxvst::KatalogZeile> zeilen;
    std::vector<std::string> kette;
    // Same length as kette: lade, fuegeEinGeordnet and loesche resize both together, so one index
    // is valid in both.
    std::vector<bool> aus;
    std::atomic<int> aktivIndex { 0 };
    bool instrument = true;
    bool leiter = false;
    std::function<void()> beiAenderung, vorAbbau;
    int verschoben = 0;

    TestHost()
    {
        for (auto& d : vyxvst::modulListe()) zeilen.push_back({ d.kennung, d.anzeigeName, (int) d.art, d.listenText, d.verborgen });
    }
    // Ranks run up to 2. A kind above 2 is cut to 2, and an id the catalogue does not know also
    // gets 2, so it sorts with the last group.
    int rangVon(const std::string& k)
    {
        const auto* z = findeModul(k);
        return z ? std::min(z->art, 2) : 2;
    }
    // Counts the pairs in which a later module ranks below an earlier one: ranks 0 2 1 give 1,
    // ranks 2 1 0 give 3, a sorted chain gives 0.
    int fehlstellungen(const std::vector<std::string>& k)
    {
        int n = 0;
        for (size_t i = 0; i < k.size(); ++i)
            for (size_t j = i + 1; j < k.size(); ++j) n += rangVon(k[j]) < rangVon(k[i]);
        return n;
    }
    // Takes the ids as given, with no rank check and no limit of eight, so a test can also start
    // from a disordered chain. aktivIndex stays as it was.
    void lade(std::initializer_list<const char*> ids)
    {
        kette.assign(ids.begin(), ids.end());
        aus.assign(kette.size(), false);
    }

    const std::vector<vyxvst::KatalogZeile>& katalog() override { return zeilen; }
    int modulAnzahl() override { return (int) kette.size(); }
    std::string modulKennung(int i) override { return i >= 0 && i < (int) kette.size() ? kette[(size_t) i] : std::string(); }
    juce::AudioProcessor* modulProzessor(int) override { return nullptr; }
    bool istAus(int i) override { return i >= 0 && i < (int) aus.size() && aus[(size_t) i]; }
    void setzeAus(int i, bool a) override { if (i >= 0 && i < (int) aus.size()) aus[(size_t) i] = a; }
    bool fuegeEinGeordnet(const std::string& k, int pos) override
    {
        if (findeModul(k) == nullptr || kette.size() >= 8) return false;
        const int q = rangVon(k), n = (int) kette.size();
        int lo = 0, hi = n;
        // lo ends just behind the last module of lower rank, hi on the first of higher rank. With
        // ranks 0 1 2 and a new module of rank 1, lo is 1 and hi is 2.
        for (int i = 0; i < n; ++i) if (rangVon(kette[(size_t) i]) < q) lo = i + 1;
        for (int i = n - 1; i >= 0; --i) if (rangVon(kette[(size_t) i]) > q) hi = i;
        // A negative pos means the end of the module's own group. In the example above -1 gives 2,
        // and a wish of 0 is pulled up to 1. If the chain is already disordered, hi can lie before
        // lo; then just the chain's bounds apply.
        if (hi >= lo) pos = pos < 0 ? hi : std::clamp(pos, lo, hi);
        else pos = pos < 0 ? n : std::clamp(pos, 0, n);
        kette.insert(kette.begin() + pos, k);
        aus.insert(aus.begin() + pos, false);
        aktivIndex = pos;
        return true;
    }
    void loesche(int i) override
    {
        if (i < 0 || i >= (int) kette.size()) return;
        // Must run before the erase, while the module is still in the chain. The callback may be
        // empty, hence the test.
        if (vorAbbau) vorAbbau();
        kette.erase(kette.begin() + i);
        aus.erase(aus.begin() + i);
        // Deleting the last of three while it is active moves the index from 2 to 1; an emptied
        // chain gives 0.
        aktivIndex = std::clamp(aktivIndex.load(), 0, std::max(0, (int) kette.size() - 1));
    }
    bool darfVerschieben(int von, int nach) override
    {
        const int n = (int) kette.size();
        if (von < 0 || von >= n || nach < 0 || nach >= n || von == nach) return false;
        auto neu = kette;
        auto m = neu[(size_t) von];
        neu.erase(neu.begin() + von);
        // nach is the index the module has after the move, because it is applied to the chain from
        // which the module was already taken out.
        neu.insert(neu.begin() + nach, m);
        // Not worse is enough, so a disordered chain can still be rearranged. With ranks 0 1 1,
        // swapping the last two keeps 0 inversions and is allowed; moving the first to the end
        // makes 2 and is refused.
        return fehlstellungen(neu) <= fehlstellungen(kette);
    }
    bool verschiebeGeprueft(int von, int nach) override
    {
        if (! darfVerschieben(von, nach)) return false;
        auto m = kette[(size_t) von];
        kette.erase(kette.begin() + von);
        kette.insert(kette.begin() + nach, m);
        aktivIndex = nach;
        // Counts moves that were carried out; refused ones return earlier.
        ++verschoben;
        return true;
    }
    std::atomic<int>& aktiv() override { return aktivIndex; }
    bool instrumentHost() override { return instrument; }
    void setzeRueckrufe(std::function<void()> b, std::function<void()> v) override
    {
        beiAenderung = std::move(b);
        vorAbbau = std::move(v);
    }
    bool istLeiterDa() override { return leiter; }
};

// The editor's base class needs a processor; this one does nothing.
struct LeererProzessor : juce::AudioProcessor
{
    const juce::String getName() const override { return "leer"; }
    void prepareToPlay(double, int) override {}
    void releaseResources() override {}
    void processBlock(juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    double getTailLengthSeconds() const override { return 0; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram(int) override {}
    const juce::String getProgramName(int) override { return {}; }
    void changeProgramName(int, const juce::String&) override {}
    void getStateInformation(juce::MemoryBlock&) override {}
    void setStateInformation(const void*, int) override {}
};

} // namespace vyxtest
