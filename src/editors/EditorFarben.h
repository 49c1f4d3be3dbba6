#pragma once
// The host editor's palette; the pages' design tokens use the same colours.
#include <juce_graphics/juce_graphics.h>

namespace vyxvst::editorFarben
{
inline const juce::Colour grund { 0xff120c07 };
inline const juce::Colour karte { 0xff1c140e };
inline const juce::Colour creme { 0xfff8eace };
inline const juce::Colour pink { 0xffff21b6 };
inline const juce::Colour gruen { 0xffa1f400 };
inline const juce::Colour cyan { 0xff00dffd };
inline const juce::Colour rot { 0xffff001d };
inline const juce::Colour tinte { 0xff060606 };
inline const juce::Colour band { 0xbffde484 };

inline juce::Colour akzentFarbe(int n)
{
    static const juce::Colour f[4] = { pink, gruen, cyan, rot };
    return f[((n % 4) + 4) % 4];
}
} // namespace vyxvst::editorFarben
