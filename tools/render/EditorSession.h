#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>
#include <string>

namespace vyxrender
{

// Shows a plug-in's editor in a desktop window for a while, as a workstation opens it,
// then optionally saves a picture of the window and says it has finished; the window
// closes with the session. With a settle time the session ends that long after the
// editor's web page has come into view (its embedded window moved in from out of sight),
// the given time being the longest it waits. Message thread only.
class EditorSession : private juce::Timer
{
public:
    EditorSession(juce::AudioProcessor& plugin, double seconds, juce::File screenshot, double settle = -1.0);
    ~EditorSession() override;

    bool open(std::string& error);

    // Called on the message thread once the time is up. The owner ends the session later,
    // outside this call: a hosted editor freed while the message loop is dispatching may
    // still be called by the loop afterwards.
    std::function<void()> onFinished;

    // Empty unless a requested screenshot could not be written.
    const std::string& screenshotError() const { return problem; }
    juce::Rectangle<int> editorBounds() const { return bounds; }

    // Seconds from opening until the page came into view; negative when it was not seen.
    double secondsToPage() const { return pageSeconds; }
    bool waitedForPage() const { return settle >= 0.0; }

private:
    juce::AudioProcessor& plugin;
    double seconds;
    juce::File screenshot;
    double settle;
    double opened = 0.0, pageSeconds = -1.0;
    bool sawHidden = false;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    std::string problem;
    juce::Rectangle<int> bounds;

    void timerCallback() override;
    bool waitsForPage();
    void saveScreenshot();
};

// With a settle time: says on standard error when the page came into view, or that it did not.
void reportPageTime(const EditorSession& session, const std::string& picture);

} // namespace vyxrender
