#pragma once

#include "SignalStats.h"

#include <juce_core/juce_core.h>

#include <optional>
#include <string>
#include <vector>

namespace vyxrender
{

// The report printed after a render, as "key: value" lines or as JSON.
struct RenderSummary
{
    std::string plugin;
    double sampleRate = 0.0;
    int blockSize = 0;
    int latency = 0;
    int midiIn = 0;
    int midiOut = 0;
    int midiOutNoteOns = 0;
    std::string output;       // file written, if any
    std::string outputFormat;
    bool showModules = false;                        // a demo reports the host's modules
    std::optional<std::vector<std::string>> modules; // as the host's state lists them; none when unreadable
    std::vector<std::string> notes;                  // remarks for the reader

    std::string text(const SignalStats& stats) const;
    std::string json(const SignalStats& stats) const;
};

} // namespace vyxrender
