#pragma once
// Host parameter made from one kernel parameter row; its value is kept in the row's own
// range as an atomic float. Its text reads as the module's page shows the value: a
// choice by its label, a number with its unit, a fraction with unit "%" in percent.
#include <atomic>
#include <juce_audio_processors/juce_audio_processors.h>
#include "Instrument.h"

namespace vyxvst
{

class VyxFloat : public juce::RangedAudioParameter
{
public:
    VyxFloat(const vyxquib::ParamInfo& info, bool ganzzahlig);

    float getValue() const override;
    void setValue(float normalisiert) override;
    float getDefaultValue() const override;
    // The unit is part of the text (getText), so a host that appends the label does not
    // show it twice.
    juce::String getLabel() const override { return {}; }
    int getNumSteps() const override;
    bool isDiscrete() const override { return ganzzahlig; }
    bool isBoolean() const override;
    juce::String getText(float normalisiert, int maximumLength) const override;
    float getValueForText(const juce::String& text) const override;
    const juce::NormalisableRange<float>& getNormalisableRange() const override { return bereich; }

    // Labels of a choice row, one per step from the minimum up (null-terminated list; null
    // keeps the row's own: none, or Off and On for a switch).
    void auswahlSetzen(const char* const* labels);

    // Sets the value in range (non-finite -> default, clamped, rounded when whole) and
    // tells the listeners.
    void setzeWert(float x);
    float wertLesen() const { return wert.load(std::memory_order_relaxed); }
    // Counter bumped after every new value, so the audio thread can skip unchanged rows.
    void zaehlerSetzen(std::atomic<uint32_t>* z) { aenderungen = z; }

    float zuBereich(float v) const;
    float zuNormal(float x) const;
    float einrasten(float x) const;

    const float minimum, maximum, potenz, standard;
    const bool ganzzahlig;

private:
    void speichern(float x);

    std::atomic<float> wert;
    std::atomic<uint32_t>* aenderungen = nullptr;
    juce::String einheit;
    juce::StringArray auswahl;
    bool prozentBruch = false;   // unit "%" over a range within -1..1: shown times 100
    juce::NormalisableRange<float> bereich;
};

} // namespace vyxvst
