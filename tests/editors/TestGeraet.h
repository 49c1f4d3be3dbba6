/*
 * Implements the SeqZugang interface on public members: getters return those members or fixed
 * values, and setters keep what they were given so a test can read it. Parameters are addressed by
 * index, and params and werte must keep the same length and order because one index serves both.
 * parameterIndex turns an id into that index. Queued messages leave when fetched; the other
 * members stay until they are set again.
 */
#pragma once
// A sequencer device for the editor tests and the page test server: three parameters,
// two programs, a message queue and the device host's published state.
#include <cmath>
#include <memory>
#include <utility>
#include <vector>
#include "SeqZugang.h"

namespace vyxtest
{
using vyxvst::SeqParamAnsicht;

struct TestGeraet : vyxvst::SeqZugang
{
    bool profil = true;
    std::vector<SeqParamAnsicht> params { { "rate", "Rate", "MAIN", 0, 64, 1 }, { "swing", "Swing", "STEPS", 0, 1, 0 },
                                          { "dichte", "Density \"x\"", "MAIN", -1, 1, 0 } };
    std::vector<float> werte { 16, 0.25f, 0 };
    std::vector<std::pair<juce::String, juce::StringArray>> befehle;
    juce::StringArray warteschlange;
    int bus = 0, busSetzungen = 0, programm = 0, meldungen = 0;
    bool offen = false;
    std::atomic<int> zoom { 100 };
    double ppqWert = 3.5;

    bool hatProfil() override { return profil; }
    int nameAbrufe = 0;   // vyx_init asks once per call
    std::string anzeigeName() override
    {
        ++nameAbrufe;
        return "Kraddle";
    }
    int parameterZahl() override { return (int) params.size(); }
    SeqParamAnsicht parameterAnsicht(int i) override { return params[(size_t) i]; }
    float parameterWert(int i) override { return werte[(size_t) i]; }
    int parameterIndex(const juce::String& id) override
    {
        for (size_t i = 0; i < params.size(); ++i)
            if (id == juce::String(params[i].id)) return (int) i;
        // Returned for an id that no entry has; it is not a valid index for the other parameter
        // calls.
        return -1;
    }
    void setzeParameterWert(int i, double w) override
    {
        auto& p = params[(size_t) i];
        // Clamped first, then rounded: rate turns 99 into 64 and 2.6 into 3, while swing, with
        // intervall 0, keeps its fraction. The bounds of rate are whole, so rounding cannot leave
        // the range.
        w = juce::jlimit(p.min, p.max, w);
        if (p.intervall > 0) w = std::round(w);
        werte[(size_t) i] = (float) w;
    }
    int programmZahl() override { return 2; }
    int aktuellesProgramm() override { return programm; }
    juce::String programmName(int i) override { return i == 0 ? "First Sound" : (i == 1 ? "Zweiter" : ""); }
    juce::String eigenerName;
    juce::String eigenerProgrammName() override { return eigenerName; }
    void editorBefehl(const juce::String& n, const juce::StringArray& a) override { befehle.push_back({ n, a }); }
    void holeUiMeldungen(juce::StringArray& z, int, int, int) override
    {
        // Added to what the caller's list already holds and then cleared, so each message is
        // handed out once. The three numbers are ignored.
        z.addArray(warteschlange);
        warteschlange.clear();
    }
    // Outlives the device, so a test can read what the editor told it on closing.
    std::shared_ptr<std::vector<bool>> offenVerlauf = std::make_shared<std::vector<bool>>();
    void setzeEditorOffen(bool o) override
    {
        offen = o;
        offenVerlauf->push_back(o);
    }
    juce::String fehlerText() override { return {}; }
    bool laeuft() override { return true; }
    double bpm() override { return 120.0; }
    double ppq() override { return ppqWert; }
    int busIndex() override { return bus; }
    // Stores the bus unclamped, so a test sees exactly what the natives passed on. The counter
    // rises even when the bus stays the same.
    void setzeBus(int k) override { bus = k; ++busSetzungen; }
    bool busLebt() override { return false; }
    int spaet() override { return 0; }
    int skalaStufen() override { return 0; }
    float skalaPeriode() override { return 1200.0f; }
    int skalaGrundton() override { return -1; }
    bool skalaHalbton() override { return true; }
    juce::String skalaName() override { return {}; }
    std::atomic<int>& groesse() override { return zoom; }
    void meldeZustandsAenderung() override { ++meldungen; }
};

} // namespace vyxtest
