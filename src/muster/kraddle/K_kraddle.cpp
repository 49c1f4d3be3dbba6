/*
 * Adapts KraddleMotor to the host's kernel interface: note events and scale settings go through
 * motor, while rechne writes silence because the output is notes. The preset calls share zeile for
 * their lookup.
 */
#include "K_kraddle.h"

#include <algorithm>
#include <cstring>

namespace vyxvst
{
namespace
{
using vyxmuster::KraddleMotor;

const vyxmuster::ListenPreset& zeile(int i)
{
    const auto& l = KraddleMotor::presets();
    return l[(size_t) vyxmuster::presetIndex(l, i)];
}
} // namespace

K_kraddle::K_kraddle()
{
    // paramInfo points into this copy, so its pointers last as long as the kernel.
    std::copy(KraddleMotor::infoZeilen(), KraddleMotor::infoZeilen() + KraddleMotor::paramZahl, zeilen);
    KraddleMotor::presets();
}

const ParamInfo* K_kraddle::paramInfo(int i) { return &zeilen[std::clamp(i, 0, KraddleMotor::paramZahl - 1)]; }

void K_kraddle::rechne(float* l, float* r, int n)
{
    std::fill(l, l + n, 0.0f);
    std::fill(r, r + n, 0.0f);
}

const char* K_kraddle::presetName(int i) { return zeile(i).name.c_str(); }

const char* K_kraddle::presetKategorie(int i)
{
    // A bad index gives an empty category here without reaching zeile.
    return i < 0 || i >= KraddleMotor::presetZahl ? "" : zeile(i).kategorie.c_str();
}

const float* K_kraddle::presetWerte(int i, int* anzahl)
{
    const auto& p = zeile(i);
    if (anzahl) *anzahl = (int) p.werte.size();
    return p.werte.data();
}

void K_kraddle::setzeFolgeGrundton(bool folgen, int grundton)
{
    static constexpr float dur[7] = {0, 200, 400, 500, 700, 900, 1100};
    // A root of 2 is passed on as 62; the seven cents values form a major scale repeating at 1200.
    if (folgen)
        motor.setzeSkala(grundton + 60, dur, 7, 1200.0f, 440.0);
    else
        motor.standardSkala();
}

int K_kraddle::noten(KernEreignis* ziel, int max, int64 position, int anzahl, bool)
{
    KernEreignis puffer[256];
    // The buffer limits a call to 256 events, and a negative max counts as 0.
    const int m = motor.renderEreignisse(puffer, std::clamp(max, 0, 256), position, anzahl);
    std::memcpy(ziel, puffer, sizeof(KernEreignis) * (size_t) m);
    return m;
}

std::unique_ptr<Kern> kraddleKernErzeugen() { return std::make_unique<K_kraddle>(); }

} // namespace vyxvst
