#pragma once
// The room reverb of the vocal engine: stereo pre-delay, a four-stage all-pass diffuser per
// channel, eight modulated and damped delay lines under a Hadamard matrix, band limits on
// the wet signal and a dry/wet mix, one stereo sample per call at 48 kHz. After 1.5 s of
// silence in and out the network is skipped.
#include <memory>
#include "effekt1/lorrow/Tabelle.h"

namespace vyxquib
{

class Raumhall
{
public:
    // Input record: the owner writes these directly; changes glide from the next call.
    enum Eingang : int
    {
        mode, amount, mode2, amount2, ring_hz, ring_hz2, shape, shift, matrix, wet, size, decay, tone, predelay,
        width, moddepth, freeze, gain, limit, loeschen, lines, lfo_rate, lfo_depth, lfo_target, shimmer, shim_st,
        duck, duck_rel, diffusion, lowcut, highcut, eingangZahl
    };

    // Allocates the zeroed sample memory (about 19 MB) and sets the constructor defaults.
    Raumhall();
    // Clears every state value and the memory; the inputs keep their values.
    void leeren();
    // One stereo sample: ein is the dry input, aus the mix of dry and wet.
    void rechneProbe(const double ein[2], double aus[2]);
    // Sets the fixed inputs the vocal engine holds.
    void festeWerte();
    // Maps the engine's "size", "damp" (%), "predelay" (ms) and "mix" (%) onto the inputs.
    void setzeRaum(double sizeProzent, double dampProzent, double predelayMs, double mixProzent);

    double ein[eingangZahl];

private:
    static constexpr int speicherZahl = 2383872;
    std::unique_ptr<double[]> speicher;
    Tabelle tab;
    bool geglaettet = false;
    double w = 0, p = 0, q = 0, kurz = 0;
    // Smoothed copies of the inputs the network reads.
    double sWet = 0, sSize = 0, sDecay = 0, sTone = 0, sPredelay = 0, sModdepth = 0, sDiffusion = 0, sLowcut = 0,
           sHighcut = 0;
    double band[8] = {};
    double daempfung[16] = {}, dcEin[16] = {}, dcAus[16] = {}, phase[16] = {};
    double stille = 0;
    // Coefficients derived from the smoothed inputs, kept while those stay the same.
    double merkTone = -1e300, merkE = 0, merkSize = -1e300, merkDecay = -1e300, merkD[8] = {}, merkG[8] = {};
    double merkLow = -1e300, merkHigh = -1e300, merkA = 0, merkC = 0;
};

} // namespace vyxquib
