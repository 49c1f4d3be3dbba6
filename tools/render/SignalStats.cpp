/*
 * Accumulates peak, sum of squares and non-finite count block by block, and works out RMS on
 * request from the sum and the frame count all channels share.
 */
#include "SignalStats.h"

#include <cmath>

namespace vyxrender
{

double SignalStats::Channel::rms(int64_t frames) const
{
    return frames > 0 ? std::sqrt(sumOfSquares / static_cast<double>(frames)) : 0.0;
}

SignalStats::SignalStats(int numChannels) : perChannel(static_cast<size_t>(std::max(0, numChannels)))
{
}

void SignalStats::add(const juce::AudioBuffer<float>& buffer, int numSamples)
{
    const int n = std::min(numSamples, buffer.getNumSamples());
    const int channels = std::min(static_cast<int>(perChannel.size()), buffer.getNumChannels());
    for (int c = 0; c < channels; ++c)
    {
        auto& ch = perChannel[static_cast<size_t>(c)];
        const float* data = buffer.getReadPointer(c);
        for (int i = 0; i < n; ++i)
        {
            const double v = data[i];
            // One NaN added to the sum would spoil it for good. The skipped sample still counts as
            // a frame, so 1.0 followed by a NaN has an RMS of sqrt(1 / 2), about 0.707.
            if (! std::isfinite(v))
            {
                ++ch.nonFinite;
                continue;
            }
            ch.peak = std::max(ch.peak, std::abs(v));
            ch.sumOfSquares += v * v;
        }
    }
    numFrames += std::max(0, n);
}

int64_t SignalStats::nonFiniteTotal() const
{
    int64_t total = 0;
    for (const auto& c : perChannel)
        total += c.nonFinite;
    return total;
}

} // namespace vyxrender
