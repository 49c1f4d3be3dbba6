#pragma once
// JSON text of a juce::var on one line, numbers in their shortest exact form, so a saved
// state reads back to the same doubles.
#include <string>
#include <juce_core/juce_core.h>

namespace moffra
{

// Appends v as JSON (ASCII only, non-ASCII as \u escapes).
void uiSchreiben(std::string& aus, const juce::var& v);

} // namespace moffra
