#pragma once
// tesselk's 100 rhythmic tilings: the voices of a row play the inner rhythm A stretched
// by k and shifted by b, and together cover each of the row's n pulses exactly once.
#include <cstdint>

namespace vyxmuster
{

struct Parkett
{
    const char* name;
    int32_t art;        // 0 Round, 1 Canon, 2 Augment, 3 Maze
    int32_t n;          // cycle length in pulses, at most 72
    int32_t nv;         // voices, 2..8
    int32_t aZahl;      // entries of a
    int32_t a[24];      // inner rhythm, pulse positions
    int32_t k[8];       // stretch per voice
    int32_t b[8];       // entry offset per voice
};

constexpr int parkettZahl = 100;

// Row i of the table, i clamped to 0..99.
const Parkett& parkett(int i);

} // namespace vyxmuster
