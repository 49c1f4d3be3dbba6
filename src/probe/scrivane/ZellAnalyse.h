#pragma once
// Turns a mono sample into one cell table: up to 512 frames of 32 cells, each an amplitude
// and a frequency ratio to the sample's root. Harmonic mode follows harmonics 1..32 of the
// root; free mode follows the 32 strongest partial tracks, ordered by pitch. Pure
// computation for the analysis thread.
#include <cstdint>
#include <vector>

namespace vyxquib
{

struct ZellAnalyse
{
    int32_t rahmen = 1;
    double rahmenMs = 10.0;
    double grundtonHz = 220.0;
    double dauerMs = 0;
    bool gekuerzt = false;
    std::vector<float> pegel;          // rahmen * 32, frame-major
    std::vector<float> verhaeltnis;    // the same layout
};

// The peaks of one frame, ascending in frequency; amplitudes read about 1 for a full-scale sine.
struct RahmenSpitzen
{
    std::vector<double> freq;
    std::vector<double> pegel;
};

// Frame length the analysis uses for a requested one: 5..40 ms, 5 for NaN.
double analyseRahmenMs(double gewuenscht);
// Samples of a file at rate the analysis can use with this frame length (512 frames).
int64_t analyseLaenge(double rate, double rahmenMs);

// Analyses frames samples of mono at the file's own rate; modus 0 harmonic, else free.
void zellenAnalysieren(ZellAnalyse& ergebnis, const float* mono, int32_t frames, double rate, int32_t modus, double rahmenMs);
// Peaks of one frame from the magnitudes of bins 0..fftGroesse/2; skala turns them into amplitudes.
void rahmenSpitzen(RahmenSpitzen& aus, const double* betrag, int32_t fftGroesse, double rate, double skala, int32_t maxSpitzen);
// Fundamental of one frame in Hz, 0 when none is found.
double rahmenGrundton(const RahmenSpitzen& spitzen);

} // namespace vyxquib
