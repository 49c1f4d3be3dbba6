#pragma once
// One display snapshot of the render, as the page's status shows it.

namespace vyxpyrrel
{

struct PyrrelAnzeige
{
    float f0 = 0;
    int note = -1;
    int vox = 0;
    float focusZ = 0, tameDb = 0, scanPos = 0, sweepPh = 0, fltCut = 0, envNow = 0, corr = 0;
    int capOn = 0;
    float capHead = 0;
    int lat = 0;
    float ceps[32] = {};
    float spec[64] = {};
    float tame[64] = {};
    float sweep[64] = {};
    float stem[64] = {};
    float lissL[32] = {};
    float lissR[32] = {};
};

// Frequency of display band k (0..63): 32 Hz .. 18 kHz in equal ratios.
float anzeigeBand(int k);

} // namespace vyxpyrrel
