#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vyxrender
{

// Everything one run of the tool was asked to do, as parsed from the command line.
struct RenderOptions
{
    enum class Mode { render, info, editor, demo, help };

    struct ParamSetting
    {
        std::string id;    // host parameter id, plug-in parameter id or parameter name
        std::string value; // normalised value, or display text when byText is set
        bool byText = false;
    };

    Mode mode = Mode::render;
    std::string plugin;          // .vst3 bundle
    std::string demoDir;         // --demo
    bool json = false;
    bool allParams = false;     // --info: list parameters that cannot be automated too

    // Plug-in set-up, applied in this order: program, state, parameters.
    std::optional<int> program;
    std::string loadState;
    std::string saveState;
    std::vector<ParamSetting> params;

    // Notes and audio in.
    std::string notesFile;       // note list text
    std::string midiFile;        // standard MIDI file
    std::string inputAudio;      // --in

    // Transport.
    double tempo = 120.0;
    bool playing = false;
    double startPpq = 0.0;
    int sigNumerator = 4;
    int sigDenominator = 4;
    std::optional<std::pair<double, double>> loop; // in quarter notes
    std::optional<double> stopPpq;                  // the transport stops at this quarter note

    // Rendering.
    double sampleRate = 48000.0;
    int blockSize = 512;
    std::optional<double> seconds;
    std::string outFile;
    int bits = 32;               // 16, 24 or 32 (float)
    std::string midiOutFile;
    std::string midiListFile;
    bool failOnNonFinite = false;
    bool realtime = false;       // tell the plug-in it runs live instead of a bounce

    // Editor.
    double editorSeconds = 0.0;
    double editorSettle = -1.0;  // --when-shown: end this long after the page came into view
    std::string screenshot;
    std::string editorRequests;  // request lines from this file, "-" for standard input
    bool untilInputEnds = false; // --until-input-ends: the editor also closes when standard input ends
};

} // namespace vyxrender
