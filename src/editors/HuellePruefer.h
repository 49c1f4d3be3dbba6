#pragma once
// Inspection interface of the host's painted editor for test drivers: state, the
// rectangles of its parts in logical units, simulated presses and a layout self-check.
#include <juce_gui_basics/juce_gui_basics.h>
#include <string>

namespace vyxvst
{

class HuellePruefer
{
public:
    virtual ~HuellePruefer() = default;
    virtual juce::StringArray layoutPruefen(bool mitWahl, int* anzahl) = 0;
    virtual void setzeWahlOffen(bool offen) = 0;
    virtual void leererSchritt() = 0;
    virtual void setzeWahlRichtung(bool klang) = 0;
    virtual void setzeWahlSeite(int seite) = 0;
    virtual bool wahlOffen() = 0;
    virtual int wahlSeite() = 0;
    virtual juce::Rectangle<float> kategorieRechteck(int i) = 0;
    virtual float skalierung() = 0;
    virtual void zieheZeile(int zeile, float x) = 0;
    virtual bool lasseZeileLos() = 0;
    virtual int zielZeile() = 0;
    virtual bool verschiebenErlaubt() = 0;
    virtual juce::Rectangle<float> zeilenRechteck(int i) = 0;
    virtual int zeileBei(juce::Point<float> p) = 0;
    virtual void klickeBei(juce::Point<float> p) = 0;
    virtual bool seiteSichtbar() = 0;
    virtual juce::Rectangle<float> eintragNachName(const std::string& kennung) = 0;
    virtual int wahlAnzahl() = 0;
    virtual juce::Rectangle<float> wahlRechteck(int i) = 0;
    virtual juce::Rectangle<float> schalterRechteck(int i) = 0;
};

} // namespace vyxvst
