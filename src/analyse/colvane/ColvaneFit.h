#pragma once
// Fitting colvane's sound to a one-shot recording: the file's way to a 48 kHz target, its
// pitch, the search over 27 parameters and 24 lattice gains, the loss that compares a
// rendered note with the target, and the small JSON fit file that holds a result.
// Everything runs on the kernel's fit worker and the search's own threads; deterministic
// for any thread count.
#include <atomic>
#include <complex>
#include <cstdint>
#include <string>
#include <vector>

#include <juce_core/juce_core.h>

#include "ColvaneParameter.h"

namespace colvane
{
class ColvaneMotor;

struct FitOptionen
{
    int32_t generationen = 48;
    int32_t population = 18;
    int32_t faeden = 0;                    // 0 or less: chosen from the hardware
    double sekunden = 1.0;                 // audio analysed, 0 < s <= 60
    const std::atomic<int>* abbruch = nullptr;   // non-zero stops the fit at its next check
};

// Why a file gave no fit, as far as the status needs to tell: a header that claims more audio
// than the file holds, or anything else.
enum class FitGrund : uint8_t { sonstiges, kopfZuLang };

struct FitErgebnis
{
    bool gueltig = false;
    float f0Hz = 110.0f;
    int32_t midiNote = 45;
    float feinHalbtoene = 0.0f;
    float inharmonizitaet = 0.0f;
    float anfangsVerlust = 0.0f;
    float endVerlust = 0.0f;
    double dauerMs = 0.0;
    int32_t bewertungen = 0;
    float werte[paramZahl] {};
    float latticeDb[24] {};
    uint8_t latticePin[24] {};
    std::vector<float> zielSignal;
    FitGrund grund = FitGrund::sonstiges;   // read only when gueltig is false
};

// One spectral peak of the pitch refinement.
struct Spitze
{
    float hz;
    float gewicht;
};

// Reads an audio file through the framework's readers, cuts and resamples it, and fits it.
FitErgebnis colvaneFit(const juce::File& quelle, const FitOptionen& opt);
// The search on a 48 kHz mono signal.
FitErgebnis fitSuche(const float* signal, int laenge, const FitOptionen& opt);
// Difference-function pitch estimate, refined by the spectrum.
float grundtonSchaetzen(const std::vector<float>& ziel);
// Spectral check of f against its octave errors.
float grundtonVerfeinern(const std::vector<float>& ziel, float f0);
// Harmonic salience of f among the peaks.
float harmonieSumme(const std::vector<Spitze>& spitzen, float f);
// Reads a fit file; false (aus and name untouched) for any invalid file.
bool leseFitDatei(const juce::File& datei, FitErgebnis& aus, juce::String& name);
// Writes a result as a fit file (the reader's format); false when it cannot be written.
bool schreibeFitDatei(const juce::File& datei, const FitErgebnis& e, const juce::String& name);
// A number (not a bool or text), finite and within lo..hi.
bool zahlImBereich(const juce::var& v, float lo, float hi, float& aus);

// ---- loss ----

struct FitAnalysator
{
    FitAnalysator();
    std::vector<float> fenster512, fenster2048, fenster4096;
    int barkKarte[1025];
};

struct FitMerkmale
{
    std::vector<float> spek512, spek2048, spek4096, bark, huelle;
    float rms = 0.0f;
};

FitMerkmale merkmaleBerechnen(const FitAnalysator& a, const std::vector<float>& signal);
void spektrogramm(const FitAnalysator& a, const std::vector<float>& x, int N, int hop, const std::vector<float>& fenster,
                  std::vector<float>& aus, std::vector<float>* bark);
// In-place forward radix-2 transform, twiddles by recurrence.
void fftRadix2(std::vector<std::complex<float>>& daten);
float normAbstand(const std::vector<float>& a, const std::vector<float>& b);
float mittlAbweichung(const std::vector<float>& a, const std::vector<float>& b);
float verlust(const FitMerkmale& ziel, const FitMerkmale& kandidat, const float* gitterDb);
// Renders one note of the candidate: held for 82 % of laenge, then released.
void kandidatRendern(ColvaneMotor& motor, const float* werte, const float* gitterDb, int note, float fein, int laenge,
                     std::vector<float>& aus);
// Decodes 51 search coordinates into 45 parameter values and 24 lattice gains.
void kandidatDekodieren(const float* x, float* werte, float* gitterDb);

} // namespace colvane
