#pragma once
// The spectrum generators the factory sounds and the example shapes are computed from:
// small functions that give one cell's level and frequency ratio at one frame.
#include <cstdint>
#include "ZellTabelle.h"

namespace vyxquib
{

// aus[0] = level (any size >= 0, normalised afterwards), aus[1] = ratio to the note's pitch.
using SpektrumGenerator = void (*)(int zelle, int rahmen, double zeitMs, double position, double* aus);

struct GeneratorEintrag
{
    const char* name;
    int64_t rahmen;     // own frame count; 0 for the example shapes
    double rahmenMs;    // own frame length; 0 for the example shapes
    SpektrumGenerator fn;
};

// The named generators first, then the example shapes; null when no entry has the name.
const GeneratorEintrag* generatorSuchen(const char* name);
// Name of example shape i (0..9); null outside.
const char* beispielName(int i);

// Clears table t's levels, then fills frames 0..n-1 from g and scales them so the loudest
// frame's levels add up to 1. Nothing for a null g.
void tabelleFuellen(ZellTabelle& z, int t, const GeneratorEintrag* g, int n, double ms);

// Frame count and length a factory sound is built with.
struct WerkMass
{
    int rahmen;
    double rahmenMs;
};
// Builds factory sound w (0..74) into z: both tables and the mask.
WerkMass werkAufbauen(ZellTabelle& z, int w);

} // namespace vyxquib
