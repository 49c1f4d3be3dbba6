#pragma once
// Counting the audio thread's forbidden calls around a piece of work, and the text of
// what was caught.
#include <optional>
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

    // Lets up to max mutex locks at exactly this place through, uncounted.
    void erlaube(const Sperrort& ort, int max)
    {
        z.erlaubt = &ort;
        z.erlaubtMax = max;
    }
    // Keeps the places of the first max mutex locks in ziel (they are counted as usual).
    void sammle(Sperrort* ziel, int max)
    {
        z.gesehen = ziel;
        z.gesehenMax = max;
    }
    int gesammelt() const { return z.gesehenZahl; }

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

// Among places where a plug-in's block locked a mutex, the lock JUCE's VST3 wrapper takes
// around every block (the processor's callback lock, in JuceVST3Component::processAudio);
// nullopt when none of them is it. Named by addr2line, so the bundle needs its symbols.
std::optional<Sperrort> rahmenSperre(const Sperrort* gesehen, int zahl);

} // namespace vyxtest::echtzeit
