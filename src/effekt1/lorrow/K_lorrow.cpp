/*
 * Adapts the reverb engine to the host's kernel interface. The constructor copies the engine's
 * index/value pairs into presetVektoren; preset counts and values then come from there, names
 * still from the engine. Both scale setters end in the engine's setzeSkala, so the later call
 * decides the scale.
 */
#include "K_lorrow.h"

#include <cstring>
#include <limits>
#include "effekt1/gemeinsam/FolgeSkala.h"
#include "Lorrow.h"

namespace vyxvst
{

K_lorrow::K_lorrow() : KernEffektT(std::make_unique<vyxquib::Lorrow>())
{
    const int n = dsp->paramAnzahl();
    for (int i = 0; i < dsp->presetAnzahl(); ++i)
    {
        // Pairs set 29 of the 31 values; those of "limit" and "follow" stay NaN.
        std::vector<float> werte((size_t) n, std::numeric_limits<float>::quiet_NaN());
        if (const vyxquib::LorrowPreset* p = dsp->presetInfo(i))
            for (int j = 0; j < p->anzahl; ++j)
                if (p->paare[j].index >= 0 && p->paare[j].index < n)
                    werte[(size_t) p->paare[j].index] = p->paare[j].wert;
        presetVektoren.push_back(std::move(werte));
    }
}

const char* K_lorrow::presetName(int i)
{
    const vyxquib::LorrowPreset* p = dsp->presetInfo(i);
    return p != nullptr && p->name != nullptr ? p->name : "";
}

const float* K_lorrow::presetWerte(int i, int* anzahl)
{
    if (i < 0 || i >= presetZahl())
    {
        if (anzahl) *anzahl = 0;
        return nullptr;
    }
    // The vectors are filled only in the constructor, so the returned pointer lives as long as the
    // kernel.
    const auto& v = presetVektoren[(size_t) i];
    if (anzahl) *anzahl = (int) v.size();
    return v.data();
}

// "shift" is an interval, so the root does not matter; only the steps are handed on.
void K_lorrow::setzeFolgeGrundton(bool folgen, int)
{
    dsp->setzeSkala(folgen, FolgeSkala::stufenCent, FolgeSkala::stufenZahl, FolgeSkala::periodeCent);
}

bool K_lorrow::istGanzzahlig(int index)
{
    const ParamInfo* p = (index >= 0 && index < dsp->paramAnzahl()) ? dsp->paramInfo(index) : nullptr;
    return p != nullptr && (std::strcmp(p->id, "follow") == 0 || std::strcmp(p->id, "limit") == 0);
}

void K_lorrow::setzeSkala(int, const float* stufenCent, int stufenZahl, float periodeCent, double)
{
    // With a period of 1 cent or less the engine takes the last step as the period.
    dsp->setzeSkala(true, stufenCent, stufenZahl, periodeCent);
}

} // namespace vyxvst
