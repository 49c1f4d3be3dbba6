#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>
#include <string>

namespace vyxrender
{

// An audio file played into an effect's inputs at the render's rate; silence after its end.
class InputAudio
{
public:
    InputAudio();
    ~InputAudio();

    bool open(const juce::File& file, double renderRate, int maxBlockSize, std::string& error);

    // Writes the next numSamples into the first numChannels channels of the buffer. A file
    // with fewer channels repeats its last channel.
    void read(juce::AudioBuffer<float>& buffer, int numChannels, int numSamples);

    int fileChannels() const { return channels; }
    double fileRate() const { return rate; }

private:
    juce::AudioFormatManager formats;
    std::unique_ptr<juce::AudioFormatReaderSource> source;
    std::unique_ptr<juce::ResamplingAudioSource> resampler;
    juce::AudioBuffer<float> scratch;
    int channels = 0;
    double rate = 0.0;
};

} // namespace vyxrender
