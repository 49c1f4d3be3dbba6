#pragma once
// The built-in English words: key (lower case, apostrophe allowed) to IPA with "." between syllables.
#include <string>
#include <string_view>

namespace vyxquib
{

enum class WortErgebnis
{
    gefunden,
    nichtGefunden,
    fehler,   // a key the list refuses; the whole text becomes unusable
};

// Looks key up unchanged, then without apostrophes; lautschrift gets the entry's IPA.
WortErgebnis wortNachschlagen(std::string_view key, std::string& lautschrift);

// Number of entries (for the tests).
int wortlistenGroesse();

} // namespace vyxquib
