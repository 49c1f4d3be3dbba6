#pragma once
// Windowed-sinc sample-rate converter (Kaiser window, beta 9) with a precomputed
// filter table read by linear interpolation, or exact taps per phase for a rational rate
// ratio. Consumes whole input blocks and writes every output sample that became computable.
#include <cstdint>
#include <memory>
#include <vector>
#include "UmrechnerTafel.h"

namespace vyxvst
{

class Umrechner
{
public:
    void vorbereiten(double einRate, double ausRate, int maxBlock);
    void zuruecksetzen();
    // Returns the number of output samples written (at most maxAus).
    int verarbeite(const float* einL, const float* einR, int anzahl, float* ausL, float* ausR, int maxAus);
    /// The input samples the next call needs to write ausgaben more outputs (0 when the
    /// history already holds them), counted with the positions that call will step through.
    int eingabenFuer(int ausgaben) const;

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
    // The same for exact phases, a group of outputs at a time through the shared table;
    // breit takes a row of the group as one vector of sixteen lanes.
    template <bool breit>
    int ausgebenGruppenT(int erzeugt, int maxAus, float* ausL, float* ausR);
    // The position schritte outputs after von, by the additions the writing loops make
    // (one multiple for an exact step, whose sums are exact).
    double positionNach(double von, int schritte) const;
    // Makes room for m more input samples behind the history.
    void platzSchaffen(int m);
    // The instances of ausgebenT, each built for its vector unit; ausgeben is this CPU's.
    int ausgebenStandard(int erzeugt, int maxAus, float* ausL, float* ausR);
    int ausgebenV3(int erzeugt, int maxAus, float* ausL, float* ausR);
    int ausgebenV4(int erzeugt, int maxAus, float* ausL, float* ausR);
    int (Umrechner::*ausgeben)(int, int, float*, float*) = &Umrechner::ausgebenStandard;

    // The tables of this pair of rates, shared with every converter between them.
    std::shared_ptr<const UmrechnerTafel> tafel;
    const GruppenTafel* gruppen = nullptr;
    bool schrittGenau = false;   // the step is whole 1024ths: the positions add up exactly
    int genauPhasen = 0;
    int taps = 35;
    // The history of umfang samples lives at verlauf[basis ..]: dropping old samples moves
    // basis on, and the kept samples go back to the front once more have been dropped than
    // are kept (and a few hundred), or before the history would pass fenster. vorne samples
    // before basis stay readable (a group may start a few outputs back) and hinten samples
    // past the history are zeros (a group's later outputs may read there before their input
    // has come; zeros keep an old non-finite sample out of the outputs that are written).
    std::vector<float> verlaufL, verlaufR;
    int umfang = 0, basis = 0, vorne = 0, hinten = 0, fenster = 0;
};

double besselI0(double x);

// The converter's kernel at offset h input samples: a Kaiser-windowed (beta 9) sinc with
// cut-off grenze, zero from |h| >= L on.
double umrechnerKern(double h, double grenze, int L);

// Soft limit of the converted instrument output: above 0.95 in magnitude the sample is
// bent towards 1.0 with a tanh knee.
float weichBegrenzen(float x);

} // namespace vyxvst
