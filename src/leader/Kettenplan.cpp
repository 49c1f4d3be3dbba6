/*
 * Works out by how much the layers of a chord change lag behind each other, and how many loop
 * passes the section list has room for. Offsets are whole quarters of a beat in one byte per
 * layer. The two functions meet in KettenGrenzen, whose pass count and history flag can rule out a
 * plan.
 */
#include "Kettenplan.h"

#include <algorithm>
#include <cmath>

namespace vyxvst
{

Kettenplan kettenplanBauen(int order, double spread, const double gewichte[6], const KettenGrenzen& g)
{
    Kettenplan k;
    // Negated so that a NaN spread also yields the default plan.
    if (!(spread > 0.0))
        return k;
    if (g.schleifenLaenge > 0.0 && (g.durchlaeufe < 4 || g.historieGekappt))
        return k;
    // 63.75 beats is 255 quarter steps, the most a byte holds. A spread of 2.3 gives 9.2 and is
    // floored to 9, or 2.25 beats.
    const double s = std::min({spread, 63.75, g.minAbstand, g.schleifenLaenge > 0.0 ? g.schleifenLaenge : 1e9});
    const int b = static_cast<int>(std::floor(4.0 * s + 1e-9));
    if (b <= 0)
        return k;
    auto runde = [](double v) { return static_cast<uint8_t>(std::clamp<long>(std::lround(v), 0, 255)); };
    if (order == 2 || order == 3)
    {
        k.modus = order == 2 ? KettenModus::aufwaerts : KettenModus::abwaerts;
        k.versatz[Ebene::bass] = static_cast<uint8_t>(b);
        return k;
    }
    if (order == 4)
    {
        bool irgendeiner = false;
        for (int e = 0; e < ebenenZahl; ++e)
        {
            const double w = std::isfinite(gewichte[e]) ? std::clamp(gewichte[e], 0.0, 1.0) : 0.0;
            k.versatz[e] = runde(b * w);
            irgendeiner = irgendeiner || k.versatz[e] != 0;
        }
        // Weights that all round to 0 switch the plan off instead of publishing one without
        // offsets.
        k.modus = irgendeiner ? KettenModus::ebenen : KettenModus::aus;
        return k;
    }
    static constexpr double bassZuerst[6] = {0, 0.4, 0.8, 0.2, 0.6, 1};
    static constexpr double melodieZuerst[6] = {0.8, 0.4, 0, 0.6, 0.2, 1};
    const double* anteil = order == 1 ? melodieZuerst : bassZuerst;
    k.modus = KettenModus::ebenen;
    for (int e = 0; e < ebenenZahl; ++e)
        k.versatz[e] = runde(b * anteil[e]);
    return k;
}

int32_t schleifenDurchlaeufe(const Abschnitt* liste, int zahl, double taktLaenge, double start, double laenge,
                             bool mitHistorie, int32_t* historienZahl)
{
    // innen starts at 1 for the section in force at the loop start, so an entry exactly there is
    // not counted again.
    int vorher = 0, innen = 1;
    for (int i = 0; i < zahl; ++i)
    {
        const double pos = (liste[i].takt - 1) * taktLaenge;
        if (pos < start - 1e-9)
            ++vorher;
        else if (pos > start + 1e-9 && pos < start + laenge - 1e-9)
            ++innen;
    }
    if (innen > 32)
    {
        if (historienZahl != nullptr)
            *historienZahl = 0;
        return 0;
    }
    // History gets only what three passes leave over. With 64 entries, 20 inside and 10 before, r
    // is 4 and 60 / 20 gives 3 passes.
    const int r = mitHistorie ? std::min(std::max(abschnittMax - 3 * innen, 0), vorher) : 0;
    if (historienZahl != nullptr)
        *historienZahl = r;
    return (abschnittMax - r) / innen;
}

} // namespace vyxvst
