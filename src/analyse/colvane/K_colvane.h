#pragma once
// Kernel of the "colvane" catalogue row: the engine behind the host, its parameter and
// program tables, the page's commands, and the fit of a dropped or chosen sample (or fit
// file) on a worker of its own; a finished fit reaches the parameters through the echo and
// the engine on the message thread. The audio thread never takes the kernel's lock.
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include <juce_events/juce_events.h>

#include "ColvaneFit.h"
#include "ColvaneMotor.h"
#include "bibliothek/OrdnerFaden.h"
#include "bibliothek/SeitenPfade.h"
#include "host/Kern.h"
#include "host/KernBeschriftung.h"

namespace vyxvst
{

class K_colvane : public Kern, public KernBeschriftung, private juce::AsyncUpdater
{
public:
    // mts: the tuning library the engine registers with (the process's when null).
    explicit K_colvane(MtsBibliothek* mts = nullptr);
    ~K_colvane() override;
    // The kernel factory of the catalogue row.
    static std::unique_ptr<Kern> erzeugen() { return std::make_unique<K_colvane>(); }

    bool istInstrument() override { return true; }
    int paramAnzahl() override { return colvane::paramZahl; }
    const ParamInfo* paramInfo(int index) override { return colvane::ColvaneMotor::paramInfo(index); }
    void vorbereiten(int) override { motor.zuruecksetzen(); }
    void setzeParam(int index, float wert) override { motor.setzeParam(index, wert); }
    void rechne(float* l, float* r, int n) override { motor.rechne(l, r, n); }
    void ereignis(const NotenEreignis& e) override { motor.ereignis(e); }
    void allesAus() override { motor.zuruecksetzen(); }
    int presetZahl() override { return colvane::presetZahl; }
    const char* presetName(int index) override { return colvane::colvanePreset(index).name; }
    const float* presetWerte(int index, int* anzahl) override;
    bool hatLeiterParameter() override { return true; }
    void setzeFolgeGrundton(bool folgen, int grundton) override { motor.setzeFolgeGrundton(folgen, grundton); }
    std::string zustand() override;
    void ladeZustand(const std::string& text) override;
    bool brauchtEingang() override { return true; }
    void eingang(const float* l, const float* r, int n) override { motor.eingang(l, r, n); }
    void transport(bool laeuft, double bpm, double ppq, double) override { motor.transport(laeuft, bpm, ppq); }
    bool istGanzzahlig(int index) override { return colvane::istGanzzahlig(index); }
    void presetGewaehlt(int index) override;
    void setzeSkala(int grundtonNote, const float* stufenCent, int stufenZahl, float periodeCent, double a4Hz) override
    {
        motor.setzeSkala(grundtonNote, stufenCent, stufenZahl, periodeCent, a4Hz);
    }
    std::string anzeigeJson() override { return seitenPfade.jsonEinfuegen(ordner.jsonEinfuegen(motor.anzeigeJson())); }
    // Page commands; "fit_sample", "sample", "abwurf" and a folder "scan" only for handed-over paths.
    void extra(const std::string& name, const std::string& wert) override;
    // The host's own dialog answers and drops: their paths become ones the page may name.
    void dialogGewaehlt(const std::string& pfad) override { seitenPfade.erlauben(pfad); }
    void hostDatei(const std::string& name, const std::string& pfad) override;
    bool willController() override { return true; }
    const char* presetKategorie(int index) override;
    const char* const* paramAuswahl(int index) override;
    void notenBend(int taste, float halbtoene) override { motor.notenBend(taste, halbtoene); }
    void notenDruck(int taste, float wert) override { motor.notenDruck(taste, wert); }

    // The engine (tests).
    colvane::ColvaneMotor& engine() { return motor; }
    // Takes a finished fit now, as the message thread's update would (tests).
    void fitAbholen() { handleUpdateNowIfNeeded(); }
    // Whether a fit is requested or running.
    bool fitLaeuft();
    // Waits (not on the audio thread) until no fit is requested or running, at most maxMs;
    // false when one still runs then.
    bool fitAbwarten(int maxMs);
    // Options of the kernel's fits (tests shorten them).
    void setzeFitOptionen(const colvane::FitOptionen& o);
    // Where the private drop folder for data dropped on the page lies ("" the system's
    // temporary folder; tests point it elsewhere).
    void setzeDropBasis(const std::string& o);

private:
    struct FitAuftrag
    {
        std::string pfad;
        std::string daten;
        int64_t generation = 0;
    };
    struct Fertig
    {
        colvane::FitErgebnis ergebnis;
        std::string name;
        std::string meldung;
    };

    void handleAsyncUpdate() override;
    void abbrechen();
    void auftragStellen(FitAuftrag a);
    Fertig ladeOderFitte(const FitAuftrag& a);
    void arbeit();

    colvane::ColvaneMotor motor;
    std::mutex sperre;
    std::condition_variable signal;
    std::optional<FitAuftrag> auftrag;
    std::optional<Fertig> ergebnis;
    std::thread arbeiter;
    std::atomic<int> abbruch {0};
    std::atomic<int64_t> generation {0};
    bool ende = false;
    bool laeuft = false;
    colvane::FitOptionen optionen;
    std::string dropBasis;
    vyxbib::OrdnerFaden ordner;
    vyxbib::SeitenPfade seitenPfade;
};

} // namespace vyxvst
