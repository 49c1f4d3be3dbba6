#pragma once
// The spectral instrument's engine interface: the common instrument operations plus the
// leader's scale, which the engine keeps as parameters so the job can fit to it.
#include <memory>
#include "host/Instrument.h"

namespace yorvald
{

class YorvaldInstrument : public vyxquib::Instrument
{
public:
    // Stores the scale (at most 32 steps, cents above the root) as parameters c_on .. c_c31.
    virtual void setzeSkala(bool an, int grundtonNote, double periodeCent, int anzahl, const double* cent, int taktSchlaege) = 0;
    // True from a sample's hand-over until its first job has ended (an offline render waits for it).
    virtual bool materialAusstehend() const = 0;
};

// A new engine (its worker runs until the engine is destroyed).
std::unique_ptr<YorvaldInstrument> yorvaldErzeugen();

} // namespace yorvald
