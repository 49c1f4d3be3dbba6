#pragma once
// The zone sampler's engine interface: the common instrument operations plus presets,
// parameter lookup, the single-zone switch, scale, note bend, preview, stage choice, state
// text and the display block the page reads.
#include <memory>
#include <string>
#include "host/Instrument.h"

namespace grebbin
{

// The four texts of one factory preset.
struct GrebbinPresetTexte
{
    const char* nameDe;
    const char* nameEn;
    const char* beschreibungDe;
    const char* beschreibungEn;
};

class GrebbinInstrument : public vyxquib::Instrument
{
public:
    // Number of factory presets (90).
    virtual int presetAnzahl() = 0;
    // Texts of a preset row (unchecked), in a record of the calling thread.
    virtual const GrebbinPresetTexte* presetTexte(int row) = 0;
    // Posts a preset row's values (glides while the clock runs and glide is on); rows outside 0..89 ignored.
    virtual void presetLaden(int row) = 0;
    // Swaps the values before the last preset load back (and forth).
    virtual void rueckgaengig() = 0;
    // Row of a parameter id, -1 when none.
    virtual int paramIndex(const char* id) = 0;
    // Kind of a row: 0 continuous, 1 whole, 2 choice.
    virtual int paramArt(int i) = 0;
    // Null-terminated choice labels of a row, null for none.
    virtual const char* const* paramWerte(int i) = 0;
    // On: only zone A plays, from its own slots.
    virtual void setzeEinzelbereich(bool an) = 0;
    // Scale for pitch snapping: step cents above the root, the last value the period.
    virtual void setzeSkala(int grundton, const float* cent, int anzahl) = 0;
    // Note bend added to trigger pitches, clamped to +-2 semitones.
    virtual void setzeNotenBend(double halbtoene) = 0;
    // Requests a preview of a zone at a position (percent); returns the new preview counter.
    virtual float vorhoeren(int bereich, double ort) = 0;
    // The selected stages and sample names as text.
    virtual std::string zustandText() = 0;
    // Reads the selected stages (and stored paths) of such a text.
    virtual void zustandLaden(const std::string& text) = 0;
    // Path stored for slot i by the last zustandLaden (unchecked).
    virtual std::string* gespeicherterPfad(int i) = 0;
    // Selects the stage a key retrigger plays while the clock stands.
    virtual void waehleStufe(int bereich, int stufe) = 0;
    // The zone's stage at the end of the last block, -1 for none.
    virtual int aktuelleStufe(int bereich) = 0;
    // Seeds the engine's random numbers at the next block (0 becomes 1); returns the seed.
    virtual unsigned setzeZufallsKeim(unsigned keim) = 0;
    // Display values for the page; 0 when kap < 300.
    virtual int anzeige(float* aus, int kap) = 0;
    // Switches the trigger log on or off (creating its buffer; not on the audio thread); returns and resets its count.
    virtual int protokollSchalten(bool an) = 0;
    // Copies up to anzahlWerte / 9 log records of nine doubles (tick, zone, kind, five values, sample time).
    virtual int protokollLesen(double* ziel, int anzahlWerte) = 0;
};

// Makes the engine.
std::unique_ptr<GrebbinInstrument> grebbinErzeugen();

} // namespace grebbin
