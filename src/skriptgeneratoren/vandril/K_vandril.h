#pragma once
// Kernel of the "vandril" catalogue row: a circle sequencer whose device script runs on a
// worker of its own, ticking every 2 ms on wall-clock milliseconds. Notes come back through
// a lock-free ring, offline each on the sample of the script time it was played at; the
// script's poles drive later modules' parameters through the host's callbacks; page
// commands and file access are queued for the worker. The audio thread never runs script
// code, never locks and never allocates.
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "gemeinsam/BusNachricht.h"
#include "gemeinsam/DateiTor.h"
#include "gemeinsam/EreignisRing.h"
#include "gemeinsam/LeiterPost.h"
#include "gemeinsam/OfflineUhr.h"
#include "gemeinsam/SeitenMeldungen.h"
#include "gemeinsam/TaktArbeiter.h"
#include "gemeinsam/TransportBild.h"
#include "host/Kern.h"
#include "host/KernBeschriftung.h"
#include "host/KernSeitenwert.h"

namespace vyxvst
{
class VandrilSkript;

class K_vandril final : public Kern, public KernBeschriftung, public KernSeitenwert
{
public:
    static constexpr int parameterZahl = 23;
    static constexpr int programmZahl = 78;

    K_vandril();
    ~K_vandril() override;

    bool istInstrument() override { return true; }
    int paramAnzahl() override { return parameterZahl; }
    const ParamInfo* paramInfo(int i) override;
    void vorbereiten(int) override {}
    void setzeParam(int i, float wert) override;
    void seitenParam(int i, float wert) override { setzeParam(i, wert); }   // an atomic
    void rechne(float* l, float* r, int n) override;
    void allesAus() override {}
    int presetZahl() override { return programmZahl; }
    const char* presetName(int i) override;
    void presetGewaehlt(int i) override;
    const char* presetKategorie(int) override { return ""; }
    // Words for the switches, the own scales, the root note, the motif lengths and the tail rates.
    const char* const* paramAuswahl(int i) override;
    bool hatLeiterParameter() override { return true; }
    bool istGanzzahlig(int) override { return true; }
    void setzeFolgeGrundton(bool folgen, int grundton) override;
    void transport(bool laeuft, double bpm, double ppq, double viertelProTakt) override;
    void setzeSkala(int grundtonNote, const float* stufenCent, int stufenZahl, float periodeCent, double a4Hz) override;
    // The sample of the block the next section change takes effect at.
    void leiterVersatz(int versatz) override { abschnittVersatz = versatz; }
    std::string zustand() override;
    void ladeZustand(const std::string& text) override;
    // A path the host's file dialog returned: the page may read or write it.
    void dialogGewaehlt(const std::string& pfad) override;
    void extra(const std::string& name, const std::string& wert) override;
    std::string abfrage(int art) override;
    bool istNotengeber() override { return true; }
    // The older form: its caller runs live.
    int notenAbholen(KernEreignis* ziel, int max) override
    {
        uhr.live();
        return ring.lesenImBlock(ziel, max, 0);
    }
    void setzeRate(double r) override;
    int noten(KernEreignis* ziel, int max, int64 position, int anzahl, bool offline) override;

    // The id the script announces itself under.
    double geraetId() const { return eigeneId; }
    // True once the scripts loaded and the worker ticks.
    bool laeuftSkript() const { return bereit.load(); }
    // The script's message log, as of the last tick.
    std::string meldungen();

    // A page command or file command for the worker.
    struct SeitenBefehl
    {
        int art = 0;   // 0 call a script function, 1 file command
        std::vector<std::string> worte;
    };

private:
    bool vorbereiten();
    void takt();
    void befehl(SeitenBefehl b, bool ohneGrenze = false);
    void befehlAusfuehren(const SeitenBefehl& b);
    void kettePruefen();
    void leiterZustellen(std::vector<BusNachricht>& nachrichten, double jetzt);
    void fremdeZeilen(const std::string& text);
    void eigeneZeilen(const std::string& text);

    std::array<std::atomic<float>, parameterZahl> spiegel{};
    TransportBild transportBild;
    EreignisRing ring;
    BusSchlange schlange;
    SeitenMeldungen seiten{1024}, dialoge{64};
    LeiterPost leiterPost;
    DateiTor dateiTor;
    double eigeneId = 0.0;
    std::atomic<bool> bereit{false};
    std::atomic<int64_t> seitenZeitUs{0};
    std::atomic<double> hostRate{48000.0};
    std::atomic<double> blockPpq{0.0};       // the current block's host beat, for the leader's changes
    std::atomic<bool> blockSpielt{false};
    int abschnittVersatz = 0;                // audio thread: the section change's sample in the block
    OfflineUhr uhr;

    std::mutex sperre;   // commands and the state text
    std::vector<SeitenBefehl> befehle;
    std::string zustandSpeicher;
    int wartendesProgramm = -1;   // chosen, and not yet in a state the script saved

    // Worker state.
    std::unique_ptr<VandrilSkript> skript;
    LeiterAnsage leiterAnsage;
    int64_t t0 = 0, letzteKettePruefung = 0, letztePos = 0, naechstePosUs = 0;
    std::array<double, parameterZahl> gesendet{};
    bool ersterTakt = true, gesendetLaeuft = false, seiteOffen = false;
    double gesendetBpm = -1.0;
    std::string letzteKette;
    std::mutex meldungSperre;
    std::string meldungText;

    TaktArbeiter arbeiter;   // last: stopped before the members it uses go
};

// A new vandril kernel.
std::unique_ptr<Kern> vandrilKernErzeugen();

} // namespace vyxvst
