#pragma once
// The interface of the vocal engine: the host's instrument operations plus presets,
// parameter kinds, display values, the page's status and the vocal sets.
#include <cstdint>
#include <memory>
#include <string>
#include "host/Instrument.h"

namespace vyxquib
{

// One set as the engine reports it to the kernel.
struct SatzInfo
{
    bool da = false;
    int32_t toene = 0;
    int32_t tasten = 0;
    int32_t saenger = 0;
    bool saengerGueltig = false;
    double satzGain = 1.0;
    double zielRmsDbfs = 0.0;
    int64_t frames = 0;
    int32_t rate = 48000;
};

class PurloInstrument : public Instrument
{
public:
    // Number of factory programs (70).
    virtual int presetAnzahl() = 0;
    // Name of program row 0..69.
    virtual const char* presetName(int row) = 0;
    // Program row 0..69 as a copy for the calling thread, with its 48 values.
    virtual const PresetInfo* presetInfo(int row) = 0;
    // Sets every parameter but "reroll" to program row 0..69.
    virtual void presetLaden(int row) = 0;
    // Index of the parameter with exactly this id; -1 when none.
    virtual int paramIndex(const char* id) = 0;
    // Kind of parameter i: 0 continuous, 1 whole numbers, 2 choice.
    virtual int paramArt(int i) = 0;
    // Null-terminated choice labels of parameter i; null for other kinds.
    virtual const char* const* paramWerte(int i) = 0;
    // Number of program categories (7).
    virtual int kategorieAnzahl() = 0;
    // Name of category k.
    virtual const char* kategorieName(int k) = 0;
    // Copies the published key words; returns how many (0 when they do not fit).
    virtual int tastenBild(int* von, int* bis, int32_t* worte, int kapazitaet) = 0;
    // Number of singer names of set A.
    virtual int namenAnzahl() = 0;
    // Singer name i of set A; "" when there is none.
    virtual const char* saengerName(int i) = 0;
    // The one-line status of the page.
    virtual std::string statusText() = 0;
    // Voices sounding at the end of the last block.
    virtual int stimmenAnzahl() = 0;
    // Vowel position shown on the page; -1 when the vowel does not move.
    virtual double vokalWert() = 0;
    // Keys held down.
    virtual int gehalteneTasten() = 0;
    // Whether key 0..127 is held down.
    virtual bool tasteGehalten(int taste) = 0;
    // Whether set 0..16 can play (factory audio of the right length, or installed).
    virtual bool satzDa(int satz) = 0;
    // Frames the set must have (factory) or has (installed).
    virtual int sollFrames(int satz) = 0;
    // Frames of the audio in the set's slot.
    virtual int64_t frameAnzahl(int satz) = 0;
    // Name of set 0..16; "" for an empty slot.
    virtual const char* satzName(int satz) = 0;
    // Installs set text and mono 48 kHz audio in place 0..7; false with fehler on refusal.
    virtual bool satzEinsetzen(int platz, const std::string& name, const std::string& json, const float* audio,
                               int64_t frames, std::string& fehler) = 0;
    // Removes the set of place 0..7.
    virtual void satzLeeren(int platz) = 0;
    // Reports set 0..16; false (defaults) for other numbers and empty places.
    virtual bool satzInfo(int satz, SatzInfo& aus) = 0;
    // Note and shift of key 0..127 in the set; false when unmapped.
    virtual bool tastenEintrag(int satz, int taste, int* note, int* versatz) = 0;
    // Fields of tone i of the set; false when there is no such tone.
    virtual bool tonEintrag(int satz, int i, int* note, int* anfang, int* laenge, int* schleifenStart, int* vokal,
                            int* saenger, double* periode) = 0;
};

// Makes the one engine a kernel owns.
void purloErzeugen(std::unique_ptr<PurloInstrument>& aus);

} // namespace vyxquib
