#pragma once
// The singing voice's per-sample core: articulation of one syllable's frames, four voices
// with glottal sources (and detuned twins), and a cascade/parallel formant network, in two
// eras: "1980" (10 kHz tick, impulse source, five cascade formants) and "NOW" (48 kHz).
#include <cstdint>

namespace vyxquib
{

struct SyntheseAusgabe
{
    double links = 0, rechts = 0, f1 = 0, f2 = 0, f3 = 0, phase = 0, pegel = 0;
};

struct ParvexFilter
{
    double a = 0, b = 0, c = 0, z1 = 0, z2 = 0, mischung = 1;
};

struct ParvexStimme
{
    double f0 = 0, amp = 0, zyklus = 0, vibrato = 0, seitAnschlag = 0, jitter = 0, schimmer = 0;
    double ensZyklus = 0, ensJitter = 0, ensSchimmer = 0;
};

struct ParvexSynthese
{
    // Inputs, written by the singing control.
    const float* silbenDaten = nullptr;   // 64 blocks of 256 floats, or null
    double parameter[16] = {1, 1, 100, 0, 0, 0.5, 5.5, 0, 300, 0, 0, 40, 1, 0, 120, 0};
    double silbe = 0, silbenStart = 0, tasteUnten = 0, neustart = 0;
    double frequenz[4] = {}, pegel[4] = {}, anschlag[4] = {};

    // State.
    double initialisiert = 0;
    double silbenStartGesehen = 0, neustartGesehen = 0, anschlagGesehen[4] = {};
    double phase = 0, geladeneSilbe = 0, anlautZahl = 0, auslautZahl = 0, rahmenIndex = 0, restDauer = 0, kernZeit = 0;
    double formantKoeff = 0.01, pegelKoeff = 0.01;
    double ziel[26] = {}, aktuell[26] = {}, rahmenWerte[26] = {};
    double vibratoPhase = 0;
    double blockZaehler = 0, teilPhase = 0, tickZaehler = 0;
    uint64_t zufall = 0x9E3779B97F4A7C15ull, zufallZaehler = 0;
    ParvexStimme stimme[4];

    // Network.
    ParvexFilter filter[20];
    // The breath parameter's aspiration follows the syllables: atem is its level in dB (60 full,
    // 0 off) gliding like a frame's amplitude row, atemPegel its factor; an idle voice does not hiss.
    double atem = 0, atemPegel = 0, atemLin = 0;
    double avLin = 0, avsLin = 0, ahLin = 0, afLin = 0, a1Lin = 0, a2Lin = 0, a3Lin = 0, a4Lin = 0, a5Lin = 0,
           a6Lin = 0, abLin = 0, anLin = 0, kippKoeff = 1, kippZustand = 0;
    double rauschZustand = 0, impulsRest = 0, summeAlt = 0, ausgabe = 0, ausgabeVorher = 0;
    double tpB[2][5] = {}, tpZ[2][4] = {};
    // Values that follow only from a parameter, kept with the parameter they were taken from.
    double glideGesehen = -1e300, glideKoeff = 0, gainGesehen = -1e300, gainLin = 1;
    double ensGesehen = -1e300, ensAuf[4] = {}, ensAb[4] = {};

    // Back to the defaults (unbinds the syllable buffer).
    void standard() { *this = ParvexSynthese{}; }
    // One 48 kHz step.
    SyntheseAusgabe schritt();

private:
    double zufallsZug();
    double lesen(double i) const;
    void initialisieren();
    void rahmenLaden(int i);
    void ausklingen();
    void koeffizienten(double fs);
    double quellen(double T, bool alt, double& impulsJetzt, double& impulsNaechst);
    void netz(double fs, bool alt, double fluss, double impulsJetzt, double impulsNaechst, double zyklusVorher);
};

} // namespace vyxquib
