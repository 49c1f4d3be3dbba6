#include "WavSink.h"

namespace vyxrender
{

WavSink::~WavSink()
{
    writer.reset();
}

bool WavSink::open(const juce::File& file, double sampleRate, int numChannels, int bitDepth, std::string& error)
{
    target = file;
    bits = bitDepth;
    if (numChannels <= 0)
    {
        error = "the plug-in has no audio outputs to write to " + file.getFullPathName().toStdString();
        return false;
    }
    if (! target.getParentDirectory().createDirectory())
    {
        error = "cannot create the folder of " + target.getFullPathName().toStdString();
        return false;
    }
    temporary = std::make_unique<juce::TemporaryFile>(target);
    auto stream = temporary->getFile().createOutputStream();
    if (stream == nullptr)
    {
        error = "cannot write " + target.getFullPathName().toStdString();
        return false;
    }
    juce::WavAudioFormat wav;
    writer.reset(wav.createWriterFor(stream.get(), sampleRate, static_cast<unsigned int>(numChannels), bits, {}, 0));
    if (writer == nullptr)
    {
        error = "cannot write a WAV file with " + std::to_string(numChannels) + " channels and " + std::to_string(bits) + " bits";
        return false;
    }
    stream.release(); // the writer owns it now
    return true;
}

void WavSink::write(const juce::AudioBuffer<float>& buffer, int numSamples)
{
    if (writer != nullptr && ! writer->writeFromAudioSampleBuffer(buffer, 0, numSamples))
        failed = true;
}

bool WavSink::finish(std::string& error)
{
    if (writer == nullptr)
        return true;
    writer.reset(); // flushes and completes the header
    if (failed || ! temporary->overwriteTargetFileWithTemporary())
    {
        error = "writing " + target.getFullPathName().toStdString() + " failed";
        return false;
    }
    return true;
}

std::string WavSink::formatName() const
{
    return bits == 32 ? "32-bit float" : std::to_string(bits) + "-bit";
}

} // namespace vyxrender
