#pragma once
// Top-level processor of Zandrup: holds up to eight modules in a chain, runs them per
// audio block, shows their parameters through 384 fixed slot parameters and saves all
// of them in one state chunk.
#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <vector>
#include <juce_audio_processors/juce_audio_processors.h>
#include "FremdSchlange.h"
#include "KettenBild.h"
#include "Modul.h"
#include "PlekkaHub.h"
#include "SchlagHub.h"
#include "SlotParam.h"

namespace vyxvst
{

class OmnarelProcessor : public juce::AudioProcessor
{
public:
    explicit OmnarelProcessor(bool istInstrument = true);
    ~OmnarelProcessor() override;

    // ---- framework -----------------------------------------------------------------
    const juce::String getName() const override { return istInstrument ? "Zandrup" : "Zandrup FX"; }
    void prepareToPlay(double rate, int maxBlock) override;
    void releaseResources() override {}
    void reset() override {}
    bool isBusesLayoutSupported(const BusesLayout& layouts) const override;
    void processBlock(juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return istInstrument; }
    bool isMidiEffect() const override { return false; }
    bool supportsMPE() const override { return false; }
    double getTailLengthSeconds() const override { return 10.0; }

    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram(int) override {}
    const juce::String getProgramName(int) override { return {}; }
    void changeProgramName(int, const juce::String&) override {}

    void getStateInformation(juce::MemoryBlock& ziel) override;
    void setStateInformation(const void* daten, int groesse) override;

    // ---- slot list (message thread) ------------------------------------------------
    bool fuegeEin(const std::string& kennung, int position);
    bool fuegeEinGeordnet(const std::string& kennung, int position);
    void loesche(int index);
    void verschiebe(int von, int nach);
    bool darfVerschieben(int von, int nach);
    bool verschiebeGeprueft(int von, int nach);
    int modulAnzahl();
    std::string modulKennung(int index);
    juce::AudioProcessor* modulProzessor(int index);
    int modulBlock(int index);
    int modulUid(int index);
    bool istAus(int index);
    void setzeAus(int index, bool aus);
    void meldeParameterAenderung();

    // ---- slot parameters -------------------------------------------------------------
    juce::String slotName(int block, int index);
    void setzeSlotWert(int block, int index, float wert);
    // Overrides parameter index of the module with that uid (NaN ends it). A write from inside
    // the chain's block with the sample versatz of that block reaches a module that has not
    // run yet at that sample; any other write takes effect from the module's next block.
    void setzeModulParameter(int uid, int index, double wert, int versatz = -1);
    float slotWert(int block, int index);
    juce::String slotText(int block, int index, float wert);
    // The normalised value the mapped module parameter gives that text (a choice's label,
    // a number with its unit); the text read as a number when nothing is mapped.
    float slotWertFuerText(int block, int index, const juce::String& text);
    SlotParam* slotParameterAn(int hostIndex) const;

    // JSON list of the modules after the module with that uid ("" while busy).
    std::string folgendeModule(int uid);
    // The same from the chain's picture, with parameter names, into ziel: its length, -1
    // when it does not fit. Any thread, never waits or allocates.
    int folgendeModuleLesen(int uid, char* ziel, int kapazitaet) const;

    // Last failure text of an insert (message thread).
    std::string letzteMeldung() const;

    std::function<void()> vorAbbau;
    std::function<void()> beiAenderung;
    const bool istInstrument;
    std::shared_ptr<SchlagHub> schlagHub;
    std::shared_ptr<PlekkaHub> plekkaHub;
    std::shared_ptr<std::atomic<bool>> lebt;
    std::atomic<int> aktiv{0};
    std::atomic<float> pegel{0.0f};

