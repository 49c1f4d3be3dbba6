#pragma once

#include "RenderOptions.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

namespace vyxrender
{

// One run of the tool on the message thread: load the plug-in, set it up, then report on
// it, render it or show its editor, and answer with the process exit code.
class Renderer;
struct RenderSummary;

class RenderApp
{
public:
    enum ExitCode { ok = 0, badArguments = 2, loadFailed = 3, fileFailed = 4, nonFinite = 5 };

    explicit RenderApp(std::vector<std::string> arguments);
    ~RenderApp();

    int run();

private:
    std::vector<std::string> args;
    RenderOptions opts;
    std::unique_ptr<juce::AudioPluginInstance> plugin;
    juce::PluginDescription description;
    juce::MemoryBlock demoState;
    std::vector<std::string> demoModules;
    bool isDemo = false;

    int fail(int code, const std::string& message) const;
    int parseArguments();
    int setUp();
    int info();
    int editorRequests();
    int render();
    int saveState() const;
    void describeDemo(RenderSummary& summary) const;
    static void runAlongsideMessageLoop(Renderer& renderer, const std::atomic<bool>& stop);
};

} // namespace vyxrender
