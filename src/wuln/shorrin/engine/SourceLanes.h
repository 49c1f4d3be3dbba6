#pragma once
// The oscillators and feedback pairs of a layer's 16 voice slots as two halves of eight lanes,
// one slot per lane: what changes each sub-sample (phases, feedback, fold and loop states) and
// what the voices' parameters set (steps, morph, index, fold) live here, written by the voices
// where they set them, so a sample runs the lanes as they stand instead of gathering every
// voice's state and writing it back.
#include <cstdint>
#include "DecimatorLanes.h"

namespace wuln
{

/// Four doubles as one value (lanes 0..3 or 4..7 of eight).
using Lanes4d = double __attribute__((vector_size(32)));
/// Eight fixed-point phases' high words, a turn in 2^32 steps.
using Phase8 = uint32_t __attribute__((vector_size(32)));
using Lanes4u = uint64_t __attribute__((vector_size(32)));
/// Eight phases in fixed point, a turn in 2^64 steps: each float step of under a turn is one
/// exactly, and their sums wrap at the turn on their own without rounding. Lanes 0, 1, 4, 5 in
/// a and 2, 3, 6, 7 in b, so that their high words pack into lane order in one step.
struct Phase64
{
    Lanes4u a = {}, b = {};
    Phase64() = default;
    // Copied as its two vectors: a copy of the whole goes in four pieces of 16 bytes, which the
    // two loads after it cannot take from the stores.
    Phase64(const Phase64& x) : a(x.a), b(x.b) {}
    Phase64& operator=(const Phase64& x)
    {
        a = x.a;
        b = x.b;
        return *this;
    }
    uint64_t& operator[](int j) { return (j & 2 ? b : a)[(j & 1) | ((j & 4) >> 1)]; }
    uint64_t operator[](int j) const { return (j & 2 ? b : a)[(j & 1) | ((j & 4) >> 1)]; }
};

/// What a morphing wave's lanes take from their steps and symmetry alone (VoiceOscillator.cpp),
/// and the share of it that follows from the wave's width alone. The ones ending in Roh are
/// scaled to phases as 2^31 steps a turn, which the waves take before they scale them.
struct WaveForm
{
    Lanes8 d, w, grenze, kw, k, piK, halbDurchW, halbDurchRest, kehrD, zweiDDurchNenner, nenner;
    Lanes8 wRoh, halbDurchWRoh, halbDurchRestRoh;
};
struct WaveWidth
{
    Lanes8 w, kw, halbDurchW, halbDurchRest, nenner;
};

/// The pair of shapes each lane's morph blends and its weight (VoiceOscillator.cpp).
struct WaveMix
{
    Lanes8 m, j;
    Mask8 j0, j1;
};

/// What a call of a half's oscillator lanes works out from the lanes' parameters, the lanes it
/// renders and the layer's tone alone, kept with those inputs while they stand.
struct OscillatorCall
{
    Lanes8 step = {}, morph = {}, fmIndex = {}, fold = {};
    Mask8 an = {};
    float ensemble = __builtin_nanf(""), symmetry = 0, ratio = 0;   // NaN: none yet
    double rate = 0;
    WaveMix mix = {};
    Lanes8 modStep = {};
    // the modulator's share of the step (its index's), the sine and cosine of its turn per
    // sub-sample, and whether every lane's modulated step stays within the clamp's bounds
    Lanes8 fmHub = {}, modTurnSin = {}, modTurnCos = {};
    bool fmUnclamped = false;
    // the main and the two ensemble waves' steps in fixed point
    Phase64 stepFixed, ensemble1StepFixed, ensemble2StepFixed;
    float feedbackSmoothing = 0;
    int pair = 0;   // the pair of shapes every lane rendering blends, or 3
    Lanes8 weight = {}, weightRest = {};   // each lane's morph weight within its pair, and 1 minus it
    // The waves' bounds for their test of the wrap and the edge: the three forms' steps a little
    // raised, and (3) the modulated main wave's bound likewise; and 1 minus each.
    Lanes8 edge[4] = {}, edgeTop[4] = {};
    // the same in 2^31 steps a turn
    Lanes8 edgeRoh[4] = {}, edgeTopRoh[4] = {};
    // the ensemble waves' phase steps times the sub-samples after a call's first
    Lanes8 ensembleReach[2] = {};
    // modulated: some lane has an index; folding: some lane folds, allFold: every one; narrow:
    // the main wave's width is the symmetry's alone, fmNarrow: under the modulator too
    bool modulated = false, folding = false, allFold = false, sine = false, narrow = false, fmNarrow = false;
};

struct OscillatorLanes
{
    // changed by every sub-sample
    Lanes8 modPhase = {}, feedback = {}, foldPrev = {}, foldPrevIntegral = {}, primed = {};
    Phase64 carrier, ensemble1, ensemble2;
    // set by the voices' parameters: the step per sub-sample, and the fold's gain
    Lanes8 step = {}, morph = {}, fmIndex = {}, fold = {}, foldGain = {};
    // The three waves' forms (main, ensemble) and the main wave's width, kept from one call to
    // the next while the steps, symmetry and ensemble they were made of stay (NaN: none yet).
    WaveForm form[3] = {};
    WaveWidth width = {};
    Lanes8 formStep = {};
    float formSymmetry = __builtin_nanf(""), formEnsemble = __builtin_nanf("");
    OscillatorCall call;
    // The modulator's sine and cosine at a call's first phase, made at the end of the call before
    // from the phase it left and the step then, with that first phase as its key: a call whose
    // first phase has the key's bits in every lane takes them as they are (the key starts as NaN).
    Lanes8 modFirstSin = {}, modFirstCos = {};
    Mask8 modFirstKey = Mask8{} - 1;
};

struct RecoilLanes
{
    // changed by every sub-sample
    Lanes8 state1 = {}, state2 = {}, dcIn = {}, dcOut = {};
    Lanes4d phase1[2] = {}, phase2[2] = {};   // lanes 0..3 and 4..7
    // set by the voices' pitch: the step per sub-sample
    Lanes4d step[2] = {};
};

struct LayerSources
{
    OscillatorLanes oscillator[2];
    RecoilLanes recoil[2];
    // The feedback pairs' smoothing and DC coefficients follow from the layer's damping and the
    // rate alone: the ones worked out last and their inputs (0: none yet).
    float recoilDampSeen = 0, recoilSmoothing = 0, recoilDc = 0;
    double recoilRateSeen = 0;
};

} // namespace wuln
