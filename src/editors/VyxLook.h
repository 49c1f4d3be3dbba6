#pragma once
// The page theme that every web editor of both plug-ins shares through one small file.
#include <juce_gui_extra/juce_gui_extra.h>

namespace vyxvst
{

// "<user application data>/Application Support/VYX/look_plugin.json".
juce::File themaDatei();

// The native "vyx_look": with the exact word "light" or "dark" the file is replaced;
// then the file is read. Replies the theme word as a JSON string.
juce::var vyxLook(const juce::Array<juce::var>& argumente, const juce::File& datei);
juce::var vyxLook(const juce::Array<juce::var>& argumente);

juce::WebBrowserComponent::Options mitVyxLook(juce::WebBrowserComponent::Options optionen);

// Frame pacing: keeps page animation running at about 25 frames a second while the
// browser hands out no animation frames (hidden or occluded windows).
extern const char* const bildTaktSkript;

} // namespace vyxvst
