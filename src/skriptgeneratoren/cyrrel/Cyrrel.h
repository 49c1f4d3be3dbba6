#pragma once
// The drum circle's engine: runs the device script (shim, cyrrel_zusatz.js, cyrrel.js) in a
// context of its own on a millisecond tick, and feeds the sound engine CyrrelKlang from the
// hit ring the script writes. Calls from the kernel and the page wait in a queue until the
// script reported itself ready; the audio thread only copies a few atomics and renders.
// Plain C++ over the script runtime, so it renders headless.
#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "cyrrel/CyrrelKlang.h"
#include "gemeinsam/EinzelSchlange.h"
#include "host/Instrument.h"
#include "script/JsWert.h"

namespace vyxvst
{
class JsKontext;
}

namespace vyxquib
{

class Cyrrel
{
public:
    static constexpr int paramZahl = 25;
    static constexpr int seiten = 4;
    static constexpr int maxFrames = 283200;   // 5.9 s at 48 kHz, the script's longest sample

    // spur: track number; mitFaden: run a worker of its own (tests drive takt themselves);
    // skript: device script text in place of the embedded "cyrrel.js" (empty: embedded).
    explicit Cyrrel(int spur = 0, bool mitFaden = true, std::string skript = {});
    ~Cyrrel();
    Cyrrel(const Cyrrel&) = delete;
    Cyrrel& operator=(const Cyrrel&) = delete;

    // Receives every outlet-1 word list of the script, on the worker.
    std::function<void(const std::vector<vyxvst::JsWert>&)> ausgabe;
    // Runs on the worker at the start of every tick (the kernel hands in leader words).
    std::function<void()> vorTakt;

    const char* name() const { return "VYX Cyrrel"; }
    int paramAnzahl() const { return paramZahl; }
    // Row i (clamped into the table).
    const ParamInfo* paramInfo(int i) const;
    // Row of the id, -1 when not in the table.
    int paramIndex(const std::string& id) const;
    // Starts the worker on the first call (with mitFaden); every call (the slot's preparation)
    // restarts the count of rendered samples the ticks' samples are told on.
    void vorbereiten();
    // Worker, inside a tick: the 48 kHz sample of the tick offline, counted from the last
    // vorbereiten() as the slot counts its rendered samples; -1 live.
    int64_t taktSeitVorbereitung() const { return taktProbe >= 0 ? std::max<int64_t>(-1, taktProbe - vorbereitetBei.load()) : -1; }
    // Stores a clamped value for the script (audio or message thread).
    void setzeParam(int i, float v);
    // Current value of parameter i (the script may have set it itself).
    float param(int i) const;
    // Renders n samples (audio thread; no allocation, no lock). The sound record's start
    // log (anschlagZahl and its arrays) then lists the drum notes of the hits that started.
    void rechne(float* links, float* rechts, int n);
    // Clears the sounding voices at the next block.
    void allesAus() { leeren.store(true); }
    // Host tempo and play state.
    void setzeTransport(double bpm, bool laeuft);
    // Offline rendering: the worker's clock follows the rendered samples, ticking on a grid
    // of its own; every block waits until the script has run each tick that falls inside it,
    // and what a tick hands over takes effect on that tick's sample. A render faster than
    // real time plays the same hits, on the same samples at every block size.
    void setzeOffline(bool an) { offline.store(an); }
    // Copies a sample into side seite (loader thread); null or 8 frames or fewer empties it.
    void setzeSample(int seite, const SampleDaten* daten);

