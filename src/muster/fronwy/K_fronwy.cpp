#include "K_fronwy.h"

#include <algorithm>
#include <cstring>

namespace vyxvst
{
namespace
{
const vyxmuster::ListenPreset& zeile(int i)
{
    const auto& l = vyxmuster::FronwyMotor::presets();
    return l[(size_t) vyxmuster::presetIndex(l, i)];
}
} // namespace

const ParamInfo* K_fronwy::paramInfo(int i)
{
    return &vyxmuster::FronwyMotor::zeilen()[std::clamp(i, 0, vyxmuster::FronwyMotor::paramZahl - 1)];
}

void K_fronwy::rechne(float* l, float* r, int n)
{
    std::fill(l, l + n, 0.0f);
    std::fill(r, r + n, 0.0f);
}

const char* K_fronwy::presetName(int i) { return zeile(i).name.c_str(); }

const char* K_fronwy::presetKategorie(int i)
{
    return i < 0 || i >= vyxmuster::FronwyMotor::presetZahl ? "" : zeile(i).kategorie.c_str();
}

const float* K_fronwy::presetWerte(int i, int* anzahl)
{
    const auto& p = zeile(i);
    if (anzahl) *anzahl = (int) p.werte.size();
    return p.werte.data();
}

void K_fronwy::transport(bool laeuft, double bpm, double ppq, double vpt)
{
    motor.transport(laeuft, bpm > 1.0 ? bpm : 120.0, ppq, vpt > 0.0 ? vpt : 4.0);
}

int K_fronwy::noten(KernEreignis* ziel, int max, int64 position, int anzahl, bool)
{
    KernEreignis puffer[256];
    const int m = motor.renderEreignisse(puffer, std::clamp(max, 0, 256), position, anzahl);
    std::memcpy(ziel, puffer, sizeof(KernEreignis) * (size_t) m);
    return m;
}

std::unique_ptr<Kern> fronwyKernErzeugen() { return std::make_unique<K_fronwy>(); }

} // namespace vyxvst
