#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <string>

namespace vyxrender
{

// Finds the plug-in class in a .vst3 bundle and makes an instance of it the way a
// workstation does: scan the bundle's factory, then create the first audio class.
// Runs on the message thread.
class PluginLoader
{
public:
    PluginLoader();

    std::unique_ptr<juce::AudioPluginInstance> load(const std::string& bundle, double sampleRate,
                                                    int blockSize, std::string& error);

    const juce::PluginDescription& description() const { return loaded; }

private:
    juce::AudioPluginFormatManager formats;
    juce::PluginDescription loaded;
};

// A path from the command line, relative to the working directory.
juce::File fileFromArgument(const std::string& path);

} // namespace vyxrender
