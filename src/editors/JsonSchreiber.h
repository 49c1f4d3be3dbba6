#pragma once
// JSON text for the pages. Everything written is ASCII: the Linux browser bridge loses
// non-ASCII characters and then mismatches later replies, so every character above
// 0x7e is written as \uXXXX. Numbers are written without the C locale's help and a
// non-finite number never reaches the page.
#include <juce_core/juce_core.h>
#include <string>

namespace vyxvst::json
{

// Appends s as a quoted JSON string.
void text(std::string& aus, const juce::String& s);
void text(std::string& aus, const std::string& utf8);

// Appends v: integers without a fraction, others with at most `nachkomma` decimals,
// trailing zeros dropped; NaN and infinities become 0.
void zahl(std::string& aus, double v, int nachkomma = 15);

// Rounds to 4 decimals (halves away from zero) and writes; non-finite gives 0.
void probe(std::string& aus, float v);

// Appends any parsed value; non-finite numbers become null, undefined becomes null.
void wert(std::string& aus, const juce::var& v);

inline const char* wahr(bool b) { return b ? "true" : "false"; }

} // namespace vyxvst::json

namespace vyxvst::json
{
// Writes every character above 0x7e of s as \uXXXX and leaves the rest alone. For a
// JSON text the page parses the same value; plain texts are unescaped by the page's
// connector.
juce::String nurAscii(const juce::String& s);
// Replies leaving for the browser: texts through nurAscii, everything else unchanged.
juce::var brueckenSicher(const juce::var& antwort);
} // namespace vyxvst::json
