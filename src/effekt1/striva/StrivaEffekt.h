#pragma once
// Module interface of the ten-band vocoder: the effect operations plus preset access,
// parameter metadata, the scale input and the live values for the module page.
#include <cstdint>
#include "host/Instrument.h"
#include "modul/ParamZeile.h"

namespace vyxquib
{

using StrivaParam = ParamZeile;

class StrivaEffekt : public Effekt
{
public:
    virtual int presetAnzahl() = 0;
    virtual const char* presetName(int zeile) = 0;
    virtual const char* presetKategorie(int zeile) = 0;
    virtual const PresetInfo* presetInfo(int zeile) = 0;
    virtual void presetLaden(int zeile) = 0;
    virtual int paramIndex(const char* id) = 0;
    virtual int paramArt(int index) = 0;
    virtual const char* const* paramWerte(int index) = 0;
    // Any thread; the audio thread picks the snapshot up at the start of a block.
    virtual void setzeSkala(int grundtonNote, const float* cent, int anzahl, float periodeCent) = 0;
    virtual void setzeVersatz(double cent) = 0;
    virtual void huelle(float* ziel, int max) = 0;
    virtual void baender(float* ziel, int max) = 0;
};

} // namespace vyxquib
