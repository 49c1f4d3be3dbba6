#pragma once
// Scale and chord of a tonality-diamond cell: just ratios of odd identities folded into
// one octave.
#include <cstdint>

#include "Diamant.h"

namespace vyxvst
{

constexpr int diamantVerhaeltnisseMax = 40;

struct Verhaeltnis
{
    int32_t zaehler = 1, nenner = 1;
    bool operator==(const Verhaeltnis&) const = default;
};

struct DiamantHarmonie
{
    int32_t stufenZahl = 0;
    float periodeCent = 1200.0f;
    float stufenCent[72] {};
    int32_t akkordZahl = 0;
    uint8_t noten[8] {};
    int32_t stufen[8] {};
    double cents[8] {};
};

// Reduced to lowest terms and folded into 1 <= ratio < 2.
Verhaeltnis verhaeltnisFalten(int64_t zaehler, int64_t nenner);
bool kleiner(const Verhaeltnis& a, const Verhaeltnis& b);

int identitaeten(int32_t limit, int32_t aus[6]);
Verhaeltnis diamantZelle(int32_t limit, int row, int col);
int diamantReihe(int32_t limit, const DiamantZelle& zelle, Verhaeltnis* aus);
int diamantVoll(int32_t limit, Verhaeltnis* aus);
int diamantMenge(const DiamantEinstellung& e, const DiamantZelle& zelle, Verhaeltnis* aus);
DiamantHarmonie diamantHarmonie(const DiamantEinstellung& e, DiamantZelle zelle, int32_t grundton);

} // namespace vyxvst
