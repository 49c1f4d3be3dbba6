#pragma once
// Kernel of the "amdrel" catalogue row: owns the engine on a worker thread of its own and
// hands the script's notes to the host one fixed delay later as MPE notes, each note-on
// after a pitch bend on its channel. The audio thread never runs script code, never locks
// and never allocates (outside offline rendering): it posts fixed job records into a ring
// and copies timed notes out of another.
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Amdrel.h"
#include "gemeinsam/LeiterPost.h"
#include "gemeinsam/OfflineFrist.h"
#include "gemeinsam/SchlagAnschluss.h"
#include "gemeinsam/SeitenMeldungen.h"
#include "gemeinsam/TransportUhr.h"
#include "host/Kern.h"
#include "host/KernBeschriftung.h"
#include "host/KernSeitenwert.h"

namespace taktfunk
{
class Anschluss;
}

namespace vyxvst
{

class K_amdrel final : public Kern, public KernBeschriftung, public KernSeitenwert
{
public:
    // Output delay in 48 kHz samples: the worker runs up to this far behind the audio thread.
    static constexpr int grundLatenz = 1024;
    static constexpr int ringGroesse = 8192;
    static constexpr int auftragGroesse = 4096;
    // Incoming MIDI held per block until the block's start has been queued.
    static constexpr int blockMidiGroesse = 1024;

    explicit K_amdrel(SchlagAnschluss hub = {});
    ~K_amdrel() override;

    bool istInstrument() override { return true; }
    int paramAnzahl() override;
    const ParamInfo* paramInfo(int i) override;
    // Roots read as note names, scales by name; switches read Off and On without labels of their own.
    const char* presetKategorie(int) override { return ""; }
    const char* const* paramAuswahl(int i) override;
    void vorbereiten(int maxBlock) override;
    void setzeRate(double rate) override;
    void setzeParam(int i, float wert) override;
    void seitenParam(int i, float wert) override { setzeParam(i, wert); }   // an atomic
    void rechne(float* l, float* r, int n) override;
    void allesAus() override;
    int presetZahl() override;
    const char* presetName(int i) override;
    bool hatLeiterParameter() override { return true; }
    void setzeFolgeGrundton(bool folgen, int grundton) override;
    void transport(bool laeuft, double bpm, double ppq, double viertelProTakt) override;
    bool istGanzzahlig(int i) override;
    void presetGewaehlt(int i) override;
    void setzeSkala(int grundtonNote, const float* stufenCent, int stufenZahl, float periodeCent, double a4Hz) override;
    void leiterVersatz(int versatz) override { leiterVersatzJetzt = versatz; }
    int latenz() override;
    void setzeOffline(bool o) override { offlineModus.store(o, std::memory_order_relaxed); }
    void extra(const std::string& name, const std::string& wert) override;
    std::string abfrage(int art) override;
    bool istNotengeber() override { return true; }
    bool nimmtMidi() override { return true; }
    bool sendetMpe() override { return true; }
    int noten(KernEreignis* ziel, int max, int64 position, int anzahl, bool offline) override;
    void midiEin(int64 position, int status, int d1, int d2) override;

    // Sample time (48 kHz) up to which the worker has run the script.
    int64_t bearbeitet() const { return jetztGemeldet.load(); }
    // The id the script announces itself under (the link endpoint's id).
    double geraetId() const { return eigeneId; }
    // The engine's error log, read on the worker (tests): "" while none is built.
    std::string meldungen();
    // Queues a call of any script function by name: the host side's (and tests') way in; a
    // page's calls come through extra("ruf"), held to the page's list.
    void skriptRufen(const std::string& name, std::vector<std::string> worte);

