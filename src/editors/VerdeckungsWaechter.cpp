#include "VerdeckungsWaechter.h"

namespace vyxvst
{

bool istSichtbar(const juce::Component& komponente)
{
    auto* fenster = komponente.getPeer();
    return komponente.isShowing() && fenster != nullptr && ! fenster->isMinimised();
}

VerdeckungsWaechter::VerdeckungsWaechter(juce::Component* b, std::function<juce::Component*()> bf,
                                         std::function<void()> a)
    : besitzer(b), browserFunktion(std::move(bf)), aktion(std::move(a))
{
    startTimer(250);
}

VerdeckungsWaechter::~VerdeckungsWaechter() { stopTimer(); }

void VerdeckungsWaechter::timerCallback()
{
    const bool sichtbar = besitzer != nullptr && istSichtbar(*besitzer);
    if (browserFunktion) browserFunktion();
    if (sichtbar && aktion) aktion();
}

} // namespace vyxvst
