#pragma once
// Kernel of the "grebbin" catalogue row: host parameters in its own order over the zone
// sampler engine, presets computed on a second engine, the 20 sample slots loaded on a
// loader thread of its own (replaced files kept alive 4 s), five folder slots, the scan
// folder list, the state text and the page's status and commands.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "GrebbinInstrument.h"
#include "StartSatz.h"
#include "bibliothek/NolmScanner.h"
#include "bibliothek/SampleOrdner.h"
#include "bibliothek/SeitenPfade.h"
#include "host/KernInstrumentT.h"

namespace vyxvst
{

class K_grebbin : public KernInstrumentT<grebbin::GrebbinInstrument>
{
public:
    static constexpr int zahl = 434;
    static constexpr int64_t maxBytes = 536870912;

    K_grebbin();
    ~K_grebbin() override;
    // The kernel factory of the catalogue row.
    static std::unique_ptr<Kern> erzeugen() { return std::make_unique<K_grebbin>(); }

    int paramAnzahl() override { return zahl; }
    const ParamInfo* paramInfo(int i) override;
    // Choice labels of host row i: the engine's labels of the row it maps to, within the row's range.
    const char* const* paramAuswahl(int i) override;
    void setzeParam(int i, float wert) override;
    void ereignis(const NotenEreignis& e) override;
    void allesAus() override;
    int presetZahl() override { return 80; }
    const char* presetName(int i) override;
    const float* presetWerte(int i, int* anzahl) override;
    void presetGewaehlt(int i) override;
    bool hatLeiterParameter() override { return true; }
    void setzeFolgeGrundton(bool folgen, int grundton) override;
    void rechne(float* l, float* r, int n) override;
    void setzeTransport(double bpm, bool laeuft) override;
    void transport(bool laeuft, double bpm, double ppq, double viertelProTakt) override;
    bool istVerborgen(int i) override;
    bool istGanzzahlig(int i) override;
    void setzeSkala(int grundtonNote, const float* stufenCent, int stufenZahl, float periodeCent, double a4Hz) override;
    std::string zustand() override;
    void ladeZustand(const std::string& text) override;
    std::string anzeigeJson() override;
    // Page commands; a slot's file, "abwurf", "scanadd" and a folder "scan" only for paths
    // the host handed over.
    void extra(const std::string& name, const std::string& wert) override;
    // The host's own dialog answers and drops: their paths become ones the page may name.
    void dialogGewaehlt(const std::string& pfad) override { seitenPfade.erlauben(pfad); }
    void hostDatei(const std::string& name, const std::string& pfad) override;
    std::string abfrage(int art) override;

    // State of a slot: 0 empty, 1 queued, 2 loaded, 3 missing, 4 unreadable, 5 too large.
    int slotStand(int fach) const { return slotZustand[fach].load(); }
    // The chosen path of a slot.
    std::string slotWeg(int fach);
    // Whether a "Match" search is running.
    bool sucheAktiv() const { return sucheLaeuft.load(); }
    // The scan folders.
    std::vector<std::string> scanListe();
    // Whether the engine's parameter table matched the kernel's.
    bool katalogStimmt() const { return !katalogFehler; }

private:
    struct LadeAuftrag { int fach; std::string pfad; int64_t nummer; };
    struct AbgelegteDatei { int64_t zeit; std::shared_ptr<vyxbib::GeladeneDatei> datei; };

    void ladenAnfordern(int fach, const std::string& pfad);
    void parameterEchoSenden();
    void dateiMarkieren(int fach, const std::string& pfad);
    void ordnerDatei(int fach, const std::string& pfad);
    void ladeLauf();
    // Waits (bounded) until the loader has handed over every queued file; message thread only.
    void ladenAbwarten(std::unique_lock<std::mutex>& l);
    void abgelegteRaeumen();
    void fehlendePruefen();
    void scanStarten();
    void slotBefehl(const std::string& name, const std::string& wert);
    void ausfuehren(const std::string& name, const std::string& wert);
    // The "Match" search: started by the page, run on its own thread, stopped by the destructor.
    void sucheStarten();
    void suchLauf();
    bool kandidatPruefen(int nr, const nolm::Index& index, std::string& pfad);
    // Category of a folder slot: the search's for the main sample, then drums, bass, vocals, rest.
    int slotArt(int fach);
    // Semitones that fit the file to the leader's scale, for folder slot fach's category; 0 when none fits.
    double einpassVerschiebung(const std::string& pfad, int fach);
    // Sets zone A's pitch ("a0_semi"); the next status poll reports it to the host.
    void setzeA0Semi(double halbtoene);
    void setzeSuchMeldung(const std::string& text);
    // The leader scale for index queries; false without one.
    bool suchSkala(nolm::Skala& skala);
    int motorIndex(int i) const;

    std::unique_ptr<grebbin::GrebbinInstrument> presetMotor;
    std::vector<float> presetPuffer;
    std::atomic<float> wertSpiegel[zahl];
    bool katalogFehler = false;
    int gleitenIndex = -1;

    std::mutex ladeMutex;
    std::condition_variable ladeSignal;
    std::condition_variable ladeFertig;   // the loader emptied its queue and finished its job
    bool ladeInArbeit = false;
    std::string slotPfad[20];
    std::deque<LadeAuftrag> ladeAuftraege;
    int64_t auftragZaehler = 0;
    bool ladeStopp = false;
    std::atomic<int> slotZustand[20];
    std::atomic<float> slotDauer[20];
    int64_t slotAuftrag[20] = {};
    std::shared_ptr<vyxbib::GeladeneDatei> slotDatei[20];
    std::shared_ptr<grebbin::StartSatz> startSatz;
    std::vector<AbgelegteDatei> abgelegt;
    int64_t letztePruefung = 0;
    int slotVersuche[20] = {};

    std::mutex scanListeMutex;
    std::vector<std::string> scanOrdner;
    int suchArt = 6;
    nolm::Scanner scanner;
    std::mutex meldungMutex;
    std::string scanMeldung;   // the kernel's own scanner message ("Add a folder first")
    std::string suchMeldung;
    std::atomic<int> suchZaehler { 0 };
    std::atomic<bool> beenden { false };
    std::atomic<bool> echoFaellig { false };
    std::atomic<double> tempo { 0.0 };
    std::atomic<bool> sucheLaeuft { false };
    std::thread suchFaden;
    std::vector<int> verlauf;   // the last picks, oldest first; the search thread's own
    std::mt19937 zufall { std::random_device {}() };

    // The leader scale as the audio thread stored it; read by other threads through the sequence count.
    std::atomic<uint32_t> skalaFolge { 0 };
    std::atomic<bool> skalaGesetzt { false };
    std::atomic<int> skalaGrundton { 60 };
    std::atomic<int> skalaStufenZahl { 0 };
    std::atomic<float> skalaPeriode { 1200.0f };
    std::atomic<float> skalaStufen[64];
    std::atomic<bool> folgt { true };
    std::atomic<bool> skalaLoeschen { false };   // Follow went off: the next block clears the engine's scale

    std::unique_ptr<vyxbib::SampleOrdner> ordner;
    vyxbib::SeitenPfade seitenPfade;
    std::thread ladeFaden;
};

} // namespace vyxvst
