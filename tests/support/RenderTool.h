#pragma once

#include "Subprocess.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <string>
#include <vector>

// Paths of the built tool and bundles, and helpers to run the tool and read what it wrote.
namespace vyxtest
{
    // The built vyx-render.
    std::string renderTool();
    // The built Zandrup bundle.
    std::string zandrupBundle();
    // The built quib tessick bundle.
    std::string tessickBundle();
    // The demo folder the plug-ins' own demo renders.
    std::string demoFolder();

    // An empty folder for the running test, under the build tree.
    juce::File workFolder();

    // Runs vyx-render with these arguments.
    SubprocessResult vyxRender(const std::vector<std::string>& args, int timeoutSeconds = 120);

    // Renders the modules (one id a line) from an empty demo folder named name in dir, with
    // the transport playing, and reads the MIDI they sent, time stamps in seconds. A failed
    // render or an unreadable file is a test failure and gives an empty file. The output
    // is name.wav and name.mid in dir; extra options go to vyx-render after the others.
    juce::MidiFile renderMidi(const juce::File& dir, const std::string& name, const std::string& modules,
                              double rate, double seconds, const std::vector<std::string>& extra = {});

    // The note-ons of a --midi-list file: the sample each lies on, its channel (1..16) and key.
    struct ListNote
    {
        juce::int64 sample;
        int channel, key;
        bool operator==(const ListNote& o) const { return sample == o.sample && channel == o.channel && key == o.key; }
    };
    std::vector<ListNote> readMidiListNotes(const juce::File& file);

    // A Zandrup host chunk with a sequencer device before sefiro: its parameter values and
    // state text (none when empty) as the device processor saves them.
    juce::MemoryBlock geraetVorSefiro(const std::string& geraet, const std::vector<std::pair<std::string, std::string>>& werte,
                                      const std::string& zustand = {});

    // --info --json of a bundle, with further arguments; a void var when it failed.
    juce::var info(const std::string& bundle, const std::vector<std::string>& extra = {});

    // The parameter whose host id, or failing that whose name, matches; a void var otherwise.
    juce::var parameterNamed(const juce::var& info, const juce::String& name);

    // A plug-in's state text as key/value pairs.
    juce::StringPairArray stateValues(const juce::File& stateFile);

    struct WavFacts
    {
        bool readable = false;
        double sampleRate = 0.0;
        int channels = 0;
        juce::int64 frames = 0;
        int bits = 0;
        bool floatingPoint = false;
        juce::int64 nonFinite = 0;
        float peak = 0.0f;
        juce::AudioBuffer<float> samples;
    };
    // A WAV file's format, samples, peak and count of non-finite samples.
    WavFacts readWav(const juce::File& file);

    // Writes the buffer as a WAV file; false when it could not.
    bool writeWav(const juce::File& file, const juce::AudioBuffer<float>& buffer, double sampleRate, int bits);

    // An X display is there or can be made.
    bool haveXvfb();
    // Prefixes a command with xvfb-run when no X display is around.
    std::vector<std::string> underDisplay(std::vector<std::string> args);
}
