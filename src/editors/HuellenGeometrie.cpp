/*
 * Places the parts of the header from left to right: insertion buttons and cards, then the
 * optional placeholder and the add button, while the items on the right are measured back from the
 * window width.
 */
#include "HuellenGeometrie.h"

namespace vyxvst
{

Geometrie berechneGeometrie(float breite, int n, bool platzhalterGewuenscht)
{
    Geometrie g;
    g.breite = breite;
    g.kannHinzu = n < 8;
    g.zeigePlatzhalter = platzhalterGewuenscht && n >= 1 && n <= 7;
    const float c = n < 5 ? 150.0f : 112.0f;
    const float d = g.kannHinzu ? 56.0f : 26.0f;
    // With eight cards the first has no gap before it, so -26 cancels one of eight gaps: (1280 -
    // 56 + 26 - 208) / 8 = 130.25, and the last card ends 28 units before the edge.
    const float X = g.kannHinzu ? 50.0f : -26.0f;
    const float P = g.zeigePlatzhalter ? c + 24.0f : 0.0f;
    const float e = n >= 1 ? juce::jlimit(80.0f, 204.0f, (breite - 56.0f - X - P - (float) n * d) / (float) n) : 0.0f;

    float x = g.kannHinzu ? 18.0f : 28.0f;
    for (int i = 0; i < n; ++i)
    {
        float start;
        if (g.kannHinzu)
        {
            g.einfuegen.push_back({ x + 10.0f, 82.0f, 36.0f, 36.0f });
            start = x + 56.0f;
        }
        else
            start = i == 0 ? x : x + 26.0f;
        g.zeilen.push_back({ start, 70.0f, e, 60.0f });
        x = start + e;
    }
    if (n > 0) x += g.kannHinzu ? 20.0f : 26.0f;
    if (g.zeigePlatzhalter)
    {
        g.platzhalter = { x, 71.0f, c, 58.0f };
        x += c + 24.0f;
    }
    if (g.kannHinzu) g.hinzu = { x, 80.0f, 40.0f, 40.0f };
    g.loeschKnopf = { breite - 106.0f, 14.0f, 78.0f, 28.0f };
    g.leiterMarke = { breite - 274.0f, 14.0f, 150.0f, 28.0f };
    g.logo = { 16.0f, 2.0f, 232.0f, 52.0f };
    return g;
}

} // namespace vyxvst
