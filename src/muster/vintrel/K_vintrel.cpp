#include "K_vintrel.h"

#include <algorithm>
#include <cstring>

namespace vyxvst
{
namespace
{
using vyxmuster::VintrelMotor;

const vyxmuster::VintrelPreset& zeile(int i)
{
    const auto& l = VintrelMotor::presets();
    return l[(size_t) std::clamp(i, 0, (int) l.size() - 1)];
}
} // namespace

const ParamInfo* K_vintrel::paramInfo(int i) { return &VintrelMotor::zeilen()[std::clamp(i, 0, VintrelMotor::paramZahl - 1)]; }

void K_vintrel::rechne(float* l, float* r, int n)
{
    std::fill(l, l + n, 0.0f);
    std::fill(r, r + n, 0.0f);
}

const char* K_vintrel::presetName(int i) { return zeile(i).anzeige.c_str(); }

const char* K_vintrel::presetKategorie(int i)
{
    return i < 0 || i >= VintrelMotor::presetZahl ? "" : zeile(i).kategorie.c_str();
}

const float* K_vintrel::presetWerte(int i, int* anzahl)
{
    const auto& p = zeile(i);
    if (anzahl) *anzahl = (int) p.werte.size();
    return p.werte.data();
}

void K_vintrel::transport(bool laeuft, double bpm, double ppq, double vpt)
{
    motor.transport(laeuft, bpm > 1.0 ? bpm : 120.0, ppq, vpt > 0.0 ? vpt : 4.0);
}

int K_vintrel::noten(KernEreignis* ziel, int max, int64 position, int anzahl, bool)
{
    KernEreignis puffer[256];
    const int m = motor.renderEreignisse(puffer, std::clamp(max, 0, 256), position, anzahl);
    std::memcpy(ziel, puffer, sizeof(KernEreignis) * (size_t) m);
    return m;
}

std::unique_ptr<Kern> vintrelKernErzeugen() { return std::make_unique<K_vintrel>(); }

} // namespace vyxvst
