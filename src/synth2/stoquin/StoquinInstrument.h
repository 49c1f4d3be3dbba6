#pragma once
// The stochastic-synthesis instrument: up to four voices whose waves are polygons of
// breakpoints taking random walks between barriers, one period at a time.
#include <memory>
#include "host/Instrument.h"
#include "modul/ParamZeile.h"
#include "modul/PresetZugang.h"

namespace vyxquib
{

using StoquinParam = ParamZeile;

class StoquinInstrument : public Instrument, public PresetZugang
{
public:
    virtual void setzeModRad(double x) = 0;
    virtual void setzeKanalDruck(double x) = 0;
    virtual void setzeTransponierung(double halbtoene) = 0;
    virtual void setzeKammerton(double hz) = 0;
    virtual void setzeSkala(int grundton, const float* stufenCent, int stufenZahl, float periodeCent) = 0;
    virtual void setzeTransportGenau(bool laeuft, double bpm, double ppq, double viertelProTakt) = 0;
    virtual void anzeigePunkt(int* punkt, float* amplitude, float* dauer) = 0;
    virtual int gehalteneNoten() = 0;
};

constexpr int stoquinParamZahl = 99;
constexpr int stoquinPresetZahl = 74;
constexpr int stoquinPresetWerte = 39;

// The static tables (StoquinParameter.cpp, StoquinPresets.cpp).
const StoquinParam& stoquinParam(int i);
struct StoquinPreset
{
    const char* name;
    const char* kategorie;
    const char* beschreibung;
    float werte[stoquinPresetWerte];
};
const StoquinPreset& stoquinPreset(int row);

std::unique_ptr<StoquinInstrument> stoquinErzeugen();

} // namespace vyxquib
