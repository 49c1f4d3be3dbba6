#pragma once
// Hann-windowed short-time analysis with frames centred on multiples of the hop, and the
// matching weighted overlap-add synthesis.
#include <vector>
#include "RealFft.h"

namespace yorvald
{

// Frames of one channel, each of N/2 + 1 bins.
using Spektrogramm = std::vector<std::vector<Komplex>>;

class StftRahmen
{
public:
    // Periodic Hann window of groesse samples, frames hop apart.
    StftRahmen(int groesse, int hop);
    // len / hop + 1 frames; samples outside the signal count as 0.
    Spektrogramm analysieren(const std::vector<double>& signal) const;
    // Overlap-add of the frames, normalised by the summed squared window, laenge samples.
    std::vector<double> synthetisieren(const Spektrogramm& rahmen, int laenge) const;

    int groesse() const { return N; }
    int schritt() const { return hop; }

private:
    int N;
    int hop;
    std::vector<double> fenster;
    RealFft fft;
};

// The channel whose frames hold the most energy (the first on ties).
std::size_t energiereichsterKanal(const std::vector<Spektrogramm>& kanaele);

} // namespace yorvald
