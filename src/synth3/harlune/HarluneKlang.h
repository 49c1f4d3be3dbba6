#pragma once
// Harlune's partial renderer: eight voices of 64 rotating-phasor partials, their envelopes,
// morph and formant shaping on a 32-sample control grid (voices staggered by 4 samples), a
// 4-pole filter per voice and the soft-clipped sum. Knows nothing of MIDI or allocation.
#include <cstdint>
#include "HarluneInstrument.h"

namespace vyxquib
{

// What the voice layer hands the renderer; read at every sample.
struct HarluneEingaben
{
    double p[35] = {};                      // parameters hrange .. gain
    double tonhoehe[harluneStimmen] = {};   // Hz
    double velocity[harluneStimmen] = {};   // 0..1, 0 while the key is up
    int64_t ausloeser[harluneStimmen] = {}; // counts every note-on given to the voice
    const float* tabelle = nullptr;         // the 960 table values
};

// One segment of an envelope: moves to ziel in schritte control ticks.
struct HarluneHuelle
{
    double pegel = 0, schritt = 0, ziel = 0;
    int schritte = -1, stufe = -1;
};

class HarluneKlang
{
public:
    static constexpr int anzeigeZahl = 68;

    // Back to the state of a new renderer (no allocation).
    void zuruecksetzen();
    // Renders n samples; the reset input is 1 for the first of them when zuruecksetzenZuerst.
    void rechne(const HarluneEingaben& e, bool zuruecksetzenZuerst, float* links, float* rechts, int n);
    // Output level after the last sample.
    double pegel() const { return ausgangsPegel; }
    // Targets of the newest sounding voice, its formant shift, morph position, f0, and the voice count.
    const float* anzeige() const { return anzeigeBlock; }

    struct Stimme
    {
        bool aktiv = false, gate = false;
        double velGain = 0, zielLog2 = 0, log2Hz = 0;
        double glatt = 0, glattSchritt = 0, vorigerPegel = 0;
        int64_t gesehen = 0, stempel = 0;
        int inGebrauch = 0;
        double formantVersatz = 0, morphPos = 0, f0 = 0;
        HarluneHuelle formant, amp, morph;
        alignas(32) double pc[harlunePartials], ps[harlunePartials], rc[harlunePartials], rs[harlunePartials];
        alignas(32) double a[harlunePartials], aSchritt[harlunePartials], aZiel[harlunePartials];
        double drift[harlunePartials];
        double rotationFuer[harlunePartials];   // frequency the rotation was taken for, -1 when none
        HarluneHuelle teil[harlunePartials];
    };
    // Voice v as it stands (for tests).
    const Stimme& stimme(int v) const { return stimmen[v]; }

private:
    double zufall();
    void steuern(int v, const HarluneEingaben& e);
    void filterLeeren();

    int zaehler = 0;
    double lfoPhase = 0, lfoHalten = 0, lfoWert = 0;
    uint64_t zustand = 0x9e3779b97f4a7c15ull;
    double panFuer = -1;
    double vorigesReset = 0;
    double ausgangsPegel = 0;
    int64_t starts = 0;
    bool erstAufgerufen = false;
    alignas(32) double panL[harlunePartials], panR[harlunePartials];
    double frequenz[harlunePartials], log2Frequenz[harlunePartials], verstimmung[harlunePartials];
    double log2n[128];   // log2 of the harmonic numbers 1 .. 128, filled on first use
    // Each partial's stretch factor and its log2, for the stretch and range they were taken for.
    double dehnFaktor[harlunePartials] = {}, dehnLog2[harlunePartials] = {};
    double dehnungFuer = -1;
    int basisFuer = -1;
    // The voices' filter states side by side (channel, section, state, voice), so each
    // section runs over all voices as vector lanes.
    alignas(64) double filterZ[2][2][2][harluneStimmen] = {};
    float anzeigeBlock[anzeigeZahl];
    Stimme stimmen[harluneStimmen];
};

} // namespace vyxquib
