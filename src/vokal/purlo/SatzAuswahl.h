#pragma once
// Choosing the tones of an imported set: ranking per note, the crest rule that sets one
// common level, the period of each loop, the layout with key map and singer labels, and
// the round-robin choice of consonants.
#include "EinleseAnalyse.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace vyxquib
{

using TonListe = std::vector<std::shared_ptr<Ton>>;

// The same tones ranked: steady and long first, alternating vowels and source files.
TonListe toeneOrdnen(TonListe toene);
// Cuts a note's list to 3 T of its best once it holds more than 1.5 x 3 T.
void notenlisteKuerzen(TonListe& liste, int32_t T);
// Up to T tones per note, notes ascending.
TonListe toeneWaehlen(const std::map<int32_t, TonListe>& noten, int32_t T);
// Drops the tones below the 5 % headroom quantile when it stands far above the lowest, and
// scales the rest to one RMS; returns that RMS (linear).
double pegelAngleichen(TonListe& toene);
double periodeBestimmen(const std::vector<float>& klang, int64_t start, int32_t note);
double dbWert(double x);

struct SatzErgebnis
{
    std::vector<float> audio;
    std::string json;
};

// Lays the tones out with 64-frame gaps and describes them.
SatzErgebnis satzZusammenstellen(const TonListe& toene, double zielDb);
// The consonant files; empty audio when no consonant is taken.
SatzErgebnis konsonantenBauen(const std::vector<KonsonantKandidat> (&klassen)[4], double L, double zielDb);

} // namespace vyxquib
