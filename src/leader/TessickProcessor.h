#pragma once
// The leader: holds the song's harmony and sections, plays the current chord on its MIDI
// output and publishes everything on its leader-bus slot every block.
#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "Abschnitt.h"
#include "Diamant.h"
#include "Kettenplan.h"
#include "MosSkala.h"
#include "TonnetzGang.h"
#include "TonnetzPlan.h"
#include "ZustandsSperre.h"
#include "host/BusAnbindung.h"
#include "host/LeiterBus.h"

namespace vyxvst
{

// Harmony of one generated entry.
struct Harmonie
{
    int32_t stufenZahl = 0;
    float periodeCent = 1200.0f;
    float stufenCent[72] {};
    int32_t akkordZahl = 0;
    uint8_t noten[8] {};
    uint8_t stufen[8] {};
    bool stufenFlag = false;
};

struct SchleifenFenster
{
    bool an = false;
    double start = 0;
    double laenge = 0;
    int32_t ersterDurchlauf = 0;
    bool mitHistorie = true;
};

class MtsMeister;

class TessickProcessor : public juce::AudioProcessor
{
    friend class MtsMeister; // reads the parameters as a block does
public:
    TessickProcessor();
    ~TessickProcessor() override;

    const juce::String getName() const override { return "quib tessick"; }
    void prepareToPlay(double rate, int maxBlock) override;
    void releaseResources() override;
    bool isBusesLayoutSupported(const BusesLayout& layouts) const override;
    void processBlock(juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;

    juce::AudioProcessorEditor* createEditor() override;
    // The leader page editor once the plug-in entry installs it; the generic editor before.
    static inline juce::AudioProcessorEditor* (*editorFabrik)(TessickProcessor&) = nullptr;
    bool hasEditor() const override { return true; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return true; }
    bool supportsMPE() const override { return false; }
    bool isMidiEffect() const override { return false; }
    double getTailLengthSeconds() const override { return 0.0; }

    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram(int) override {}
    const juce::String getProgramName(int) override { return "Default"; }
    void changeProgramName(int, const juce::String&) override {}

    void getStateInformation(juce::MemoryBlock&) override;
    void setStateInformation(const void*, int) override;

    // ---- message side ----
    std::vector<Abschnitt> abschnitteHolen();
    void abschnitteSetzen(std::vector<Abschnitt> liste);
    void tonnetzPlanSetzen(const TonnetzPlan& plan);
    TonnetzPlan tonnetzPlanHolen();
    DiamantEinstellung diamantEinstellungHolen();
    std::string songTextHolen();
    void songTextSetzen(std::string text);
    Kettenplan editorPlanHolen();
    // The MOS scale in use as of the last block that could hand it over (0 steps when off).
    MosSkala mosSkalaHolen();

    std::atomic<bool> mtsAn{false};
    // True while the leader is the registered MTS-ESP master (never without the library).
    bool mtsRegistriert() const;
    std::atomic<int32_t> editorGroesse{100};
    std::atomic<int32_t> abschnittGeneration{1};

    // Snapshot for the page and the tuning master (one block old at most).
    std::atomic<double> songPpq{0.0}, tempoBpm{120.0}, taktViertel{4.0};
    std::atomic<bool> laeuft{false};
    std::atomic<int32_t> aktuellerAbschnitt{-1};
    std::atomic<int32_t> harmonieSchluesselStand{0};
    std::atomic<int32_t> overrideStand{0};   // the scale override in force (0: song)
    std::atomic<bool> mosAktivStand{false};

    static constexpr int parameterZahl = 35;

    // For tests and tools: the slot this processor writes (-1 before the first publish).
    int eigenerSlot() const { return slot; }
    // The channel this leader is set to while another leader holds it (then nothing is
    // published), else -1. As of the last block.
    int fremdGefuehrterKanal() const { return fremdGefuehrt.load(std::memory_order_relaxed); }
    // The status line for that case ("channel B is led by another quib tessick"), else "".
    std::string busHinweis() const;

private:
    // The parameters as one block uses them.
    struct Regler
    {
        int kanal = 0, grundton = 0, skala = 0, midiKanal = 0, oktave = 0;
        float a4 = 440.0f;
        bool akkorde = true, loop = false, tonnetz = false, mos = false;
        MosParameter mosParameter;
        int loopStart = 1, loopEnde = 4, override_ = 0;
        DiamantEinstellung diamant;
        double staffel = 0;
        int staffelOrd = 0;
        double gewichte[6] {};
    };
    Regler reglerLesen() const;
    // Clamps every field of each section, sorts them by bar (stably) and keeps the first 64.
    static void abschnitteOrdnen(std::vector<Abschnitt>& liste);

    // block steps
    // Working state of one audio block, handed from step to step.
    struct BlockLage
    {
        int n = 0;                       // samples in the block
        double p = 0.0;                  // host position at the block start (quarters)
        double tempo = 120.0, taktLaenge = 4.0;
        bool spielt = false;
        SchleifenFenster fenster;        // the loop as this block sees it
        double g = 0.0;                  // song position after the loop wrap
        double m = 0.0;                  // harmony delay of the chain plan (quarters; 0: none)
        int e = -1;                      // section sounding at the block start
        double ende = 0.0;               // host position at the block end
        int wo = 0;                      // working override of this block
        bool wechselAusstehend = false;  // an override switch waits for its bar line
    };
    // Reads the host's transport; nonsense values fall back to the defaults.
    void transportLesen(BlockLage& b);
    // Sets the block's loop window and the song position after the wrap.
    void schleifeAbbilden(BlockLage& b);
    // Stores the transport snapshot for the page and the tuning master.
    void standMelden(const BlockLage& b);
    // Stamps the harmony state, takes the chain's delay and lays out the section starts.
    void abschnittStartsSetzen(BlockLage& b);
    // Finds the section sounding at the block start and reports it to the page.
    void abschnittBestimmen(BlockLage& b);
    // Ends the chord once the transport has stopped.
    void akkordStoppen();
    // Keeps, renews or replaces the chord at the block start.
    void akkordBlockAnfang(BlockLage& b);
    // Sets the block's end position and whether an override switch is pending.
    void blockEndeSetzen(BlockLage& b);
    // Sample offset of host position x inside the block (clamped to it).
    int blockVersatz(const BlockLage& b, double x) const;
    // Replaces the held chord by section index's and remembers it as struck.
    void abschnittWechseln(int offset, int index, int override_);
    // Sorted change points of the delayed section rule inside the block (room for 256).
    int verzoegerteWechselPunkte(const BlockLage& b, double* punkte) const;
    // Plays the section changes and the override switch under the delayed section rule.
    void verzoegerteWechselSpielen(BlockLage& b);
    // Walks the block in segments split at loop wraps and the override switch.
    void segmenteSpielen(BlockLage& b);
    // Strikes the sections that start inside one segment (host d, song s, up to segEnde).
    void segmentAbschnitteSpielen(const BlockLage& b, double d, double s, double segEnde);

    // block
    void akkordAus(int offset);
    void akkordAn(int offset, int index, int override_);
    void akkordErneuern(int offset, int index, int override_);
    int akkordMidiNoten(int index, int override_, uint8_t noten[8]);
    int abschnittIndex(double songPos) const;
    int verzoegerterAbschnitt(double p, double m) const;
    void anschlagMerken() { anschlagStempel = stempel; }

    // harmony sources
    void harmonieNachfuehren(double ppq, double bpm, double taktLaenge, bool spielt, int blockSamples);
    void abschnittListeBauen();
    bool istGeneriert(const Abschnitt& a, int override_) const;
    Harmonie abschnittHarmonie(const Abschnitt& a, int override_) const;

    // publishing
    void skalaWechselPlanen(double ppq, double taktLaenge, bool spielt);
    void busVeroeffentlichen(double taktLaenge, double ppq, SchleifenFenster fenster);
    void busStandBauen(BusPlatz& bild, double taktLaenge, const SchleifenFenster* fenster);
    void busAbschnittFuellen(BusAbschnitt& aus, const Abschnitt& quelle, double beginn, int override_) const;
    Abschnitt standardQuelle() const;
    int32_t generatorSchluesselBerechnen(bool& an) const;
    int32_t staffelSchluessel() const;
    void slotFreigeben();
    // True while this leader may write its slot: it holds the channel's writer mark, or
    // no marks could be mapped. Taking the mark over makes the next image a full one.
    bool kanalHalten();

    // parameters
    juce::AudioParameterChoice* pKanal = nullptr;
    juce::AudioParameterChoice* pGrundton = nullptr;
    juce::AudioParameterChoice* pSkala = nullptr;
    juce::AudioParameterFloat* pA4 = nullptr;
    juce::AudioParameterBool* pAkkorde = nullptr;
    juce::AudioParameterChoice* pMidiKanal = nullptr;
    juce::AudioParameterInt* pOktave = nullptr;
    juce::AudioParameterBool* pLoop = nullptr;
    juce::AudioParameterInt* pLoopStart = nullptr;
    juce::AudioParameterInt* pLoopEnde = nullptr;
    juce::AudioParameterChoice* pOverride = nullptr;
    juce::AudioParameterBool* pMosAn = nullptr;
    juce::AudioParameterFloat* pMosGen = nullptr;
    juce::AudioParameterFloat* pMosBend = nullptr;
    juce::AudioParameterInt* pMosGroesse = nullptr;
    juce::AudioParameterInt* pMosModus = nullptr;
    juce::AudioParameterFloat* pMosPeriode = nullptr;
    juce::AudioParameterFloat* pMosGleiten = nullptr;
    juce::AudioParameterBool* pDiaAn = nullptr;
    juce::AudioParameterChoice* pDiaLimit = nullptr;
    juce::AudioParameterChoice* pDiaAchse = nullptr;
    juce::AudioParameterInt* pDiaReihe = nullptr;
    juce::AudioParameterInt* pDiaSpalte = nullptr;
    juce::AudioParameterChoice* pDiaSpanne = nullptr;
    juce::AudioParameterChoice* pDiaLage = nullptr;
    juce::AudioParameterChoice* pDiaTakte = nullptr;
    juce::AudioParameterBool* pTonnetz = nullptr;
    juce::AudioParameterFloat* pStaffel = nullptr;
    juce::AudioParameterChoice* pStaffelOrd = nullptr;
    juce::AudioParameterFloat* pGewicht[6] {};

    // message side, under zustandsSperre
    ZustandsSperre zustandsSperre;
    std::vector<Abschnitt> abschnittListe;
    std::string songText = "[]";
    int32_t rautenZahl = 0;
    DiamantZelle rautenZellen[diamantZellenMax] {};
    TonnetzPlan tonnetzPlan;
    Kettenplan editorPlan;
    MosSkala mosNachricht;             // message-thread copy of the MOS scale
    int32_t mosNachrichtSchluessel = 0;

    // audio side: staged copies
    std::array<Abschnitt, abschnittMax> gestuft {};
    int gestuftZahl = 0;
    int32_t gestufteGeneration = 0;
    int32_t gestufteZellenZahl = 0;
    DiamantZelle gestufteZellen[diamantZellenMax] {};
    bool listeGeaendert = false;
    DiamantEinstellung diamant;
    int32_t harmonieSchluessel = 0;
    TonnetzPlanFest gestufterPlan;
    bool mosAktiv = false;
    MosZustand mos;
    MosSkala mosVeroeffentlicht;       // read by the entry harmony
    TonnetzAbschnitt tonnetzAbschnitte[abschnittMax] {};
    TonnetzErgebnis tonnetzErgebnis;

    // active list
    std::array<Abschnitt, abschnittMax> aktiv {};
    int aktivZahl = 0;

    // chord output
    uint8_t gehalten[8] {};
    int gehaltenZahl = 0;
    int gehaltenKanal = 1;
    int letzterAbschnitt = -2;
    bool warSpielend = false;
    struct Stempel
    {
        int32_t abschnitt = 0, harmonie = 0, override_ = 0;
        bool operator==(const Stempel&) const = default;
    };
    Stempel stempel, anschlagStempel;
    juce::MidiBuffer* midiAus = nullptr;
    bool akkordeAn = true;
    int midiKanal = 1;
    // loop of the current block, for the section rule with delay
    SchleifenFenster blockSchleife;
    std::array<double, abschnittMax> starts {};

    // publishing state
    BusAnbindung busAnbindung{BusAnbindung::Rolle::schreiber}; // maps at construction, retries off the audio thread
    BusKopf* bus = nullptr;
    int slot = -1;
    SchreiberMarken* marken = nullptr;
    const uint64_t kennung;             // this leader's writer mark: process and instance
    bool haeltSlot = false;             // the last block held the slot's writer mark
    std::atomic<int32_t> fremdGefuehrt{-1};
    std::unique_ptr<BusPlatz> bild;
    int32_t activeOverride = 0;
    int32_t pendingOverride = -1;
    double pendingTime = 0;
    double lastPpq = 0;
    std::atomic<bool> resetRequest{true};
    int32_t publishedGeneration = 0;
    int32_t rebuildCount = 0, publishedRebuildCount = 0;
    int32_t generatorKey = 0;
    bool generatorOn = false;
    int32_t publishedRoot = -1, publishedScale = -1;
    float publishedA4 = 0;
    double publishedBarLength = 0;
    int32_t publishedStaggerKey = 0;
    int32_t publishedActive = 0, publishedPending = -1;
    double publishedPendingTime = 0;
    int32_t publishedHarmonyKey = 0;
    double lastHarmonyRebuildMs = -1e300;
    static constexpr double harmonyRebuildIntervalMs = 20.0;
    bool loopPublished = false;
    double publishedLoopStart = 0, publishedLoopLength = 0;
    int32_t firstPass = 0, passCount = 0;
    bool firstPassWithHistory = false;
    Kettenplan publishedPlan;
    std::array<Abschnitt, abschnittMax> bildQuellen {}; // source record of each image entry

    double rate = 48000.0;
    Regler r; // parameters of the current block

    std::unique_ptr<MtsMeister> mtsMeister; // message-thread tuning master

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(TessickProcessor)
};

} // namespace vyxvst
