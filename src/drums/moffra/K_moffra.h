#pragma once
// Kernel of the "moffra" catalogue row: a five-track drum machine. Each track's synthesised
// sound comes from a built-in sound and its knobs through MoffraStimmen; a track sample
// (and a kit) plays on 32 sample voices of the kernel and blends with it. The pattern is
// scheduled by the Planer onto the host timeline, and every pattern hit also leaves as a
// MIDI note 36 + track on channel 1. Notes 36..40 audition the tracks live.
//
// Threads: the audio thread renders, takes transport, events and the MIDI collection; the
// message thread sends commands and state; the pool worker lists the sample folders and the
// load worker decodes samples. Track settings and samples reach the audio thread through
// atomics, the pattern through its holder; `kernSperre` is never taken on the audio thread.
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>
#include <juce_core/juce_core.h>

#include "MoffraStimmen.h"
#include "PatternHolder.h"
#include "Planer.h"
#include "Smp.h"
#include "bibliothek/SeitenPfade.h"
#include "host/Kern.h"

namespace vyxvst
{

class K_moffra final : public Kern, private moffra::PlanerZiel
{
public:
    static constexpr int spuren = 5;
    static constexpr int paramZahl = 48;
    static constexpr int sampleStimmenZahl = 32;
    static constexpr int maxMidi = 256;
    static constexpr int kitGroesse = 16;

    K_moffra();
    ~K_moffra() override;

    bool istInstrument() override { return true; }
    int paramAnzahl() override { return paramZahl; }
    const ParamInfo* paramInfo(int i) override;
    void vorbereiten(int maxBlock) override;
    void setzeParam(int index, float wert) override;
    void rechne(float* links, float* rechts, int n) override;
    void ereignis(const NotenEreignis& e) override;
    void allesAus() override;
    std::string zustand() override;
    void ladeZustand(const std::string& text) override;
    void transport(bool laeuft, double bpm, double ppq, double viertelProTakt) override;
    void setzeSchleife(bool aktiv, double anfang, double ende) override;
    std::string anzeigeJson() override;
    // Page commands. "abwurf", "moffra_ordner" and "spur_ordner" only for paths the host
    // handed over; a "muster" keeps its folders and absolute sample paths only when the
    // kernel holds them already or the host handed them over.
    void extra(const std::string& name, const std::string& wert) override;
    // The host's own dialog answers and drops: their paths become ones the page may name.
    void dialogGewaehlt(const std::string& pfad) override { seitenPfade.erlauben(pfad); }
    void hostDatei(const std::string& name, const std::string& pfad) override;
    std::string abfrage(int art) override;
    bool gibtMidiAus() override { return true; }
    int midiAbholen(KernEreignis* ziel, int max, int anzahl) override;

    // Applies a state text; false (and nothing changed) when its pattern is refused.
    // vonSeite: the page sent it, so a folder or an absolute sample path it adds is dropped
    // unless the host handed it over.
    bool zustandAnwenden(const std::string& text, bool frisch, bool vonSeite = false);
    // The synth record of track t from its sound and knobs.
    moffra::KlangSatz klangSatzFuer(int t) const;
    // Plays one hit of track t: synth, sample or both by the track's blend.
    void schlagAusloesen(int t, int versatz, float staerke, float platz, uint32_t saat, const moffraseq::TrefferWerte* werte);
    // Queues a MIDI event at a sample offset since the last collection.
    void midiAnhaengen(int status, int d1, int d2, int versatz);
    // The reader's text of the last refused state; empty after an accepted one.
    std::string letzterFehler();
    // Sets the sample of track t (null: none); for the loader and tests.
    void spurSampleSetzen(int t, std::shared_ptr<const moffra::Smp> smp);
    // The kernel's pattern holder.
    moffraseq::PatternHolder& muster() { return *holder; }
    // Sounding synth voices and sample voices (tests and status).
    int klingendeStimmen() const;

