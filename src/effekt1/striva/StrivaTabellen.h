#pragma once
// Constant tables of the vocoder: its 38 parameter rows and its 72 factory presets.
#include "StrivaEffekt.h"

namespace vyxquib
{

constexpr int strivaParamZahl = 38;
constexpr int strivaPresetWerte = 34;   // presets set vmode .. spread only
constexpr int strivaPresetZahl = 72;

extern const StrivaParam strivaParameter[strivaParamZahl];

// Parameter indices in table order.
enum StrivaIndex
{
    sVmode, sHiss, sPgain, sHld,
    sLv1, sLv10 = sLv1 + 9,
    sShft, sLforate, sLfoamt, sReso, sCwave, sCpw, sCfreq, sCmix, sCsrc, sVcam, sVdec,
    sPtrig, sVol, sResp, sScal, sSkind, sSstep, sChord, sUnv, sSpread, sDrywet, sRoot, sExt, sGFolgen
};
static_assert(sGFolgen == strivaParamZahl - 1);

struct StrivaPreset
{
    const char* name;
    const char* kategorie;
    const char* beschreibung;
    float werte[strivaPresetWerte];
};

// Built once on first use (any thread), read-only afterwards.
const StrivaPreset& strivaPreset(int zeile);

} // namespace vyxquib
