#pragma once
// Interface of the spectral freeze effect: the Effekt operations plus presets, parameter
// lookup, the built-in scale library and an external scale that replaces it.
#include "host/Instrument.h"

namespace vyxquib
{

class NebbinEffekt : public Effekt
{
public:
    virtual int presetAnzahl() = 0;
    virtual const char* presetName(int i) = 0;
    virtual const PresetInfo* presetInfo(int i) = 0;   // per-thread copy
    virtual void presetLaden(int i) = 0;
    virtual int paramIndex(const char* id) = 0;
    virtual int paramArt(int i) = 0;                   // 0 continuous, 1 stepped, 2 switch
    // Null-terminated labels of a switch, the root or the scale row; null for the others.
    virtual const char* const* paramWerte(int i) = 0;

    virtual int skalaZahl() const = 0;
    virtual const char* skalaName(int index) const = 0;
    virtual int skalaFamilie(int index) const = 0;
    virtual const float* skalaCent(int index, int* anzahl) const = 0;
    virtual int familienZahl() const = 0;
    virtual const char* familienName(int index) const = 0;

    // cent: steps above the root, strictly rising, the last is the period. anzahl < 0 with
    // cent null switches the external scale off.
    virtual void setzeSkala(int grundtonNote, const float* cent, int anzahl, double versatzCent) = 0;
};

} // namespace vyxquib