    // One file of the sample pool: folder label, path relative to it, class and how it was found.
    struct PoolEintrag
    {
        std::string wurzel, pfad;
        int typ = 9, wie = 1;
    };
    // Label of folder i of a folder list: its last component ("root" when empty), "~n" on repeats.
    static std::string ordnerMarke(const std::vector<std::string>& ordner, size_t i);
    // The root or the home folder itself (a walk of it would list the whole disk): the listing
    // of a loaded state's folders skips one, and the page's folder command does not add one.
    static bool zuWeit(const std::string& ordner);
    // Stops a running listing and starts a new one; returns at once (the worker is not joined).
    // ausZustand: the folders came from a loaded state, so the root and home folders are not walked.
    void poolNeuEinlesen(bool ausZustand = false);
    // The file a sample reference (label LF path, or LF absolute path) names, or "". Caller holds kernSperre.
    std::string sampleAufloesen(const std::string& bezug) const;
    // Decodes and prepares one sample file (the first 5.9 s only); null on failure.
    static std::shared_ptr<const moffra::Smp> sampleLaden(const std::string& pfad);
    // The page's waveform overview of prepared samples.
    static std::string huellenJson(const std::vector<float>& samples, double dauer);
    // Republishes the track and kit samples the audio thread plays.
    void sampleZeigerSetzen();
    // The reference text of a page object {"root", "path"}.
    static std::string sampleBezugText(const juce::var& objekt);
    // The page object of a dropped file's absolute path.
    static juce::var sampleBezugObjekt(const std::string& pfad);

    // Level knob curve: silence .. +6 dB, 0.5 = unity.
    static float pegelKurve(float v);
    // Pan knob to position -1..1.
    static float panPosition(float v);
    // Text as it stands inside a JSON string, through the kit's writer: quote, backslash and
    // control characters escaped, all beyond ASCII as \u escapes, bytes that are no UTF-8 as U+FFFD.
    static std::string jsonMaskieren(const std::string& text);
    // The 32-bit mixing hash the kit choice uses (the page has the same).
    static uint32_t mischen(uint32_t v);
    // The page's synth envelopes of the five tracks (query 5); caller holds kernSperre.
    std::string klangHuellenJson();
    // Envelopes rendered since the kernel was made (tests).
    int huellenRenderungen() const { return huellenGerendert; }

private:
    struct Spur
    {
        std::atomic<int> klang { -1 };
        std::atomic<float> tune { 0.5f }, body { 0.5f }, hit { 0.5f }, material { 0.5f }, snap { 0.5f };
        std::atomic<float> form { 0 }, blend { 0 }, level { 0.5f }, pan { 0.5f };
        std::atomic<float> stune { 0.5f }, sdecay { 1 };
        std::atomic<bool> perHit { false }, mute { false }, solo { false }, choke { false };
        std::atomic<const moffra::Smp*> smp { nullptr };
        std::array<std::atomic<const moffra::Smp*>, kitGroesse> kit {};
        std::atomic<int> kitZahl { 0 };
        std::atomic<int> vorhoerStaerke { 0 };
    };

    struct VorhoerEintrag
    {
        moffraseq::TrefferWerte werte;
        int spur = 0;
        float staerke = 0;
        uint32_t saat = 0;
        float platz = 0.5f;
        bool hatWerte = false;
        std::atomic<int> bereit { 0 };
    };

    struct SampleStimme
    {
        const moffra::Smp* sample = nullptr;
        double pos = 0, schritt = 1.0;
        float gain = 0, gainL = 1, gainR = 1;
        int verzoegerung = 0, spur = 0, ausblenden = -1;
        double gespielt = 0, maxLaenge = 0;
        bool aktiv = false;
    };

    void planerSchlag(int spur, int versatz, float staerke, float platz, uint32_t saat,
                      const moffraseq::TrefferWerte* werte) override;
    void klaengeAnwenden();
    bool hoerbar(int t) const;
    bool einSolo() const;
    void sampleStimmenRechnen(float* l, float* r, int n);
    void notenEndenJetzt();
    void vorhoeren(const std::string& wert);
    void ausfuehren(const std::string& name, const std::string& wert);
    // Drops the page's folders and absolute sample references the kernel may not take; the
    // first path dropped, "" when none. Caller holds kernSperre.
    std::string seitenBezuegeFiltern(const juce::var& ui, std::vector<std::string>& ordner, std::array<std::string, spuren>& bezuege,
                                     std::array<std::vector<std::string>, spuren>& kits);

    std::unique_ptr<moffra::MoffraStimmen> stimmen;
    std::unique_ptr<moffraseq::PatternHolder> holder;
    std::unique_ptr<moffra::Planer> planer;

