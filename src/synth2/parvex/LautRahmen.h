#pragma once
// Target frames of the formant voice: the per-sound tables and the frames of the onset
// and coda consonants, the vowel and a second vowel, and the syllable block they fill.
#include <vector>
#include "SilbenPuffer.h"

namespace vyxquib
{

// Indexes of the 26 synthesis targets.
enum Ziel : int
{
    zAV, zAH, zAF, zAVS, zF1, zF2, zF3, zF4, zF5, zB1, zB2, zB3, zB4, zB5,
    zFNP, zBNP, zFNZ, zBNZ, zA2, zA3, zA4, zA5, zA6, zAB, zAN, zA1,
    zielZahl
};

struct LautRahmen
{
    double dauer = 0;          // ms; 0 for the held vowel
    double formantZeit = 0;    // ms, smoothing of F1..BNZ
    double pegelZeit = 0;      // ms, smoothing of the amplitudes
    double ziel[zielZahl];
    int rang = 0;              // 0 never dropped; higher drops earlier

    LautRahmen();              // the default targets
};

using Rahmen = std::vector<LautRahmen>;

// The neutral targets every frame starts from.
const double* standardZiele();

// Vowel targets at level (dB).
LautRahmen vokalZiel(char32_t vokal, double pegel);

// Targets of a fricative before vowel with voicing level (dB).
LautRahmen frikativZiel(char32_t frikativ, char32_t vokal, double pegel);

// Frames of one onset consonant; vorher/nachher are its onset neighbours or 0.
Rahmen anlautKonsonant(char32_t k, char32_t vokal, char32_t vorher, char32_t nachher);

// Frames of one coda consonant; stimmhaft 0 devoices obstruents first.
Rahmen auslautKonsonant(char32_t k, char32_t vokal, int stimmhaft, char32_t vorher, char32_t nachher);

// Onset, vowel and coda frames of a syllable within the frame limit.
struct SilbenRahmen
{
    Rahmen anlaut;
    LautRahmen kern;
    Rahmen auslaut;
};
SilbenRahmen silbeZuRahmen(const Silbe& s);

// Writes a syllable into an already zeroed block.
void silbeZuBlock(const Silbe& s, SilbenBlock& block);

// Rounding half up, as the tables are given.
double runden(double x);

// L moved towards Z by k, rounded.
double annaehern(double L, double Z, double k);

} // namespace vyxquib
