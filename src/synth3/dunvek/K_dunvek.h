#pragma once
// Kernel of the "dunvek" catalogue row: the figure instrument. Its device script runs on
// an engine thread of the kernel; the script's notes come back through a lock-free ring
// and sound a fixed lead time (vorlauf) after their script time, on the dunvek engine,
// then through the weight stage and the post filter. It sends the figure as MIDI, keeps a
// per-user library of sounds and patterns on a file worker, and follows the leader.
// The audio thread never locks (except to wait offline), never allocates, never runs script.
#include <array>
#include <cmath>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "DunvekInstrument.h"
#include "Gewichtsstufe.h"
#include "gemeinsam/EinzelSchlange.h"
#include "gemeinsam/LeiterPost.h"
#include "gemeinsam/OfflineFrist.h"
#include "gemeinsam/SchlagAnschluss.h"
#include "gemeinsam/TransportUhr.h"
#include "host/Kern.h"
#include "host/KernBeschriftung.h"
#include "host/KernSeitenwert.h"
#include "script/JsWert.h"
#include "script/jsersatz.h"

namespace taktfunk
{
class Anschluss;
}

namespace vyxvst
{
class JsKontext;

// The scripts an engine thread loads, in order, under their source names; the embedded
// ones unless a test hands others.
struct DunvekSkripte
{
    std::vector<std::pair<std::string, std::string>> quellen;   // name, code
    std::string seitenStand;                                    // the page-state snippet
    bool klangBank = true;                                      // set the sound bank after the first script
    static DunvekSkripte eingebettet();
};

// One note of the script on its way to the audio thread.
struct RingNote
{
    int64_t zeit = 0;   // script time in 48 kHz samples
    NotenEreignis ereignis;
};

// One entry of the play log.
struct ProtokollEintrag
{
    double zeit, typ, note, staerke, kanal, bend;
};

class K_dunvek final : public Kern, public KernBeschriftung, public KernSeitenwert
{
    // First member: the engine outlives everything that uses it.
    std::unique_ptr<vyxquib::DunvekInstrument> dsp;

public:
    static constexpr int klangParameter = 85, skriptParameter = 193, gewichtParameter = 6;
    static constexpr int parameterZahl = 285, presetAnzahl = 156;
    static constexpr int indexPatAn = 277, indexNachFilter = 284;
    static constexpr uint32_t ringGroesse = 4096;
    static constexpr size_t befehlGrenze = 20000, dateiGrenze = 200;
    static constexpr int protokollGroesse = 4096;

    // Kinds of commands for the engine thread.
    enum BefehlArt : int32_t { Block = 0, NoteEin = 1, PresetWahl = 2, Nachricht = 3, Panik = 5, Neustart = 6, Aufruf = 7 };
    // The audio thread's commands travel without text: a fixed record.
    struct AudioBefehl
    {
        int32_t art = Block;
        int64_t position = 0;   // Block: audioPosition at its start; NoteEin: the key
        int32_t anzahl = 0;     // Block: frames; NoteEin: 0x90 | channel; PresetWahl: the list index
        uint8_t laeuft = 0;
        double bpm = 0, ppq = 0;   // NoteEin: bpm carries the velocity
    };
    // Commands of other threads add a function name and words.
    struct SkriptBefehl : AudioBefehl
    {
        std::string funktion;
        std::vector<std::string> worte;
    };

    explicit K_dunvek(SchlagAnschluss schlag = {}, DunvekSkripte skripte = DunvekSkripte::eingebettet());
    ~K_dunvek() override;

    bool istInstrument() override { return true; }
    int paramAnzahl() override { return parameterZahl; }
    const ParamInfo* paramInfo(int i) override;
    void vorbereiten(int maxBlock) override;
    void setzeParam(int i, float wert) override;
    // Beyond the engine's sound rows every parameter is an atomic the worker reads.
    void seitenParam(int i, float wert) override
    {
        if (i >= klangParameter)
            setzeParam(i, wert);
    }
    void rechne(float* l, float* r, int n) override;
    void ereignis(const NotenEreignis& e) override;
    void allesAus() override;
    int presetZahl() override { return presetAnzahl; }
    const char* presetName(int i) override;
    const float* presetWerte(int i, int* anzahl) override;
    const char* presetKategorie(int i) override;
    const char* const* paramAuswahl(int i) override;
    bool hatLeiterParameter() override { return true; }
    void setzeFolgeGrundton(bool folgen, int grundton) override;
    std::string zustand() override { return "DV1WP"; }
    void ladeZustand(const std::string& text) override;
    void setzeTransport(double bpm, bool) override { dsp->setzeTempo(bpm); }
    bool brauchtEingang() override { return false; }
    void transport(bool laeuft, double bpm, double ppq, double viertelProTakt) override;
    void transportAbstand(double proben48) override { hostAbstand = std::isfinite(proben48) ? proben48 : 0.0; }
    // The script's notes sound vorlauf samples after their script time; with the pattern
    // off only the host's notes play, at once.
    int latenz() override { return skriptWerte[192].load(std::memory_order_relaxed) > 0.5f ? vorlauf.load(std::memory_order_relaxed) : 0; }
    bool istGanzzahlig(int i) override;
    void presetGewaehlt(int i) override;
    void setzeSkala(int grundtonNote, const float* stufenCent, int stufenZahl, float periodeCent, double a4Hz) override;
    std::string anzeigeJson() override;
    void extra(const std::string& name, const std::string& wert) override;
    std::string abfrage(int art) override;
    void liste(const std::vector<std::string>& worte) override { nachrichtEmpfangen(worte); }
    bool gibtMidiAus() override;
    int midiAbholen(KernEreignis* ziel, int max, int anzahl) override;
    void setzeOffline(bool an) override { offline.store(an ? 1 : 0); }

