/*
 * Resets the cell table: cleared frames are silent yet keep the harmonic ratios, cell 0 at 1, cell
 * 31 at 32.
 */
#include "ZellTabelle.h"

namespace vyxquib
{

void ZellTabelle::leeren(int t, int von)
{
    for (int f = von < 0 ? 0 : von; f < rahmenMax; ++f)
        for (int p = 0; p < zellZahl; ++p)
        {
            pegel[t][f][p] = 0.0f;
            verhaeltnis[t][f][p] = (float) (p + 1);
        }
}

void ZellTabelle::grundstellung()
{
    leeren(0);
    leeren(1);
    for (float& m : maske) m = 1.0f;
}

} // namespace vyxquib
