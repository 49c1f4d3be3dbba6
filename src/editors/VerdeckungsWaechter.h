#pragma once
// Runs an editor's periodic work only while its window can be seen.
#include <juce_gui_basics/juce_gui_basics.h>
#include <functional>

namespace vyxvst
{

// Visible: showing, with a native window that is not minimised.
bool istSichtbar(const juce::Component& komponente);

struct VerdeckungsWaechter : juce::Timer
{
    VerdeckungsWaechter(juce::Component* besitzer, std::function<juce::Component*()> browserFunktion,
                        std::function<void()> aktion);
    ~VerdeckungsWaechter() override;
    void timerCallback() override;

    juce::Component* besitzer;
    std::function<juce::Component*()> browserFunktion;
    std::function<void()> aktion;
};

} // namespace vyxvst