    // One job for the worker. Kinds: 0 a block's start (its transport; b 1 when the leader's
    // scale waits for a job 8), 1 MIDI within the block, 8 the leader's scale at its sample of
    // the block, 7 the block's end; 2 preset, 5 stop and 6 restart come as flags.
    struct Auftrag
    {
        int32_t art = 0;
        int64_t zeit = 0;
        int32_t a = 0, b = 0, c = 0;
        uint8_t laeuft = 0;
        double tempo = 120.0;
    };
    // A bus message (kind 3) or a call by name (kind 4), queued off the audio thread.
    struct Nachricht
    {
        int art = 3;
        std::string name;
        std::vector<std::string> worte;
    };
    struct Eintrag
    {
        int64_t zeit = 0;
        int32_t status = 0, d1 = 0, d2 = 0;
    };

private:
    void auftrag(const Auftrag& a);
    void nachricht(Nachricht n);
    void arbeit();
    void motorNeu();
    void auftragAusfuehren(const Auftrag& a);
    void nachrichtAusfuehren(const Nachricht& n);
    // Worker: hands the script what the leader's post (or an earlier section's) holds new,
    // and the words waiting, at zeit.
    void leiterPruefen(int64_t zeit) { leiterPruefen(zeit, leiterPost); }
    void leiterPruefen(int64_t zeit, LeiterPost& post);
    void lokaleAusliefern(int64_t zeit);
    void parameterSenden(int64_t zeit);
    void parameterRueckmeldung();
    void notiz(const vyxquib::AmdrelNotesNote& n);
    void ausgabeWorte(const std::vector<JsWert>& w);
    void ringSchreiben(const Eintrag& e);
    int64_t zu48(int64 host) const;

    struct Konfig;
    const Konfig* konfig = nullptr;
    int paramZahl = 0;
    std::unique_ptr<std::atomic<float>[]> werte;

    // Audio thread -> worker: fixed records, one writer, one reader.
    std::array<Auftrag, auftragGroesse> auftraege{};
    std::atomic<uint32_t> auftragSchreib{0}, auftragLese{0};
    std::atomic<bool> neustartWunsch{false}, stoppWunsch{false};
    std::atomic<int> presetWunsch{-1};
    // Audio thread: the block's MIDI, queued behind the block's start.
    std::array<Auftrag, blockMidiGroesse> blockMidi{};
    int blockMidiZahl = 0;
    LeiterPost leiterPost;
    // Audio thread: the sample of the block a section's scale the host hands over now belongs
    // at, and that of the last such scale of the block (-1: none, it is heard at the start).
    int leiterVersatzJetzt = 0, leiterAb = -1;
    // The block's section scales before its last, each with its sample: leiterPost keeps only
    // the newest, so each earlier one travels in a post of its own, which its job 8 names.
    static constexpr int fruehereGroesse = 3;
    std::array<LeiterPost, fruehereGroesse> frueherePosten;
    std::array<int, fruehereGroesse> fruehereVersatz{};   // audio thread
    int fruehereZahl = 0;                                 // audio thread
    LeiterSkala letzteSkala;                              // audio thread: the block's section scale handed over last
    SeitenMeldungen seitenMeldungen{512};

    std::mutex sperre;   // messages, stop flag, offline wait
    std::condition_variable auftragNeu, bearbeitetNeu;
    OfflineFrist frist;   // an offline block's wait, counted from the engine's build
    std::deque<Nachricht> nachrichten;
    bool stopp = false;

    std::mutex anschlussSperre;
    std::shared_ptr<taktfunk::Anschluss> anschluss;
    double eigeneId = 0.0;
    SchlagAnschluss schlag;
    int hoererId = 0;

    std::atomic<int64_t> bearbeitetBis{0}, jetztGemeldet{0};
    std::array<Eintrag, ringGroesse> ring{};
    std::atomic<int32_t> ringSchreib{0}, ringLese{0};
    std::atomic<int> latenzWert{grundLatenz};
    std::atomic<double> rate{48000.0};
    bool laeuft = false;
    double bpm = 120.0, ppq = 0.0;
    std::atomic<bool> offlineModus{false};
    // Audio thread: the last stop and the start after it (48 kHz), and the notes dropped there.
    bool zuletztLaeuft = false;
    int64_t stoppAb = INT64_MAX, startAb = INT64_MAX;
    std::array<std::array<bool, 128>, 16> unterdrueckt{};
    TransportUhr uhr;   // each block's transport, for the delay of pulses from other instances

    // Worker state.
    std::unique_ptr<vyxquib::Amdrel> motor;
    bool motorBrauchbar = false;
    int64_t jetzt = 0;
    std::vector<double> gesendet;
    bool ersterTransport = true, gesendetLaeuft = false;
    double gesendetTempo = -1.0;
    LeiterAnsage leiterAnsage;
    std::deque<std::vector<std::string>> lokale;           // words to hand the script after the call
    std::mutex meldungSperre;
    std::string meldungText;

    std::thread arbeiter;
};

// A new amdrel kernel; the hub may be empty.
std::unique_ptr<Kern> amdrelKernErzeugen(SchlagAnschluss hub = {});

} // namespace vyxvst
