#pragma once
// Page file commands held to the files the user chose: a page may read or write only a
// path the host's file dialog returned for this module (or the module's one fixed file),
// and a written file replaces the old one only once it is complete.
#include <mutex>
#include <set>
#include <string>

namespace vyxvst
{

// True when the file name ends in a dot and 1 to 5 letters or digits.
bool hatEndung(const std::string& pfad);
// The path as an export writes it: ".json" appended when the name has no extension.
std::string mitJsonEndung(const std::string& pfad);
// A JSON string literal of the text, through the kit's writer (ASCII only; bytes that are
// no UTF-8 become U+FFFD).
std::string jsonZitat(const std::string& text);
// Writes through a temporary file beside the target, renamed into place; missing folders
// are made. False when nothing could be written (the old file then stays).
bool sicherSchreiben(const std::string& pfad, const std::string& inhalt);

class DateiTor
{
public:
    explicit DateiTor(std::string festeDatei = {}) : feste(std::move(festeDatei)) {}

    // A path the dialog returned: allowed as it stands and in its ".json" form.
    void dialogPfad(const std::string& pfad);
    // True for an allowed path or the fixed file.
    bool erlaubt(const std::string& pfad);
    // The module's fixed file ("" when none).
    const std::string& festeDatei() const { return feste; }

private:
    const std::string feste;
    std::mutex sperre;
    std::set<std::string> pfade;
};

} // namespace vyxvst
