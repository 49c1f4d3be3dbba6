#pragma once
// A JUCE processor's parameters by id and its state chunk as bytes.
#include <juce_audio_processors/juce_audio_processors.h>
#include <cstdint>
#include <vector>

namespace vyxtest
{
// The ranged parameter with this id; nullptr when there is none.
juce::RangedAudioParameter* parameter(juce::AudioProcessor& p, const char* id);

// Sets a parameter in its own units, telling the host; ignores unknown ids.
void setzeParameter(juce::AudioProcessor& p, const char* id, float wert);

// A parameter's value in its own units.
float parameterWert(juce::AudioProcessor& p, const char* id);

// The processor's state chunk.
std::vector<uint8_t> zustand(juce::AudioProcessor& p);

// Loads a state chunk into the processor.
void laden(juce::AudioProcessor& p, const std::vector<uint8_t>& d);
} // namespace vyxtest
