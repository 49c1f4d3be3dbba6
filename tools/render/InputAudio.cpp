#include "InputAudio.h"

namespace vyxrender
{

InputAudio::InputAudio()
{
    formats.registerBasicFormats();
}

InputAudio::~InputAudio()
{
    resampler.reset();
    source.reset();
}

bool InputAudio::open(const juce::File& file, double renderRate, int maxBlockSize, std::string& error)
{
    std::unique_ptr<juce::AudioFormatReader> reader(formats.createReaderFor(file));
    if (reader == nullptr)
    {
        error = "cannot read audio file " + file.getFullPathName().toStdString();
        return false;
    }
    channels = static_cast<int>(reader->numChannels);
    rate = reader->sampleRate;
    if (channels <= 0 || rate <= 0.0)
    {
        error = "audio file has no channels or no rate: " + file.getFullPathName().toStdString();
        return false;
    }
    source = std::make_unique<juce::AudioFormatReaderSource>(reader.release(), true);
    source->prepareToPlay(maxBlockSize, renderRate);
    if (std::abs(rate - renderRate) > 1.0e-6)
    {
        resampler = std::make_unique<juce::ResamplingAudioSource>(source.get(), false, channels);
        resampler->setResamplingRatio(rate / renderRate);
        resampler->prepareToPlay(maxBlockSize, renderRate);
    }
    scratch.setSize(channels, maxBlockSize);
    return true;
}

void InputAudio::read(juce::AudioBuffer<float>& buffer, int numChannels, int numSamples)
{
    if (numSamples > scratch.getNumSamples())
        scratch.setSize(channels, numSamples, false, false, true);
    juce::AudioSourceChannelInfo info(&scratch, 0, numSamples);
    if (resampler)
        resampler->getNextAudioBlock(info);
    else
        source->getNextAudioBlock(info);

    for (int c = 0; c < std::min(numChannels, buffer.getNumChannels()); ++c)
        buffer.copyFrom(c, 0, scratch, std::min(c, channels - 1), 0, numSamples);
}

} // namespace vyxrender
