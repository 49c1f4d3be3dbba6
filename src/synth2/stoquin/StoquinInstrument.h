#pragma once
// The stochastic-synthesis instrument: up to four voices whose waves are polygons of
// breakpoints taking random walks between barriers, one period at a time.
#include <memory>
#include "host/Instrument.h"

namespace vyxquib
{

// Parameter row: the common 40 bytes, then the kind (0 continuous, 1 whole numbers,
// 2 choice) and the choice labels (null-terminated; null for the other kinds).
struct StoquinParam : ParamInfo
{
    int32_t art;
    const char* const* werte;
};

class StoquinInstrument : public Instrument
{
public:
    virtual int presetAnzahl() = 0;
    virtual const char* presetName(int row) = 0;
    // Copy in a buffer of the calling thread, valid until its next call there.
    virtual const PresetInfo* presetInfo(int row) = 0;
    virtual void presetLaden(int row) = 0;
    virtual int paramIndex(const char* id) = 0;
    virtual int paramArt(int i) = 0;
    virtual const char* const* paramWerte(int i) = 0;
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
