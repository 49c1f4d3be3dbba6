#pragma once
// The module page's ways to files: the rows of the file dialog by kind, file contents
// sent by the page (vyx_drop), and files and folders dropped on the editor window.
#include <juce_gui_basics/juce_gui_basics.h>
#include <string>
#include "ModulZugang.h"

namespace vyxvst
{

struct DialogArt
{
    enum class Aktion { importieren, nurAntwort, audio };
    juce::String titel;
    juce::File start;
    juce::String muster;
    int flags = 0;
    Aktion aktion = Aktion::audio;
};

// The dialog row for a vyx_datei kind.
DialogArt dialogArt(const juce::String& art, const std::string& kennung);

// Whether a chosen file is a valid result for its row (an empty file means cancelled).
bool ergebnisGueltig(const DialogArt& art, const juce::File& gewaehlt);

// The row's actions after a valid result: kernel commands and the start flag.
void ergebnisAnwenden(ModulZugang& modul, const juce::String& art, const DialogArt& zeile, const juce::File& gewaehlt);

// Sends the "satz" parameter's value to the kernel as "satzwahl".
void satzwahlMelden(ModulZugang& modul);

bool istAudioDatei(const juce::String& pfad);
bool nimmtAbwurf(const std::string& kennung);
bool pfadNutzbar(const std::string& kennung, const juce::String& pfad);
bool abwurfInteressant(const std::string& kennung, const juce::StringArray& pfade);
bool dateienAbwerfen(ModulZugang& modul, const juce::StringArray& pfade);

// Standard Base64; stops at the first character that is not part of the alphabet.
juce::MemoryBlock base64Lesen(const juce::String& text);

// The per-user drop folder: created 0700, refused when it is a link, someone else's,
// or open to others. An invalid file when it cannot be had.
juce::File dropOrdner(const juce::File& basis);
juce::File dropOrdner();
// Removes files in the folder older than alterSekunden.
void dropOrdnerAufraeumen(const juce::File& ordner, double alterSekunden);

// vyx_drop (name, Base64 data): the reply text.
juce::var vyxDrop(ModulZugang& modul, const juce::Array<juce::var>& argumente, const juce::File& ordner);

} // namespace vyxvst
