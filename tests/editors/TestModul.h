/*
 * Stands in for a real module with two cooperating halves: the kernel holds the parameter table
 * and logs incoming commands, and the module around it holds the current values and logs gestures.
 * Values start from the kernel's defaults and are then read and written by table index, with one
 * parameter deliberately lacking a host object. No audio is computed; level, tempo, scope and keys
 * come from fixed values or from fields a test can set. Tests drive the interface and afterwards
 * read the logs and counters.
 */
#pragma once
// A small module for the editor tests and the page test server: a kernel with a few
// parameters and presets that records the commands it receives, and a processor side
// that records gestures and value changes.
#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>
#include "ModulZugang.h"

namespace vyxtest
{

struct TestKern : vyxvst::Kern
{
    // The order is the parameter index used everywhere else: waehleProgramm writes index 1, and
    // hatObjekt has one entry for each row. A new row needs an entry there too, since gueltig
    // checks the index against werte and not against that array.
    std::vector<vyxvst::ParamInfo> params {
        { "cutoff", "Cutoff", 20.0f, 20000.0f, 1000.0f, 0.3f, "Hz" },
        { "reso", "Resonance", 0.0f, 1.0f, 0.25f, 1.0f, "" },
        { "satz", "Sample Set", 0.0f, 7.0f, 2.0f, 1.0f, "" },
        { "mode", "Mode", 0.0f, 3.0f, 0.0f, 1.0f, "" },
    };
    bool instrument = true;
    std::string anzeige;
    std::string zustandText = "KZ1";
    std::vector<std::pair<std::string, std::string>> befehle;

    bool istInstrument() override { return instrument; }
    int paramAnzahl() override { return (int) params.size(); }
    const vyxvst::ParamInfo* paramInfo(int i) override
    {
        return i >= 0 && i < (int) params.size() ? &params[(size_t) i] : nullptr;
    }
    void vorbereiten(int) override {}
    void setzeParam(int, float) override {}
    void rechne(float*, float*, int) override {}
    void allesAus() override {}
    int presetZahl() override { return 2; }
    // The second name holds a two-byte UTF-8 letter, so text handling is exercised beyond ASCII. A
    // hex escape takes in every hex digit that follows; it ends here because n is not one.
    const char* presetName(int i) override { return i == 0 ? "Init" : (i == 1 ? "Gl\xc3\xa4nzend" : ""); }
    std::string zustand() override { return zustandText; }
    std::string anzeigeJson() override { return anzeige; }
    void extra(const std::string& n, const std::string& w) override { befehle.emplace_back(n, w); }
    // Goes into the same list as extra, under its own name, so the order between commands and file
    // choices stays visible.
    void dialogGewaehlt(const std::string& pfad) override { befehle.emplace_back("dialogGewaehlt", pfad); }
    // Kind 0 answers with an empty string, other kinds with a small JSON array: 3 gives ["art",3].
    std::string abfrage(int art) override { return art == 0 ? std::string() : "[\"art\"," + std::to_string(art) + "]"; }
};

struct TestModul : vyxvst::ModulZugang
{
    std::string id = "tavrik";
    TestKern k;
    std::vector<float> werte;
    bool hatObjekt[4] = { true, true, true, false };   // "mode" has no host parameter
    bool leiter = true;
    int folgen = 0, grundton = 0, bus = 0;
    int programm = 0;
    int anzeigeMeldungen = 0;
    std::atomic<int> zoom { 100 };
    std::atomic<bool> start { true };
    std::vector<std::string> protokoll;   // "begin 1", "set 1 0.5", "end 1"
    float scope[2048] = {};
    uint8_t tasten[128] = {};
    double rate = 44100.0;

    TestModul()
    {
        // Makes werte as long as the parameter table, which the range checks below depend on.
        for (auto& p : k.params) werte.push_back(p.standard);
        for (int i = 0; i < 2048; ++i) scope[i] = (float) std::sin(i * 0.05);
    }

    // True only for an index in range that also has a host parameter. Writes and gestures for
    // anything else are dropped without a log entry.
    bool gueltig(int i) const { return i >= 0 && i < (int) werte.size() && hatObjekt[i]; }

    std::string kennung() override { return id; }
    int nameAbrufe = 0;   // vyx_init asks for the name once per call
    std::string anzeigeName() override
    {
        ++nameAbrufe;
        return id == "tavrik" ? "Tavrik" : id;
    }
    vyxvst::Kern& kern() override { return k; }
    // A parameter without a host object still reads as its table default, so index 3 gives 0. An
    // index outside the table gives 0 as well.
    float parameterWert(int i) override
    {
        if (i < 0) return 0.0f;
        if (i < (int) werte.size()) return hatObjekt[i] ? werte[(size_t) i] : k.params[(size_t) i].standard;
        return 0.0f;
    }
    void setzeParameterWert(int i, float w, bool geste) override
    {
        if (! gueltig(i)) return;
        auto& p = k.params[(size_t) i];
        // Has to come before the clamp: a NaN compares false with both bounds and would pass
        // through std::clamp unchanged.
        if (! std::isfinite(w)) w = p.standard;
        // For index 0, a wish of 50000 is stored as 20000.
        w = std::clamp(w, p.min, p.max);
        if (geste) protokoll.push_back("begin " + std::to_string(i));
        werte[(size_t) i] = w;
        // The entry carries just the index; the stored value is in werte. With geste set, one call
        // logs begin, set and end in that order.
        protokoll.push_back("set " + std::to_string(i));
        if (geste) protokoll.push_back("end " + std::to_string(i));
    }
    void parameterGeste(int i, bool anfang) override
    {
        if (gueltig(i)) protokoll.push_back((anfang ? "begin " : "end ") + std::to_string(i));
    }
    // Without a leader the three indices read -1 and their setters do nothing, so the stored
    // values come back once leiter is true again.
    int folgenIndex() override { return leiter ? folgen : -1; }
    int grundtonIndex() override { return leiter ? grundton : -1; }
    int busIndex() override { return leiter ? bus : -1; }
    void setzeFolgen(bool f) override { if (leiter) folgen = f ? 1 : 0; }
    void setzeGrundton(int g) override { if (leiter) grundton = std::clamp(g, 0, 11); }
    void setzeBus(int b) override { if (leiter) bus = b; }
    int aktuellesProgramm() override { return programm; }
    // Writes the value directly, so a program change leaves no entry in protokoll. An index
    // outside the two presets keeps the current program.
    void waehleProgramm(int i) override
    {
        if (i < 0 || i >= k.presetZahl()) return;
        programm = i;
        werte[1] = i == 0 ? 0.25f : 0.75f;
    }
    void meldeAnzeigeAenderung() override { ++anzeigeMeldungen; }
    std::atomic<int>& groesse() override { return zoom; }
    std::atomic<bool>& startMenu() override { return start; }
    float pegel() override { return 0.5f; }
    bool laeuft() override { return true; }
    double bpm() override { return 120.0; }
    double ppq() override { return 4.5; }
    bool busFolgt() override { return false; }
    double abtastRate() override { return rate; }
    // Hands out the newest n samples in time order: n = 512 copies 1536 to 2047. n must not exceed
    // 2048, or the read would start before the buffer. The input trace is silent.
    void kopiereScope(float* aus, float* ein, int n) override
    {
        for (int i = 0; i < n; ++i)
        {
            aus[i] = scope[2048 - n + i];
            ein[i] = 0.0f;
        }
    }
    void kopiereTasten(uint8_t ziel[128]) override { std::copy(tasten, tasten + 128, ziel); }
};

} // namespace vyxtest
