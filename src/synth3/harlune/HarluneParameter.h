#pragma once
// Harlune's 1000 parameter rows and the layout of its table.
#include "HarluneInstrument.h"

namespace vyxquib
{

// Visible rows, in table order.
enum HarluneParam : int
{
    hpHrange, hpVelsens, hpVelcurve, hpLoop, hpEnvspeed, hpMorph, hpMt1, hpMt2, hpMt3, hpMloop,
    hpFbias, hpFmode, hpFdepth, hpFatk, hpFdec, hpFsus, hpFrel, hpFrate, hpFshape, hpHlo,
    hpHhi, hpEvenodd, hpKsgain, hpStretch, hpDrift, hpSpread, hpFtype, hpCutoff, hpReso, hpAatk,
    hpAdec, hpAsus, hpArel, hpGlide, hpGain, hpVoices, hpOctave, hpBend, hpFollow, hpTuning,
};

// Families of the table: first entry of each (64 entries each, the formant curve 128).
enum HarluneFamilie : int
{
    tfSoft = 0, tfLoud = 64, tfP1 = 128, tfP2 = 192, tfP3 = 256, tfP4 = 320,
    tfAtkT = 384, tfAtkL = 448, tfD1T = 512, tfD1L = 576, tfD2T = 640, tfD2L = 704,
    tfRelT = 768, tfFormant = 832,
};
constexpr int harluneFamilien = 14;
// Name and first entry of family f (0..13) in table order; the formant family has 128 entries.
const char* harluneFamilienName(int f);
int harluneFamilienAnfang(int f);
int harluneFamilienLaenge(int f);

// Row i, 0..999; null outside.
const ParamZeile* harluneZeile(int i);

} // namespace vyxquib
