#pragma once
// One song section of the leader, a plain record copied by value.
#include <cstdint>

namespace vyxvst
{

enum AkkordArt : int32_t { keinAkkord = 0, dreiklang = 1, septakkord = 2 };

constexpr int abschnittMax = 64;

struct Abschnitt
{
    int32_t takt = 1;          // start bar 1..9999
    int32_t grundton = 0;      // 0..11
    int32_t skala = 0;         // row of skalenTabelle
    int32_t stufe = 0;         // degree 0..71 the chord is built on
    int32_t akkordArt = dreiklang;
    int32_t quelle = -1;       // active records: index of the user section, else -1

    // Filled only in active records made by the generators.
    uint8_t tonnetzAkkord = 0;
    uint8_t tonnetzMoll = 0;
    int32_t tonnetzOverride = 0;
    int32_t tonnetzStufen[3] = {0, 0, 0};
    int32_t zellenReihe = -1;  // diamond cell, -1 = none
    int32_t zellenSpalte = 0;
    int32_t zellenAchse = 0;
};

} // namespace vyxvst
