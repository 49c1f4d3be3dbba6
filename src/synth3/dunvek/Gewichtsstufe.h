#pragma once
// The weight stage after the dunvek engine: a mono low band below the split, a slow chorus
// and a 2x oversampled clipper on the highs, a compressor whose attack follows punch, a
// beat-synced ducking gain and a safety limiter. Fades over 10 ms; idle costs nothing.
#include <cstdint>

namespace vyxquib
{

struct Biquad
{
    double b0 = 0, b1 = 0, b2 = 0, a1 = 0, a2 = 0, s1 = 0, s2 = 0;
    double schritt(double x)
    {
        const double y = b0 * x + s1;
        s1 = b1 * x - a1 * y + s2;
        s2 = b2 * x - a2 * y;
        return y;
    }
};

struct Saettiger
{
    double ein[32] = {}, aus[32] = {};
    int32_t einZaehler = 0, ausZaehler = 0;
};

class Gewichtsstufe
{
public:
    Gewichtsstufe();
    // New crossover coefficients when hz differs from the current split; states stay.
    void setzeSplit(double hz);
    // Clears all signal state; the mix, the idle flag and the smoothed values stay.
    void leeren();
    // One block in place: w = split (Hz), reese, grit, comp, punch, pump (0..100).
    void rechne(float* l, float* r, int n, const float w[6], double ppq, double bpm, bool laeuft);
    // One sample through the 2x clipper of state s.
    double saettigen(Saettiger& s, double x, double drive, double menge);

    Biquad tief1, tief2, hochL1, hochL2, hochR1, hochR2;
    double split = -1;
    double fir[23] = {};
    Saettiger satL, satR;
    double ketteL[256] = {}, ketteR[256] = {};
    int32_t ketteZaehler = 0;
    double lfoPhase = 0;
    double tiefVerzoegerung[16] = {};
    int32_t tiefZaehler = 0;
    double kompHuelle = 0, begrenzer = 1, pumpe = 1;
    double reese = 0, grit = 0, comp = 0, pump = 0, punch = 0;
    double mischung = 0;
    uint8_t ruht = 1;
};

// The post filter: a second low-pass after the weight stage that follows the engine's own
// filter per sample with half its resonance, softly held near the input's recent peak.
class NachFilter
{
public:
    // Integrators and peak follower to 0 (the mix stays).
    void leeren();
    // One block in place; the arrays hold the engine's cutoff, damping and slope per sample.
    void rechne(float* l, float* r, int n, bool an, const float* frequenz, const float* daempfung, const float* steil);

    double ic1[4] = {}, ic2[4] = {};
    double mischung = 0, spitze = 0;
    uint8_t ruht = 1;
};

} // namespace vyxquib
