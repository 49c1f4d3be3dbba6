#pragma once
// What one render block and one sample hand from the voice section to the post chain.
#include <cmath>

#include "PyrrelQuelle.h"

namespace vyxpyrrel
{

struct PyrrelMotorBlock
{
    const PyrrelQuelle* quelle = nullptr;
    int welle = 0, unison = 1, leitNote = -1;
    float A = 0.001f, D = 0.02f, S = 0, R = 0.01f, lautstaerke = 1, grundHz = 261.63f;
    bool mono = true;
    float druck = 0, formant1 = 240, formant2 = 1250, luft = 1, Tp = 0.005f, bias = 0, tanhBias = 0;
    float verhaeltnis[7] = {}, gainL[7] = {}, gainR[7] = {};
    float sigma = 0, rho = 0.15f, filterModRate = 0, scan = 0;
    float faktor[partialZahl] = {};              // partial frequency over the voice pitch (harmonic x stretch)
    float panL[partialZahl] = {}, panR[partialZahl] = {};
    // Smoothing coefficients 1 - exp(-1 / (fs tau)).
    float kDichteAuf = 1.0f - std::exp(-1.0f / (48000.0f * 0.005f));
    float kDichteAb = 1.0f - std::exp(-1.0f / (48000.0f * 0.045f));
    float kZahlAuf = 1.0f - std::exp(-1.0f / (48000.0f * 0.004f));
    float kZahlAb = 1.0f - std::exp(-1.0f / (48000.0f * 0.05f));
    float kGlideMono = 1.0f - std::exp(-0.00094697f);
    float kGlidePoly = 1.0f - std::exp(-0.0052083f);
    // Post chain.
    int filterModus = 0;
    bool fokusAn = false, tameAn = false;
    int lat = 0;
};

struct PyrrelMotorProbe
{
    float mL = 0, mR = 0, bL = 0, bR = 0, aL = 0, aR = 0, sub = 0;
    float dichte = 0, envNow = 0, leit = 110, leitImpuls = 0, tiefste = 110;
    int zahl = 0;
};

// Sine of a phase in 0..2 pi to float precision, by an odd polynomial on the folded
// quarter wave (the partials need one per partial, voice and sample).
inline float sinus(double phase)
{
    float x = (float) (phase - M_PI);   // sin(phase) = -sin(x), x in -pi..pi
    const float halb = (float) (M_PI / 2);
    if (x > halb) x = (float) M_PI - x;
    else if (x < -halb) x = (float) -M_PI - x;
    const float x2 = x * x;
    const float s = x * (1.0f + x2 * (-1.6666667e-1f + x2 * (8.3333310e-3f + x2 * (-1.9840874e-4f + x2 * (2.7525562e-6f - x2 * 2.3889859e-8f)))));
    return -s;
}

} // namespace vyxpyrrel
