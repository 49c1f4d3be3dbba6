#pragma once
// The editor of a single-module processor: the module's web page and its natives.
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_extra/juce_gui_extra.h>
#include <memory>
#include "ModulZugang.h"
#include "VyxBrowser.h"
#include "VyxNatives.h"

namespace vyxvst
{

class VyxEditor : public juce::AudioProcessorEditor, public juce::FileDragAndDropTarget
{
public:
    VyxEditor(juce::AudioProcessor& prozessor, std::unique_ptr<ModulZugang> modul);
    ~VyxEditor() override;

    void paint(juce::Graphics&) override;
    void resized() override;
    void parentHierarchyChanged() override;

    bool isInterestedInFileDrag(const juce::StringArray& pfade) override;
    void fileDragEnter(const juce::StringArray&, int, int) override;
    void fileDragExit(const juce::StringArray&) override;
    void filesDropped(const juce::StringArray& pfade, int, int) override;

    void neuLayouten();
    void zoomStufenSenden(bool erzwingen);
    void abwurfAnzeigen(int an);
    void waechterTakt();

    // vyx_datei: opens the dialog; fertig gets the path or "" when it closes. A dialog
    // still open is replaced and its call answered "" so the page's promise settles.
    void dateiWaehlen(const juce::Array<juce::var>& argumente,
                      juce::WebBrowserComponent::NativeFunctionCompletion fertig);

    int takte = 0;
    std::unique_ptr<ModulZugang> modul;
    VyxNatives natives;
    int wirksam = 0;
    juce::String hindernis;
    std::unique_ptr<VyxBrowser> browser;
    std::unique_ptr<juce::Timer> waechter;
    std::unique_ptr<juce::FileChooser> dateiWahl;

private:
    juce::WebBrowserComponent::NativeFunctionCompletion offeneAntwort;
    int dialogNummer = 0;
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(VyxEditor)
};

// The editor a module processor shows: the web page editor when the assets hold the
// module's adapter script or page, else the framework's generic parameter editor.
juce::AudioProcessorEditor* erzeugeModulEditor(juce::AudioProcessor& prozessor, std::unique_ptr<ModulZugang> modul);

} // namespace vyxvst
