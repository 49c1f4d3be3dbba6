#pragma once
// Kernel of the "pyrrel" catalogue row: the host's calls adapted to PyrrelMotor, the
// sample loader thread that turns a dropped or browsed file into the user source, the
// one-slot folder browser and the page commands.
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "PyrrelMotor.h"
#include "bibliothek/OrdnerFaden.h"
#include "bibliothek/SeitenPfade.h"
#include "host/Kern.h"
#include "host/KernBeschriftung.h"

namespace vyxvst
{

class K_pyrrel final : public Kern, public KernBeschriftung
{
public:
    K_pyrrel();
    ~K_pyrrel() override;
    // The kernel factory of the catalogue row.
    static std::unique_ptr<Kern> erzeugen() { return std::make_unique<K_pyrrel>(); }

    bool istInstrument() override { return true; }
    int paramAnzahl() override { return vyxpyrrel::paramZahl; }
    const ParamInfo* paramInfo(int i) override { return &vyxpyrrel::paramZeile(i); }
    void vorbereiten(int) override { motor.vorbereiten(); }
    void setzeParam(int i, float wert) override { motor.setzeParam(i, wert); }
    void rechne(float* l, float* r, int n) override;
    void ereignis(const NotenEreignis& e) override { motor.ereignis(e); }
    void allesAus() override { motor.allesAus(); }
    int presetZahl() override { return vyxpyrrel::presetZahl; }
    const char* presetName(int i) override { return vyxpyrrel::preset(i).name; }
    const float* presetWerte(int i, int* anzahl) override;
    bool hatLeiterParameter() override { return true; }
    void setzeFolgeGrundton(bool folgen, int grundton) override { motor.setzeFolgeGrundton(folgen, grundton); }
    std::string zustand() override;
    void ladeZustand(const std::string& text) override;
    void transport(bool laeuft, double bpm, double, double) override { motor.transport(laeuft, bpm); }
    bool istGanzzahlig(int i) override { return i >= 0 && i < vyxpyrrel::paramZahl && vyxpyrrel::istGanz(i); }
    void presetGewaehlt(int i) override { motor.presetWaehlen(i); }
    void setzeSkala(int grundtonNote, const float* stufenCent, int stufenZahl, float periodeCent, double a4Hz) override
    {
        motor.setzeSkala(grundtonNote, stufenCent, stufenZahl, periodeCent, a4Hz);
    }
    int latenz() override { return motor.latenz(); }
    std::string anzeigeJson() override;
    // Page commands; "sample", "datei", "abwurf" and a folder "scan" only for handed-over paths.
    void extra(const std::string& name, const std::string& wert) override;
    // The host's own dialog answers and drops: their paths become ones the page may name.
    void dialogGewaehlt(const std::string& pfad) override { seitenPfade.erlauben(pfad); }
    void hostDatei(const std::string& name, const std::string& pfad) override;
    void setzeOffline(bool an) override { offline.store(an); }
    bool willController() override { return true; }
    void notenBend(int taste, float halbtoene) override { motor.notenBend(taste, halbtoene); }
    void notenDruck(int taste, float wert) override { motor.notenDruck(taste, wert); }

    // KernBeschriftung: the programs' categories and the choice labels.
    const char* presetKategorie(int i) override;
    const char* const* paramAuswahl(int i) override { return vyxpyrrel::paramAuswahl(i); }

    // Waits until no load is pending or running (tests, offline renders).
    void ladenAbwarten();
    // Why the last state text was refused; "" when it was taken.
    const std::string& zustandFehler() const { return zustandsFehler; }

    vyxpyrrel::PyrrelMotor motor;

private:
    void ladeAnfordern(const std::string& pfad);
    void laderLauf();
    void arbeit(const std::string& pfad);

    std::mutex sperre;
    std::condition_variable weck;
    std::thread lader;
    std::string auftrag;          // the newest request not yet taken by the loader
    bool auftragDa = false, ende = false, laeuft = false;
    std::atomic<bool> abbrechen{false};   // a newer request or the end supersedes the running load
    std::atomic<bool> offline{false};
    std::string ladeGrund;        // why the last load failed (the status's "loadMsg")
    std::string zustandsFehler;
    vyxbib::OrdnerFaden ordner;
    vyxbib::SeitenPfade seitenPfade;
};

// The name a loaded file's source gets: its base name, filtered, at most 10 characters,
// "SAMPLE" when nothing remains.
std::string pyrrelQuellenName(const std::string& pfad);

} // namespace vyxvst