    // Host editor factory of the editors library; without one the host has no editor.
    static std::function<juce::AudioProcessorEditor*(OmnarelProcessor&)>& editorFabrik();

private:
    static BusesProperties hostBusse(bool istInstrument);
    Modul* modulMitBlock(int block);
    Modul* modulMitUid(int uid);
    void latenzNeuBerechnen();
    void bereiteModulVor(Modul& m);
    void abbauen(std::unique_ptr<Modul> m);
    void positionenNummerieren();
    void slotWerteAbgleichen();
    // The slot parameter at (block, index) of the 48 per module, or nullptr out of range.
    SlotParam* slotParameterFuer(int block, int index) const;
    // Writes a slot value through to the module parameter behind it (mutex held).
    void slotWertAnwenden(int block, int index, float wert);
    // Applies the writes kept while the mutex was busy (mutex held; never waits).
    void ausstehendeAnwenden();
    // Applies the queued writes of modules on later modules, and those still waiting for a
    // module that did not run (mutex held; never waits).
    void fremdeAnwenden();
    // Before the module at chain index i runs: takes the queued writes; one with a sample for
    // a module at i or later waits for that module, the others apply at once.
    void fremdeSammeln(int i, int n);
    // Hands the waiting writes for m to its processor, at their samples of this block.
    void fremdeUebergeben(Modul& m);
    // Publishes the chain's picture after a change of the chain (message thread, mutex held).
    void kettenBildErneuern();
    void melde(const std::string& text);
    void haengendeNotenLoesen(juce::MidiBuffer& midi, int n, bool& geprueft, bool geschaltet);

    // One audio block's working state, handed between the steps of processBlock.
    struct BlockLauf
    {
        juce::AudioBuffer<float>& haupt;    // the chain's signal (the plug-in's buffer)
        juce::AudioBuffer<float>& trocken;  // dry copy for fades and instrument sums
        juce::AudioBuffer<float>& neben;    // scratch for MIDI devices and silent tails
        int n = 0;
        int zahl = 0;
        bool offline = false;
        float schritt = 0.0f;          // fade step per sample
        double nachlaufLaenge = 0.0;   // samples a switched-off module keeps rendering
        bool notenGeprueft = false, midiGeraetGeschaltet = false, midiGeraetLief = false;
        bool mpeQuelle = false, hauptSequenzer = false;
    };
    // Sets the per-block constants.
    void blockBeginnen(BlockLauf& lauf, int n);
    // Runs the module at chain position i.
    void modulRechnen(Modul& m, int i, BlockLauf& lauf, juce::MidiBuffer& midi);
    // Tells the module its chain position.
    void kettenPlatzMelden(Modul& m, int i, int zahl);
    // Hands the play head and the offline flag to a module's processor.
    void abspielVorbereiten(juce::AudioProcessor& proz, bool offline);
    // Switches a MIDI device on or off at once; false when it is off.
    bool midiGeraetSchalten(Modul& m, bool aus, BlockLauf& lauf);
    // Fades a module in or out; false when it is silent this block (after its tail).
    bool pegelFuehren(Modul& m, bool aus, BlockLauf& lauf, bool& blende);
    void midiGeraetRechnen(Modul& m, BlockLauf& lauf, juce::MidiBuffer& midi);
    void instrumentRechnen(Modul& m, bool aus, bool blende, BlockLauf& lauf, juce::MidiBuffer& midi);
    // Collects the MIDI an instrument's kernel sent during the block.
    void kernMidiAbholen(Modul& m, BlockLauf& lauf);
    void effektRechnen(Modul& m, bool blende, BlockLauf& lauf);
    // Writes the block's MIDI output and level meter.
    void blockAbschliessen(BlockLauf& lauf, juce::MidiBuffer& midi);
    void slotAenderungMelden();

    // Guards the kernel callbacks against a host that is being destroyed: callbacks hold
    // it shared while they run, the destructor takes it once exclusively after clearing
    // lebt, so no callback can still be inside the host afterwards.
    std::shared_ptr<std::shared_mutex> wache;

    mutable std::recursive_mutex sperre;
    std::vector<std::unique_ptr<Modul>> module;
    std::vector<SlotParam*> slotParameter;
    std::atomic<bool> werteAusstehend{false};   // some slot parameter holds a kept write
    KettenBild kettenBild;
    FremdSchlange fremdSchlange;
    // Writes of this block waiting for the module they drive (audio thread, mutex held).
    std::array<FremdSchlange::Schreiben, FremdSchlange::groesse> wartendeSchreiben;
    int wartendeZahl = 0;
    std::atomic<bool> imBlock{false};           // the audio thread is running the chain
    double abtastRate = 48000.0;
    int blockGroesse = 512;
    bool vorbereitet = false;

    juce::AudioBuffer<float> trockenPuffer, nebenPuffer;
    std::vector<float> rampe;
    bool gehalteneNoten[2048] = {};
    juce::MidiBuffer midiZwischen, kernMidi, midiEingang, midiNeu;

    mutable std::mutex meldungSperre;
    std::string meldung;
};

} // namespace vyxvst
