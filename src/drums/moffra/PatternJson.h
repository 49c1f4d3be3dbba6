#pragma once
// The pattern text "vyx-moffra-seq", version 1: writer, reader with its error texts, and
// the reader of a single hit's "x" object for auditions.
#include <string>
#include <string_view>
#include "PatternHolder.h"

namespace moffraseq
{

// The pattern as one line of JSON without spaces, ending in a line feed.
std::string schreibeJson(const Pattern& p);
// Reads text and installs it in holder; false with fehler set (when given) otherwise,
// leaving the installed pattern as it was.
bool leseJson(PatternHolder& holder, std::string_view text, std::string* fehler = nullptr);
// Reads text without installing it (the same checks and texts as leseJson).
std::shared_ptr<Pattern> leseMuster(std::string_view text, std::string& fehler);
// The sound of one hit from an "x" object text, seed and variation index; false (and aus
// untouched) when the text is not a readable object.
bool soundFromJson(std::string_view text, uint32_t seed, uint64_t index, TrefferWerte& aus, bool& traegt);

// Shortest text that reads back to the same double (plain or e-notation, shorter wins).
std::string kurzZahl(double v);
// The same for a float.
std::string kurzZahl(float v);

} // namespace moffraseq
