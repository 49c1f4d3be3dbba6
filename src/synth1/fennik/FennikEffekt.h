#pragma once
// The plate as an audio effect: the chain's audio drives the same nonlinear plate that
// tavrik strikes, optionally tuned to the leader's root.
#include <memory>
#include "host/Instrument.h"

namespace vyxquib
{

class FennikEffekt : public Effekt
{
public:
    virtual int presetAnzahl() = 0;
    virtual const PresetInfo* presetInfo(int row) = 0;
    virtual void presetLaden(int row) = 0;
    virtual int paramIndex(const char* id) = 0;
    // note < 0: play at "tune"; else the pitch class of note (plus cent) in the octave
    // nearest to "tune". Any thread; takes effect at the start of the next block.
    virtual void setzeGrundton(int note, float cent) = 0;
    // Tuning last handed to the plate, in Hz.
    virtual double wirksameStimmung() = 0;
};

std::unique_ptr<FennikEffekt> fennikErzeugen();

} // namespace vyxquib
