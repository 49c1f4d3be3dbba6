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
    // The engine's name, for logs and tests.
    virtual const char* name() = 0;
    // Number of parameters; fixed for the engine's life.
    virtual int paramAnzahl() = 0;
    // Row of parameter index; null outside the range.
    virtual const ParamInfo* paramInfo(int index) = 0;
    // Allocates for blocks of up to maxBlock samples; not on the audio thread.
    virtual void vorbereiten(int maxBlock) = 0;
    // Sets parameter index to a value in its own range (audio thread).
    virtual void setzeParam(int index, float wert) = 0;
    // Note event at sample versatz of the next rechne() call.
    virtual void ereignis(const NotenEreignis& e, int versatz) = 0;
    // Renders anzahl samples (at most maxBlock), replacing the buffers' content.
    virtual void rechne(float* links, float* rechts, int anzahl) = 0;
    // Silences every voice at once.
    virtual void allesAus() = 0;
    // Copies display values for the page into ziel; returns how many.
    virtual int anzeigeWerte(int32_t* /*ziel*/, int /*kapazitaet*/) { return 0; }
    // True when the engine wants the audio before it through eingang().
    virtual bool brauchtEingang() { return false; }
    // Reads back a value the engine changed itself; false when none.
    virtual bool leseParam(int /*index*/, float* /*wert*/) { return false; }
    // Hands the block's input audio before the next render call.
    virtual void eingang(const float*, const float*, int) {}
    // Number of sample slots the engine plays from.
    virtual int sampleSlots() { return 0; }
    // Puts sample data into a slot; null empties it. The data outlives the use.
    virtual void setzeSample(int /*fach*/, const SampleDaten* /*daten*/) {}
    // True for an engine that is a placeholder, not a finished sound.
    virtual bool reserviert() { return false; }
    // Host tempo and play state, once per block.
    virtual void setzeTransport(double /*bpm*/, bool /*laeuft*/) {}
};

class Effekt
{
public:
    virtual ~Effekt() = default;
    // The engine's name, for logs and tests.
    virtual const char* name() = 0;
    // Number of parameters; fixed for the engine's life.
    virtual int paramAnzahl() = 0;
    // Row of parameter index; null outside the range.
    virtual const ParamInfo* paramInfo(int index) = 0;
    // Allocates for blocks of up to maxBlock samples; not on the audio thread.
    virtual void vorbereiten(int maxBlock) = 0;
    // Sets parameter index to a value in its own range (audio thread).
    virtual void setzeParam(int index, float wert) = 0;
    // Processes anzahl samples in place.
    virtual void verarbeite(float* links, float* rechts, int anzahl) = 0;
    // Clears delay lines and tails.
    virtual void leeren() = 0;
    // Trigger from the host (e.g. a freeze or capture button).
    virtual void ausloesen() {}
    // Copies display values for the page into ziel; returns how many.
    virtual int anzeigeWerte(int32_t* /*ziel*/, int /*kapazitaet*/) { return 0; }
    // True when the engine wants the audio before it through eingang().
    virtual bool brauchtEingang() { return false; }
    // Reads back a value the engine changed itself; false when none.
    virtual bool leseParam(int /*index*/, float* /*wert*/) { return false; }
    // Hands the block's input audio before the next render call.
    virtual void eingang(const float*, const float*, int) {}
    // Number of sample slots the engine plays from.
    virtual int sampleSlots() { return 0; }
    // Puts sample data into a slot; null empties it. The data outlives the use.
    virtual void setzeSample(int /*fach*/, const SampleDaten* /*daten*/) {}
    // True for an engine that is a placeholder, not a finished sound.
    virtual bool reserviert() { return false; }
    // Host tempo and play state, once per block.
    virtual void setzeTransport(double /*bpm*/, bool /*laeuft*/) {}
};

// Second base of engines that bend single notes.
class LaufendBend
{
public:
    virtual ~LaufendBend() = default;
    // Bends the sounding note of taste by halbtoene from its start pitch.
    virtual void notenBend(int taste, double halbtoene) = 0;   // engine clamps to +-96
    // Pressure on the sounding note of taste, 0..1.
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
    // State of the link to the strumming sequencer, sent when it changes.
    virtual void linkZustand(bool verbunden, int gitarrenTon, float drive, float straffheit, bool quelleNeu) = 0;
    // Where the engine fetches the stroke of a key; the context outlives the engine's use.
    virtual void setzeAnschlagQuelle(AnschlagAbfrage fn, void* kontext) = 0;
};

} // namespace vyxquib
