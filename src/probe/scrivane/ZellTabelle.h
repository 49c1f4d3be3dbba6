#pragma once
// The cell table: tables A and B, each a level plane (0..1) and a ratio plane (0..64) of
// 512 frames by 32 cells, and the colour mask of 32 gains shared by both.
#include <cstdint>
#include "ScrivaneInstrument.h"

namespace vyxquib
{

struct ZellTabelle
{
    float pegel[2][rahmenMax][zellZahl];
    float verhaeltnis[2][rahmenMax][zellZahl];
    float maske[zellZahl];

    // Frames from..511 of table t become the empty frame: level 0, ratio p+1.
    void leeren(int t, int von = 0);
    // Both tables empty over all frames, mask all 1.
    void grundstellung();
    // The column t * 64 + art * 32 + p as a pointer to frame 0 and the stride between frames.
    float* spalte(int t, int art, int p) { return art ? &verhaeltnis[t][0][p] : &pegel[t][0][p]; }
};

// Column id of table t, plane art (0 level, 1 ratio), cell p.
constexpr int spaltenId(int t, int art, int p) { return t * 64 + art * 32 + p; }

// A published copy: level of table t, frame f, cell k at (t * 512 + f) * 64 + k, the ratio
// 32 floats later; the mask at 65536.
inline int abzugPegel(int t, int f, int k) { return (t * rahmenMax + f) * 64 + k; }
inline int abzugVerhaeltnis(int t, int f, int k) { return (t * rahmenMax + f) * 64 + 32 + k; }
constexpr int abzugMaske = 65536;

} // namespace vyxquib
