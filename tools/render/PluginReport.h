#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <string>

namespace vyxrender
{

// What a workstation learns about a loaded plug-in: identity, buses, MIDI, latency,
// parameters and programs, as JSON or as "key: value" lines.
class PluginReport
{
public:
    PluginReport(juce::AudioPluginInstance& plugin, const juce::PluginDescription& description, bool allParameters);

    const juce::var& data() const { return model; }
    std::string json() const;
    std::string text() const;

private:
    juce::var model;
};

} // namespace vyxrender
