#pragma once
// How deep JSON from outside may nest. The framework's parser and the tree's own readers
// descend once per level on the stack, so a small file of nothing but brackets would
// overflow it: every reader of files, states and page messages checks the text with
// tiefeErlaubt before it parses, or stops its own descent at tiefeMax. Header only: the
// JUCE readers use it without linking the kit, as does our correction to JUCE's web view
// bridge (cmake/juce-korrekturen/webbrowser-tiefe.patch).
#include <cstddef>
#include <string_view>

namespace vyxquib::json
{

// Arrays and objects inside each other, the outermost counted as level 1. Far beyond any
// file or state this tree writes, far below what a thread's stack holds.
constexpr int tiefeMax = 32;

// False when an array or object in text lies deeper than grenze; brackets inside strings
// do not count. Checks nothing else (the parser does), never allocates, one pass. A reader
// whose text wraps JSON of the rule in envelope levels of its own passes tiefeMax plus those.
inline bool tiefeErlaubt(std::string_view text, int grenze = tiefeMax)
{
    int tiefe = 0;
    bool inText = false;
    for (size_t i = 0; i < text.size(); ++i)
    {
        const char c = text[i];
        if (inText)
        {
            if (c == '\\')
                ++i;
            else if (c == '"')
                inText = false;
        }
        else if (c == '"')
            inText = true;
        else if (c == '[' || c == '{')
        {
            if (++tiefe > grenze)
                return false;
        }
        else if ((c == ']' || c == '}') && tiefe > 0)
            --tiefe;
    }
    return true;
}

// The same for a framework string (anything with toRawUTF8 and getNumBytesAsUTF8).
template <class Text>
inline auto tiefeErlaubt(const Text& text, int grenze = tiefeMax)
    -> decltype(text.toRawUTF8(), text.getNumBytesAsUTF8(), true)
{
    return tiefeErlaubt(std::string_view(text.toRawUTF8(), text.getNumBytesAsUTF8()), grenze);
}

} // namespace vyxquib::json
