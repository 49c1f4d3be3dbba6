#pragma once
// The struck-plate instrument: notes strike one nonlinear metal plate (BlechModell). The
// key chooses where the plate is struck; its pitch is the "tune" parameter.
#include <memory>
#include "host/Instrument.h"

namespace vyxquib
{

class TavrikInstrument : public Instrument
{
public:
    virtual int presetAnzahl() = 0;
    // Static row; callers keep 0 <= row < presetAnzahl().
    virtual const PresetInfo* presetInfo(int row) = 0;
    virtual void presetLaden(int row) = 0;
    virtual int paramIndex(const char* id) = 0;
    // allesAus, and both plates silenced.
    virtual void zuruecksetzen() = 0;
};

std::unique_ptr<TavrikInstrument> tavrikErzeugen();

// Strike position 0..1 that a key gives for a "spot" value: key 24 and below strike
// near the centre, the position reaches 1 (toward the edge) at key 48 + 72 spot.
double tavrikSchlagPosition(int taste, double spot);

} // namespace vyxquib
