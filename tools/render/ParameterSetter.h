#pragma once

#include "RenderOptions.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <string>

namespace vyxrender
{

// Sets a hosted plug-in's parameters by the names a user knows them by. A VST3 host only
// sees numeric parameter ids; for a plug-in made with JUCE the numeric id is derived from
// its text id, so "u1_1" is found through the same derivation.
class ParameterSetter
{
public:
    explicit ParameterSetter(juce::AudioProcessor& processor);

    // By host id, then by the plug-in's text id, then by exact name, then by name ignoring case.
    juce::AudioProcessorParameter* find(const std::string& id) const;

    // Empty on success, otherwise what went wrong.
    std::string apply(const RenderOptions::ParamSetting& setting);

    static juce::String hostId(const juce::AudioProcessorParameter& parameter);

private:
    juce::AudioProcessor& processor;
};

} // namespace vyxrender
