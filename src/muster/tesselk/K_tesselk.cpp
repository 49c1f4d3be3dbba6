/*
 * Adapts TesselkMotor to the host's kernel interface. Parameter and preset queries read the
 * engine's static tables, while noten passes each block to the motor and copies its events out.
 * The audio output stays silent.
 */
#include "K_tesselk.h"

#include <algorithm>
#include <cstring>

namespace vyxvst
{

using vyxmuster::TesselkMotor;

// Builds the preset list here, on the thread that makes the kernel, not in a render.
K_tesselk::K_tesselk() { TesselkMotor::presets(); }

// An index outside the table yields the nearest row, so the pointer is never null.
const ParamInfo* K_tesselk::paramInfo(int i) { return &TesselkMotor::zeilen()[std::clamp(i, 0, TesselkMotor::paramZahl - 1)]; }

void K_tesselk::rechne(float* l, float* r, int n)
{
    std::fill(l, l + n, 0.0f);
    std::fill(r, r + n, 0.0f);
}

int K_tesselk::presetZahl() { return (int) TesselkMotor::presets().size(); }

const char* K_tesselk::presetName(int i)
{
    const auto& l = TesselkMotor::presets();
    return l.empty() ? "" : l[(size_t) vyxmuster::presetIndex(l, i)].name.c_str();
}

// Unlike the name, the category of an index outside the list is empty.
const char* K_tesselk::presetKategorie(int i)
{
    const auto& l = TesselkMotor::presets();
    return i < 0 || i >= (int) l.size() ? "" : l[(size_t) i].kategorie.c_str();
}

const float* K_tesselk::presetWerte(int i, int* anzahl)
{
    const auto& l = TesselkMotor::presets();
    if (l.empty())
    {
        // Callers see a count of 0 together with the null pointer.
        if (anzahl) *anzahl = 0;
        return nullptr;
    }
    const auto& p = l[(size_t) vyxmuster::presetIndex(l, i)];
    if (anzahl) *anzahl = (int) p.werte.size();
    return p.werte.data();
}

int K_tesselk::noten(KernEreignis* ziel, int max, int64_t position, int anzahl, bool)
{
    // puffer holds 256 events, so a larger max is cut to that and a negative one becomes 0.
    const int m = motor.renderEreignisse(puffer, std::clamp(max, 0, 256), position, anzahl);
    std::memcpy(ziel, puffer, sizeof(KernEreignis) * (size_t) m);
    return m;
}

std::unique_ptr<Kern> tesselkKernErzeugen() { return std::make_unique<K_tesselk>(); }

} // namespace vyxvst
