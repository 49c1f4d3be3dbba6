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
    float impulsAbfall = 1, fokusStimmung = 1;   // the impulse's decay per sample, the focus tune's ratio
    float verhaeltnis[7] = {}, gainL[7] = {}, gainR[7] = {};
    float sigma = 0, rho = 0.15f, filterModRate = 0, scan = 0;
    float faktor[partialZahl] = {};              // partial frequency over the voice pitch (harmonic x stretch)
    bool faktorSteigend = false;                 // faktor never falls from one partial to the next
    float panL[partialZahl] = {}, panR[partialZahl] = {};
    float neigung[partialZahl] = {};             // the tilt's gain per partial
    bool huelleGueltig = false;                  // the partial table's envelope gains belong to:
    float huelleLeit = 0, huelleVerschiebung = 0;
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
    // The post chain's coefficients above as pairs of both channels, set once the block's are.
    SvfKoeffPaar paarGrit, paarHauptHp, paarKoerperHp, paarFormant[2], paarFokusTief, paarTasche, paarRegal;
    SvfKoeffPaar paarErregerHp, paarErregerBp, paarErregerHp2, paarErregerHp3;
    // Post chain.
    int filterModus = 0;
    bool fokusAn = false, tameAn = false;
    long tameModus = 0;
    int lat = 0;
};

struct PyrrelMotorProbe
{
    float mL = 0, mR = 0, bL = 0, bR = 0, aL = 0, aR = 0, sub = 0;
    float dichte = 0, envNow = 0, leit = 110, leitImpuls = 0, tiefste = 110;
    int zahl = 0;
    // The modulation phases as this sample left them, for the post chain, which may run
    // after the next sample's voices.
    double sweepPhase = 0, filterModPhase = 0;
};

// A voice's partials as phasors: cos and sin turn by their steps every sample in single
// precision and are set again from the double phases (radians) at every refresh of the
// partial table, and every partialVorrat samples of a glide, so their error never grows
// beyond that many steps. phase holds the phases of the last setting and seitSetzen the
// samples turned since; a standing partial has step 0.
// The most samples the phasors turn ahead: the partial table's refresh interval.
constexpr int partialVorrat = 32;

struct PyrrelPartialZeiger
{
    alignas(32) float cos[partialZahl] = {};
    alignas(32) float sin[partialZahl] = {};
    alignas(32) float drehCos[partialZahl] = {};
    alignas(32) float drehSin[partialZahl] = {};
    // Weights of each partial's sine in the main bus (left, right) and the body bus (left,
    // right; the first 16 partials only).
    alignas(32) float gewicht[4][partialZahl] = {};
    double phase[partialZahl] = {}, schritt[partialZahl] = {};
    int seitSetzen = 0;
    // The groups of eight that hold a partial with a step: only they turn and are set from
    // their phases; the phasors of the standing groups after them are set again before
    // they are read.
    int gruppen = partialZahl / 8;
    // Sums of samples turned ahead: vorratRest of them from row vorratLage on. The phasors
    // stand that far ahead; seitSetzen counts only the samples taken.
    alignas(16) float vorrat[partialVorrat][4] = {};
    int vorratLage = 0, vorratRest = 0;
    // The first laufendeGruppen groups' phasors are where their turns took them (none
    // before the first setting); zuege counts the settings since their sines were taken.
    // The steps' turns are always the sines of the steps.
    int laufendeGruppen = 0, zuege = 0;
};

// Brings the phases up to date with the samples turned since the last setting and takes
// the new steps when neueSchritte is given, their turns the single-precision sines of the
// steps. A refresh (no new steps), a group that starts to move and every partialVorrat
// settings take the phasors from the sines of their phases; between, they stay where their
// turns took them.
void partialeSetzen(PyrrelPartialZeiger& z, const double* neueSchritte);
// Turns the first 8 x gruppen phasors by proben samples (at most partialVorrat) and keeps
// each sample's weighted sums of their sines in vorrat: main left, main right, body left,
// body right.
void partialeVoraus(PyrrelPartialZeiger& z, int gruppen, int proben);

// std::fmod(d, p) for a finite d and 0 < p < 2^24, to the bit and without the library's
// loop: the remainder is exact in double, and a quotient that rounded onto the next whole
// number is put right.
inline float fmodGenau(float d, float p)
{
    const double q = std::trunc((double) d / p);
    double r = (double) d - q * p;
    if (d >= 0.0f ? r < 0.0 : r > 0.0) r += d >= 0.0f ? p : -p;
    return r == 0.0 ? std::copysign(0.0f, d) : (float) r;
}

// sin(2 pi phase) of n phases in turns, to single precision.
void sinusReihe(const double* phasen, float* sinus, int n);
// tanh and exp (of arguments -700..0) of n values, to single precision (PyrrelNaeherung.h).
void tanhReihe(const double* x, double* y, int n);
void expReihe(const double* x, double* y, int n);

} // namespace vyxpyrrel
