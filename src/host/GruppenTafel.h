#pragma once
// The exact tap weights of a rational-ratio converter laid out for several output samples
// at once: row s of a group's matrix holds, for each output of the group, the weight of
// input sample base + s (zero outside that output's own taps). One input sample times one
// row then feeds all the group's sums, so no sum is split across vector lanes and folded
// back.
#include <memory>
#include <vector>

namespace vyxvst
{

class GruppenTafel
{
public:
    // Lanes of a row (two vectors of eight).
    static constexpr int breite = 16;

    // The layout for q phases advancing p input samples every q outputs, from the taps per
    // phase (q rows of `taps` weights); null when no layout stays small enough for the cache.
    static std::unique_ptr<const GruppenTafel> fuer(int q, int p, int taps, const std::vector<float>& genau);

    // Where the group holding an output of phase ph starts: `zurueck` outputs and `vorlauf`
    // input samples back, with matrix number `matrix`.
    struct Anfang
    {
        int zurueck = 0, vorlauf = 0, matrix = 0;
    };
    const Anfang& anfang(int ph) const { return anfaenge[(size_t) ph]; }
    const float* matrix(int m) const { return gewichte.data() + (size_t) m * (size_t) zeilen * breite; }

    int q = 1, p = 1, taps = 1;
    int ausgaben = breite;   // outputs per group
    int zeilen = 1;          // input samples a group reads
    int rueckgriff = 0;      // the largest vorlauf
    int spanne = 0;          // zeilen - taps

private:
    std::vector<Anfang> anfaenge;
    std::vector<float> gewichte;
};

} // namespace vyxvst
