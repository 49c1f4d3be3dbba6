#pragma once
// Band layout of the vocoder: where the ten analysis and synthesis bands sit, the
// carrier pitch and the chord ratios, optionally snapped to a scale grid.

namespace vyxquib
{

struct Bandlage
{
    double analyse[10];
    double ziel[10];      // synthesis centres before the spectral shift
    double anzeige[10];   // synthesis centres as the page shows them
    double traegerHz;
    double verschiebung;  // octaves; 0 in scale mode
    double akkord[3];     // chord voices relative to the carrier
};

struct LageEingang
{
    double scal = 0, cfreq = 110, shft = 0, root = 0, skind = 0, sstep = 0;
    bool folgen = false;
    int grundton = -1;        // snapshot root note, used while following
    double versatzCent = 0;
    bool hatStufen = false;   // snapshot carries its own steps
    double periodeCent = 1200;
    int anzahl = 0;
    const double* stufen = nullptr;
};

extern const double strivaBandMitten[10];

// Allocation-free; safe on the audio thread.
void lageBerechnen(const LageEingang& e, Bandlage& aus);

} // namespace vyxquib