    // Queues a call of a global script function (run after the script is ready).
    void rufe(const std::string& name, std::vector<vyxvst::JsWert> argumente);
    // Bus words for the script's remote-message entry.
    void busWorte(std::vector<vyxvst::JsWert> worte) { rufe("fronwy", std::move(worte)); }
    // The batches of page messages (or dialog requests) fetched since the last call, as a JSON array.
    std::string anzeigeHolen();
    std::string dialogHolen();
    // The script's state parts as a JSON array, as last fetched.
    std::string zustandText();
    // Queues a state load: the text reaches the script as a string, never as code.
    void zustandLaden(const std::string& text);
    // Pending sample requests as a JSON array [[side,"path"],...]; anzahl: how many.
    std::string sampleWuenscheHolen(int* anzahl = nullptr);
    // Loader: anzahl fetched requests are done (their sides set or reported missing).
    void wuenscheErledigt(int anzahl);
    // Runs on the worker when the script asks for a sample (the kernel wakes its loader).
    std::function<void()> wunschGemeldet;
    int presetAnzahl() const { return static_cast<int>(presetNamen.size()); }
    const char* presetName(int i) const;
    // The browser category of pattern i ("" outside the range).
    const char* presetKategorie(int i) const;
    // Chooses pattern preset i (through the Preset parameter). It reaches the script once
    // that is ready, after the state loads queued before it.
    void waehlePreset(int i) { setzeParam(8, static_cast<float>(i + 1)); }
    // The preset chosen and not yet handed to the script, -1 when none.
    int wartendesPreset() const;
    // One worker tick at ms milliseconds since the start.
    void takt(double ms);
    // Stops and joins the worker; no callback runs afterwards.
    void anhalten();
    // Log of the script context (worker or after anhalten).
    std::string meldungen() const;
    int meldungsZahl() const;
    // Evaluates code in the context (tests; worker or after anhalten).
    std::string auswerten(const std::string& code);
    int notenAnzahl() const { return notenZaehler.load(); }
    // Voices sounding at the end of the last block.
    int stimmen() const { return stimmenZahl.load(); }
    bool istGeladen() const { return skripteGeladen; }
    bool istBereit() const { return bereit; }
    // Name (path) of the sample of side seite, "" when empty.
    std::string pfad(int seite);
    // The file the script last opened for the browser's preview, "" before the first.
    std::string vorhoerPfad() const;
    // The sound engine record (tests).
    const CyrrelKlang& klangRecord() const { return *klang; }
    // The hit ring as the script wrote it (tests; worker or after anhalten).
    const float* hitRing() const { return ring.get(); }

    struct Nativ;

private:
    struct RufEintrag
    {
        std::string name;
        std::vector<vyxvst::JsWert> argumente;
    };
    // A slot of the hit ring whose time the script has just written, whole, or a restart
    // (slot -1, its counter in werte[0]): the worker's ring reaches the audio thread only so.
    // Offline a tick also hands over the transport as it left the script (slot -2), and
    // every entry carries the sample of the tick that wrote it (-1: at once, live).
    struct RingPost
    {
        static constexpr int32_t transport = -2;
        int32_t slot = -1;
        int64_t probe = -1;
        double lauf = 0.0, tempo = 120.0, pos = 0.0;   // slot -2
        std::array<float, CyrrelKlang::slotWerte> werte{};
    };
    // Worker: hands slot s of the script's ring to the audio thread.
    void ringSenden(int s);
    // Worker: the script restarted its run (counter zaehler) and empties its ring.
    void ringNeustart(double zaehler);
    // Worker: after an overflow, hands over the restart counter and the whole ring.
    void ringAbgleichen();
    // Worker, offline: hands the transport as this tick left it to the audio thread.
    void transportSenden();
    // Audio thread: the next hand-over due before sample bis into p; false when none is.
    bool postNehmen(RingPost& p, int64_t bis);
    // Audio thread: takes a hand-over into the sound engine's ring and inputs.
    void postAnwenden(const RingPost& p);
    // Audio thread: renders samples von..bis of the block into links and rechts.
    void schritte(float* links, float* rechts, int von, int bis);
    // Worker: fetches the script's page messages, and every 25th call its dialogs and state.
    void ausgabeHolen();
    // Audio thread, offline: waits until fertig(), giving up only when stand() has not
    // changed for five seconds.
    template <class Fertig, class Stand>
    void warten(Fertig fertig, Stand stand);
    void bauen(const std::string& skript);
    void nativeAnlegen();
    static void anhaengen(std::mutex& m, std::vector<std::string>& schlange, std::string text);
    static std::string alleHolen(std::mutex& m, std::vector<std::string>& schlange, int* anzahl = nullptr);

