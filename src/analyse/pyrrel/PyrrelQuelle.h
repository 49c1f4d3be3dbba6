#pragma once
// A pyrrel source: the compact tone model the instrument plays (a fundamental, eight
// snapshots of 64 partial amplitudes across the sound, per-partial detuning, a 32-band
// envelope and a short attack sample), the six built-in ones and the analysis of a sample.
#include <atomic>
#include <cstddef>
#include <string>

namespace vyxpyrrel
{

constexpr int partialZahl = 64;
constexpr int rahmenZahl = 8;
constexpr int baenderZahl = 32;
constexpr int anschlagLaenge = 1024;
constexpr int eingebauteZahl = 6;
constexpr int nameMax = 31;
// Floats of a source in the state text: f0, snapshots, detuning, envelope, attack.
constexpr int quellenFloats = 1 + rahmenZahl * partialZahl + partialZahl + baenderZahl + anschlagLaenge;

// Harmonic number of each partial (the fundamental itself is no partial).
extern const int obertonNummern[partialZahl];

struct PyrrelQuelle
{
    bool gueltig = false;
    char name[nameMax + 1] = "DROP WAV";   // fixed storage: the audio thread copies sources
    float f0Hz = 110.0f;
    float rahmen[rahmenZahl][partialZahl] = {};
    float partialVersatz[partialZahl] = {};
    float huelle[baenderZahl] = {};
    float anschlag[anschlagLaenge] = {};

    // Sets the display name, cut to the storage.
    void setzeName(const std::string& n);
};

// Centre frequency of envelope band b: 60 Hz .. 14 kHz in equal ratios.
double bandFrequenz(int b);

// Fills the six built-in sources (same on every run and machine).
void quellenVorgaben(PyrrelQuelle (&quellen)[eingebauteZahl]);

// Analyses mono samples at rate into q; pure, any thread. False (q left as the neutral
// record) when abbruch is set during the work.
bool quelleAnalysieren(PyrrelQuelle& q, const float* x, long anzahl, double rate, const std::string& name,
                       const std::atomic<bool>* abbruch = nullptr);

// A name as the loader and the state text keep it: printable ASCII without '"', ';', '=' and
// '\\', upper case, at most laenge characters; "" when nothing remains.
std::string nameFiltern(const std::string& roh, size_t laenge);

} // namespace vyxpyrrel
