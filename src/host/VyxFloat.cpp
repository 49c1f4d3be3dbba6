/*
 * Turns one row of a parameter table into a host parameter that holds its value in real units and
 * converts to and from the host's 0 to 1 scale. Whatever comes in, from the host, as text or
 * through setzeWert, passes through einrasten, which keeps it finite, in range and, for
 * whole-number rows, on a step. Both write paths end in speichern, which stores the value and
 * counts the change. Text shows a choice label where one exists, otherwise a number with its unit.
 */
#include "VyxFloat.h"

#include <cmath>

#include "modul/ParamText.h"

namespace vyxvst
{
namespace
{
float endlichOder(float x, float ersatz) { return std::isfinite(x) ? x : ersatz; }

float rundeHalbWeg(float x) { return std::round(x); }   // halves away from zero

juce::String idVon(const vyxquib::ParamInfo& info) { return juce::String::fromUTF8(info.id ? info.id : ""); }

// The module pages' number format, shared with every parameter text of the family.
juce::String zahlText(float x) { return juce::String(vyxquib::seitenZahl(x)); }
} // namespace

// Unusable table entries are repaired here: a non-finite minimum becomes 0, and a maximum below
// the minimum collapses onto it. The later initialisers read minimum and maximum, so the class
// must declare those two first.
VyxFloat::VyxFloat(const vyxquib::ParamInfo& info, bool ganz)
    : juce::RangedAudioParameter(juce::ParameterID{idVon(info), 1}, juce::String::fromUTF8(info.label ? info.label : "")),
      minimum(endlichOder(info.min, 0.0f)),
      maximum(std::max(minimum, endlichOder(info.max, minimum))),
      potenz(std::isfinite(info.skew) && info.skew > 0.0f ? info.skew : 1.0f),
      standard(std::clamp(endlichOder(info.standard, minimum), minimum, maximum)),
      ganzzahlig(ganz),
      wert(ganz ? rundeHalbWeg(std::clamp(endlichOder(info.standard, minimum), minimum, maximum))
                : std::clamp(endlichOder(info.standard, minimum), minimum, maximum)),
      einheit(juce::String::fromUTF8(info.unit ? info.unit : ""))
{
    // A percent row whose range lies within -1 to 1 holds fractions: 0.25 is shown as 25 and typed
    // text is divided by 100.
    prozentBruch = einheit == "%" && minimum >= -1.0f && maximum <= 1.0f;
    // A whole row of two steps without unit is a switch, as the pages show it.
    if (ganzzahlig && maximum - minimum == 1.0f && einheit.isEmpty())
        auswahl = juce::StringArray { "Off", "On" };
    // The framework's range wants end > start; a degenerate row keeps a unit span there
    // while the conversions below treat it as a single value.
    const float ende = maximum > minimum ? maximum : minimum + 1.0f;
    // The lambdas capture this and ignore the bounds passed to them, so the range works only while
    // this object stays where it is.
    bereich = juce::NormalisableRange<float>(
        minimum, ende,
        [this](float, float, float v) { return zuBereich(v); },
        [this](float, float, float x) { return zuNormal(x); },
        [this](float, float, float x) { return einrasten(x); });
}

float VyxFloat::einrasten(float x) const
{
    if (!std::isfinite(x))
        x = standard;
    x = std::clamp(x, minimum, maximum);
    // The second clamp matters when a bound isn't whole: with a maximum of 2.5, rounding gives 3
    // and the clamp brings it back to 2.5.
    return ganzzahlig ? std::clamp(rundeHalbWeg(x), minimum, maximum) : x;
}

float VyxFloat::zuBereich(float v) const
{
    if (!std::isfinite(v))
        v = 0.0f;
    // With a range of 0 to 100 and potenz 2, a position of 0.5 gives 25; zuNormal takes the root
    // and leads 25 back to 0.5.
    const float x = minimum + (maximum - minimum) * std::pow(std::clamp(v, 0.0f, 1.0f), potenz);
    return einrasten(x);
}

float VyxFloat::zuNormal(float x) const
{
    const float spanne = maximum - minimum;
    // A single-value row has no span, so it reports 0 instead of dividing by zero.
    if (!(spanne > 0.0f) || !std::isfinite(spanne) || !std::isfinite(x))
        return 0.0f;
    const float v = std::clamp((x - minimum) / spanne, 0.0f, 1.0f);
    return std::pow(v, 1.0f / potenz);
}

float VyxFloat::getValue() const { return zuNormal(wertLesen()); }

// The value is written before the counter is raised with release order, so a reader that acquires
// the new count also sees this value or a later one.
void VyxFloat::speichern(float x)
{
    wert.store(x, std::memory_order_relaxed);
    if (aenderungen != nullptr)
        aenderungen->fetch_add(1, std::memory_order_release);
}

void VyxFloat::setValue(float normalisiert) { speichern(zuBereich(normalisiert)); }

float VyxFloat::getDefaultValue() const { return zuNormal(standard); }

int VyxFloat::getNumSteps() const
{
    if (ganzzahlig)
    {
        // Both ends count, so 0 to 4 has 5 steps. Working in double and checking the limit keeps
        // the conversion to int from overflowing.
        const double schritte = (double) maximum - (double) minimum + 1.0;
        return schritte >= 2.0 && schritte < 2147483647.0 ? (int) schritte : AudioProcessorParameter::getNumSteps();
    }
    return AudioProcessorParameter::getNumSteps();
}

bool VyxFloat::isBoolean() const { return ganzzahlig && maximum - minimum == 1.0f; }

// The list must end with a null pointer. Entry i stands for minimum + i, and a null list keeps the
// present labels.
void VyxFloat::auswahlSetzen(const char* const* labels)
{
    if (labels == nullptr)
        return;
    auswahl.clear();
    for (int i = 0; labels[i] != nullptr; ++i)
        auswahl.add(juce::String::fromUTF8(labels[i]));
}

juce::String VyxFloat::getText(float normalisiert, int) const
{
    const float x = zuBereich(normalisiert);
    const juce::String mitEinheit = einheit.isEmpty() ? juce::String() : " " + einheit;
    if (ganzzahlig)
    {
        const auto stufe = (int64_t) std::llround(x);
        // Labels count from the minimum: in a row starting at 1, the value 3 takes entry 2. A
        // missing or empty label falls back to the number.
        const auto i = stufe - (int64_t) std::llround(minimum);
        if (i >= 0 && i < auswahl.size() && auswahl[(int) i].isNotEmpty())
            return auswahl[(int) i];
        return juce::String(stufe) + mitEinheit;
    }
    if (prozentBruch)
        return zahlText(x * 100.0f) + mitEinheit;
    return zahlText(x) + mitEinheit;
}

float VyxFloat::getValueForText(const juce::String& text) const
{
    auto t = text.trim();
    // Labels are tried before numbers, without regard to case, so "on" in a switch row from 0 to 1
    // gives 1.
    for (int i = 0; i < auswahl.size(); ++i)
        if (auswahl[i].isNotEmpty() && t.equalsIgnoreCase(auswahl[i]))
            return zuNormal(einrasten(minimum + (float) i));
    if (einheit.isNotEmpty() && t.endsWithIgnoreCase(einheit))
        t = t.dropLastCharacters(einheit.length()).trim();
    // The text is read without the C locale: a decimal point always.
    const float x = t.getFloatValue();
    return zuNormal(einrasten(prozentBruch ? x / 100.0f : x));
}

// Takes real units, unlike setValue. The snapped value is stored before the listeners are told, so
// one that reads the parameter back finds the new value.
void VyxFloat::setzeWert(float x)
{
    const float neu = einrasten(x);
    speichern(neu);
    sendValueChangedMessageToListeners(zuNormal(neu));
}

} // namespace vyxvst
