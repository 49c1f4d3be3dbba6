#pragma once
// Windowed-sinc sample-rate converter (Kaiser window, beta 9) with a precomputed
// filter table read by linear interpolation. Consumes whole input blocks and writes
// every output sample that became computable.
#include <cstdint>
#include <vector>

namespace vyxvst
{

class Umrechner
{
public:
    void vorbereiten(double einRate, double ausRate, int maxBlock);
    void zuruecksetzen();
    // Returns the number of output samples written (at most maxAus).
    int verarbeite(const float* einL, const float* einR, int anzahl, float* ausL, float* ausR, int maxAus);

    double schritt = 1.0;
    double position = 0.0;
    double grenze = 0.95;
    int halbeLaenge = 18;
    int gefuellt = 0;
    int maxBlock = 512;

private:
    // Writes the output samples the history holds, from erzeugt on, up to maxAus; returns
    // the new count. V is the vector type of the build it runs in.
    template <class V>
    int ausgebenT(int erzeugt, int maxAus, float* ausL, float* ausR);
    // The instances of ausgebenT, each built for its vector unit; ausgeben is this CPU's.
    int ausgebenStandard(int erzeugt, int maxAus, float* ausL, float* ausR);
    int ausgebenV3(int erzeugt, int maxAus, float* ausL, float* ausR);
    int ausgebenV4(int erzeugt, int maxAus, float* ausL, float* ausR);
    int (Umrechner::*ausgeben)(int, int, float*, float*) = &Umrechner::ausgebenStandard;

    // Tap weights by phase: for each of the 513 table phases the 2L-1 taps side by side
    // (and their differences to the next phase), so one output sample reads two
    // contiguous rows and the dot product runs four taps at a time.
    std::vector<float> phasen, phasenSchritt;
    // When the rate ratio is a fraction p/q with a small q (44.1 <-> 48, 96 <-> 48 kHz),
    // every output sample falls on one of q phases: their taps are computed exactly
    // once, and an output sample reads one row without interpolating.
    std::vector<float> genau;
    int genauPhasen = 0;
    int taps = 35;
    std::vector<float> tabelle;
    std::vector<float> verlaufL, verlaufR;
};

double besselI0(double x);

// The converter's kernel at offset h input samples: a Kaiser-windowed (beta 9) sinc with
// cut-off grenze, zero from |h| >= L on.
double umrechnerKern(double h, double grenze, int L);

// Soft limit of the converted instrument output: above 0.95 in magnitude the sample is
// bent towards 1.0 with a tanh knee.
float weichBegrenzen(float x);

} // namespace vyxvst
