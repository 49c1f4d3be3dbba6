#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <cstdint>
#include <optional>
#include <utility>

namespace vyxrender
{

// The workstation's transport as the plug-in sees it: tempo, time signature, play state,
// position and loop. The render thread advances it after every block; the plug-in reads it
// during the block.
class TransportPlayHead : public juce::AudioPlayHead
{
public:
    struct Settings
    {
        double tempo = 120.0;
        int numerator = 4;
        int denominator = 4;
        bool playing = false;
        double startPpq = 0.0;
        std::optional<std::pair<double, double>> loop; // quarter notes
        std::optional<double> stopPpq;                  // the transport stops there
    };

    TransportPlayHead(const Settings& settings, double sampleRate);

    juce::Optional<PositionInfo> getPosition() const override;

    // How many of the next `wanted` samples play before the loop jumps back or the transport
    // stops; the renderer ends its block there so that neither falls inside a block.
    int samplesBeforeLoopEnd(int wanted) const;

    // Moves the position on by a block that has just been rendered (only while playing).
    void advance(int numSamples);

    double getPpq() const { return ppq; }
    double quarterNotesPerBar() const;

private:
    Settings settings;
    double sampleRate;
    double ppq;
    bool looping() const;
};

} // namespace vyxrender
