#pragma once
// snarrow's melody source: the logistic map drives an 8-bit shift register; the map's
// value picks the degree, the register's upper bits the octave and the accent. Every
// step is a pure function of its number and the segment settings; the cache only walks
// forward inside a segment so that consecutive steps cost one map step each.
#include <cstdint>

namespace vyxmuster
{

// What a step is made of, derived from the parameters.
struct SnarrowEinstellung
{
    double r = 3.2;          // the map's r
    double teilung = 0.5;    // threshold on x for the register's input bit
    int64_t seed = 1;
    uint32_t taps = 0;       // feedback taps (8 bits)
    int a = 0, b = 1;        // cross-rhythm ratio; a = 0 off
    int64_t segment = 64;    // segment length in steps
    int erneuern = 1;        // distinct segments before they repeat; 0 never
    int stufen = 8;          // degree count
    int oktaven = 1;         // octave range above the lowest
    double dichte = 1.0;     // probability that a step sounds
};

// One computed step.
struct SnarrowSchritt
{
    bool pause = false, akzent = false;
    int stufe = 0, oktave = 0;
    double x = 0.5;
    int register_ = 0;   // the register value after this step's input bit
};

// The map step with its reseed when x collapses to 0 or 1.
double snarrowKarte(double x, double r, int64_t seed, int64_t k, int64_t klasse);
// The register shifted by one bit: the parity of register AND taps XOR the input bit.
uint32_t snarrowRegister(uint32_t reg, uint32_t taps, int bit);

class SnarrowFolge
{
public:
    // Step n (any sign) under the settings e.
    SnarrowSchritt schritt(int64_t n, const SnarrowEinstellung& e);
    // Forgets the walked position; the next step starts its segment anew.
    void vergessen() { gueltig = false; }

private:
    int eingang(double x, int64_t k) const;
    void segmentStarten(int64_t s);
    bool passt(const SnarrowEinstellung& e) const;

    bool gueltig = false;
    SnarrowEinstellung fuer;     // the segment settings the walk was made for
    int64_t segmentNr = 0, position = 0, klasse = 0;
    double x = 0.5;
    uint32_t reg = 0;
};

} // namespace vyxmuster
