#pragma once

#include "MidiRecorder.h"
#include "NoteList.h"
#include "SignalStats.h"
#include "TransportPlayHead.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cstdint>
#include <vector>

namespace vyxrender
{

class InputAudio;
class WavSink;

// The workstation's audio thread: feeds a prepared plug-in block by block with notes,
// input audio and the transport, and hands every output block to the statistics, the
// MIDI recorder and an optional WAV file.
class Renderer
{
public:
    struct Setup
    {
        double sampleRate = 48000.0;
        int blockSize = 512;
        int64_t totalSamples = 0;
        bool paced = false; // one block per block duration of wall-clock time, as live audio
    };

    Renderer(juce::AudioProcessor& plugin, TransportPlayHead& transport, const Setup& setup);

    void setNotes(std::vector<NoteList::Timed> events) { notes = std::move(events); }
    void setInput(InputAudio* in) { input = in; }
    void setSink(WavSink* out) { sink = out; }

    // Renders until the length is reached or stop is set.
    void run(const std::atomic<bool>& stop);

    const SignalStats& stats() const { return signal; }
    const MidiRecorder& midiOutput() const { return midi; }
    int64_t renderedSamples() const { return position; }

private:
    juce::AudioProcessor& plugin;
    TransportPlayHead& transport;
    Setup setup;
    std::vector<NoteList::Timed> notes;
    size_t nextNote = 0;
    InputAudio* input = nullptr;
    WavSink* sink = nullptr;
    SignalStats signal;
    MidiRecorder midi;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midiBuffer;
    int64_t position = 0;

    void renderBlock(int numSamples);
};

} // namespace vyxrender
