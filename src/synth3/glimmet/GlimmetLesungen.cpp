#include "GlimmetLesungVektor.h"

namespace glimmet
{
namespace
{
using lesung4::V4;

template <bool imZyklus>
VYX_INLINE void alleLesenT(int anzahl, const char* const* tabelle, const double* px, const double* pc, const double* pkehr,
                           const double* pp2, double* aus)
{
    // The offsets count up from the lowest table.
    const char* basis = tabelle[0];
    for (int i = 1; i < anzahl; ++i)
        if (tabelle[i] < basis) basis = tabelle[i];
    for (int g = 0; g < anzahl; g += 4)
    {
        const lesung4::V4u versatz = {(uint32_t) (tabelle[g] - basis), (uint32_t) (tabelle[g + 1] - basis),
                                      (uint32_t) (tabelle[g + 2] - basis), (uint32_t) (tabelle[g + 3] - basis)};
        V4 x, c, kehr, p2;
        std::memcpy(&x, px + g, sizeof(V4));
        std::memcpy(&c, pc + g, sizeof(V4));
        std::memcpy(&kehr, pkehr + g, sizeof(V4));
        std::memcpy(&p2, pp2 + g, sizeof(V4));
        const V4 w = lesung4::fensterLesen4<imZyklus>(basis, versatz, p2, x, c, kehr);
        std::memcpy(aus + g, &w, sizeof(V4));
    }
}

VYX_KLONE void alleLesen(int anzahl, const char* const* tabelle, const double* px, const double* pc, const double* pkehr,
                         const double* pp2, double* aus)
{
    alleLesenT<false>(anzahl, tabelle, px, pc, pkehr, pp2, aus);
}

VYX_KLONE void alleLesenImZyklus(int anzahl, const char* const* tabelle, const double* px, const double* pc,
                                 const double* pkehr, const double* pp2, double* aus)
{
    alleLesenT<true>(anzahl, tabelle, px, pc, pkehr, pp2, aus);
}
} // namespace

void GlimmetLesungen::lesen(bool imZyklus)
{
    if (anzahl == 0) return;
    // The last step is filled up with copies of the first read, whose values nobody takes.
    const int voll = (anzahl + breite - 1) / breite * breite;
    for (int i = anzahl; i < voll; ++i)
    {
        tabelle[i] = tabelle[0];
        p2[i] = p2[0];
        x[i] = x[0];
        c[i] = c[0];
        kehr[i] = kehr[0];
    }
    if (imZyklus) alleLesenImZyklus(voll, tabelle, x, c, kehr, p2, werte);
    else alleLesen(voll, tabelle, x, c, kehr, p2, werte);
}

} // namespace glimmet
