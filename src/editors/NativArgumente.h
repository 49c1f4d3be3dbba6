#pragma once
// Positional arguments of a native call, converted the way every native reads them.
#include <juce_core/juce_core.h>
#include <string>

namespace vyxvst::arg
{

inline bool da(const juce::Array<juce::var>& a, int i) { return i >= 0 && i < a.size(); }

// Numeric value cut toward zero; texts read as numbers; booleans 0 or 1; huge values clamp.
int ganz(const juce::Array<juce::var>& a, int i, int standard = 0);
double zahl(const juce::Array<juce::var>& a, int i, double standard = 0.0);
float kommazahl(const juce::Array<juce::var>& a, int i, float standard = 0.0f);
// Text form; numbers as decimal text.
juce::String text(const juce::Array<juce::var>& a, int i, const juce::String& standard = {});

} // namespace vyxvst::arg
