#pragma once
// Scrivane's 40 parameter rows: 27 sound rows a preset sets, the analysis rows, the
// command channel the page edits through, and the reference pitch.
#include "ScrivaneInstrument.h"

namespace vyxquib
{

enum ScrivaneParam : int
{
    spSpeed, spStart, spLmode, spLstart, spLend, spBlend, spVeldual, spHarm, spBeat, spTilt,
    spParts, spSpread, spVrate, spVdepth, spSrate, spSdepth, spCutoff, spReso, spAatk, spAdec,
    spAsus, spArel, spVelsens, spGlide, spGain, spOctave, spWerk, spAmode, spAhop, spTuning,
    spCmd, spCa0, spCseq = spCa0 + 7, spKammerton,
};
static_assert(spKammerton == scrivaneParamZahl - 1);

// Row i, 0..39; null outside.
const ParamZeile* scrivaneZeile(int i);

// v clamped to row i's range; a value that is not finite gives the row's default.
float scrivaneBegrenzt(int i, float v);

} // namespace vyxquib
