/*
 * Reaches a JUCE processor's parameters by id and copies its state out and in as bytes. Values are
 * given in the parameter's own units and converted to and from the 0 to 1 range that JUCE stores.
 */
#include "ProzessorHilfe.h"

namespace vyxtest
{
juce::RangedAudioParameter* parameter(juce::AudioProcessor& p, const char* id)
{
    for (auto* q : p.getParameters())
        if (auto* r = dynamic_cast<juce::RangedAudioParameter*>(q); r && r->getParameterID() == id)
            return r;
    return nullptr;
}

void setzeParameter(juce::AudioProcessor& p, const char* id, float wert)
{
    if (auto* r = parameter(p, id))
        r->setValueNotifyingHost(r->convertTo0to1(wert));
}

float parameterWert(juce::AudioProcessor& p, const char* id)
{
    // The id must name a ranged parameter here, since r is used without a null check.
    auto* r = parameter(p, id);
    return r->convertFrom0to1(r->getValue());
}

std::vector<uint8_t> zustand(juce::AudioProcessor& p)
{
    juce::MemoryBlock b;
    p.getStateInformation(b);
    const auto* d = static_cast<const uint8_t*>(b.getData());
    return {d, d + b.getSize()};
}

void laden(juce::AudioProcessor& p, const std::vector<uint8_t>& d)
{
    p.setStateInformation(d.data(), static_cast<int>(d.size()));
}
} // namespace vyxtest
