#pragma once
// The eight-voice Walsh-function synth: each voice sums 63 weighted Walsh functions into a
// 64-step staircase and plays it band-limited or raw through the core QuadrevKlang.
#include <memory>
#include <string>
#include "host/Instrument.h"
#include "modul/ParamZeile.h"
#include "modul/PresetZugang.h"

namespace vyxquib
{

using QuadrevParam = ParamZeile;

class QuadrevInstrument : public Instrument, public PresetZugang
{
public:
    virtual void setzeTonhoehenrad(double wert) = 0;
    virtual void setzeHaltepedal(bool unten) = 0;
    virtual void setzeKammerton(double hz) = 0;
    virtual int aktiveStimmen() = 0;
    virtual std::string zustandText() = 0;
    // Takes the editor text; false (and nothing changed) when it is refused as too long.
    virtual bool zustandLaden(const std::string& text) = 0;
};

std::unique_ptr<QuadrevInstrument> quadrevErzeugen();

} // namespace vyxquib
