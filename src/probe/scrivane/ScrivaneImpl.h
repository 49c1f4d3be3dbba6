#pragma once
// The engine behind ScrivaneInstrument. The cell table, its settings and the undo history
// live under the edit mutex; the renderer sees only one of three published copies, chosen
// by an atomic index. A factory sound the host picks on the audio thread is built by the
// engine's own builder thread, never under a lock on the audio thread.
#include <array>
#include <atomic>
#include <bitset>
#include <deque>
#include <memory>
#include <mutex>
#include <semaphore>
#include <thread>
#include <vector>
#include "ScrivaneKlang.h"
#include "ZellTabelle.h"

namespace vyxquib
{

class ScrivaneImpl final : public ScrivaneInstrument
{
public:
    ScrivaneImpl();
    ~ScrivaneImpl() override;

    const char* name() override { return "Vyx Scrivane"; }
    int paramAnzahl() override { return scrivaneParamZahl; }
    const ParamInfo* paramInfo(int i) override;
    void vorbereiten(int maxBlock) override;
    void setzeParam(int i, float v) override;
    void ereignis(const NotenEreignis& e, int versatz) override;
    void rechne(float* links, float* rechts, int n) override;
    void allesAus() override;
    int anzeigeWerte(int32_t* ziel, int kapazitaet) override;

    int presetAnzahl() override { return scrivaneWerke; }
    const char* presetName(int row) override;
    const PresetInfo* presetInfo(int row) override;
    void presetLaden(int row) override;
    int paramIndex(const char* id) override;
    int paramArt(int i) override;
    const char* const* paramWerte(int i) override;

    void setzeKammerton(double hz) override;
    void setzeModulation(double x) override;
    void panik() override { resetZaehler.fetch_add(1); }
    void tabelleKopieren(float* ziel, int* rahmen, float* rahmenMs) override;
    void zustandText(std::string& aus) override;
    void zustandLaden(const std::string& text) override;
    void setzeAnalyse(const float* pegel, const float* verhaeltnis, int rahmen, double rahmenMs) override;
    int quittung() override { return quittungNr.load(std::memory_order_relaxed); }
    void werkAbwarten() override;

    // Runs command c with its seven arguments under the edit mutex (the command channel's body).
    void befehlAusfuehren(int c, const double* arg);

private:
    struct Eintrag
    {
        int versatz;
        NotenEreignis e;
    };
    struct Stimmsatz
    {
        int taste = -1;
        bool gehalten = false;
        double startZeit = 0, loslassZeit = 0, ausloeser = 0, bend = 0;
    };

    // All of these expect the edit mutex held.
    void werkLaden(int w);
    void ausstehendesWerk();
    void veroeffentlichen();
    void sicherungAnlegen();
    void alleMarkieren();
    void geaendert();
    void rahmenSetzen(int n, double ms);
    void linieZeichnen(const double* a);
    void maskeSetzen(const double* a);
    void spalteBearbeiten(const double* a, int operation);
    void zelleKopieren(const double* a);
    void beispielSchritt(const double* a);
    int spaltenSenden(int32_t* ziel, int frei);

    void werkAnfordern(int w);
    void bauerLauf();
    void blockBeginn();
    void ereignisAnwenden(const NotenEreignis& e);
    int stimmeWaehlen(int taste);
    double tonhoehe(int taste, double bend) const;
    void stimmenFreigeben();

    std::array<std::atomic<float>, scrivaneParamZahl> werte;
    std::atomic<double> kammerton{440}, modulation{0};
    std::atomic<int> quittungNr{0};

    // Edit side, under sperre.
    std::mutex sperre;
    std::unique_ptr<ZellTabelle> tabelle;
    int rahmen = 1;
    double rahmenMs = 10;
    double grundHz = 261.63;
    int beispiel = -1;
    int werkGeladen = 0;
    bool bearbeitet = false;
    std::bitset<spaltenZahl> markiert;
    int rundeSpalte = 0;
    std::atomic<int> veroeffentlichungen{0};
    std::deque<std::unique_ptr<ZellTabelle>> verlauf;

    // Published copies.
    std::vector<float> abzuege[3];
    std::atomic<int> abzugRahmen[3];
    std::atomic<float> abzugMs[3];
    std::atomic<int> neuester{0}, gehalten{0};

    // Factory sounds asked for on the audio thread, built by bauer.
    std::atomic<int> werkWunsch{-1};
    std::atomic<bool> bauerEnde{false};
    std::atomic<bool> bauerGeweckt{false};
    std::binary_semaphore bauerSignal{0};
    std::thread bauer;

    // Audio side.
    Eintrag schlange[512];
    int schlangenZahl = 0;
    Stimmsatz stimmsaetze[scrivaneStimmen];
    ScrivaneKlang klang;
    double uhr = 0;
    double a4Angewandt = 440, oktaveAngewandt = 0, releaseMs = 400;
    bool ersterBlock = true, resetWunsch = false;
    std::atomic<int> resetZaehler{0};
    int resetGesehen = 0;
    double spitzeGehalten = 0;

    // Display copies, written after each block.
    std::atomic<float> zeigeKopf{0}, zeigeZahl{0}, zeigePegel{0}, zeigeHz{0}, zeigeBlend{0};
    std::array<std::atomic<float>, zellZahl> zeigeZellen;
};

} // namespace vyxquib
