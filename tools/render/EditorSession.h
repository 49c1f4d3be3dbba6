#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>
#include <string>

namespace vyxrender
{

// Shows a plug-in's editor in a desktop window for a while, as a workstation opens it,
// then optionally saves a picture of the window and says it has finished; the window
// closes with the session. Message thread only.
class EditorSession : private juce::Timer
{
public:
    EditorSession(juce::AudioProcessor& plugin, double seconds, juce::File screenshot);
    ~EditorSession() override;

    bool open(std::string& error);

    // Called on the message thread once the time is up. The owner ends the session later,
    // outside this call: a hosted editor freed while the message loop is dispatching may
    // still be called by the loop afterwards.
    std::function<void()> onFinished;

    // Empty unless a requested screenshot could not be written.
    const std::string& screenshotError() const { return problem; }
    juce::Rectangle<int> editorBounds() const { return bounds; }

private:
    juce::AudioProcessor& plugin;
    double seconds;
    juce::File screenshot;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    std::string problem;
    juce::Rectangle<int> bounds;

    void timerCallback() override;
    void saveScreenshot();
};

} // namespace vyxrender
