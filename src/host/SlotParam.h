#pragma once
// One of the host's 384 fixed parameters ("u<b>_<k>" slots and "x<b>_<k>" extras). It
// forwards to the module parameter mapped behind it and keeps the last known
// normalised value in an atomic, so reading it never waits for the host mutex.
#include <atomic>
#include <limits>
#include <juce_audio_processors/juce_audio_processors.h>

namespace vyxvst
{
class OmnarelProcessor;

class SlotParam : public juce::AudioProcessorParameterWithID
{
public:
    // versatz: 0 for a slot parameter, 32 for an extra.
    SlotParam(OmnarelProcessor& host, int block, int nummer, int versatz);

    float getValue() const override { return zwischenWert.load(std::memory_order_relaxed); }
    void setValue(float wert) override;
    float getDefaultValue() const override { return 0.0f; }
    juce::String getName(int maximumLength) const override;
    juce::String getLabel() const override { return {}; }
    int getNumSteps() const override { return 2147483647; }
    bool isDiscrete() const override { return false; }
    bool isBoolean() const override { return false; }
    juce::String getText(float wert, int maximumLength) const override;
    float getValueForText(const juce::String& text) const override;
    bool isOrientationInverted() const override { return false; }
    bool isAutomatable() const override { return true; }
    bool isMetaParameter() const override { return false; }
    Category getCategory() const override { return genericParameter; }

    // The mapped parameter's value as last seen (0 when nothing is mapped).
    void wertMerken(float wert) { zwischenWert.store(wert, std::memory_order_relaxed); }
    // Keeps a write that found the host busy; a later one replaces it (any thread, lock-free).
    void vormerken(float wert) { ausstehend.store(wert, std::memory_order_relaxed); }
    // Takes the kept write out: NaN when there is none.
    float vorgemerktNehmen() { return ausstehend.exchange(keiner, std::memory_order_relaxed); }

    OmnarelProcessor& host;
    const int block;
    const int index;

private:
    static constexpr float keiner = std::numeric_limits<float>::quiet_NaN();
    std::atomic<float> zwischenWert{0.0f};
    std::atomic<float> ausstehend{keiner};
};

} // namespace vyxvst
