#pragma once
// The eight-voice Walsh-function synth: each voice sums 63 weighted Walsh functions into a
// 64-step staircase and plays it band-limited or raw through the core QuadrevKlang.
#include <memory>
#include <string>
#include "host/Instrument.h"

namespace vyxquib
{

// Parameter row: the common 40 bytes, then the kind (0 continuous, 1 whole numbers,
// 2 choice) and the choice labels (null-terminated; null for the other kinds).
struct QuadrevParam : ParamInfo
{
    int32_t art;
    const char* const* werte;
};
static_assert(sizeof(QuadrevParam) == 56);

class QuadrevInstrument : public Instrument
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
    virtual void setzeTonhoehenrad(double wert) = 0;
    virtual void setzeHaltepedal(bool unten) = 0;
    virtual void setzeKammerton(double hz) = 0;
    virtual int aktiveStimmen() = 0;
    virtual std::string zustandText() = 0;
    virtual void zustandLaden(const std::string& text) = 0;
};

std::unique_ptr<QuadrevInstrument> quadrevErzeugen();

} // namespace vyxquib
