#pragma once
// The instrument's editor: one browser showing its page at 1440 x 864 scaled by the zoom
// step, the page's natives and file dialogs, and sample files and folders dropped on it.
#include <memory>
#include <optional>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_extra/juce_gui_extra.h>
#include "PageNatives.h"

namespace vyxvst
{
class VyxBrowser;
struct VerdeckungsWaechter;
}

namespace wuln
{

class Processor;

class Editor : public juce::AudioProcessorEditor, public juce::FileDragAndDropTarget
{
public:
    explicit Editor(Processor& processor);
    ~Editor() override;

    void parentHierarchyChanged() override;
    void paint(juce::Graphics&) override;
    void resized() override;
    bool isInterestedInFileDrag(const juce::StringArray& files) override;
    void filesDropped(const juce::StringArray& files, int x, int y) override;

    /// One of the page's own files by its exact path ("/" is the page), or nothing.
    static std::optional<juce::WebBrowserComponent::Resource> provideResource(const juce::String& path);
    /// The page's files, in search order.
    static const std::vector<juce::String>& pageFiles();

    /// Handles a drop of paths as the window does: the first usable one only, a folder
    /// scanned into the focused layer's folder bar ("ordner") or an audio file loaded as its
    /// sample ("sample"). Returns what was done and with which value; empty kind for none.
    static std::pair<juce::String, juce::String> dropPaths(Processor& processor, const juce::StringArray& files);

    static constexpr int baseWidth = 1440, baseHeight = 864;

private:
    void applySize();
    void sendZoomSteps(bool force);
    void watchdogTick();
    void fileDialog(const juce::Array<juce::var>& a, juce::WebBrowserComponent::NativeFunctionCompletion done);

    Processor& prozessor;
    PageNatives natives;
    std::unique_ptr<vyxvst::VyxBrowser> browser;
    std::unique_ptr<juce::FileChooser> dateiWahl;
    juce::String letzteStufen;
    int angewandteGroesse = 0;
    int wirksam = 0;
    int waechterTakte = 0;
    juce::String hindernis;
    std::unique_ptr<vyxvst::VerdeckungsWaechter> waechter;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Editor)
};

} // namespace wuln
