#pragma once
// purlo's 48 parameter rows and its 70 factory programs.
#include "modul/ParamZeile.h"

namespace vyxquib
{

constexpr int purloParamZahl = 48;
constexpr int purloPresetZahl = 70;

// Parameter indexes the engine reads by name.
enum PurloParam : int
{
    pAttack, pDecay, pSustain, pRelease, pMode, pFtype, pCutoff, pReso, pEnvamt, pSize, pDamp, pPredelay, pMix, pVol,
    pVowel, pChoir, pSatz, pScatter, pSeed, pSmode, pWalk, pSloppy, pSetb, pBlend, pSpan, pJump, pJmode, pSstart, pRev,
    pDrop, pLvl, pLock, pReroll, pLrate, pLsync, pLdepth, pLshape, pLspread, pLretrig, pLglide, pSpsrc, pSpmix, pSprate,
    pSpsync, pSpfilt, pSpdecay, pSprelease, pSpcons
};

// Row i (0..47).
const ParamZeile& purloParam(int i);
// Program row 0..69: its values in parameter order.
const PresetInfo& purloPreset(int row);
// Category k (0..6).
const char* purloKategorie(int k);

} // namespace vyxquib
