#pragma once
// The four typefaces of the painted editor, made once from the embedded font files and
// shared by every open host editor of the process.
#include <juce_graphics/juce_graphics.h>
#include <memory>

namespace vyxvst::zq7
{

class Schriften
{
public:
    Schriften();
    // 0 Anton Regular, 1 Space Grotesk Medium, 2 Space Grotesk Bold, 3 Special Elite.
    juce::Typeface::Ptr typ(int index) const;
    // The living set, or a new one when no editor holds it.
    static std::shared_ptr<Schriften> geteilt();

private:
    juce::Typeface::Ptr typen[4];
};

} // namespace vyxvst::zq7
