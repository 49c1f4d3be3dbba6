#pragma once
// The sequencer engine host: runs one device's motor on a worker thread beside the audio
// thread. The audio side describes each block in records for the worker and writes the
// MIDI the worker produced earlier for that block; the two never wait for each other in
// real time. A transport discontinuity starts a new generation: both sides drop events of
// older generations and the worker resynchronises the script.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_events/juce_events.h>

#include "SeqProfil.h"
#include "SeqWarteschlange.h"
#include "TransportStand.h"

namespace vyxvst
{

struct BlockMeldung
{
    // 1 audio block, 2 incoming MIDI message, 3 end of a block's input: every record
    // stamped before `stand` has been sent.
    int32_t art = 1;
    int64_t stand = 0;
    int32_t anzahl = 0;
    int32_t generation = 0;
    bool spielt = false;
    bool schleife = false;
    bool offline = false;
    double ppq = 0.0;
    double bpm = 120.0;
    double sampleRate = 48000.0;
    double schleifeAnfang = 0.0;
    double schleifeEnde = 0.0;
    int32_t taktZaehler = 4;
    int32_t taktNenner = 4;
    uint8_t midi[3] = {0, 0, 0};
    uint8_t midiLaenge = 0;
};

struct AusgabeEreignis
{
    int32_t generation = 0;
    int64_t stand = 0;
    uint8_t status = 0;
    uint8_t daten1 = 0;
    uint8_t daten2 = 0;
    uint8_t laenge = 0;
};

struct SeqBefehl
{
    std::string name;
    std::vector<std::string> argumente;
    int32_t art = 0;
    int32_t index = -1;   // befehlWert: the parameter and its value
    float wert = 0.0f;
};

// Kinds of SeqBefehl.
enum SeqBefehlArt : int32_t
{
    befehlNachricht = 0,
    befehlProgramm = 1,
    befehlZustand = 2,
    befehlAuswerten = 3,
    befehlEditorOffen = 4,
    befehlZustandHolen = 5,
    befehlGeladen = 6,
    befehlWert = 7,   // a value the page set, in order with the page's messages
};

struct ParamAenderung
{
    int32_t index = 0;
    float wert = 0.0f;
    uint32_t ladung = 0;   // the state load whose values the script held when it sent this
    float vorher = 0.0f;   // what the host held, as far as the worker knew, when the script changed it
};

// How the insert reaches its processor. Every function may be called after the
// processor is gone (a worker that did not stop in time): the processor builds them
// over its liveness flag, so such late calls do nothing.
struct SeqAnbindung
{
    std::function<float(int)> wert;
    std::function<int()> busKanal;
    std::function<void(int, float)> setzen;
    std::function<void()> meldeAenderung;
    std::function<float(int, float)> runden;   // may be empty
    // Whether the host's parameter still holds the value (in its own steps); may be empty.
    std::function<bool(int, float)> haelt;
};

struct ArbeiterZustand;
class SeqArbeiter;
class SeqLeiterFolge;

class SeqEinschub : public juce::Timer
{
public:
    static constexpr const char* leererZustand = "{\"v\":1,\"presets\":\"\"}";
    static constexpr int blockSlots = 8192;
    static constexpr int ereignisSlots = 32768;

    SeqEinschub(SeqAnbindung anbindung, const SeqProfil* profil);
    ~SeqEinschub() override;

    SeqEinschub(const SeqEinschub&) = delete;
    SeqEinschub& operator=(const SeqEinschub&) = delete;

    // ---- message thread ----------------------------------------------------------
    void starten();
    bool warteBereit(int ms);
    bool anhalten(int ms);
    // After anhalten timed out: hands the insert to its still running worker, which
    // destroys it (motor included) when it finally ends. True when the worker took it
    // over (the caller must then release, not delete, the insert); false when the
    // worker has ended meanwhile and the caller destroys the insert as usual.
    bool verwaisen();
    void waehleProgramm(int n);
    void editorBefehl(const juce::String& name, const juce::StringArray& argumente);
    // A value the page sets goes to the host and, in order with the page's messages, to the
    // script: announce it before the host holds it, so the worker's sync with the host waits
    // for it, and send it once the host holds it.
    void seitenWertAnkuendigen(int index);
    void seitenWertSenden(int index, float wert);
    void setzeZustand(const std::string& text);
    // A state load begins: what the worker reports from the script's values before it no
    // longer reaches the host.
    void ladenBeginnt();
    // The load has set its values: the worker hands them to the script, and what the script
    // makes of them is no change of the loaded state (the program the load set stays).
    void ladenFertig();
    void holeUiMeldungen(juce::StringArray& ziel, int maxAnzahl, int maxZeichen, int behalten);
    void setzeEditorOffen(bool offen);
    juce::String fehlerText();
    // Evaluates code in the script; no answer (time-out, stop, engine not running) is
    // std::nullopt, so a caller can tell it from an empty result.
    std::optional<juce::String> anfrage(const juce::String& code);
    bool zustandAnfordern(int ms);
    std::string zustandText();
    // The device's own name for a state that comes from no program ("" while it comes from
    // one, or when the device gives none).
    juce::String eigenerProgrammName();
    void timerCallback() override;

    // ---- any thread --------------------------------------------------------------
    void wecken();
    void befehlSenden(SeqBefehl&& befehl);

