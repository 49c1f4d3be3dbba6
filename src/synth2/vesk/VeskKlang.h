#pragma once
// The per-sample sound of the drone instrument: sources, modulation, matrix, filters,
// drive, the two effect slots and the output stage, all in double precision at 48 kHz.
// One allocation per preparation; nothing allocates while rendering.
#include <cstdint>
#include <vector>
#include "VeskEffekt.h"
#include "VeskMerker.h"

namespace vyxquib
{

// The engine's one noise generator. Draws within a sample come in this fixed order:
// Random 1, Random 2 (on their clock ticks), Press "Random" (on a retrigger), the swarm
// drifts (swarm 1 to 4, oscillator 1 to 5, target then countdown, when due), buzz 1 and
// buzz 2 (one draw each every sample), then the effect slots, left before right (random
// ring carrier jumps, then the reverse loop's speed).
struct VeskRauschen
{
    uint32_t x = 1;
    double operator()()
    {
        x = x * 1664525u + 1013904223u;
        return x * (1.0 / 2147483648.0) - 1.0;
    }
};

struct VeskKlang
{
    static constexpr int parameter = 237;

    VeskKlang();

    // Inputs, written once per block by the engine and by the key front end.
    double p[parameter] = {};                 // applied values (swarm tunings and buzz pitches shifted)
    int wahl[parameter] = {};                 // p rounded, by blockBeginn
    double druck = 0, rad = 0, transponierung = 0;
    double tempo = 120, position = 0, spielt = 0;
    double gate[9] = {};                      // gate[1..8]
    double vf[2] = {}, vg[2] = {1, 1}, onc[2] = {};

    // Takes in p for the block: the rounded choices read by every sample.
    void blockBeginn();
    // One stereo sample with silent input.
    void sample(double& links, double& rechts);
    // Silences the filter, drive and output memories and restarts the effect slots, after a
    // sample that came out non-finite; allocates nothing.
    void ruhe();

    // Display: sounding sources as bits and the left filter position (log2 Hz).
    int32_t klingend = 0;
    double filterPos = 0;

private:
    struct Huelle { int stufe = 0; double pegel = 0; bool vorher = false; };
    struct Schwarm
    {
        double phase[5] = {}, drift[5] = {}, ziel[5] = {}, zaehler[5] = {}, aus[5] = {};
        Huelle h;
        double lev = 0, pan = 0;
        vesk::PanMerker panM;
        vesk::Merker relM;
    };
    struct Dezimator
    {
        double h[38] = {};   // the last 19 values twice over, so the taps read without wrapping
        int k = 0;
        void schiebe(double v) { k = k == 0 ? 18 : k - 1; h[k] = h[k + 19] = v; }
        double operator[](int i) const { return h[k + i]; }
        double aus() const;
    };
    struct Buzz
    {
        double phase = 0, modPhase = 0, mod = 0;
        bool modTick = false;
        Dezimator d;
        Huelle h;
        double lev = 0, pan = 0;
        vesk::PanMerker panM;
        vesk::Merker rateM, tonM, oktM, relM;
    };
    struct Ton
    {
        double phase = 0, sub = 0, G = 0, letzteOnc = 0, loop = 0, o = 0;
        Dezimator d;
        Huelle h;
        double lev = 0, pan = 0;
        vesk::PanMerker panM;
        vesk::Merker glM, PM, fmM, decM, relM;
        bool wrap[2] = {}, wrapVorher[2] = {};
        double phaseNach[2] = {}, incr[2] = {}, phaseNachVorher[2] = {}, incrVorher[2] = {};
    };

    void quellen();
    void schwarm(int n, double& l, double& r);
    void buzz(int n, double& l, double& r);
    void ton(int n, double& l, double& r);
    double filter(int seite, double ein);

    VeskRauschen rauschen;
    bool erstes = true;
    // smoothed controls
    double cutL = 0, cutR = 0, resL = 0, resR = 0, gainDb = 0, drGain = 0, dirt = 0, mix = 0, fxLev = 0, light = 0;
    double fxP[3] = {};
    // clocks and sources
    double lfoPhase[2] = {}, lfoWert[2] = {}, pulsPhase = 0, vibPhase = 0;
    bool lfoTick[2] = {}, pulsTick = false;
    double zufallZiel[2] = {}, zufallWert[2] = {};
    double schrittPos = 0, schrittWert = 0;
    int schrittIndex = -1;
    double laufPos = 0, letztePos = -1e300;
    double seitRetrigger = 0, letzteRetrigger = 0, pressPegel = 0;
    int pressPhase = 0;   // 0 rest, 1 rising, 2 falling
    double vorherBuzzRate = 0;
    double q[27] = {}, d[22] = {};
    int dZiel[6] = {}, dZiele = 0;   // destinations the matrix wrote this sample
    double filterZ[2][2] = {};
    double vibSinus = 0;
    vesk::Merker driftM, cutLM, cutRM, filterGM[2], gainM, driveM;
    double driveF[2] = {};        // F of the previous drive input, valid while driveFGut
    bool driveFGut[2] = {};
    double driveVorher[2] = {}, dcEin[2] = {}, dcAus[2] = {};
    Schwarm schwaerme[4];
    Buzz buzze[2];
    Ton toene[2];
    std::vector<double> speicher;             // effect memory, both channels
    VeskEffekt effekt[2];
};

} // namespace vyxquib
