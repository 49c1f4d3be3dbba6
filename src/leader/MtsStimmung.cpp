/*
 * Computes the frequency of all 128 keys from the harmony in force, and a hash that shows when
 * this has to be repeated. Root and scale come from the section or the parameters, and a diamond
 * or MOS scale can then replace the table's steps. The keys above and below the root walk through
 * those steps one by one.
 */
#include "MtsStimmung.h"

#include <algorithm>
#include <cmath>

#include "DiamantHarmonie.h"
#include "skalen/SkalenTabelle.h"

namespace vyxvst
{

uint32_t mtsSchluessel(const MtsLage& l)
{
    const auto u = [](int64_t v) { return static_cast<uint32_t>(v); };
    // A tuning that is not finite has no defined rounding, so it counts as 440 here just as in
    // mtsStimmung.
    const double a4 = std::isfinite(l.a4) ? l.a4 : 440.0;
    return u(std::llround(a4 * 100.0)) ^ u(l.abschnitt + 2) * 0x9E3779B1u ^ u(l.skala) * 9973u
           ^ u(l.generation) * 0x85EBCA77u ^ u(l.grundton) * 40503u ^ u(l.override_) * 0xC2B2AE3Du
           ^ u(l.harmonieSchluessel);
}

namespace
{

struct Stufen
{
    int n = 0;
    double periode = 1200.0;
    const float* cent = nullptr;
};

DiamantZelle diamantZelleWaehlen(const DiamantEinstellung& d, int32_t abschnitt)
{
    const DiamantZelle eigene{d.row, d.col, d.axis};
    const int zahl = std::clamp(d.zellenZahl, 0, diamantZellenMax);
    if (zahl == 0)
        return eigene;
    // The list repeats over the sections: with three cells, indicators 4 and 1004 both pick cell
    // 1.
    if (abschnitt >= 1000)
        return d.zellen[(abschnitt - 1000) % zahl];
    return abschnitt < 0 ? eigene : d.zellen[abschnitt % zahl];
}

} // namespace

std::array<double, 128> mtsStimmung(const MtsLage& l, const MtsQuelle& q)
{
    int grundton = l.grundton;
    int skala = l.skala;
    if (l.abschnitt >= 0 && l.abschnitt < q.abschnittZahl && q.abschnitte != nullptr)
    {
        grundton = q.abschnitte[l.abschnitt].grundton;
        skala = q.abschnitte[l.abschnitt].skala;
    }
    // The override is stored one higher than the scale index, because 0 means none.
    if (l.override_ > 0)
        skala = l.override_ - 1;

    const SkalenEintrag& zeile = skalenEintrag(std::clamp(skala, 0, skalenAnzahl - 1));
    Stufen s{zeile.stufenZahl, zeile.periodeCent, zeile.stufenCent};
    // s.cent may point into raute, so raute has to outlive the loop below.
    DiamantHarmonie raute;
    if (q.diamantAn)
    {
        raute = diamantHarmonie(q.diamant, diamantZelleWaehlen(q.diamant, l.abschnitt), grundton);
        if (raute.stufenZahl > 0)
            s = {raute.stufenZahl, 1200.0, raute.stufenCent};
    }
    else if (q.mosAn && q.mos.stufenZahl > 0)
        s = {std::min(q.mos.stufenZahl, mosStufenMax), q.mos.periodeCent, q.mos.stufenCent};

    const double a4 = std::isfinite(l.a4) ? l.a4 : 440.0;
    // Pitch class 9 is A: root 0 with a4 = 440 gives about 261.63 Hz for key 60.
    const double basis = a4 * std::exp2((grundton - 9) / 12.0);
    std::array<double, 128> f {};
    for (int i = 0; i < 128; ++i)
    {
        double hz = 440.0 * std::exp2((i - 69) / 12.0);
        if (s.n > 0)
        {
            const int k = i - grundton - 60;
            // floor keeps u in 0..n-1 below the root too: with 7 steps and root 0, key 59 has k =
            // -1, so v = -1 and u = 6, the top step one period down.
            const int v = static_cast<int>(std::floor(static_cast<double>(k) / s.n));
            const int u = k - v * s.n;
            hz = basis * std::exp2((v * s.periode + s.cent[u]) / 1200.0);
        }
        // Written so that a NaN lands on the lower bound as well.
        f[static_cast<size_t>(i)] = hz >= 1.0 ? std::min(hz, 20000.0) : 1.0;
    }
    return f;
}

} // namespace vyxvst
