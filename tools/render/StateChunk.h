#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <string>

namespace vyxrender
{

// The plug-in's own state chunk, as its getStateInformation writes it. A hosted VST3
// instance wraps that chunk twice: the host keeps the component stream in an XML
// document, and the JUCE plug-in side appends its private trailer to the stream. State
// files hold the bare chunk, so they are the same bytes the plug-in code reads and writes.
class StateChunk
{
public:
    // The bare chunk of a hosted instance. Must run on the message thread.
    static juce::MemoryBlock read(juce::AudioPluginInstance& plugin);

    // Hands a bare chunk to a hosted instance (a host-wrapped chunk is passed on unchanged).
    static void write(juce::AudioPluginInstance& plugin, const juce::MemoryBlock& chunk);

    // The host document around a bare chunk, and the bare chunk inside a host document
    // (empty when the data is no such document).
    static juce::MemoryBlock wrap(const juce::MemoryBlock& chunk);
    static juce::MemoryBlock unwrap(const juce::MemoryBlock& hostState);

    // The chunk without the JUCE plug-in side's private trailer, when it has one.
    static juce::MemoryBlock withoutPrivateTrailer(const juce::MemoryBlock& stream);

    static bool isHostDocument(const juce::MemoryBlock& data);

    // Writes the bytes under a temporary name and moves them over the file (also when empty).
    static bool saveToFile(const juce::File& file, const juce::MemoryBlock& chunk);
};

} // namespace vyxrender
