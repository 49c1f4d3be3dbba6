#pragma once
// Counting the audio thread's forbidden calls around a piece of work, and the text of
// what was caught.
#include <string>
#include "EchtzeitZaehler.h"

namespace vyxtest::echtzeit
{

// Counts the calling thread's calls while alive.
class Messung
{
public:
    Messung() { zaehlen(&z); }
    ~Messung() { zaehlen(nullptr); }
    Messung(const Messung&) = delete;
    Messung& operator=(const Messung&) = delete;

    // Stops counting and returns what was caught.
    const Zaehlung& ende()
    {
        zaehlen(nullptr);
        return z;
    }

private:
    Zaehlung z;
};

// Counts per kind, the first call caught and its call stack (demangled); "" when none.
std::string bericht(const Zaehlung& z);

} // namespace vyxtest::echtzeit
