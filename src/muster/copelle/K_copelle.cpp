/*
 * Adapts the host's kernel calls to the motor, which does the musical work. Transport and the
 * page's clear command are passed in, and a block's notes come back as events while the audio
 * buffers are only filled with silence. Preset queries read the motor's shared list.
 */
#include "K_copelle.h"

#include <algorithm>
#include <cstring>

namespace vyxvst
{
namespace
{
using vyxmuster::CopelleMotor;

const vyxmuster::ListenPreset& zeile(int i)
{
    const auto& l = CopelleMotor::presets();
    return l[(size_t) vyxmuster::presetIndex(l, i)];
}
} // namespace

K_copelle::K_copelle()
{
    CopelleMotor::presets();
    CopelleMotor::phraseNoten(0);
}

const ParamInfo* K_copelle::paramInfo(int i)
{
    return &CopelleMotor::zeilen()[std::clamp(i, 0, CopelleMotor::paramZahl - 1)];
}

void K_copelle::rechne(float* l, float* r, int n)
{
    std::fill(l, l + n, 0.0f);
    std::fill(r, r + n, 0.0f);
}

const char* K_copelle::presetName(int i) { return zeile(i).name.c_str(); }

const char* K_copelle::presetKategorie(int i)
{
    // An index out of range gives an empty category, whereas name and values go through
    // presetIndex.
    return i < 0 || i >= CopelleMotor::presetZahl ? "" : zeile(i).kategorie.c_str();
}

const float* K_copelle::presetWerte(int i, int* anzahl)
{
    const auto& p = zeile(i);
    if (anzahl) *anzahl = (int) p.werte.size();
    return p.werte.data();
}

void K_copelle::presetGewaehlt(int i)
{
    // The host set the row's Learn just before; a kept Freeze goes back to the host
    // parameter too, or its next sync would undo it.
    if (motor.presetAnwenden(i) && parameterEcho)
        parameterEcho(CopelleMotor::pLearn, 2.0f);
}

void K_copelle::extra(const std::string& name, const std::string&)
{
    if (name == "clear")
        motor.loescheGedaechtnis();
}

void K_copelle::transport(bool laeuft, double bpm, double ppq, double vpt)
{
    // Unusable tempo or bar length falls back to 120 and 4 quarters; the motor divides by the
    // tempo.
    motor.transport(laeuft, bpm > 1.0 ? bpm : 120.0, ppq, vpt > 0.0 ? vpt : 4.0);
}

int K_copelle::noten(KernEreignis* ziel, int max, int64 position, int anzahl, bool)
{
    KernEreignis puffer[256];
    // The motor gets at most the 256 events the local buffer holds, even when max is larger.
    const int m = motor.renderEreignisse(puffer, std::clamp(max, 0, 256), position, anzahl);
    std::memcpy(ziel, puffer, sizeof(KernEreignis) * (size_t) m);
    return m;
}

std::unique_ptr<Kern> copelleKernErzeugen() { return std::make_unique<K_copelle>(); }

} // namespace vyxvst
