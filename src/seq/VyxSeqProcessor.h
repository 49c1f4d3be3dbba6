#pragma once
// The audio processor of one script-driven sequencer device. It computes nothing
// musical: it exposes the device's parameters, hands every block's transport and MIDI to
// its engine host and writes and reads the device state as the XML document VYXSEQ.
// Its audio is silence; its product is the MIDI the engine host writes into the block.
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

#include <juce_audio_processors/juce_audio_processors.h>

#include "SeqEinschub.h"
#include "SeqLebt.h"
#include "SeqProfil.h"
#include "host/KettenGlied.h"

namespace vyxvst
{

class VyxSeqProcessor : public juce::AudioProcessor, public KettenGlied
{
public:
    // profil: the device's profile (kept by the caller for the life of the process);
    // null for the main sequencer.
    explicit VyxSeqProcessor(const SeqProfil* profil);
    ~VyxSeqProcessor() override;

    const juce::String getName() const override { return "Zandrup"; }
    void prepareToPlay(double rate, int maxBlock) override;
    void releaseResources() override {}
    void processBlock(juce::AudioBuffer<float>& audio, juce::MidiBuffer& midi) override;
    void processBlock(juce::AudioBuffer<double>& audio, juce::MidiBuffer& midi) override;
    bool isBusesLayoutSupported(const BusesLayout& layouts) const override;

    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return true; }
    bool isMidiEffect() const override { return false; }
    bool supportsMPE() const override { return false; }
    double getTailLengthSeconds() const override { return 0.0; }

    bool hasEditor() const override { return true; }
    juce::AudioProcessorEditor* createEditor() override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram(int index) override;
    const juce::String getProgramName(int index) override;
    void changeProgramName(int, const juce::String&) override {}

    void getStateInformation(juce::MemoryBlock& ziel) override;
    void setStateInformation(const void* daten, int groesse) override;

    // The host's chain (audio thread, before each block).
    void setzeKettenPlatz(int position, int anzahl, int ebene) override;
    bool verbrauchtEingang() override;
    bool istHauptSequenzer() override { return profil_ == nullptr; }

    // For the device page and the host.
    void setzeParameterWert(int index, double wert);
    const SeqProfil* profil() const { return profil_; }
    SeqEinschub* einschub() { return einschub_.get(); }
    const std::vector<juce::AudioParameterFloat*>& parameter() const { return parameter_; }
    juce::AudioParameterChoice* busWahl() { return busWahl_; }
    std::atomic<int> groesse{100};

    // The device page; until the sequencer editor registers itself, the framework's
    // generic editor is shown.
    using EditorFabrik = std::function<juce::AudioProcessorEditor*(VyxSeqProcessor&)>;
    static void setzeEditorFabrik(EditorFabrik fabrik);

private:
    SeqAnbindung anbindungBauen();

    const SeqProfil* profil_;
    std::shared_ptr<SeqLebt> lebt;
    std::unique_ptr<SeqEinschub> einschub_;
    std::vector<juce::AudioParameterFloat*> parameter_;
    juce::AudioParameterChoice* busWahl_ = nullptr;
    int modusIndex = -1;   // the parameter that makes the device consume its input

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(VyxSeqProcessor)
};

} // namespace vyxvst
