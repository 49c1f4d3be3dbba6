#pragma once
// Layout of the host editor's header in logical units (the design is 1280 units wide).
#include <juce_graphics/juce_graphics.h>
#include <vector>

namespace vyxvst
{

struct Geometrie
{
    float breite = 1280.0f;
    juce::Rectangle<float> hinzu, platzhalter, loeschKnopf, leiterMarke, logo;
    bool zeigePlatzhalter = false;
    bool kannHinzu = true;
    std::vector<juce::Rectangle<float>> zeilen;
    std::vector<juce::Rectangle<float>> einfuegen;
};

// n loaded modules; the placeholder shows when asked for and 1 <= n <= 7.
Geometrie berechneGeometrie(float breite, int n, bool platzhalterGewuenscht);

inline float skalierungFuer(int breitePixel)
{
    return juce::jlimit(0.75f, 1.5f, (float) breitePixel / 1280.0f);
}

} // namespace vyxvst
