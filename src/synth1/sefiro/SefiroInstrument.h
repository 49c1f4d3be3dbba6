#pragma once
// The five-voice synth: voices taken round robin or spread in unison over the held
// notes, played through the DSP core SefiroKlang.
#include <memory>
#include "host/Instrument.h"
#include "modul/ParamZeile.h"
#include "modul/PresetZugang.h"

namespace vyxquib
{

using SefiroParam = ParamZeile;

class SefiroInstrument : public Instrument, public LaufendBend, public PresetZugang
{
public:
    virtual void setzeDruck(double wert) = 0;
    virtual void setzeTransponierung(double halbtoene) = 0;
    virtual void setzeHaltepedal(int wert) = 0;
    virtual void setzeKammerton(double hz) = 0;
    virtual void setzeTransportGenau(bool laeuft, double bpm, double ppq, double viertelProTakt) = 0;
    virtual int gehalteneNoten() = 0;
    virtual int torMaske() = 0;
    virtual int klingendeStimmen() = 0;
    virtual double wirksamerKammerton() = 0;
    virtual double eingangsWert(const char* name, unsigned stimme) = 0;
};

std::unique_ptr<SefiroInstrument> sefiroErzeugen();

} // namespace vyxquib
