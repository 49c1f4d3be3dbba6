#pragma once
// Single-module processor: turns one module kernel into an audio processor that the
// host keeps in a slot. Converts between the host rate and the kernel's 48 kHz, turns
// MIDI into sorted events, follows the leader bus and keeps the module's own state.
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>
#include <juce_audio_processors/juce_audio_processors.h>
#include "BusAnbindung.h"
#include "Kern.h"
#include "LeiterBus.h"
#include "ModulKatalog.h"
#include "ProbenFifo.h"
#include "ProzessorEreignis.h"
#include "Umrechner.h"
#include "VyxFloat.h"

namespace vyxvst
{

class VyxProcessor : public juce::AudioProcessor
{
public:
    explicit VyxProcessor(const GeraetInfo& info);
    ~VyxProcessor() override;

    // ---- framework -----------------------------------------------------------------
    const juce::String getName() const override;
    void prepareToPlay(double rate, int block) override;
    void releaseResources() override {}
    void reset() override;
    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;
    // Tells the kernel at once: its latency may differ offline, and the host needs the
    // right figure before the first block.
    void setNonRealtime(bool offline) noexcept override;
    bool isBusesLayoutSupported(const BusesLayout& layouts) const override;
    bool acceptsMidi() const override { return info.istInstrument; }
    bool producesMidi() const override;
    bool isMidiEffect() const override { return false; }
    double getTailLengthSeconds() const override { return nachhall; }
    bool hasEditor() const override { return true; }
    juce::AudioProcessorEditor* createEditor() override;
    int getNumPrograms() override;
    int getCurrentProgram() override { return programm.load(); }
    void setCurrentProgram(int index) override;
    const juce::String getProgramName(int index) override;
    void changeProgramName(int, const juce::String&) override {}
    void getStateInformation(juce::MemoryBlock& ziel) override;
    void setStateInformation(const void* daten, int groesse) override;

    // ---- editor and host accessors -------------------------------------------------
    Kern* kernel() const { return kern.get(); }
    const GeraetInfo& geraet() const { return info; }
    float parameterWert(int i) const;
    void setzeParameterWert(int i, float wert, bool geste);
    void parameterGeste(int i, bool anfang);
    void setzeFolgen(bool an);
    void setzeGrundton(int index);
    void kopiereScope(float* aus, float* ein, int anzahl) const;
    void kopiereTasten(uint8_t ziel[128]) const;
    VyxFloat* parameterAn(int i) const;
    int kernParameterZahl() const { return (int) parameter.size(); }

    // Audio input of the block about to be processed, at the host rate (kernels that take input).
    void eingangGeben(const float* l, const float* r, int anzahl);
    // Override of parameter i (normalised) by another module; non-finite ends it. The kernel
    // hears it from the start of the next block it processes, gliding there on the glide's grid.
    void setzeUeberlagerung(int i, double wert);
    // The same at sample versatz of the block about to be processed (the host, before the
    // block, on the audio thread): the kernel hears it from that sample on.
    void ueberlagerungBei(int i, double wert, int versatz);
    std::string slotJson(int uid, bool namen = false) const;
    int umrechnerLatenzProben() const { return umrechnerLatenz; }
    // Takes up to max MIDI events the kernel sent that leave in the last block, with their
    // offset in it; events due in a later block wait for it.
    int kernMidiAbholen(KernEreignis* ziel, int max);
    int64_t ereignisVersatz() const { return ereignisVersatz48; }
    bool istNativ() const { return nativ; }

    std::function<void()> latenzGeaendert;
    std::atomic<bool> mpeEingang{false};
    std::atomic<bool> kanalBend{false};
    std::atomic<int> kettenPosition{0};
    std::atomic<int> kettenAnzahl{1};
    std::atomic<int> kettenEbene{-1};

    std::atomic<double> bpm{120.0};
    std::atomic<bool> spielt{false};
    std::atomic<double> ppq{0.0};
    std::atomic<bool> leiterDa{false};
    std::atomic<int> programm{0};
    std::atomic<int> uiGroesse{100};
    std::atomic<bool> frisch{true};
    // Set by a state load until the next block: a re-selection of the loaded program then
    // is the host echoing it, and must not wipe what the state restored.
    std::atomic<bool> zustandFrisch{false};
    std::atomic<float> pegel{0.0f};

    juce::AudioParameterBool* folgenParam = nullptr;
    juce::AudioParameterChoice* grundtonParam = nullptr;
    juce::AudioParameterChoice* kanalParam = nullptr;

    // Module editor factory of the editors library; the generic editor when unset.
    static std::function<juce::AudioProcessorEditor*(VyxProcessor&)>& editorFabrik();

