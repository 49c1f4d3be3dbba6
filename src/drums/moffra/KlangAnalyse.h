#pragma once
// Preparation and sound analysis of pool samples: mono 48 kHz, at most 5.9 s, quiet start
// cut, peak at full scale; nineteen features and a forest of decision trees voting a class.
// Pure functions, run on worker threads only.
#include <array>
#include <cstdint>
#include <vector>

namespace vyxbib
{
struct GeladeneDatei;
}

namespace moffra
{

// Longest prepared sample: 5.9 s at 48 kHz.
constexpr int64_t maxSampleLaenge = 283200;

using KlangMerkmale = std::array<double, 19>;
// Band fractions (5), centroid, flatness, RMS of one window.
using FensterWerte = std::array<double, 8>;

// One forest node; merkmal < 0 marks a leaf voting for class `rechts`.
struct Baumknoten
{
    int16_t merkmal;
    double schwelle;
    int16_t rechts;
};

// Prepares the mono samples of a decoded file into aus; laenge gets the file's whole length
// in s (quellSekunden when given, else the decoded frames). False for no samples or silence.
bool sampleAufbereiten(const vyxbib::GeladeneDatei& datei, double rate, std::vector<float>& aus, double& laenge,
                       double quellSekunden = -1);
// The eight window values of L samples from start s (zeros past the end).
FensterWerte fensterMerkmale(const float* x, int64_t n, double rate, int64_t s, int L);
// In-place radix-2 complex FFT; L a power of two.
void fftBerechnen(std::vector<double>& re, std::vector<double>& im);
// The features F0..F18 of prepared samples from start s.
KlangMerkmale klangMerkmale(const float* x, int64_t n, double rate, int64_t s);
// The class of a sound: 10 when longer than 2 s, else the forest's vote (0..8).
int merkmalKlasse(const KlangMerkmale& f);
// The winner of nine vote counts: most votes, the lower class on ties.
int stimmenSieger(const std::array<int, 9>& stimmen);
// The class one tree of nodes (pre-order, right child index from the root) votes for.
int baumKlasse(const Baumknoten* baum, const KlangMerkmale& f);

// The forest: its nodes one tree after another, and each tree's node count.
const std::vector<Baumknoten>& waldKnoten();
const std::vector<int>& waldGroessen();

} // namespace moffra
