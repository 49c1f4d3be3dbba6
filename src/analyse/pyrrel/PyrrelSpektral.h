#pragma once
// The two short-time Fourier processors of the post chain, each over its own rings with
// 75 % overlap and a Hann window for analysis and synthesis: focus (reference phases at
// the lead pitch, a moving spectral comb and a smear) and tame (a resonance suppressor
// with an optional frozen profile). An unchanged spectrum comes out n - 1 samples late.
#include <complex>
#include <cstdint>
#include <vector>

#include "PyrrelFft.h"

namespace vyxpyrrel
{

struct PyrrelAnzeige;
constexpr int ringLaenge = 16384;

// State shared by one processor's rings: size, write counter, hop counter, fade-in.
struct SpektralRinge
{
    int groesse = 0;
    int schreibPos = 0;
    int hop = 0;
    float misch = 0.0f;
    std::vector<float> ein[2], aus[2];

    SpektralRinge();
    void zuruecksetzen(int n);
    // Writes one input pair; true when a hop is due (the caller processes, then reads).
    bool schreiben(float l, float r);
    // Reads and clears the output at the write position.
    void lesen(float& l, float& r);
    // The input written n - 1 samples before the last one.
    float verzoegert(int kanal) const;
};

struct FokusWerte
{
    int n;
    float mix, menge, ff, tiefe, baender, versatz, skala, schmier, breite;
};

class PyrrelFokus
{
public:
    PyrrelFokus();
    void zuruecksetzen(int n);
    // One pair through the focus rings; ref: the reference oscillator's pair. Returns
    // through wet the processed pair read at the new write position.
    void schritt(PyrrelFft& fft, float l, float r, float refL, float refR, const FokusWerte& w, uint32_t& rausch,
                 double sweepPhase, PyrrelAnzeige& anzeige, float& wetL, float& wetR);
    SpektralRinge ringe;
    std::vector<float> refRing[2];

private:
    void verarbeiten(PyrrelFft& fft, const FokusWerte& w, uint32_t& rausch, double sweepPhase, PyrrelAnzeige& anzeige);
    std::vector<float> betrag[2], phase[2], refPhase[2], glatt[2], rahmen, mittel;
    std::vector<float> rauschen[2];   // the noise phases of one frame's bins
};

struct TameWerte
{
    int n;
    float menge;
    int modus;
    bool halten;
    float gate, atkMs, relMs, tiefHz, hochHz;
};

class PyrrelTame
{
public:
    PyrrelTame();
    void zuruecksetzen(int n);
    // Clears the frozen state and the held profile (a program change).
    void profilLoeschen();
    // Clears only the frozen flag (the path switched off).
    void freigeben() { gefroren = false; }
    void schritt(PyrrelFft& fft, float l, float r, const TameWerte& w, PyrrelAnzeige& anzeige, float& wetL, float& wetR);
    SpektralRinge ringe;
    bool istGefroren() const { return gefroren; }

private:
    void verarbeiten(PyrrelFft& fft, const TameWerte& w, PyrrelAnzeige& anzeige);
    std::vector<float> betrag[2], rahmen, gewichtet, detektor, gehalten;
    // Each bin's loudness weight and band gain, for the size and cut-offs they were taken for.
    std::vector<float> lautGewicht, bandGewicht;
    int tafelN = 0;
    float tafelJ = 0, tafelI = 0;
    std::vector<std::complex<float>> bins[2];   // each channel's bins, scaled by the gains in place
    bool gefroren = false;
    bool gehaltenLeer = true;   // the held profile is all zeros
    int lernZahl = 0;
    float lernMax = 0.0f;
};

// The frame of the last n samples of a ring ending before pos, oldest first, windowed.
void rahmenLesen(const std::vector<float>& ring, int pos, int n, const float* fenster, float* ziel);
// Adds the windowed frame times 2/3 into ring from pos on.
void rahmenAddieren(std::vector<float>& ring, int pos, int n, const float* fenster, const float* rahmen);

} // namespace vyxpyrrel
