#pragma once
// Settings of the tonality-diamond generator: record, normalisation, change key and the
// saved form of the leader state. (The harmony computation itself lives with the generator.)
#include <cstdint>

namespace vyxvst
{

constexpr int diamantZellenMax = 32;
constexpr int diamantBlockWerte = 44;
constexpr int32_t diamantTag = 0x44494131; // 'DIA1'

struct DiamantZelle
{
    uint8_t row = 0;   // index of the denominator identity
    uint8_t col = 0;   // index of the numerator identity
    uint8_t axis = 0;  // 0 otonal, 1 utonal
};

struct DiamantEinstellung
{
    bool on = false;
    int32_t limit = 11;
    uint8_t row = 0, col = 0, axis = 0;
    int32_t span = 0, voicing = 0, bars = 0;
    int32_t zellenZahl = 0;
    DiamantZelle zellen[diamantZellenMax] {};
};

int diamantIdentitaetenZahl(int limit);               // 3, 4, 5 or 6
void diamantNormieren(DiamantEinstellung& e);
int32_t diamantSchluessel(const DiamantEinstellung& e); // 0 when off
bool diamantLesen(const int32_t* werte, int zahl, DiamantEinstellung& aus);
void diamantSchreiben(const DiamantEinstellung& e, int32_t aus[diamantBlockWerte]);

// The choices of the parameters as numbers.
int32_t diamantLimitVonIndex(int index);   // {5, 7, 9, 11}
int diamantIndexVonLimit(int32_t limit);
int32_t diamantTakteVonIndex(int index);   // {0, 1, 2, 4, 8}
int diamantIndexVonTakte(int32_t takte);

} // namespace vyxvst