    std::atomic<float> space { 0 }, couple { 0 }, life { 0.5f };
    Spur spur[spuren];
    std::atomic<bool> klaengeGeaendert { true };
    std::atomic<int> stummMaske { 0 };
    std::atomic<uint32_t> vorhoerSchreib { 0 };
    uint32_t vorhoerLese = 0;
    VorhoerEintrag vorhoerRing[16];
    uint32_t vorhoerSaat = 12345;
    int vorhoerZaehler = 0;
    SampleStimme sampleStimmen[sampleStimmenZahl];

    bool transportLaeuft = false;
    double bpm = 120, transportPpq = 0, seitTransport = 0, schleifeAnfang = 0, schleifeEnde = 0;
    bool schleifeAktiv = false;

    KernEreignis midiAus[maxMidi];
    int midiZahl = 0;
    int midiZeit = 0;
    int verpassteAbholungen = 0;   // host blocks begun since the last collection
    int notenEnde[spuren] = {};
    int blockLaenge = 0;           // length of the render block being scheduled

    std::mutex kernSperre;
    juce::var uiObjekt;
    std::string letzterZustand;
    std::string fehlerText;
    void poolLauf();
    void poolListung(int generation, const std::vector<std::string>& ordner, bool ausZustand);
    bool poolVeraltet(int generation) const;
    void eintraegeUebernehmen(int generation, std::vector<PoolEintrag>& stapel);
    void ladeLauf();
    void ordnerGeaendert(bool neuEinlesen);
    bool poolBefehl(const std::string& name, const std::string& wert);
    void abwurfAnwenden(const std::string& pfad);
    void spurOrdnerSetzen(int t, const std::string& pfad);
    std::string poolJson() const;

    // Sample pool (kernSperre guards the lists, the atomics are read without it).
    std::vector<std::string> poolOrdner;
    std::vector<PoolEintrag> poolEintraege;
    std::array<int, 11> poolZaehler {};
    std::vector<std::string> poolFehlend;
    std::vector<std::string> poolAusgelassen;   // root or home folders a loaded state named
    bool poolBegrenzt = false;
    std::atomic<int> poolVersion { 0 }, poolGefunden { 0 };
    std::atomic<bool> poolSucht { false }, poolAnalyse { false }, suchAbbruch { false };
    std::atomic<int> suchGeneration { 0 };      // a newer listing supersedes every older one
    int suchAuftrag = 0;                        // generation the worker has taken on
    bool suchAusZustand = false;
    std::vector<std::string> suchOrdner;        // the folders of the newest listing
    std::condition_variable suchSignal;

    // Sample loading (kernSperre guards references, cache, failures and the grace list).
    struct Nachlauf
    {
        std::shared_ptr<const moffra::Smp> smp;
        int64_t zeit;
    };
    std::array<std::string, spuren> spurSample;
    std::array<std::vector<std::string>, spuren> spurKit;
    std::array<std::shared_ptr<const moffra::Smp>, spuren> spurDirekt;   // set by spurSampleSetzen
    std::set<std::string> bekannteBezuege;   // absolute references a state or the host gave, for the page's undo
    std::map<std::string, std::shared_ptr<const moffra::Smp>> sampleSpeicher;
    std::map<std::string, std::string> sampleFehlschlaege;   // path -> file stamp when it failed
    std::vector<Nachlauf> sampleNachlauf;
    std::condition_variable ladeSignal;
    bool ladeStopp = false, ladeWecken = false;
    std::atomic<int> sampleVersion { 0 };
    // Per track: 0 no sample, 1 loading, 2 loaded, 3 failed, 4 not found ("ss" in the status).
    std::array<int, spuren> spurLadeZustand {};
    std::thread suchFaden, ladeFaden;
    std::atomic<int> gewaehlteSpur { 0 };
    std::atomic<int> abwurfZaehler { 0 };
    std::atomic<int> fehlerZaehler { 0 };

    // Envelope preview (kernSperre): its own engine, made on first use, and per track the key
    // of the last rendered sound with its text.
    std::string huellenSchluesselFuer(int t, const moffra::KlangSatz& r) const;
    std::unique_ptr<moffra::MoffraStimmen> vorschauStimmen;
    std::array<std::string, spuren> huellenSchluessel, huellenCache;
    int huellenGerendert = 0;

    vyxbib::SeitenPfade seitenPfade;
};

// A new moffra kernel with the start state.
std::unique_ptr<Kern> moffraKernErzeugen();

} // namespace vyxvst
