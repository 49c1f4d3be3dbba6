/*
 * Takes one command from its arguments to its exit code: help, editor requests, a plug-in report
 * or a render. The run method parses, loads the plug-in, lets setUp apply program, state and
 * parameters, then hands over to info or render. A step that fails prints its message through fail
 * and returns a code other than ok, which ends the run. During a render the audio has its own
 * thread while the calling thread serves the message loop; the atomic flags stop and over tell the
 * threads when to end.
 */
#include "RenderApp.h"

#include "CommandLine.h"
#include "DemoJob.h"
#include "EditorRequests.h"
#include "EditorSession.h"
#include "HostChunk.h"
#include "InputAudio.h"
#include "NoteList.h"
#include "ParameterSetter.h"
#include "PluginLoader.h"
#include "PluginReport.h"
#include "RenderSummary.h"
#include "Renderer.h"
#include "StateChunk.h"
#include "UsageText.h"
#include "WavSink.h"
#include "X11WindowGrabber.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <fstream>
#include <iostream>
#include <thread>

#include <poll.h>
#include <unistd.h>

namespace vyxrender
{

namespace
{
    // Sets stop once standard input ends or fails; looks again every 100 ms whether the run
    // has ended by itself meanwhile.
    void stopWhenInputEnds(std::atomic<bool>& stop, const std::atomic<bool>& over)
    {
        // What is read is thrown away; only the end of the input matters.
        char buffer[256];
        while (! stop && ! over)
        {
            pollfd input { 0, POLLIN, 0 };
            const int ready = ::poll(&input, 1, 100);
            // A read of 0 bytes is the end of input, a negative result a failure. A poll cut short
            // by a signal is tried again, and a timeout gives 0, which leads back to the check of
            // both flags.
            if ((ready < 0 && errno != EINTR) || (ready > 0 && ::read(0, buffer, sizeof buffer) <= 0))
                stop = true;
        }
    }
}

RenderApp::RenderApp(std::vector<std::string> arguments) : args(std::move(arguments))
{
}

RenderApp::~RenderApp()
{
    plugin.reset(); // before the format manager and the message manager go
}

// Hands the code back so that callers can print and return in one statement.
int RenderApp::fail(int code, const std::string& message) const
{
    std::cerr << "vyx-render: " << message << std::endl;
    return code;
}

int RenderApp::run()
{
    // Printing the help also returns ok, so the mode must be checked too or the run would go on to
    // load a plug-in.
    if (const int code = parseArguments(); code != ok || opts.mode == RenderOptions::Mode::help)
        return code;
    // This branch leaves before a plug-in is loaded, so editorRequests must not use the plugin
    // member.
    if (! opts.editorRequests.empty())
        return editorRequests();

    PluginLoader loader;
    std::string error;
    plugin = loader.load(opts.plugin, opts.sampleRate, opts.blockSize, error);
    if (plugin == nullptr)
        return fail(loadFailed, error);
    // The loader ends with this method, so its description is taken over for info to use later.
    description = loader.description();

    if (const int code = setUp(); code != ok)
        return code;
    return opts.mode == RenderOptions::Mode::info ? info() : render();
}

int RenderApp::parseArguments()
{
    auto parsed = CommandLine::parse(args);
    if (! parsed.error.empty())
        return fail(badArguments, parsed.error);
    opts = parsed.options;
    if (opts.mode == RenderOptions::Mode::help)
    {
        std::cout << usageText();
        return ok;
    }
    if (opts.mode != RenderOptions::Mode::demo)
        return ok;

    // A demo is a render whose notes, state and extra options come from the demo folder.
    const auto folder = fileFromArgument(opts.demoDir);
    // The arguments built from the folder and the user's own are parsed afresh, and the result
    // replaces the first one as a whole. The folder is therefore worked out before this line.
    parsed = CommandLine::parse(DemoJob::arguments(folder, args));
    if (! parsed.error.empty())
        return fail(badArguments, parsed.error + " (in the demo's arguments)");
    opts = parsed.options;
    isDemo = true;

    DemoJob::Material material;
    std::string error;
    if (! DemoJob::material(folder, material, error))
        return fail(fileFailed, error);
    // The demo's notes are a fallback: a note list or MIDI file named in the options wins.
    if (opts.notesFile.empty() && opts.midiFile.empty())
        opts.notesFile = material.notes.getFullPathName().toStdString();
    demoState = material.state;
    demoModules = material.modules;
    return ok;
}

// The order matters: program, then state, then single parameters, so that a later step has the
// last word over what an earlier one set. A state file from the options takes the place of the
// demo's state; the two are not combined.
int RenderApp::setUp()
{
    if (opts.program)
    {
        // Programs count from 0, so with 8 programs the last valid number is 7.
        if (*opts.program >= plugin->getNumPrograms())
            return fail(fileFailed, "the plug-in has " + std::to_string(plugin->getNumPrograms()) + " programs, no program "
                                        + std::to_string(*opts.program));
        plugin->setCurrentProgram(*opts.program);
    }

    if (! opts.loadState.empty())
    {
        juce::MemoryBlock chunk;
        const auto file = fileFromArgument(opts.loadState);
        if (! file.existsAsFile() || ! file.loadFileAsData(chunk))
            return fail(fileFailed, "cannot read state file " + file.getFullPathName().toStdString());
        StateChunk::write(*plugin, chunk);
    }
    else if (demoState.getSize() > 0)
    {
        StateChunk::write(*plugin, demoState);
    }

    ParameterSetter setter(*plugin);
    // The first parameter that cannot be set ends the run, so no render goes ahead with only part
    // of the settings.
    for (const auto& p : opts.params)
        if (const auto problem = setter.apply(p); ! problem.empty())
            return fail(fileFailed, problem);
    return ok;
}

int RenderApp::info()
{
    // Latency is only meaningful once the plug-in knows rate and block size.
    plugin->prepareToPlay(opts.sampleRate, opts.blockSize);
    const PluginReport report(*plugin, description, opts.allParams);
    plugin->releaseResources();
    std::cout << (opts.json ? report.json() : report.text()) << std::flush;

    // A report can save the state as well, so program, state file and parameters can be combined
    // into a new state without a render.
    return saveState();
}

int RenderApp::editorRequests()
{
    if (! X11WindowGrabber::displayAvailable())
        return fail(fileFailed, "no X display for the editor (set DISPLAY or run under xvfb-run)");
    // Declared out here because the requests read from it until run returns; it stays closed when
    // they come from standard input.
    std::ifstream file;
    if (opts.editorRequests != "-")
    {
        file.open(fileFromArgument(opts.editorRequests).getFullPathName().toStdString());
        if (! file)
            return fail(fileFailed, "cannot read request file " + opts.editorRequests);
    }
    EditorRequests requests(opts, opts.editorRequests == "-" ? std::cin : file, std::cout);
    return requests.run() ? ok : fail(fileFailed, "not every editor could be pictured");
}

// Having no state file to write counts as success. The state is read from the plug-in at the time
// of the call, so after a render it includes what changed while rendering.
int RenderApp::saveState() const
{
    if (opts.saveState.empty())
        return ok;
    const auto file = fileFromArgument(opts.saveState);
    if (! StateChunk::saveToFile(file, StateChunk::read(*plugin)))
        return fail(fileFailed, "cannot write state file " + file.getFullPathName().toStdString());
    return ok;
}

void RenderApp::describeDemo(RenderSummary& summary) const
{
    // A demo says which modules the host really holds, and why it is silent when it holds none.
    summary.showModules = true;
    summary.modules = HostChunk::moduleIds(StateChunk::read(*plugin));
    // Only a list that is there and empty counts as holding no modules; when there is no list, no
    // note is added.
    if (summary.modules && summary.modules->empty())
        summary.notes.push_back(demoModules.empty() ? "the plug-in holds no modules, so the demo renders silence"
                                                    : "none of the demo's modules is in this build, so the demo renders silence");
}

void RenderApp::runAlongsideMessageLoop(Renderer& renderer, const std::atomic<bool>& stop)
{
    // The plug-in's audio runs on its own thread while this one serves the message loop,
    // which the plug-in's editor, timers and asynchronous calls need.
    std::thread audio([&renderer, &stop] {
        renderer.run(stop);
        // Posted as a message instead of called directly, so the loop is stopped from its own
        // thread. A render that is over before the loop starts still ends it, because the message
        // waits in the queue.
        juce::MessageManager::callAsync([] { juce::MessageManager::getInstance()->stopDispatchLoop(); });
    });
    juce::MessageManager::getInstance()->runDispatchLoop();
    // After this no audio call is running any more, so the caller may release the plug-in.
    audio.join();
}

int RenderApp::render()
{
    const bool editorMode = opts.mode == RenderOptions::Mode::editor;
    std::string error;

    NoteList notes;
    if (! opts.notesFile.empty())
        notes = NoteList::fromTextFile(fileFromArgument(opts.notesFile), error);
    else if (! opts.midiFile.empty())
        notes = NoteList::fromMidiFile(fileFromArgument(opts.midiFile), error);
    if (! error.empty())
        return fail(fileFailed, error);

    constexpr double longestDefault = 3600.0;
    // Without a given length a render lasts 4 s when there are no notes, otherwise until 2 s after
    // the last event but an hour at most: notes that end at 10 s give 12 s. A given length is not
    // cut here. Editor mode adds 1 s to the editor's time and can end sooner through the stop
    // flag.
    const double seconds = editorMode ? opts.editorSeconds + 1.0
                                      : opts.seconds.value_or(notes.empty() ? 4.0
                                                                            : std::min(longestDefault, notes.endSeconds(opts.tempo) + 2.0));

    RenderSummary summary;
    summary.plugin = plugin->getName().toStdString();
    summary.sampleRate = opts.sampleRate;
    summary.blockSize = opts.blockSize;
    // This counts events, not notes: a note from a text list adds two, its start and its release.
    summary.midiIn = static_cast<int>(notes.size());

    if (isDemo)
        describeDemo(summary);

    TransportPlayHead transport({ opts.tempo, opts.sigNumerator, opts.sigDenominator, opts.playing, opts.startPpq, opts.loop, opts.stopPpq },
                                opts.sampleRate);
    // Set before prepareToPlay, so the plug-in already knows the mode while it prepares.
    plugin->setNonRealtime(! opts.realtime && ! editorMode);
    plugin->prepareToPlay(opts.sampleRate, opts.blockSize);
    summary.latency = plugin->getLatencySamples();

    InputAudio input;
    if (! opts.inputAudio.empty())
    {
        // Having no inputs is no failure. The file is then not opened, fileChannels stays 0 and
        // the renderer gets no input below.
        if (plugin->getTotalNumInputChannels() == 0)
            summary.notes.push_back("the plug-in has no audio inputs; --in is ignored");
        else if (! input.open(fileFromArgument(opts.inputAudio), opts.sampleRate, opts.blockSize, error))
        {
            // The plug-in is prepared by now, so each early return from here on has to release it
            // first.
            plugin->releaseResources();
            return fail(fileFailed, error);
        }
    }

    WavSink sink;
    if (! opts.outFile.empty())
    {
        if (! sink.open(fileFromArgument(opts.outFile), opts.sampleRate, plugin->getTotalNumOutputChannels(), opts.bits, error))
        {
            plugin->releaseResources();
            return fail(fileFailed, error);
        }
        summary.output = opts.outFile;
        summary.outputFormat = sink.formatName();
    }

    // The length is passed in whole samples: 2.5 s at 48000 Hz is 120000.
    Renderer renderer(*plugin, transport,
                      { opts.sampleRate, opts.blockSize, static_cast<int64_t>(std::llround(seconds * opts.sampleRate)), editorMode });
    renderer.setNotes(notes.toSamples(opts.tempo, opts.sampleRate));
    // The renderer gets the addresses of input and sink, which are declared before it and so are
    // destroyed after it.
    if (input.fileChannels() > 0)
        renderer.setInput(&input);
    if (! opts.outFile.empty())
        renderer.setSink(&sink);

    // Shared by the editor's callback, the watcher and the audio thread. It is declared before the
    // editor so that it outlives the callback that refers to it.
    std::atomic<bool> stop { false };
    std::unique_ptr<EditorSession> editor;
    if (editorMode)
    {
        editor = std::make_unique<EditorSession>(*plugin, opts.editorSeconds,
                                                 opts.screenshot.empty() ? juce::File() : fileFromArgument(opts.screenshot),
                                                 opts.editorSettle);
        editor->onFinished = [&stop] { stop = true; };
        if (! editor->open(error))
        {
            editor.reset();
            plugin->releaseResources();
            return fail(fileFailed, error);
        }
    }

    // The transport is local while the plug-in lives on in a member, so the play head has to be
    // taken off again before this method returns.
    plugin->setPlayHead(&transport);
    std::atomic<bool> over { false };
    std::thread inputWatch;
    if (editorMode && opts.untilInputEnds)
        inputWatch = std::thread([&stop, &over] { stopWhenInputEnds(stop, over); });
    runAlongsideMessageLoop(renderer, stop);
    // Ends the watcher when the render has finished by itself. It looks at the flag at least every
    // 100 ms or so, so the join below is short; without the flag it would wait for the input to
    // end.
    over = true;
    if (inputWatch.joinable())
        inputWatch.join();
    // Released as soon as its audio has stopped, not after the editor has closed: a leader
    // on the bus leaves its slot then, where closing a web editor on a loaded machine took
    // long enough for its slot to outlive its last block by seconds.
    plugin->releaseResources();
    // Fetched now because the editor is gone by the time the exit code is settled.
    const std::string screenshotProblem = editor != nullptr ? editor->screenshotError() : std::string();
    if (editor != nullptr && opts.editorSettle >= 0.0)
        reportPageTime(*editor, opts.screenshot);
    editor.reset();
    plugin->setPlayHead(nullptr);

    // From here on a failure is kept in code instead of returned, so the remaining files are still
    // written and the summary still appears. A later failure replaces the code of an earlier one,
    // but both messages are printed.
    int code = ok;
    std::string fileError;
    if (! sink.finish(fileError))
        code = fail(fileFailed, fileError);
    if (! opts.midiOutFile.empty()
        && ! renderer.midiOutput().writeFile(fileFromArgument(opts.midiOutFile), opts.tempo, opts.sampleRate, fileError))
        code = fail(fileFailed, fileError);
    if (! opts.midiListFile.empty() && ! renderer.midiOutput().writeList(fileFromArgument(opts.midiListFile), fileError))
        code = fail(fileFailed, fileError);
    if (const int saved = saveState(); saved != ok)
        code = saved;

    summary.midiOut = renderer.midiOutput().numEvents();
    summary.midiOutNoteOns = renderer.midiOutput().numNoteOns();
    const auto& stats = renderer.stats();
    // Silent means a peak of exactly 0 in each channel. With no channels at all this is true as
    // well, since all_of holds for an empty range.
    const bool silent = std::all_of(stats.channels().begin(), stats.channels().end(), [](const auto& c) { return c.peak == 0.0; });
    // Left out when describeDemo has already explained the silence by the lack of modules.
    if (isDemo && silent && ! (summary.modules && summary.modules->empty()))
        summary.notes.push_back("the output is silent");
    // Printed before the last two checks, so the figures are there even when the run ends with a
    // failure code.
    std::cout << (opts.json ? summary.json(stats) : summary.text(stats)) << std::flush;

    if (! screenshotProblem.empty())
        code = fail(fileFailed, screenshotProblem);
    // Checked last, so when the option asks for it this code wins over an earlier file failure.
    if (opts.failOnNonFinite && stats.nonFiniteTotal() > 0)
        return fail(nonFinite, std::to_string(stats.nonFiniteTotal()) + " non-finite output samples");
    return code;
}

} // namespace vyxrender
