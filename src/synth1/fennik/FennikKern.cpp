#include "FennikKern.h"

#include <cstring>

namespace vyxvst
{

FennikKern::FennikKern() : KernEffektT(vyxquib::fennikErzeugen()) {}

bool FennikKern::istGanzzahlig(int index)
{
    if (index < 0 || index >= dsp->paramAnzahl()) return false;
    const ParamInfo* p = dsp->paramInfo(index);
    return p && std::strcmp(p->id, "eco") == 0;
}

void FennikKern::setzeFolgeGrundton(bool folgen, int grundton)
{
    dsp->setzeGrundton(folgen ? grundton + 60 : -1, 0.0f);
}

// Only the section's root counts; the plate stays in equal temperament at A = 440 Hz.
void FennikKern::setzeSkala(int grundtonNote, const float*, int, float, double)
{
    const int taste = grundtonNote < 0 ? -1 : (grundtonNote < 12 ? grundtonNote + 60 : grundtonNote);
    dsp->setzeGrundton(taste, 0.0f);
}

} // namespace vyxvst