    // The play head's answer for one block.
    struct TransportStand
    {
        bool hatPosition = false;
        bool spielt = false;
        bool schleife = false;
        bool hatSchleife = false;
        double bpm = 120.0;
        double ppq = 0.0;
        int64_t probe = -1;   // the song's sample, -1 when the play head gives none
        double viertelProTakt = 4.0;
        double schleifeAnfang = 0.0;
        double schleifeEnde = 0.0;
    };

private:
    struct EchoUpd : juce::AsyncUpdater
    {
        explicit EchoUpd(VyxProcessor& p) : proz(p) {}
        void handleAsyncUpdate() override { proz.echoAnwenden(); }
        VyxProcessor& proz;
    };
    // The audio thread only marks a changed kernel latency; posting a message from there
    // would take the message queue's lock, so the message thread looks every 30 ms.
    struct LatUhr : juce::Timer
    {
        explicit LatUhr(VyxProcessor& p) : proz(p) { startTimer(30); }
        void timerCallback() override
        {
            if (proz.latenzNeu.exchange(false))
                proz.latenzAktualisieren();
            if (proz.rueckgabeNeu.exchange(false))
                proz.ueberlagerungenZurueckgeben();
        }
        VyxProcessor& proz;
    };
    struct AbschnittEintrag
    {
        BusAbschnitt abschnitt{};
        double a4 = 440.0;
    };

    static BusesProperties busseFuer(const GeraetInfo& info);
    void kernParameterHinzufuegen(int von, int bis);
    void echoAnwenden();
    void latenzAktualisieren();
    // Gives overridden parameters that were released their remembered values back (message thread).
    void ueberlagerungenZurueckgeben();
    int latenzBerechnen() const;
    void parameterAbgleich(juce::AudioPlayHead* kopf);
    void leiterFolgen(int n, juce::AudioPlayHead* kopf);
    void leiterVerlassen();
    bool gleicherInhalt(const BusAbschnitt& a, double a4) const;
    void abschnittEinreihen(const BusAbschnitt& a, int index, int versatz);
    void abschnittAnwenden(int eintrag);
    void ereignisseAusMidi(const juce::MidiBuffer& midi, int n);
    void ereignisAnhaengen(const ProzessorEreignis& e);
    void ausdruckEinfuegen(const ProzessorEreignis& e);
    void ereignisseSortierenUndMischen();
    // Dispatches e, stamped zeit for the kernel, where the render stands at jetzt of the
    // glide's clock.
    void ereignisAusloesen(const ProzessorEreignis& e, int64_t zeit, int64_t jetzt);
    // The overrides handed over for this block join its events (or apply at once when the
    // block renders nothing).
    void fremdeEinreihen(int anzahl);
    void fremdeSofortAnwenden();
    // The glide's clock at the next sample the kernel renders.
    int64_t gleitUhr() const;
    // Takes the glide steps of the grid points up to t.
    void rasterBis(int64_t t);
    void gleitSchritt();
    // Row i's override as it stands takes effect at t of the glide's clock: a new one glides
    // from the row's value at t, an ended one gives the kernel the parameter's own value.
    void zielUebernehmen(int i, int64_t t);
    // Sends row i's value in its range unless the kernel has it (or the row is held).
    void zeileSenden(int i, float ziel);
    // Renders von..bis of a native block, split at the glide's grid while it runs.
    void gleitendRechnen(float* l, float* r, int von, int bis);
    void rechneInstrument(float* l, float* r, int n);
    void rechneEffekt(float* l, float* r, int n);
    void rechneInstrumentUmgerechnet(float* l, float* r, int n);
    void rechneEffektUmgerechnet(float* l, float* r, int n);
    void notengeberBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, int n);
    void kernRechneStuecke(float* l, float* r, int anzahl);
    // Takes the MIDI the kernel sent while rendering anzahl of its samples from anfang48 on
    // and files each event at the host sample where its sound leaves.
    void kernMidiEinsammeln(int64_t anfang48, int anzahl);
    int64_t hostProbeVon(int64_t zeit48) const;
    void zaehlerZuruecksetzen();
    void umrechnungEinrichten();
    // Pushes the input path's delay (silence) into the input converter.
    void eingangVorlauf();
    // Renders arbeit[p..bis) of a 48 kHz step, handing the kernel its input first.
    void stueckRechnen(int p, int bis);