    // Any thread: a bus word list for the script (dropped once teardown began).
    void nachrichtEmpfangen(std::vector<std::string> worte);
    // The script context's message log and the kernel's own notes (stalls), for tests and pages.
    std::string meldungen();
    // 48 kHz position up to which the engine thread has run the script.
    int64_t motorStand() const { return motorPosition.load(); }
    // Commands waiting for the engine thread (both queues).
    size_t wartendeBefehle();
    // Lead time in samples.
    int vorlaufProben() const { return vorlauf.load(); }

private:
    void befehlSchicken(SkriptBefehl b);
    void audioBefehl(const AudioBefehl& b);
    void abschnittRechnen(float* l, float* r, int von, int anzahl, bool verfolgt);
    void notenAusAlle(int versatz);
    void midiAnhaengen(int status, int d1, int d2, int versatz);

    // Engine thread.
    void arbeit();
    void kontextAufbauen();
    void laufeBis(int64_t ziel);
    void parameterAbgleich();
    void blockBedienen(const AudioBefehl& b);
    void befehlBedienen(const SkriptBefehl& b);
    void echoAbholen();
    void leiterPruefen();
    void midiVonSkript(int status, int d1, int d2);
    void busVonSkript(const std::vector<JsWert>& werte);
    void rufe(const char* name, const std::vector<JsWert>& argumente);
    void meldungenUebernehmen();

    // File worker (user library).
    void dateiArbeit();
    void dateiAuftragSchicken(std::array<std::string, 4> auftrag);

    // Threads first in, last out: the library.
    std::mutex dateiMutex;
    std::condition_variable dateiCv;
    std::deque<std::array<std::string, 4>> dateiAuftraege;
    bool dateiBeenden = false;
    std::string bibliothekJson = "{}";
    std::thread dateiFaden;

    std::array<std::atomic<float>, skriptParameter> skriptWerte{};
    std::array<std::atomic<float>, gewichtParameter> gewichte{};
    std::atomic<float> nachFilterAn{0.0f};   // a state load forces it from the message thread
    vyxquib::NachFilter nachFilter;
    std::vector<float> spurFrequenz, spurDaempfung, spurSteil;
    vyxquib::Gewichtsstufe gewichtStufe;
    std::atomic<bool> stufeZuruecksetzen{false};

    std::mutex kernMutex;
    std::condition_variable fortschrittCv, befehlCv;
    OfflineFrist frist;   // an offline block's wait, counted from the script's build
    std::deque<SkriptBefehl> befehle;
    bool beenden = false;
    EinzelSchlange<AudioBefehl, 8192> audioBefehle;
    std::atomic<bool> neustartWunsch{false}, panikWunsch{false};
    std::atomic<int64_t> motorPosition{0};
    // The restart the audio thread last asked for and the last the worker carried out: until
    // they agree, motorPosition still counts the run before the restart.
    std::atomic<int64_t> neustartSoll{0}, neustartIst{0};
    std::array<RingNote, ringGroesse> notenRing{};
    std::atomic<uint32_t> ringSchreib{0}, ringLese{0};
    std::atomic<int> vorlauf{1024};   // read by the link threads for clock pulses
    int64_t audioPosition = 0;

    std::array<KernEreignis, 256> midiAus{};
    std::atomic<int32_t> midiZahl{0};
    int32_t midiZeit = 0;
    std::array<uint8_t, 128> notenAn{};
    bool hostLaeuft = false, hostPpqNeu = false;
    double hostBpm = 120, hostPpq = 0, naechstePpq = 0;
    double hostAbstand = 0;   // kernel samples from the next block's start to hostPpq's place
    std::atomic<uint8_t> offline{0}, panikMerker{0};
    std::atomic<uint32_t> stauZahl{0};
    std::string anzeigeText = "{\"kopf\":null,\"figur\":null,\"wurzel\":null}";
    std::string meldungText;

    std::atomic<bool> logAn{false};
    std::mutex logMutex;
    std::array<ProtokollEintrag, protokollGroesse> notenProtokoll{};
    int protokollZahl = 0;
    std::atomic<uint32_t> protokollVerloren{0};

    LeiterPost leiterPost;
    TransportUhr uhr;

    // Teardown gate: no delivery enters once abbau is set.
    std::mutex zustellMutex;
    bool abbau = false;
    SchlagAnschluss schlag;
    int hoererId = 0;
    std::mutex anschlussMutex;
    std::shared_ptr<taktfunk::Anschluss> anschluss;

    // Engine-thread state.
    DunvekSkripte skripte;
    JSContextGroupRef gruppe = nullptr;
    std::unique_ptr<JsKontext> kontext;
    LeiterAnsage leiterAnsage;
    int64_t skriptUhr = 0, letzterTick = -1, letzteAnzeige = -1000000;
    bool laeuftGemeldet = false;
    std::array<float, skriptParameter> letzteWerte{};
    std::array<float, 16> kanalBend{};
    std::atomic<uint32_t> gesehenerStau{0};   // the worker writes it, meldungen() reads it
    uint32_t gesehenVerloren = 0, gesehenMeldungen = 0;

    std::thread motorFaden;
};

// A new dunvek kernel on the host's hit hub (empty: none).
std::unique_ptr<Kern> dunvekKernErzeugen(SchlagAnschluss schlag = {});

} // namespace vyxvst
