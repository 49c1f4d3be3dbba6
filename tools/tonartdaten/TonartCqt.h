#pragma once
// The constant-Q filter bases of the key model: 252 bins of 36 per octave from C1, each
// octave's filters as the 513 kept bins of a 1024-point transform, sparsified per row.
#include <string>
#include <vector>

namespace tonart
{

constexpr int cqtBins = 252;
constexpr int cqtBpo = 36;
constexpr int cqtOktaven = 7;
constexpr int cqtNfft = 1024;
constexpr int cqtSpalten = cqtNfft / 2 + 1;
constexpr double cqtRate = 22050.0;
constexpr int cqtKopfLaenge = 5387;

// Centre frequency of bin b (0 = C1).
double cqtFrequenz(int b);
// Filter length in samples of bin b at the analysis rate.
double cqtLaenge(int b);

// The top octave's basis (36 x 513, row-major) as double-precision real and imaginary parts.
void cqtOberOktave(std::vector<double>& re, std::vector<double>& im);

// The whole data file: header length, JSON header padded to its fixed length, then the floats.
std::string cqtDatei();

} // namespace tonart
