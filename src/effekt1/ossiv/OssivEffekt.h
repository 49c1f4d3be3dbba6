#pragma once
// Interface of the ossiv effect: four tuned voices of partial filters, stepped through a
// scale by an accent counter. The kernel reaches the engine only through this class.
#include <cstdint>
#include "host/Instrument.h"

namespace vyxquib
{

// One parameter row; the host reads the leading ParamInfo.
struct OssivParam
{
    ParamInfo info;
    int32_t art;                 // 0 integer steps, 1 continuous, 2 choice
    int32_t frei;                // always 0
    const char* const* werte;    // null-terminated choice labels, null for non-choice rows
};

// What presetInfo hands out: valid until the next call on the same thread.
struct OssivPresetInfo
{
    const char* name;
    const char* kategorie;
    const float* werte;
    int32_t anzahl;
};

class OssivEffekt : public Effekt
{
public:
    // Full host transport; any thread, taken over at the start of the next block.
    virtual void setzeTransportGenau(bool laeuft, double bpm, double ppq, double viertelProTakt) = 0;
    virtual int presetAnzahl() = 0;
    virtual const char* presetName(int i) = 0;
    virtual const char* presetKategorie(int i) = 0;
    virtual const OssivPresetInfo* presetInfo(int i) = 0;
    virtual void presetLaden(int i) = 0;
    virtual int paramIndex(const char* id) = 0;
    virtual const char* const* paramWerte(int i) = 0;
    // Returns the new sequence number of the input scale.
    virtual int setzeSkalaHalbtoene(int grundtonNote, const int* halbtoene, int anzahl) = 0;
    virtual void setzeSkala(int grundtonNote, const float* cent, int anzahl, float periodeCent) = 0;
    // Kept only within 200..880 Hz.
    virtual void setzeKammerton(double hz) = 0;
    // Restarts the accent counters at the start of the next block (several calls count once).
    virtual void weiterschalten() = 0;
    // Base frequency in Hz of voice 0..3, 0 for any other index.
    virtual double stimmWert(int stimme) = 0;
};

} // namespace vyxquib
