#pragma once
// The five-voice synth: voices taken round robin or spread in unison over the held
// notes, played through the DSP core SefiroKlang.
#include <memory>
#include "host/Instrument.h"

namespace vyxquib
{

// Parameter row: the common 40 bytes, then the kind (0 continuous, 1 whole numbers,
// 2 choice) and the choice labels (null-terminated; null for the other kinds).
struct SefiroParam : ParamInfo
{
    int32_t art;
    const char* const* auswahl;
};

class SefiroInstrument : public Instrument, public LaufendBend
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