    GeraetInfo info;
    std::unique_ptr<Kern> kern;
    TransportStand blockTransport;
    int n = 0;   // kernel parameter count
    std::vector<VyxFloat*> parameter;
    std::vector<float> gesendet;
    std::unique_ptr<std::atomic<float>[]> ueberlagerung;
    std::unique_ptr<std::atomic<float>[]> eigenerWert;
    std::unique_ptr<std::atomic<float>[]> echoWert;
    // The override glide: each overridden row moves towards its override as a one-pole curve
    // with a 5 ms time constant, which the kernel hears on a grid of 32 samples of the glide's
    // clock (host samples natively and for a note generator, the kernel's 48 kHz samples when
    // converting): at a grid point it is given the curve's value at the next one. So a glide
    // is the same in every block size, and a write reaches the kernel at its own sample.
    std::vector<float> geglaettet;        // the curve's value at gleitBis (NaN: none)
    std::vector<float> angewandtesZiel;   // the override the curve runs towards (NaN: none)
    int64_t gleitBis = 0;                 // the next grid point
    bool gleitet = false;                 // some row has not reached its override
    double gleitZeit = 240.0;             // the time constant in samples of the clock
    float gleitFaktor = 0.8751733f;       // the curve's remaining distance after one grid step
    std::vector<ProzessorEreignis> fremdEreignisse;   // overrides handed over for this block
    std::atomic<int> kernLatenz{0};
    int tuningIndex = -2;          // -2 not yet searched, -1 none
    bool tuningErzwungen = false;
    // Bumped by every new parameter value and every override change: the block compares
    // the rows with what the kernel was sent only when it moved, while an override glides,
    // or when values must be sent again.
    std::atomic<uint32_t> parameterStand{0};
    uint32_t abgeglichenerStand = 0;
    bool abgleichNoetig = true;

    // Per MIDI channel.
    int rpnMsb[16], rpnLsb[16], bendBereich[16], radWert[16], radBeiAnschlag[16], kanalTaste[16];

    // Leader following.
    int letzteFolge = -2;
    std::unique_ptr<BusAnbindung> busAnbindung;  // when the module follows
    std::vector<uint8_t> busKopieSpeicher;   // 20824 bytes when the module follows
    BusPlatz* busKopie = nullptr;
    int64_t letzteSequenz = -1;
    uint32_t angewandteGeneration = 0;
    int angewandterAbschnitt = -2;
    int letzterKanal = -1;
    BusAbschnitt angewandt{};
    double angewandtA4 = 440.0;
    bool folgtLeiter = false;
    int oktavVersatz = 0;
    uint8_t akkord[8] = {};
    int akkordAnzahl = 0;
    uint8_t tastenStand[16][128] = {};
    std::vector<AbschnittEintrag> abschnittRing;
    uint8_t ringSchreib = 0;
    std::vector<ProzessorEreignis> abschnittEreignisse, blockEreignisse, mischZiel, warteschlange;
    size_t warteIndex = 0;
    // The kernel's MIDI by host sample, in time order (fixed capacity).
    struct KernMidi
    {
        int64_t hostZeit = 0;
        KernEreignis e{};
    };
    std::vector<KernMidi> kernMidi;
    int64_t midiBlockEnde = 0;   // host sample after the last block
    int midiBlockLaenge = 0;

    // Editor views.
    std::vector<float> scope[2];
    int scopePos = 0;
    int pegelProben = -1;       // the block length pegelFaktor was computed for
    float pegelFaktor = 1.0f;   // the meter's fall over one block
    uint8_t tasten[128] = {};

    double abtastRate = 48000.0;
    int blockGroesse = 512;
    bool nativ = true;
    bool vorbereitet = false;
    double nachhall = 10.0;
    int64_t probenZaehler = 0;

    // Rate conversion.
    Umrechner umrechnerEin, umrechnerAus;
    ProbenFifo fifoEin, fifoAus;
    std::vector<float> einL, einR, ausL, ausR;
    std::vector<float> arbeitL, arbeitR;
    int64_t zaehler48 = 0, zaehler48Effekt = 0;
    int64_t ereignisVersatz48 = 0;
    int umrechnerLatenz = 0;
    // Input of an instrument at another rate: the host block waits in hostEin until
    // processBlock converts it in step with the kernel's rendering.
    bool eingangUmrechnen = false;
    std::vector<float> hostEinL, hostEinR, stueckEinL, stueckEinR, schrittEinL, schrittEinR;
    int hostEinZahl = 0;

    EchoUpd echoUpd{*this};
    std::atomic<bool> latenzNeu{false};
    std::atomic<bool> rueckgabeNeu{false};   // a released override waits for its value
    LatUhr latUhr{*this};
    // From the module's description (GeraetInfo::merkmale), read once at construction.
    bool hatSeitenkette = false, echoDirekt = false, stimmungHalten = false, ausgangBegrenzt = false;
    std::string modRadExtra;   // empty: CC1 is not handed to the kernel
};

} // namespace vyxvst
