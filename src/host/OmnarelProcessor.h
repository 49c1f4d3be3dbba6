#pragma once
#include <juce_audio_processors/juce_audio_processors.h>

namespace vyxvst
{

// Top-level processor of Zandrup: holds the chain of module slots.
class OmnarelProcessor : public juce::AudioProcessor
{
public:
    OmnarelProcessor();
    ~OmnarelProcessor() override;

    const juce::String getName() const override { return "Zandrup"; }
    void prepareToPlay(double rate, int maxBlock) override;
    void releaseResources() override {}
    bool isBusesLayoutSupported(const BusesLayout& layouts) const override;
    void processBlock(juce::AudioBuffer<float>&, juce::MidiBuffer&) override;

    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return true; }
    bool isMidiEffect() const override { return false; }
    double getTailLengthSeconds() const override { return 0.0; }

    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram(int) override {}
    const juce::String getProgramName(int) override { return {}; }
    void changeProgramName(int, const juce::String&) override {}

    void getStateInformation(juce::MemoryBlock&) override;
    void setStateInformation(const void*, int) override;
};

} // namespace vyxvst
