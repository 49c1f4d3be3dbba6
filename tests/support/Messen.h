#pragma once
// Measurements on rendered audio: level, finiteness, pitch and decay.
#include <functional>
#include <memory>
#include <span>
#include <utility>
#include <vector>
#include "Rendern.h"

namespace vyxtest
{
// Largest magnitude of one channel.
double spitze(std::span<const float> x);
// Largest magnitude over both channels.
double spitze(const Stereo& s);

// RMS over [von, bis); bis < 0 means to the end.
double rms(std::span<const float> x, int von = 0, int bis = -1);
double rms(std::span<const double> x, int von = 0, int bis = -1);

// Every sample is finite.
bool endlich(std::span<const float> x);
bool endlich(const Stereo& s);

// Sum of squares over both channels.
double energie(const Stereo& s);

// First sample with a non-zero value on either channel, -1 when silent.
int ersterLaut(const Stereo& s);

// The summary most render checks need.
struct Pegel
{
    double spitze = 0.0;    // largest magnitude on either channel
    double energie = 0.0;   // sum of squares over both channels
    bool endlich = true;    // every sample finite
    int ersterLaut = -1;    // first non-zero sample, -1 when silent
};
Pegel pegel(const Stereo& s);

// Level of a window in dB (mean square, relative to full scale).
double pegelDb(std::span<const float> x, int von, int laenge);
double pegelDb(std::span<const double> x, int von, int laenge);

// First sample at which the energy still to come has fallen db below the total
// (the backward-integrated decay curve of both channels); -1 when it never does.
int abfallZeit(const Stereo& s, double db);

// No sample from von on exceeds schwelle in magnitude.
bool stillAb(std::span<const float> x, int von, double schwelle);

// Median of the values (the mean of the middle two for an even count); 0 when there are none.
double median(std::vector<double> x);

// Level in dB (mean square over both channels) of every factory program of the kernel fabrik
// makes, at each of the keys: the key held for halten samples alone, from a freshly prepared
// kernel with the program chosen as the host chooses it, measured over n samples. One row per
// program.
std::vector<std::vector<double>> programmPegelDb(const std::function<std::unique_ptr<vyxvst::Kern>()>& fabrik,
                                                 const std::vector<int>& tasten, int n, int halten);

// The places {row, column} of a table like programmPegelDb's that lie more than fenster away
// from the median of their column.
std::vector<std::pair<int, int>> fernVomMedian(const std::vector<std::vector<double>>& tabelle, double fenster);

// Magnitude of one frequency in a Hann-windowed signal (single-bin DFT).
double linie(std::span<const float> x, double hz, double rate = abtastRate);
double linie(std::span<const double> x, double hz, double rate = abtastRate);

// Frequency of the strongest line in [lo, hi], scanned in steps of schritt Hz; with
// verfeinern the best step is refined in 0.02 Hz steps around it.
double staerksteFrequenz(std::span<const float> x, double lo, double hi, double schritt, bool verfeinern, double rate = abtastRate);
double staerksteFrequenz(std::span<const double> x, double lo, double hi, double schritt, bool verfeinern, double rate = abtastRate);

// Period in samples by the strongest autocorrelation lag in [minLag, maxLag] over
// [anfang, anfang + laenge), refined by a parabola.
double periode(std::span<const float> x, int anfang, int laenge, int minLag, int maxLag);

// Frequency from the zero crossings in [von, bis).
double nulldurchgangsFrequenz(std::span<const float> x, int von, int bis, double rate = abtastRate);
} // namespace vyxtest
