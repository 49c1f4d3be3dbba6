#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>
#include <vector>

namespace vyxrender
{

// Peak, RMS and the count of NaN or infinite samples per channel of a rendered signal.
// Non-finite samples count only as such and stay out of peak and RMS.
class SignalStats
{
public:
    struct Channel
    {
        double peak = 0.0;
        double sumOfSquares = 0.0;
        int64_t nonFinite = 0;
        double rms(int64_t frames) const;
    };

    explicit SignalStats(int numChannels);

    void add(const juce::AudioBuffer<float>& buffer, int numSamples);

    int64_t frames() const { return numFrames; }
    const std::vector<Channel>& channels() const { return perChannel; }
    int64_t nonFiniteTotal() const;
    double rms(int channel) const { return perChannel[static_cast<size_t>(channel)].rms(numFrames); }

private:
    std::vector<Channel> perChannel;
    int64_t numFrames = 0;
};

} // namespace vyxrender
