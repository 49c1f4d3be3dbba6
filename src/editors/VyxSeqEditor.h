#pragma once
// The editor of a sequencer device: the device page and its natives.
#include <juce_audio_processors/juce_audio_processors.h>
#include <memory>
#include "SeqZugang.h"
#include "VerdeckungsWaechter.h"
#include "VyxBrowser.h"
#include "VyxSeqNatives.h"

namespace vyxvst
{

class VyxSeqEditor : public juce::AudioProcessorEditor
{
public:
    VyxSeqEditor(juce::AudioProcessor& prozessor, std::unique_ptr<SeqZugang> geraet);
    ~VyxSeqEditor() override;

    void paint(juce::Graphics&) override;
    void resized() override;
    void parentHierarchyChanged() override;

    void neuLayouten();
    void zoomStufenSenden(bool erzwingen);
    void waechterAktion();
    juce::String zoomSkript() const;

    std::unique_ptr<SeqZugang> geraet;
    VyxSeqNatives natives;
    std::unique_ptr<VyxBrowser> browser;
    std::unique_ptr<VerdeckungsWaechter> waechter;
    int wirksam = 0;
    int takte = 0;
    juce::String hindernis;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(VyxSeqEditor)
};

} // namespace vyxvst
