#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace vyxrender
{

// MIDI events to play into a plug-in, timed in beats or seconds from the start of a render.
class NoteList
{
public:
    struct Event
    {
        double time = 0.0;
        bool inSeconds = false; // otherwise quarter notes at the render's tempo
        juce::MidiMessage message;
    };

    using Timed = std::pair<int64_t, juce::MidiMessage>;

    // The text format described in the tool's usage text. On a mistake the error names
    // the line and the list holds nothing.
    static NoteList parse(const std::string& text, std::string& error);
    static NoteList fromTextFile(const juce::File& file, std::string& error);
    static NoteList fromMidiFile(const juce::File& file, std::string& error);

    // Note number for names such as "C4" (60), "F#3", "Bb-1" or plain numbers; -1 when invalid.
    static int noteNumber(const std::string& text);

    // Sample positions at the given tempo and rate, sorted; at equal positions note-offs
    // come first and note-ons last, so a repeated note is released before it is struck again.
    std::vector<Timed> toSamples(double tempo, double sampleRate) const;

    // Time of the last event in seconds at the given tempo; 0 for an empty list.
    double endSeconds(double tempo) const;

    bool empty() const { return events.empty(); }
    size_t size() const { return events.size(); }
    const std::vector<Event>& getEvents() const { return events; }

private:
    std::vector<Event> events;
};

} // namespace vyxrender
