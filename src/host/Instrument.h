#pragma once
// Engine interfaces of the sound modules. Every engine runs at 48 kHz in blocks of at
// most 1024 samples; no sample rate crosses these interfaces.
#include <cstdint>
#include "SampleDaten.h"

namespace vyxquib
{

// One parameter row. The kernel layer reads exactly these first 40 bytes; engines may
// use longer rows that start with them.
struct ParamInfo
{
    const char* id;
    const char* label;
    float min;
    float max;
    float standard;
    float skew;   // <= 0 counts as 1
    const char* unit;
};
static_assert(sizeof(ParamInfo) == 40);

struct PresetInfo
{
    const char* name;
    const char* kategorie;
    const char* beschreibung;
    const float* werte;  // one value per parameter, parameter order
    int32_t anzahl;
};
static_assert(sizeof(PresetInfo) == 40);

// Note event handed to an engine, valid for the call only.
struct NotenEreignis
{
    int64_t zeit = 0;     // absolute sample position on the 48 kHz time line
    uint8_t typ = 0;      // 1 note on, 0 note off, 4 pitch wheel, 5 controller
    uint8_t a = 0;        // key / wheel low 7 bits / controller number
    uint8_t b = 0;        // velocity / wheel high 7 bits / controller value
    uint8_t kanal = 0;    // 0..15
    float wert = 0.0f;    // start bend in semitones of a note on (per-note bend), else 0
};
static_assert(sizeof(NotenEreignis) == 16);

class Instrument
{
public:
    virtual ~Instrument() = default;
    virtual const char* name() = 0;
    virtual int paramAnzahl() = 0;
    virtual const ParamInfo* paramInfo(int index) = 0;
    virtual void vorbereiten(int maxBlock) = 0;
    virtual void setzeParam(int index, float wert) = 0;
    virtual void ereignis(const NotenEreignis& e, int versatz) = 0;
    virtual void rechne(float* links, float* rechts, int anzahl) = 0;
    virtual void allesAus() = 0;
    virtual int anzeigeWerte(int32_t* /*ziel*/, int /*kapazitaet*/) { return 0; }
    virtual bool brauchtEingang() { return false; }
    virtual bool leseParam(int /*index*/, float* /*wert*/) { return false; }
    virtual void eingang(const float*, const float*, int) {}
    virtual int sampleSlots() { return 0; }
    virtual void setzeSample(int /*fach*/, const SampleDaten* /*daten*/) {}
    virtual bool reserviert() { return false; }
    virtual void setzeTransport(double /*bpm*/, bool /*laeuft*/) {}
};

class Effekt
{
public:
    virtual ~Effekt() = default;
    virtual const char* name() = 0;
    virtual int paramAnzahl() = 0;
    virtual const ParamInfo* paramInfo(int index) = 0;
    virtual void vorbereiten(int maxBlock) = 0;
    virtual void setzeParam(int index, float wert) = 0;
    virtual void verarbeite(float* links, float* rechts, int anzahl) = 0;
    virtual void leeren() = 0;
    virtual void ausloesen() {}
    virtual int anzeigeWerte(int32_t* /*ziel*/, int /*kapazitaet*/) { return 0; }
    virtual bool brauchtEingang() { return false; }
    virtual bool leseParam(int /*index*/, float* /*wert*/) { return false; }
    virtual void eingang(const float*, const float*, int) {}
    virtual int sampleSlots() { return 0; }
    virtual void setzeSample(int /*fach*/, const SampleDaten* /*daten*/) {}
    virtual bool reserviert() { return false; }
    virtual void setzeTransport(double /*bpm*/, bool /*laeuft*/) {}
};

// Second base of engines that bend single notes.
class LaufendBend
{
public:
    virtual ~LaufendBend() = default;
    virtual void notenBend(int taste, double halbtoene) = 0;   // engine clamps to +-96
    virtual void notenDruck(int taste, double wert) = 0;       // 0..1, may be ignored
};

// One stroke of the strummed-chord sequencer as the bruntar engine fetches it.
struct AnschlagDaten
{
    uint8_t gefunden = 0;
    uint8_t feld8[4] = {};   // the hub entry's four 8-bit stroke fields
    uint8_t pad[3] = {};
    float feld[12] = {};     // the hub entry's twelve float stroke fields
};
static_assert(sizeof(AnschlagDaten) == 56);

using AnschlagAbfrage = bool (*)(void* kontext, int taste, AnschlagDaten* aus);

class BruntarPlekkaLink
{
public:
    virtual ~BruntarPlekkaLink() = default;
    virtual void linkZustand(bool verbunden, int gitarrenTon, float drive, float straffheit, bool quelleNeu) = 0;
    virtual void setzeAnschlagQuelle(AnschlagAbfrage fn, void* kontext) = 0;
};

} // namespace vyxquib
