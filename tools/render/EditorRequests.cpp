#include "EditorRequests.h"

#include "EditorSession.h"
#include "Renderer.h"
#include "StateChunk.h"
#include "TransportPlayHead.h"

// One pass of JUCE's message loop: every descriptor that was ready at one poll. The loop
// calls each of them even when an earlier one freed a hosted editor or instance that has
// another among them, so instances end between passes.
namespace juce::detail
{
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
}

namespace vyxrender
{

EditorRequests::EditorRequests(const RenderOptions& o, std::istream& requests, std::ostream& answers)
    : opts(o), in(requests), out(answers)
{
}

EditorRequests::~EditorRequests()
{
    endInstance();
}

bool EditorRequests::run()
{
    next();
    while (session != nullptr)
    {
        juce::detail::dispatchNextMessageOnSystemQueue(false);
        if (finished)
        {
            finished = false;
            finish();
        }
    }
    return failures == 0;
}

void EditorRequests::next()
{
    // Reading blocks the message loop only between pictures, when no editor is open.
    for (std::string line; std::getline(in, line);)
    {
        if (! line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty())
            continue;
        const auto tab = line.find('\t');
        picture = tab == std::string::npos ? line : line.substr(tab + 1);
        std::string error;
        if (tab == std::string::npos || tab == 0 || picture.empty())
            error = "expected <state file><TAB><picture file>";
        else if (start(line.substr(0, tab), error))
            return; // finish() answers and reads the next line
        endInstance();
        answer(error);
    }
}

bool EditorRequests::start(const std::string& state, std::string& error)
{
    juce::MemoryBlock chunk;
    const auto file = fileFromArgument(state);
    if (! file.existsAsFile() || ! file.loadFileAsData(chunk))
    {
        error = "cannot read state file " + file.getFullPathName().toStdString();
        return false;
    }
    plugin = loader.load(opts.plugin, opts.sampleRate, opts.blockSize, error);
    if (plugin == nullptr)
        return false;
    StateChunk::write(*plugin, chunk);

    transport = std::make_unique<TransportPlayHead>(
        TransportPlayHead::Settings { opts.tempo, opts.sigNumerator, opts.sigDenominator, opts.playing, opts.startPpq, opts.loop, opts.stopPpq },
        opts.sampleRate);
    plugin->setNonRealtime(false);
    plugin->prepareToPlay(opts.sampleRate, opts.blockSize);
    const auto length = static_cast<int64_t>(std::llround((opts.editorSeconds + 1.0) * opts.sampleRate));
    renderer = std::make_unique<Renderer>(*plugin, *transport, Renderer::Setup { opts.sampleRate, opts.blockSize, length, true });

    session = std::make_unique<EditorSession>(*plugin, opts.editorSeconds, fileFromArgument(picture), opts.editorSettle);
    session->onFinished = [this] { finished = true; };
    if (! session->open(error))
        return false;

    plugin->setPlayHead(transport.get());
    stop = false;
    audio = std::thread([this] { renderer->run(stop); });
    return true;
}

void EditorRequests::finish()
{
    const std::string problem = session != nullptr ? session->screenshotError() : std::string();
    if (session != nullptr)
        reportPageTime(*session, picture);
    endInstance();
    answer(problem);
    next();
}

void EditorRequests::endInstance()
{
    stop = true;
    if (audio.joinable())
        audio.join();
    session.reset();
    if (plugin != nullptr)
    {
        plugin->releaseResources();
        plugin->setPlayHead(nullptr);
    }
    renderer.reset();
    plugin.reset();
    transport.reset();
}

void EditorRequests::answer(const std::string& error)
{
    if (! error.empty())
        ++failures;
    out << (error.empty() ? "done " + picture : "failed " + picture + ": " + error) << std::endl;
}

} // namespace vyxrender
