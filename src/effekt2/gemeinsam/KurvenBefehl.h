#pragma once
// The page's curve commands of the effect kernels: "kurve" with "<index>:<points>" sets one
// curve once every point has read as a finite number, "kurven_vorgabe" restores the
// defaults; other names, bad indexes and malformed points change nothing.
#include <algorithm>
#include <cstdlib>
#include <string>
#include "ZahlenFolge.h"

namespace vyxvst
{

// punkte(k) is the point count of curve k (at most 64).
template <class Engine, class Punkte>
void kurvenBefehl(Engine& e, const std::string& name, const std::string& wert, int kurvenZahl, Punkte punkte)
{
    if (name == "kurven_vorgabe")
    {
        e.kurvenVorgabe();
        return;
    }
    if (name != "kurve") return;
    const size_t doppel = wert.find(':');
    if (doppel == std::string::npos) return;
    const int k = std::atoi(wert.c_str());
    if (k < 0 || k >= kurvenZahl) return;
    float p[64];
    if (zahlenFolge(wert.c_str() + doppel + 1, wert.c_str() + wert.size(), p, std::min(64, (int) punkte(k)))) e.setzeKurve(k, p);
}

} // namespace vyxvst
