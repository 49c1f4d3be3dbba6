#pragma once
// The coupled-oscillator instrument "mulvo": interface, parameter rows, engine controls.
#include <cstdint>
#include <memory>
#include <string>
#include "host/Instrument.h"

namespace vyxquib
{

// One parameter row: the common 40 bytes, then the kind (0 continuous, 1 steps, 2 choice),
// the engine control it sets (0..24) or a negative code, and the choice names.
struct MulvoParamInfo : ParamInfo
{
    int32_t art;
    int32_t kernIndex;
    const char* const* wertNamen;
};

// Parameters the engine handles itself.
enum MulvoCode : int32_t
{
    mulvoLauf = -1,
    mulvoAusgang = -2,
    mulvoAlleFilter = -3,
    mulvoTonFolgen = -4,
    mulvoModus = -5,
    mulvoBefehl = -6,
};

// One engine control: its zone path in the core (null for controls the engine keeps
// itself), label, start value and range in natural units.
struct MulvoRegler
{
    const char* pfad;
    const char* label;
    float anfang, min, max;
};

constexpr int mulvoParamZahl = 31;
constexpr int mulvoReglerZahl = 25;
extern const MulvoParamInfo mulvoParameter[mulvoParamZahl];
extern const MulvoRegler mulvoRegler[mulvoReglerZahl];

class MulvoInstrument : public Instrument
{
public:
    virtual int paramIndex(const char* id) = 0;
    virtual int paramArt(int i) = 0;
    virtual const char* const* paramWerte(int i) = 0;
    virtual void zustandText(std::string& aus) = 0;
    virtual void zustandLaden(const std::string& text) = 0;
};

std::unique_ptr<MulvoInstrument> mulvoErzeugen();

// Level in dB to a factor: non-finite counts as -70, clamped to -70..+6 dB.
double dbZuFaktor(float db);

} // namespace vyxquib