    int parameterZahl() const;
    const char* parameterId(int i) const;
    int parameterIndex(const juce::String& id) const;
    int programmZahl() const;
    juce::String programmName(int i) const;
    const SeqProfil* profilZeiger() const { return profil; }
    // Parameters, programs and motor factory: the profile, or the main sequencer's.
    const SeqProfil& quelle() const { return *quelle_; }

    // ---- audio thread ------------------------------------------------------------
    void vorbereiten(double rate);
    void verarbeite(const TransportStand& t, bool offline, int anzahl, juce::MidiBuffer& midi);
    void alleNotenAus(juce::MidiBuffer& ziel, int pos);
    void blockSenden(const BlockMeldung& meldung);

    // ---- published for the page, the processor and the host ------------------------
    std::atomic<bool> gestartet{false};
    std::atomic<bool> stopp{false};
    std::atomic<bool> bereit{false};
    std::atomic<bool> beendet{false};
    std::atomic<int64_t> arbeiterStand{-1};
    std::atomic<int32_t> arbeiterGeneration{0};
    std::atomic<bool> editorOffen{false};
    // The program the device's state comes from; -1 for a state from none (one of its own,
    // or an edited program, as far as the device tells).
    std::atomic<int32_t> aktuellesProgramm{-1};
    std::atomic<bool> spielt{false};
    std::atomic<bool> leiterLebt{false};
    // Written by the host's audio block before each block, read by the worker.
    std::atomic<int32_t> kettenPosition{0};
    std::atomic<int32_t> kettenAnzahl{1};
    std::atomic<int32_t> kettenEbene{-1};
    std::atomic<int32_t> leiterStufen{0};
    std::atomic<float> leiterPeriode{1200.0f};
    std::atomic<int32_t> leiterGrund{-1};
    std::atomic<bool> leiterZwoelfton{true};
    std::atomic<double> bpm{120.0};
    std::atomic<double> ppq{0.0};
    std::atomic<int32_t> verspaetet{0};

    std::mutex skalaMutex;
    std::string leiterSkalaName;

    // Whether a value the script changed is still on its way to the host's parameter.
    bool skriptWertUnterwegs(int index) const
    {
        return index >= 0 && index < parameterZahl() && offen[index].load(std::memory_order_relaxed) >= 1;
    }

    // Generation of the audio side (audio thread only; read by tests between blocks).
    int32_t aktuelleGeneration() const { return generation; }

private:
    friend class SeqArbeiter;
    friend class SeqLeiterFolge;

    // A written event, before it goes into the block's MIDI buffer.
    struct Ausgabe
    {
        int offset;
        uint8_t bytes[3];
        uint8_t laenge;
    };

    void schreiben(const AusgabeEreignis& e);
    void ausgabeAnfuegen(int offset, uint8_t a, uint8_t b, uint8_t c, int laenge);
    void notenAusInListe(int pos);
    void antwortWecken();
    // Worker: the program the device says its state comes from. Not taken while a program
    // command is on its way, which the device has not seen yet.
    // Not taken either from a worker that has not yet handed the latest load to the script.
    void programmMelden(int nummer, const std::string& eigenerName, uint32_t ladungGesehen);
    // Waits until the answer number reaches nummer, stopp is set or ms pass.
    bool warteAntwort(uint64_t nummer, int ms);

    SeqAnbindung anbindung;
    const SeqProfil* profil;
    const SeqProfil* quelle_;

    SeqWarteschlange<BlockMeldung> blockFifo{blockSlots};
    SeqWarteschlange<AusgabeEreignis> ereignisFifo{ereignisSlots};

    // Audio thread only.
    int64_t stand = 0;
    int32_t generation = 1;
    bool letzteSpielt = false;
    double letztePpq = 0.0;
    double letzteBpm = 120.0;
    int32_t letzteAnzahl = 0;
    bool letzteSchleife = false;
    double letzteSchleifeAnfang = 0.0;
    double letzteSchleifeEnde = 0.0;
    double sampleRate = 48000.0;
    AusgabeEreignis wartend;
    bool hatWartend = false;
    uint8_t noten[16][128] = {};
    std::vector<Ausgabe> ausgabeListe;   // preallocated, never grows on the audio thread
    size_t ausgabeZahl = 0;

    std::thread faden;
    // Who frees the insert: 0 open, 1 the worker ended first, 2 handed to the worker.
    std::atomic<int> ende{0};
    friend void arbeiterLauf(SeqEinschub&);
    std::mutex weckMutex;
    std::condition_variable weckBedingung;
    bool geweckt = false;

    std::unique_ptr<ArbeiterZustand> arbeit;

    std::mutex befehlMutex;
    std::deque<SeqBefehl> befehle;

    std::mutex antwortMutex;
    std::condition_variable antwortBedingung;
    std::string antwort;
    uint64_t anfrageNummer = 0;
    uint64_t antwortNummer = 0;

    std::mutex uiMutex;
    std::deque<juce::String> uiMeldungen;

    std::mutex aenderungMutex;
    std::vector<ParamAenderung> aenderungen;
    std::unique_ptr<std::atomic<float>[]> spiegel;
    std::unique_ptr<std::atomic<int32_t>[]> offen;
    std::unique_ptr<std::atomic<int32_t>[]> seitenOffen;   // page values announced, not yet handled

    std::mutex textMutex;
    std::string letzterZustand = leererZustand;
    std::string letzterFehler;
    std::string programmEigenName;

    // Program commands queued and not yet run by the worker.
    std::atomic<int32_t> programmeUnterwegs{0};
    // State loads begun.
    std::atomic<uint32_t> ladung{0};
};

} // namespace vyxvst
