#pragma once
// What one render block and one sample hand from the voice section to the post chain.
#include <cmath>

#include "PyrrelFilter.h"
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
    // Filter coefficients of the fixed and the per-block cutoffs.
    SvfKoeff funkel4 = SvfKoeff::hoch(2900.0f, 0.85f), funkel2 = SvfKoeff::hoch(3200.0f, 0.8f);
    SvfKoeff hauptHp = SvfKoeff::hoch(72.0f, 0.707f), koerperHp = SvfKoeff::hoch(68.0f, 0.707f);
    SvfKoeff grit[2] = {SvfKoeff::band(3400.0f, 0.65f), SvfKoeff::band(3700.0f, 0.65f)};
    SvfKoeff formant[2];   // formant 1 and formant 2
    SvfKoeff fokusTief = SvfKoeff::band(190.0f, 0.707f), tasche = SvfKoeff::band(198.0f, 4.2f);
    SvfKoeff schieberHp = SvfKoeff::hoch(95.0f, 0.707f);
    SvfKoeff erregerHp = SvfKoeff::hoch(3100.0f, 0.72f), erregerBp[2], erregerHp2[2], erregerHp3 = SvfKoeff::hoch(11600.0f, 0.7f);
    RegalKoeff fokusRegal;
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

// Advances the phases (radians) of the first aktiv partials by faktor x schritt (the others
// stand, as above the top) and writes their sines times amp into y (0 for the others). Built
// for the machine's vector units: the voices spend most of their time here.
void partialeSchritt(double* phase, const float* faktor, const float* amp, double schritt, int aktiv, float* y);

} // namespace vyxpyrrel
