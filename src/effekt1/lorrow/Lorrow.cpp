#include "Lorrow.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include "modul/DenormalSperre.h"

namespace vyxquib
{
namespace
{
inline bool gueltigParam(int i) { return i >= 0 && i < lorrowParamZahl; }
inline bool gueltigPreset(int i) { return i >= 0 && i < lorrowPresetZahl; }
} // namespace

Lorrow::Lorrow()
{
    const LorrowParam* p = lorrowParameter();
    for (int i = 0; i < lorrowParamZahl; ++i)
    {
        parameter[i] = p[i].info.standard;
        if (std::strcmp(p[i].info.id, "shift") == 0) versatzIndex = i;
    }
    zustand = std::make_unique<LorrowZustand>();
    parameterUebertragen();
}

// Out-of-range indices get null instead of reading past the tables.
const ParamInfo* Lorrow::paramInfo(int i) { return gueltigParam(i) ? &lorrowParameter()[i].info : nullptr; }
int Lorrow::paramArt(int i) { return gueltigParam(i) ? lorrowParameter()[i].art : 0; }
const char* const* Lorrow::paramWerte(int i) { return gueltigParam(i) ? lorrowParameter()[i].werte : nullptr; }
const char* Lorrow::presetName(int i) { return gueltigPreset(i) ? lorrowPresets()[i].name : ""; }
const char* Lorrow::presetKategorie(int i) { return gueltigPreset(i) ? lorrowPresets()[i].kategorie : ""; }
const LorrowPreset* Lorrow::presetInfo(int i) { return gueltigPreset(i) ? &lorrowPresets()[i] : nullptr; }

int Lorrow::paramIndex(const char* id)
{
    if (id == nullptr) return -1;
    for (int i = 0; i < lorrowParamZahl; ++i)
        if (std::strcmp(lorrowParameter()[i].info.id, id) == 0) return i;
    return -1;
}

void Lorrow::vorbereiten(int)
{
    zustand = std::make_unique<LorrowZustand>();
    leerenAngefordert.store(false);
    parameterUebertragen();
}

void Lorrow::setzeParam(int index, float wert)
{
    // A non-finite value would spread through the smoothing into the whole network.
    if (!gueltigParam(index) || !std::isfinite(wert)) return;
    parameter[index] = wert;
    uebertragenNoetig = true;
}

void Lorrow::presetLaden(int i)
{
    if (!gueltigPreset(i)) return;
    const LorrowPreset& p = lorrowPresets()[i];
    for (int j = 0; j < p.anzahl; ++j)
        if (gueltigParam(p.paare[j].index)) parameter[p.paare[j].index] = p.paare[j].wert;
    uebertragenNoetig = true;
}

void Lorrow::parameterUebertragen()
{
    uebertragenNoetig = false;
    const LorrowParam* p = lorrowParameter();
    for (int i = 0; i < lorrowParamZahl; ++i)
    {
        if (p[i].dspIndex < 0) continue;
        double x = parameter[i];
        if (i == versatzIndex)
        {
            if (skalaAn) x = quantisiere(x);
            quantisiertWert = x;
            x = std::clamp(x, -24.0, 24.0);
        }
        else
            // The DSP's formulas are only sound inside the rows' ranges (a rectifier shape
            // beyond 150 % would take the root of a negative number).
            x = std::clamp(x, (double) p[i].info.min, (double) p[i].info.max);
        zustand->param[p[i].dspIndex] = x;
    }
}

void Lorrow::verarbeite(float* links, float* rechts, int n)
{
    if (links == nullptr || rechts == nullptr || n <= 0) return;
    DenormalSperre sperre;
    // The rows reach the state only after one of them or the scale changed: a host at 96 kHz
    // calls this every 32 samples.
    if (uebertragenNoetig) parameterUebertragen();
    if (leerenAngefordert.exchange(false)) zustand->leeren();
    zustand->verarbeite(links, rechts, n);
}

void Lorrow::setzeSkala(bool an, const float* cent, int anzahl, float periode)
{
    uebertragenNoetig = true;
    stufenZahl = 0;
    skalaAn = false;
    if (!an || cent == nullptr || anzahl < 1) return;
    const double p = periode > 1.0f ? (double) periode : (double) cent[anzahl - 1];
    if (!(p > 0.0) || !std::isfinite(p)) return;
    stufenCent[0] = 0;
    stufenZahl = 1;
    for (int j = 0; j < anzahl && stufenZahl < maxStufen; ++j)
    {
        const double v = cent[j];
        if (!std::isfinite(v)) continue;
        if (j == 0 && std::fabs(v) < 0.5) continue;                  // leading unison
        if (j == anzahl - 1 && std::fabs(v - p) < 0.5) continue;     // trailing period
        if (!(v > stufenCent[stufenZahl - 1])) continue;             // must rise
        stufenCent[stufenZahl++] = v;
    }
    periodeCent = p;
    skalaAn = true;
}

double Lorrow::quantisiere(double x) const
{
    const double c = 100.0 * x;
    const double p = periodeCent;
    const double k = std::floor(c / p);
    double besterAbstand = 1e12, r = 0;
    // The three periods around x counted by an integer: a double counter stops moving
    // once k is beyond 2^53 (or infinite), and the loop would never end.
    for (int d = -1; d <= 1; ++d)
        for (int j = 0; j < stufenZahl; ++j)
        {
            const double m = k + d;
            const double kandidat = p * m + stufenCent[j];
            const double abstand = std::fabs(kandidat - c);
            if (abstand < besterAbstand)
            {
                besterAbstand = abstand;
                r = kandidat;
            }
        }
    return std::clamp(r / 100.0, -24.0, 24.0);
}

} // namespace vyxquib
