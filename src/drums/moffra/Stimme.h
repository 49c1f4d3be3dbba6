#pragma once
// One strike of one track: the six drum models (kick, membrane, snare, metal, clap,
// shaker) built from modal banks, the mallet, noise and band-passes, run at twice the
// output rate.
#include <cstdint>
#include "DrumHilfen.h"
#include "KlangSatz.h"
#include "Modalbank.h"
#include "Schlaegel.h"

namespace moffra
{

struct Stimme
{
    bool aktiv = false;
    float panVersatz = 0, panPos = 2, panL = 0, panR = 0;
    int spur = 0, modell = -1;
    uint64_t alter = 0;
    float T = 0;
    double rate2 = 96000;
    int einZaehler = 0, einLaenge = 8;
    float ausPegel = 1, ausSchritt = 0;
    bool blendetAus = false;
    float spitze = 0;
    int ausgabeZaehler = 0;
    float ausgabeGain = 0;
    Modalbank<128> A;
    Modalbank<36> B;
    Schlaegel schlaegel;
    uint32_t zufall = 1;
    // The last 64 voice-rate samples, each written twice (at p and p + 64), so the
    // decimator reads its 47 newest as one contiguous run (plus one more, never written
    // past the end, for the zero tap).
    alignas(16) float ring[132] = {};
    int ringPos = 0;

    // shared by kick, membrane and snare: glide and impulse envelope
    float glide = 0, ev = 0, evMenge = 0, evGain = 0, evAbfall = 1;
    int glideZaehler = 0;
    // click chain (models 0..3)
    float cl = 0, ks = 0, kc = 0, klickM = 0, z1 = 0, z2 = 0, z3 = 0;
    float nl = 1, cs = 1;
    // noise through a band-pass (kick click noise, membrane, snare)
    float rauschMenge = 0;
    Bandpass rauschBp;
    // kick drive
    float antrieb = 0, antriebPot = 1;
    // snare air coupling and wires
    float luft = 0, drahtPegel = 0, drahtSchwelle = 0, drahtRelease = 0, knisterRate = 0, drahtDaempf = 0, drahtNorm = 1;
    float drahtHuelle = 0, drahtVorher = 0, hellLp1 = 0, hellLp2 = 0;
    BandpassAcht drahtBp;   // the five wire resonances in lanes 0..4
    float drahtGain[5] = {};
    // metal
    float glanz = 0, trieb = 0, mittel = 0, yVorher = 0, burstMenge = 0, burstHuelle = 0, burstAbfall = 1, rauschLp = 0;
    float betonung = 0, betonungLp = 0;
    float phase[6] = {}, phasenSchritt[6] = {}, quadratHuelle = 0, quadratAbfall = 1;
    Bandpass quadratBp[2];
    // clap
    int stossZahl = 0, naechsterStoss = 0;
    double stossZeit[7] = {};
    float stossGain[7] = {};
    double uhr = 0;
    float stossAmp = 0, stossAbfall = 1, schweifAmp = 0, schweifAbfall = 1, schweifFaktor = 0, dk = 1;
    Bandpass koerperBp[3], schweifBp;
    // shaker
    float energie = 0, energieAbfall = 1, energieStart = 0, kornRate = 0, kornZeit = 0, kornAbfall = 1, streuung = 0;
    float kornHuelle = 0;
    int zweiterSchuettler = 0;
    Bandpass schuettelBp[3];
};

// Everything a strike needs to set a voice up.
struct Anschlag
{
    int spur = 0;
    float staerke = 1, platz = 0.5f;
    uint32_t saat = 1;
    const SchlagWerte* werte = nullptr;
};

// Clears v to its resting state.
void stimmeLeeren(Stimme& v);
// Sets up a cleared voice for a strike of sound k under the global knobs g.
void stimmeStarten(Stimme& v, const KlangSatz& k, const GlobalSatz& g, const Anschlag& a, double ausgabeRate);
// One voice-rate sample of each of zahl voices, voice z with its track's coupling input
// c[z], into aus[2 z].
void stimmenSchritt(Stimme* const* stimmen, const float* c, float* aus, int zahl);
// True while a clap has bursts due or a shaker's grains still sound (the end detection waits).
bool stimmeHaeltAn(const Stimme& v);

} // namespace moffra
