#pragma once
#include <juce_audio_processors/juce_audio_processors.h>

namespace vyxtessick
{

// The leader: holds the song's harmony and publishes it on the leader bus.
class TessickProcessor : public juce::AudioProcessor
{
public:
    TessickProcessor();
    ~TessickProcessor() override;

    const juce::String getName() const override { return "quib tessick"; }
    void prepareToPlay(double rate, int maxBlock) override;
    void releaseResources() override {}
    bool isBusesLayoutSupported(const BusesLayout& layouts) const override;
    void processBlock(juce::AudioBuffer<float>&, juce::MidiBuffer&) override;

    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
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

} // namespace vyxtessick
