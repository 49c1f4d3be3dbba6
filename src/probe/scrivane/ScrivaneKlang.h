#pragma once
// Scrivane's renderer: eight voices of recursive phasor partials read from a pinned table
// copy, their controls updated every 32 samples (voices staggered by 4), with an ADSR, a
// two-state low-pass per voice and a soft limit on the sum. Touches no lock, allocates nothing.
#include <cstdint>
#include "ScrivaneInstrument.h"

namespace vyxquib
{

// Values the renderer writes for the page: 32 target levels of the display voice, then its
// playhead, the sounding count, the glided pitch and the table-B blend.
constexpr int klangAnzeige = 64;

class ScrivaneKlang
{
public:
    // A note's slot, written by note handling: pitch, velocity (0 released), trigger counter.
    struct Slot
    {
        double hz = 0, vel = 0, ausloeser = 0;
    };

    // Clears every voice; p holds the 25 sound parameters (blend already effective).
    void zuruecksetzen(const double* p);
    // One stereo sample.
    void abtastwert(double& links, double& rechts);

    // Set before each block.
    const float* abzug = nullptr;   // pinned table copy (abzugGroesse floats)
    int rahmen = 1;
    double rahmenMs = 10;
    double p[25] = {};
    Slot slots[scrivaneStimmen];
    bool resetPuls = false;

    // Read after each block.
    float anzeige[klangAnzeige] = {};
    int anzeigeStimme = -1;
    int aktiveZahl = 0;
    // Playhead of the display voice, 0 when none sounds.
    double anzeigeKopf() const;

private:
    struct Stimme
    {
        bool aktiv = false, gate = false, bypass = true;
        double vel = 0, kopf = 0, richtung = 1, vibPhase = 0, scanPhase = 0, tonhoehe = 0;
        double huelle = 0, releaseSchritt = 0, letzterAusloeser = 0, alter = 0;
        int stufe = 0, oszZahl = 0;
        double z[4] = {}, a1 = 0, a2 = 0, a3 = 0;
    };
    struct Oszillatoren
    {
        double c[zellZahl], s[zellZahl], cs[zellZahl], ss[zellZahl], amp[zellZahl], schritt[zellZahl];
        // The bits of the angular step cs and ss were taken of.
        uint64_t wBits[zellZahl];
    };

    void stimmeLeeren(Stimme& d, Oszillatoren& o);
    void steuern(int v);

    Stimme stimmen[scrivaneStimmen];
    Oszillatoren osz[scrivaneStimmen];
    bool letzterPuls = false;
    int takt = 0;
    double alterZaehler = 0;
    double letzteBreite = -1, cosMinus = 0, sinMinus = 0, cosPlus = 0, sinPlus = 0;
};

} // namespace vyxquib
