#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>
#include <string>

namespace vyxrender
{

// Collects the MIDI a plug-in produces, stamped in samples from the start of the render.
class MidiRecorder
{
public:
    void add(const juce::MidiBuffer& output, int64_t blockStart);

    int numEvents() const { return sequence.getNumEvents(); }
    int numNoteOns() const { return noteOns; }

    // A type-1 MIDI file at 960 ticks per quarter note with the render's tempo.
    bool writeFile(const juce::File& file, double tempo, double sampleRate, std::string& error) const;
    // One line an event, "<sample> <byte> <byte> ...", bytes in hex: the exact sample the
    // plug-in put each event on, which a MIDI file rounds to its ticks.
    bool writeList(const juce::File& file, std::string& error) const;

private:
    juce::MidiMessageSequence sequence;
    int noteOns = 0;
};

} // namespace vyxrender
