#pragma once
// Kernel of the "scrivane" catalogue row: forwards to the cell-table engine, keeps a repeated
// factory-sound value from wiping an edited table, hides the command channel from the host
// and drives it for the page, sends the page a compressed image of the table, keeps the
// folder slot, and analyses samples on a thread of its own.
#include <atomic>
#include <cmath>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>
#include "ScrivaneInstrument.h"
#include "bibliothek/OrdnerFaden.h"
#include "bibliothek/SeitenPfade.h"
#include "host/KernInstrumentT.h"

namespace vyxvst
{

class K_scrivane : public KernInstrumentT<vyxquib::ScrivaneInstrument, vyxquib::Instrument>
{
public:
    K_scrivane();
    ~K_scrivane() override;
    // The kernel the catalogue row makes.
    static std::unique_ptr<Kern> erzeugen();

    bool istInstrument() override { return true; }
    bool hatLeiterParameter() override { return true; }
    void setzeFolgeGrundton(bool, int) override {}
    // Keeps the analysis settings and passes werk on only when it changed.
    void setzeParam(int index, float wert) override;
    // Offline, a factory sound asked for before the block is built before it renders (live
    // the builder thread hands it over a few blocks later, a bounce would vary with it).
    void rechne(float* l, float* r, int n) override;
    void setzeOffline(bool o) override { offline.store(o, std::memory_order_relaxed); }
    // The tuning row and the command channel get no host parameter.
    bool istVerborgen(int index) override;
    bool istGanzzahlig(int index) override;
    void presetGewaehlt(int index) override;
    // Only the reference pitch is used; root and steps are not.
    void setzeSkala(int, const float*, int, float, double a4Hz) override { dsp->setzeKammerton(a4Hz); }
    // The engine's table text followed by the folder part.
    std::string zustand() override;
    void ladeZustand(const std::string& text) override;
    // The page status: the table image (full form, or "gleich" when unchanged), play position,
    // voices, the analysis and the folder.
    std::string anzeigeJson() override;
    // Page commands: "cmd", "sicht", "mod", "sample", "ordner", "abwurf"; "sample", "abwurf"
    // and a folder "scan" only for paths the host handed over.
    void extra(const std::string& name, const std::string& wert) override;
    // The host's own dialog answers and drops: their paths become ones the page may name.
    void dialogGewaehlt(const std::string& pfad) override { seitenPfade.erlauben(pfad); }
    void hostDatei(const std::string& name, const std::string& pfad) override;

    // Asks for an analysis of the file at pfad; never waits for a running one.
    void analyseStarten(const std::string& pfad);
    // Waits until no analysis runs (tests, offline use).
    void analyseAbwarten();
    // The last analysis message and how many there were.
    std::string statusMeldung();
    int statusNummer() const { return statusZaehler.load(); }

private:
    void analyseLauf(std::string pfad);
    void sampleAnalysieren(const std::string& pfad, int modus, double rahmenMs);
    void meldung(const std::string& text);
    void befehl(const std::string& wert);
    void ausfuehren(const std::string& name, const std::string& wert);

    int idxAmode = -2, idxAhop = -2, idxWerk = -1, idxCmd = -1, idxCa0 = -1, idxCseq = -1;
    std::atomic<float> letztesWerk{NAN};
    std::atomic<bool> offline{false};
    std::mutex befehlSperre;
    int befehlZaehler = 0;
    std::atomic<int> sichtbar{0}, sichtTabelle{0}, sichtArt{0}, neuSenden{1};
    std::mutex tabellenSperre;
    std::vector<float> anzeigeTabelle;
    unsigned long long letzteRev = 0;

    std::thread analyseFaden;
    std::atomic<int> beschaeftigt{0}, statusZaehler{0}, analyseModus{0};
    std::atomic<float> analyseRahmenMs{10.0f};
    std::mutex statusSperre;
    std::string statusText;
    std::mutex auftragSperre;
    std::string wartenderPfad;

    vyxbib::OrdnerFaden ordnerFaden;
    vyxbib::SeitenPfade seitenPfade;
};

} // namespace vyxvst
