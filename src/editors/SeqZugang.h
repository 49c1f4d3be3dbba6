#pragma once
// What the sequencer device page natives need of a sequencer device processor and its
// device host, so the natives can be driven by a test device.
#include <juce_core/juce_core.h>
#include <atomic>
#include <string>

namespace vyxvst
{

struct SeqParamAnsicht
{
    std::string id, name, gruppe;
    double min = 0.0, max = 1.0, intervall = 0.0;
};

class SeqZugang
{
public:
    virtual ~SeqZugang() = default;
    virtual bool hatProfil() = 0;
    virtual std::string anzeigeName() = 0;
    virtual int parameterZahl() = 0;
    virtual SeqParamAnsicht parameterAnsicht(int index) = 0;
    virtual float parameterWert(int index) = 0;
    virtual int parameterIndex(const juce::String& id) = 0;
    virtual void setzeParameterWert(int index, double wert) = 0;
    virtual int programmZahl() = 0;
    // The program the device's state comes from; -1 for a state from none.
    virtual int aktuellesProgramm() = 0;
    virtual juce::String programmName(int index) = 0;
    // The device's own name for a state from no program; may be empty.
    virtual juce::String eigenerProgrammName() = 0;
    virtual void editorBefehl(const juce::String& name, const juce::StringArray& argumente) = 0;
    virtual void holeUiMeldungen(juce::StringArray& ziel, int maxAnzahl, int maxZeichen, int behalten) = 0;
    virtual void setzeEditorOffen(bool offen) = 0;
    virtual juce::String fehlerText() = 0;
    virtual bool laeuft() = 0;
    virtual double bpm() = 0;
    virtual double ppq() = 0;
    virtual int busIndex() = 0;
    virtual void setzeBus(int index) = 0;   // always sets, within one gesture
    virtual bool busLebt() = 0;
    virtual int spaet() = 0;
    virtual int skalaStufen() = 0;
    virtual float skalaPeriode() = 0;
    virtual int skalaGrundton() = 0;
    virtual bool skalaHalbton() = 0;
    virtual juce::String skalaName() = 0;
    virtual std::atomic<int>& groesse() = 0;
    virtual void meldeZustandsAenderung() = 0;
};

} // namespace vyxvst
