#pragma once

#include "PluginLoader.h"
#include "RenderOptions.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <istream>
#include <memory>
#include <ostream>
#include <string>
#include <thread>

namespace vyxrender
{

class EditorSession;
class Renderer;
class TransportPlayHead;

// Pictures one editor after another in one process: each request line names a state file
// and a picture ("<state>\t<picture.png>"); a fresh instance takes the state, shows its
// editor with audio running as in --editor, and the answer line says "done <picture>" or
// "failed <picture>: <why>". A caller picturing many editors starts the display, the bundle
// and the editor's browser engine once instead of once a picture.
class EditorRequests
{
public:
    EditorRequests(const RenderOptions& options, std::istream& requests, std::ostream& answers);
    ~EditorRequests();

    // Serves every request until the input ends, running the message loop itself while an
    // editor is open; message thread. False when one failed.
    bool run();

private:
    const RenderOptions& opts;
    std::istream& in;
    std::ostream& out;
    PluginLoader loader; // outlives every instance it made
    std::unique_ptr<juce::AudioPluginInstance> plugin;
    std::unique_ptr<TransportPlayHead> transport;
    std::unique_ptr<Renderer> renderer;
    std::unique_ptr<EditorSession> session;
    std::atomic<bool> stop { false };
    bool finished = false; // the session's time is up; it ends after the loop's pass
    std::thread audio;
    std::string picture;
    int failures = 0;

    void next();
    bool start(const std::string& state, std::string& error);
    void finish();
    void endInstance();
    void answer(const std::string& error);
};

} // namespace vyxrender
