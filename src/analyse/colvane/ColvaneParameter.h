#pragma once
// colvane's parameter table and factory programs: 45 rows in engine order, and the 92
// programs (values, output trim and lattice preset) read once from their readable table.
#include "host/Instrument.h"

namespace colvane
{

constexpr int paramZahl = 45;
constexpr int presetZahl = 92;
// Rows a fit searches (0..26); the rest come back at their defaults.
constexpr int gesuchteParameter = 27;

enum Param : int
{
    pRouting, pBronze, pComb, pRing, pFold, pVowel, pChord, pColor, pReso, pSub, pDrive,
    pTrip, pHold, pFury, pLoopPoly, pScDrive, pMagnet, pKeySnap, pCascade, pCasSync,
    pAttack, pDecay, pSustain, pDamp, pMono, pWidth, pVol,
    pUnison, pDetune, pSpread, pLfoRate, pLfoSync, pLfoShape, pLfoColor, pLfoVowel, pLfoDamp,
    pEnvAttack, pEnvDecay, pEnvAmount, pChoMix, pChoRate, pChoDepth, pRevMix, pRevSize, pRevDecay
};

extern const vyxquib::ParamInfo colvaneParameter[paramZahl];

// Stepped rows (routing, loop scope, key snap, cascade sync, mono, unison, LFO sync and shape).
bool istGanzzahlig(int index);

// One factory program.
struct ColvanePreset
{
    const char* name;
    const char* kategorie;
    const float* werte;   // 45 values in parameter order
    float gainDb;         // output trim
    int gitterArt;        // lattice preset 0..4
    bool entworfen;       // designed for this build rather than given with the instrument
};

// Program row, index clamped to 0..91.
const ColvanePreset& colvanePreset(int index);
// Lines of the program table that could not be read (empty in a good build).
int presetFehler();

} // namespace colvane
