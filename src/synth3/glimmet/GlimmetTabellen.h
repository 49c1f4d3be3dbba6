#pragma once
// Single-cycle tables of the drawn-wave synth and their running integrals. Reading a
// table through its second integral averages the waveform under a triangular window,
// which is how the voices read it without aliasing.

namespace glimmet
{

constexpr int tabellenLaenge = 512;

// One 512-value cycle joined piecewise linearly, with its exact first and second integral.
struct IntegralTabelle
{
    double f[tabellenLaenge + 1] = {};
    double s[tabellenLaenge] = {};
    double F1[tabellenLaenge + 1] = {};
    double F2[tabellenLaenge + 1] = {};
    double P2 = 0.0;
    // Per segment s / 6, f / 2, F1 and F2 side by side, so a read takes one record instead
    // of four values from four runs, already scaled as the read's polynomial takes them:
    // by 512^-3, 512^-2 and 512^-1, so that it runs on the place within the segment counted
    // in samples, u = 512 d, to the same bits (powers of two scale exactly). A last record
    // holds the end of segment 511 as a constant, for a place that rounds up to 512.
    alignas(32) double paket[tabellenLaenge + 1][4] = {};

    // Builds the integrals from 512 source values.
    void bauen(const double* q);
    // Sets the last record from segment 511, after the others changed.
    void endeSetzen();
    // First integral at the wrapped phase frac(x).
    double erstesIntegral(double x) const;
    // Second integral at any phase x in cycles (the table must have zero mean).
    double zweitesIntegral(double x) const;
    // The waveform averaged under a triangular window of half-width c cycles around x.
    double fensterLesen(double x, double c) const
    {
        return (zweitesIntegral(x + c) - 2.0 * zweitesIntegral(x) + zweitesIntegral(x - c)) / (c * c);
    }
};

// Removes the mean and scales the peak to 1; a flat table becomes silence.
void normiereTabelle(double* t);

// One cycle of the distance to a regular n-gon's outline (n sides, 2..16), its vertices
// rounded by rund (0..1), normalised. hilfe is scratch space for the rounding.
void vieleck(int n, double rund, double* ziel, IntegralTabelle& hilfe);

} // namespace glimmet
