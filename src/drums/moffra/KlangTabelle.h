#pragma once
// The built-in drum sounds: each track names one, and the kernel builds the track's
// KlangSatz from it and the track's knobs.
#include <string>
#include <string_view>
#include "KlangSatz.h"

namespace moffra
{

struct KlangZeile
{
    const char* id;
    const char* name;
    KlangSatz satz;
    const char* gruppe;
};

constexpr int klangZahl = 28;

// The 28 rows, built once.
const KlangZeile* klangTabelle();
// Index of the row with exactly this id, or -1.
int klangIndex(std::string_view id);
// Drum kind 0..8 (kick, snare, clap, hat, open hat, cymbal, tom, perc, shaker) by the id's words.
int trommelArt(std::string_view id);
// The page's sound list: one object per row, no spaces.
std::string klangListeJson();

} // namespace moffra