    int spur = 0;
    bool mitFaden = true;
    std::unique_ptr<float[]> ring;       // the script's ring (worker)
    std::unique_ptr<float[]> klangRing;  // the sound engine's copy (audio thread)
    static constexpr uint32_t ringPostPlatz = 512;
    vyxvst::EinzelSchlange<RingPost, ringPostPlatz> ringPost;
    bool ringNachholen = false;          // worker: a hand-over was dropped
    double ringZaehler = 0.0;            // worker: the script's last restart counter
    double klangRpset = 0.0;             // the restart counter the audio thread has taken
    std::unique_ptr<CyrrelKlang> klang;
    std::array<std::array<std::vector<float>, 4>, seiten> puffer;
    std::array<std::atomic<const std::vector<float>*>, seiten> aktiv{};
    std::array<std::atomic<const std::vector<float>*>, seiten> inBenutzung{};
    std::array<const std::vector<float>*, seiten> vorher{};
    std::array<std::atomic<float>, paramZahl> werte{};
    std::atomic<uint32_t> geaendert{0};
    static constexpr uint32_t presetBit = 1u << 8;
    std::atomic<double> vol{-2.0}, rev{0.35}, run{0.0}, tempo{120.0}, pos{0.0};
    std::atomic<bool> leeren{false};
    std::atomic<double> hostBpm{120.0};
    std::atomic<int> hostLaeuft{1};
    void* gruppe = nullptr;
    std::unique_ptr<vyxvst::JsKontext> kontext;
    std::vector<std::unique_ptr<Nativ>> natives;
    void* nativKlasse = nullptr;
    mutable std::mutex rufMutex;
    std::vector<RufEintrag> rufSchlange;
    std::mutex anzeigeMutex, dialogMutex, wunschMutex;
    std::vector<std::string> anzeigeSchlange, dialogSchlange, wuensche;
    std::atomic<int> wunschOffen{0};   // sample requests asked for and not yet done
    std::string blob = "[]";
    int zustandOffen = 0;   // state loads queued but not yet run: the loaded text stands
    std::array<std::string, seiten> pfade;
    std::string vorhoer;   // the preview's file (under rufMutex)
    std::vector<std::string> presetNamen, presetKategorien;
    std::thread faden;
    std::atomic<bool> stopp{false};
    std::atomic<int> notenZaehler{0};
    bool skripteGeladen = false;
    bool bereit = false;
    bool paramsGesendet = false;
    bool rufeNehmen = true;   // worker: this tick takes the queued calls
    double letzteMs = -1.0, letzterTempo = -1.0;
    int letzterLauf = -1;
    int anzeigeZaehler = 0;
    double posWert = 0.0;
    std::atomic<bool> offline{false}, begonnen{false};
    std::atomic<int> stimmenZahl{0};
    // Offline the worker ticks every taktProben samples of the rendered time (4 ms at 48 kHz),
    // on a grid of its own, not at the host's block ends: zielProbe is the end of the block
    // being rendered, and every tick before erreichtProbe has run.
    static constexpr int64_t taktProben = 192;
    std::atomic<int64_t> gerendert{0}, vorbereitetBei{0};
    std::atomic<int64_t> zielProbe{0}, erreichtProbe{0};
    int64_t taktProbe = -1;   // worker: the sample of the tick running now, -1 live
    // Audio thread: a hand-over read ahead that is due in a later block, and the transport
    // the sound engine runs on offline.
    RingPost vorgemerkt;
    bool hatVorgemerkt = false;
    double klangLauf = 0.0, klangTempo = 120.0, klangPos = 0.0;

    friend struct CyrrelNativRuf;
};

}
