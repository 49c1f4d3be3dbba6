#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>
#include <string>

namespace vyxrender
{

// Writes rendered blocks to a WAV file under a temporary name and moves it over the
// target when finished, so a failed render never leaves half a file behind.
class WavSink
{
public:
    ~WavSink();

    bool open(const juce::File& target, double sampleRate, int numChannels, int bits, std::string& error);
    void write(const juce::AudioBuffer<float>& buffer, int numSamples);
    bool finish(std::string& error);

    std::string formatName() const;

private:
    juce::File target;
    std::unique_ptr<juce::TemporaryFile> temporary;
    std::unique_ptr<juce::AudioFormatWriter> writer;
    int bits = 32;
    bool failed = false;
};

} // namespace vyxrender
