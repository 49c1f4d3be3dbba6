#pragma once
// The leader's editor window: one browser showing the leader page at a fixed 1280 x 800
// base scaled by the zoom the page chooses.
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_extra/juce_gui_extra.h>
#include <memory>
#include "TessickNatives.h"

namespace vyxvst
{

class TessickProcessor;
class VyxBrowser;
struct VerdeckungsWaechter;

class TessickWebEditor : public juce::AudioProcessorEditor
{
public:
    explicit TessickWebEditor(TessickProcessor& prozessor);
    ~TessickWebEditor() override;

    void parentHierarchyChanged() override;
    void paint(juce::Graphics&) override;
    void resized() override;

    // Fits the zoom to the display, sizes the window and pushes the steps to the page.
    void neuLayouten();
    // Pushes the zoom steps when they changed, or always when forced.
    void zoomStufenSenden(bool erzwingen);
    // Every 250 ms while visible: refit when the display changed, push the steps every 2 s.
    void waechterTakt();

    // The zoom step the processor holds (75, 100, 125 or 150).
    int zoomStufeJetzt() const;

    static constexpr int basisBreite = 1280, basisHoehe = 800;
    static constexpr juce::uint32 hintergrund = 0xff131416;

    TessickProcessor& prozessor;
    TessickNatives natives;
    std::unique_ptr<VyxBrowser> browser;
    std::unique_ptr<VerdeckungsWaechter> waechter;
    int wirksam = 0;
    juce::String letzteStufen;
    int waechterTakte = 0;
    juce::String hindernis;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(TessickWebEditor)
};

// Installs the leader's web editor as the processor's editor (the plug-in entry calls it).
void tessickEditorAnmelden();

} // namespace vyxvst
