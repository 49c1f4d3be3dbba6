#pragma once
// The zone sampler's 434 parameter rows: four zone groups of 96 (80 stage rows, 16 zone
// rows), 46 global rows and 4 extra rows, with the indices the engine reads them by.
#include "modul/ParamZeile.h"

namespace grebbin
{

constexpr int paramZahl = 434;
constexpr int zonen = 4;
constexpr int stufen = 8;
constexpr int zonenZeilen = 96;

// Stage fields (offset within a stage's ten rows).
enum StufenFeld { fPos, fPulse, fGate, fRatchet, fProb, fStem, fPitch, fRev, fVel, fSkip };
// Zone fields (offset within a zone's 96 rows).
enum ZonenFeld
{
    kMode = 80, kOrder, kLen, kDiv, kMute, kSolo, kVol, kSemi, kGsize, kGdens, kGsprO, kGsprT, kGenv, kGdir, kAuto, kSnap
};
// Global rows.
enum GlobalZeile
{
    gVol = 384, gSwing, gTeiler, gTasten, gGleiten, mDest, mArea, mLen, mDiv, mRamp, mS1,
    gDecay = 402, gNolm, gTuning, nAuto, nWann, nRolle0, schloss0 = 411, nStrenge = 415, nGespielt, nUmstimm,
    nTempotol, nUnsicher, gFolgen, sperreSound0, sperreSteps0 = 425, sperreGlobal = 429,
    xOctave = 430, xHoerB, xHoerOrt, xHoerN
};

constexpr int stufenIndex(int z, int s, int f) { return zonenZeilen * z + 10 * s + f; }
constexpr int zonenIndex(int z, int k) { return zonenZeilen * z + k; }

// Row i (0..433, unchecked).
const vyxquib::ParamZeile& zeile(int i);
// Index of the row with this id, -1 when none.
int indexVon(const char* id);
// Whether the lock parameter responsible for row i is set in werte.
bool istGesperrt(int i, const float* werte);
// Continuous (glides) rather than switching at the end of a glide.
bool gleitetStetig(int i);

} // namespace grebbin
