#pragma once
// Small numeric routines shared by the spectral job's stages: peak picking, Gaussian
// smoothing, I0, clamped interpolation, phase unwrapping, harmonic families, the loudness
// of a signal's active part and an offline peak limiter. Job thread only.
#include <cmath>
#include <vector>

namespace yorvald
{

// A signal: one sequence per channel, all as long as the first.
using KanalListe = std::vector<std::vector<double>>;

// Local maxima (flat tops at their left middle) at or above schwelle, thinned to mindestAbstand, ascending.
std::vector<int> spitzenFinden(const double* werte, int anzahl, double schwelle, int mindestAbstand);
// Gaussian smoothing with mirrored edges (the edge value repeated).
std::vector<double> gaussGlaetten(const std::vector<double>& werte, double sigma);
// Modified Bessel function of the first kind, order 0.
double besselI0(double x);
// Linear interpolation in ascending xs, constant beyond the ends.
double interpolieren(double x, const std::vector<double>& xs, const std::vector<double>& ys);
// Removes jumps larger than pi.
std::vector<double> phasenEntfalten(const std::vector<double>& phasen);
// The root partial of each partial's harmonic family.
std::vector<int> harmonischeFamilien(const std::vector<double>& hz, const std::vector<double>& pegel);
// RMS over the 50 ms blocks within 40 dB of the loudest one.
double aktivRms(const KanalListe& kanaele, int rate);
// Keeps every sample at or below decke with a smoothed gain (5 ms window).
void spitzenBegrenzen(KanalListe& kanaele, int rate, double decke);

// Nearest integer, halves to even (the default rounding mode).
inline long rundeGerade(double x) { return (long) std::nearbyint(x); }

} // namespace yorvald
