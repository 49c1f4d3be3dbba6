#pragma once
// Kernel of the "cyrrelnotes" catalogue row: turns the drum circle's hits into notes. Its
// device script runs on a worker of its own, fed every 2 ms with parameters, bus messages
// and the transport on a wall-clock sample count; the notes come back through a lock-free
// ring, live at the start of the block that collects them, offline each on the sample of
// the script time it was played at, a hit's on the hit's own sample. The audio thread
// never runs script code, never locks and never allocates.
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gemeinsam/BusNachricht.h"
#include "gemeinsam/EreignisRing.h"
#include "gemeinsam/LeiterPost.h"
#include "gemeinsam/OfflineUhr.h"
#include "gemeinsam/SchlagAnschluss.h"
#include "gemeinsam/SeitenMeldungen.h"
#include "gemeinsam/TaktArbeiter.h"
#include "gemeinsam/TransportBild.h"
#include "host/Kern.h"
#include "host/KernBeschriftung.h"

namespace vyxquib
{
class CyrrelNotes;
}

namespace vyxvst
{

class K_cyrrelnotes final : public Kern, public KernBeschriftung
{
public:
    static constexpr int parameterZahl = 20;

    explicit K_cyrrelnotes(SchlagAnschluss hub = {});
    ~K_cyrrelnotes() override;

    bool istInstrument() override { return true; }
    int paramAnzahl() override { return parameterZahl; }
    const ParamInfo* paramInfo(int i) override;
    // The page's and the host's words for the choices: scales, keys, sources, motifs, switches.
    const char* presetKategorie(int) override { return ""; }
    const char* const* paramAuswahl(int i) override;
    void vorbereiten(int) override {}
    void setzeParam(int i, float wert) override;
    void rechne(float* l, float* r, int n) override;
    void allesAus() override {}
    bool hatLeiterParameter() override { return true; }
    bool istGanzzahlig(int) override { return true; }
    void setzeFolgeGrundton(bool folgen, int grundton) override;
    void transport(bool laeuft, double bpm, double ppq, double viertelProTakt) override;
    void setzeSkala(int grundtonNote, const float* stufenCent, int stufenZahl, float periodeCent, double a4Hz) override;
    // The sample of the block the next section change takes effect at.
    void leiterVersatz(int versatz) override { abschnittVersatz = versatz; }
    std::string abfrage(int art) override;
    bool istNotengeber() override { return true; }
    int notenAbholen(KernEreignis* ziel, int max) override
    {
        uhr.live();
        return ring.lesenImBlock(ziel, max, 0);
    }
    void setzeRate(double r) override;
    void transportProbe(int64 liedProbe, int64 slotProbe) override;
    int noten(KernEreignis* ziel, int max, int64 position, int anzahl, bool offline) override;

    // Queues a bus message for the script (the hub's callback; tests).
    void busNachricht(BusNachricht n) { schlange.anhaengen(std::move(n)); }
    // The id the script announces itself under.
    double geraetId() const { return eigeneId; }
    // True once the scripts loaded and the worker ticks.
    bool laeuftSkript() const { return bereit.load(); }
    // The script's message log, as of the last tick.
    std::string meldungen();

private:
    // A hit heard offline, due on host sample probe (counted on the time line of the block
    // that heard it: the song's while the transport plays, else the slot's).
    struct WartenderSchlag
    {
        int64_t probe = 0;
        BusNachricht worte;
    };

    void takt();
    // Worker: the offset in the block being rendered of a note played at script sample zeit.
    int32_t notenVersatz(int64_t zeit) const;
    // Worker: hands every parameter that changed to the script at script sample jetzt.
    void parameterSenden(int64_t jetzt);
    // Worker: the transport feed at script sample jetzt (script time seit microseconds).
    void transportSpeisen(int64_t jetzt, int64_t us, int64_t seit);
    // Worker, offline: plays the block's hits (those among nachrichten and those waiting) on
    // their own samples, and the leader's messages on theirs (leiterProbe in the block) among
    // them; a hit due in a later block waits for it.
    void schlaegeZustellen(std::vector<BusNachricht>& nachrichten, const std::vector<BusNachricht>& leiter,
                           int64_t leiterProbe);
    // Worker, offline: the first script sample at or after the one offset versatz in the block
    // being rendered begins at (rounding aside), never before the sample reached.
    int64_t skriptProbeBei(int64_t versatz) const;
    // Worker, offline: hands messages to the script at that sample.
    void amVersatzZustellen(const std::vector<BusNachricht>& nachrichten, int64_t versatz);

    std::array<std::atomic<float>, parameterZahl> spiegel{};
    TransportBild transportBild;
    EreignisRing ring;
    BusSchlange schlange;
    SeitenMeldungen seiten{512};
    LeiterPost leiterPost;
    SchlagAnschluss schlag;
    int schlagAbo = 0;
    double eigeneId = 0.0;
    std::atomic<bool> bereit{false};
    std::atomic<double> hostRate{48000.0};
    int abschnittVersatz = 0;                 // audio thread: the section change's sample in the block
    std::atomic<int> skalaVersatz{0};         // the sample of the block the scale announced last came at
    // The block being rendered offline: its first sample in the slot's count and its length;
    // while the transport plays, the song's sample less the slot's count (keinLied otherwise).
    static constexpr int64_t keinLied = INT64_MIN;
    std::atomic<int64_t> blockPosition{0}, blockLaenge{0}, liedAbstand{keinLied};
    OfflineUhr uhr;

    // Worker state.
    std::unique_ptr<vyxquib::CyrrelNotes> motor;
    LeiterAnsage leiterAnsage;
    int64_t t0 = 0;
    std::array<double, parameterZahl> gesendet{};
    bool ersterTakt = true, gesendetLaeuft = false;
    double gesendetBpm = -1.0;
    int64_t letzteSpeisung = 0;
    int64_t motorJetzt = 0;                        // the script sample reached
    std::vector<WartenderSchlag> wartendeSchlaege;
    int32_t schlagVersatz = -1;                    // while a hit is played: its offset in the block
    std::mutex meldungSperre;
    std::string meldungText;

    TaktArbeiter arbeiter;   // last: stopped before the members it uses go
};

// A new cyrrelnotes kernel listening to the hub (which may be empty).
std::unique_ptr<Kern> cyrrelnotesKernErzeugen(SchlagAnschluss hub = {});

} // namespace vyxvst
