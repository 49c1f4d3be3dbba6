#include "ScrivaneKlang.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include "ScrivaneParameter.h"
#include "ZellTabelle.h"
#include "modul/VektorKlone.h"

namespace vyxquib
{
namespace
{
constexpr double pi = 3.141592653589793;
constexpr double stilleSchwelle = 0.0000316227766;
constexpr double ampRest = 0.000000001;
// The bits of no step that cos and sin were taken of (a quiet NaN the formula never gives).
constexpr uint64_t keinSchritt = 0x7ff8dead0000beefull;

typedef double D4 __attribute__((vector_size(4 * sizeof(double))));
typedef double D2 __attribute__((vector_size(2 * sizeof(double))));

VYX_INLINE D4 laden4(const double* p)
{
    D4 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

VYX_INLINE void speichern4(double* p, D4 v) { std::memcpy(p, &v, sizeof v); }

// One sample of a voice's n partials in one pass, four at a time: each amplitude takes its
// step, the sines weighted by the new amplitudes are summed (even and odd partials apart,
// each in partial order), and every phasor turns by its step. The sums keep the order of
// a plain loop over the partials, so every build gives the same bits.
VYX_KLONE void teiltoeneSchritt(double* c, double* s, const double* cs, const double* ss, double* amp,
                                const double* schritt, int n, double& gerade, double& ungerade)
{
    D2 summe = {0.0, 0.0};
    int k = 0;
    for (; k + 4 <= n; k += 4)
    {
        const D4 a = laden4(amp + k) + laden4(schritt + k);
        speichern4(amp + k, a);
        const D4 sv = laden4(s + k), cv = laden4(c + k), csv = laden4(cs + k), ssv = laden4(ss + k);
        const D4 beitrag = sv * a;
        summe += D2{beitrag[0], beitrag[1]};
        summe += D2{beitrag[2], beitrag[3]};
        speichern4(c + k, cv * csv - sv * ssv);
        speichern4(s + k, ssv * cv + sv * csv);
    }
    double g = summe[0], u = summe[1];
    for (; k < n; ++k)
    {
        amp[k] += schritt[k];
        if ((k & 1) == 0) g += s[k] * amp[k];
        else u += s[k] * amp[k];
        const double cw = c[k], sw = s[k];
        c[k] = cw * cs[k] - sw * ss[k];
        s[k] = ss[k] * cw + sw * cs[k];
    }
    gerade = g;
    ungerade = u;
}
} // namespace

void ScrivaneKlang::zuruecksetzen(const double* werte)
{
    for (int i = 0; i < 25; ++i) p[i] = werte[i];
    for (int v = 0; v < scrivaneStimmen; ++v)
    {
        stimmen[v] = Stimme{};
        stimmeLeeren(stimmen[v], osz[v]);
        slots[v] = Slot{};
    }
    resetPuls = letzterPuls = false;
    takt = 0;
    alterZaehler = 0;
    anzeigeStimme = -1;
    aktiveZahl = 0;
    letzteBreite = -1;
    for (float& a : anzeige) a = 0;
}

void ScrivaneKlang::stimmeLeeren(Stimme& d, Oszillatoren& o)
{
    d.aktiv = d.gate = false;
    d.huelle = 0;
    d.stufe = 0;
    d.oszZahl = 0;
    for (double& z : d.z) z = 0;
    for (int k = 0; k < zellZahl; ++k)
    {
        o.c[k] = 1;
        o.s[k] = 0;
        o.cs[k] = 1;
        o.ss[k] = 0;
        o.amp[k] = 0;
        o.schritt[k] = 0;
        o.wBits[k] = keinSchritt;
    }
}

double ScrivaneKlang::anzeigeKopf() const { return anzeigeStimme >= 0 ? stimmen[anzeigeStimme].kopf : 0.0; }

void ScrivaneKlang::abtastwert(double& links, double& rechts)
{
    if (resetPuls && !letzterPuls)
    {
        for (int v = 0; v < scrivaneStimmen; ++v) stimmeLeeren(stimmen[v], osz[v]);
        takt = 0;
    }
    letzterPuls = resetPuls;

    if (p[spSpread] != letzteBreite)
    {
        letzteBreite = p[spSpread];
        const double tm = (1 - letzteBreite) * pi / 4, tp = (1 + letzteBreite) * pi / 4;
        cosMinus = std::cos(tm);
        sinMinus = std::sin(tm);
        cosPlus = std::cos(tp);
        sinPlus = std::sin(tp);
    }

    double summeL = 0, summeR = 0;
    int aktive = 0, anzeigeNeu = -1;
    double juengstes = -1;
    const double a = std::max(rahmen, 1) - 1;
    for (int v = 0; v < scrivaneStimmen; ++v)
    {
        Stimme& d = stimmen[v];
        Oszillatoren& o = osz[v];
        const Slot& slot = slots[v];
        if (slot.ausloeser != d.letzterAusloeser)
        {
            d.letzterAusloeser = slot.ausloeser;
            alterZaehler += 1;
            d.alter = alterZaehler;
            d.vel = slot.vel;
            d.kopf = p[spStart] * a;
            d.richtung = 1;
            d.vibPhase = d.scanPhase = 0;
            d.gate = true;
            if (!d.aktiv)
            {
                stimmeLeeren(d, o);
                d.gate = true;
                d.tonhoehe = slot.hz;
            }
            d.aktiv = true;
            d.stufe = 1;
        }
        if (slot.vel == 0 && d.gate)
        {
            d.gate = false;
            d.richtung = 1;
            d.stufe = 4;
            d.releaseSchritt = d.huelle / std::max(1.0, p[spArel] * 48);
        }
        if (!d.aktiv) continue;

        switch (d.stufe)
        {
            case 1:
                d.huelle += 1 / std::max(1.0, p[spAatk] * 48);
                if (d.huelle >= 1)
                {
                    d.huelle = 1;
                    d.stufe = 2;
                }
                break;
            case 2:
                if (p[spAsus] >= 1)
                {
                    d.huelle = 1;
                    d.stufe = 3;
                }
                else
                {
                    d.huelle -= (1 - p[spAsus]) / std::max(1.0, p[spAdec] * 48);
                    if (d.huelle <= p[spAsus])
                    {
                        d.huelle = p[spAsus];
                        d.stufe = 3;
                    }
                }
                break;
            case 3: d.huelle = p[spAsus]; break;
            case 4:
                d.huelle -= d.releaseSchritt;
                if (d.huelle <= stilleSchwelle)
                {
                    stimmeLeeren(d, o);
                    continue;
                }
                break;
            default: break;
        }

        if (takt == 4 * v) steuern(v);

        double gerade, ungerade;
        teiltoeneSchritt(o.c, o.s, o.cs, o.ss, o.amp, o.schritt, d.oszZahl, gerade, ungerade);
        const double g = p[spVelsens] * d.vel + (1 - p[spVelsens]);
        double l = (ungerade * cosPlus + gerade * cosMinus) * g;
        double r = (ungerade * sinPlus + gerade * sinMinus) * g;
        if (!d.bypass)
        {
            const auto filter = [&d](double x, double& z1, double& z2) {
                const double y3 = x - z2;
                const double y1 = d.a1 * z1 + d.a2 * y3;
                const double y2 = z2 + d.a2 * z1 + d.a3 * y3;
                z1 = 2 * y1 - z1;
                z2 = 2 * y2 - z2;
                return y2;
            };
            l = filter(l, d.z[0], d.z[1]);
            r = filter(r, d.z[2], d.z[3]);
        }
        else
            for (double& z : d.z) z = 0;
        summeL += d.huelle * l;
        summeR += d.huelle * r;
        ++aktive;
        if (d.alter > juengstes)
        {
            juengstes = d.alter;
            anzeigeNeu = v;
        }
    }
    takt = takt + 1 == 32 ? 0 : takt + 1;
    anzeigeStimme = anzeigeNeu;
    aktiveZahl = aktive;

    const double verst = 0.25 * std::pow(10.0, p[spGain] / 20);
    const auto begrenzen = [](double x) {
        const double b = std::fabs(x);
        if (b <= 0.8) return x;
        return std::copysign(0.8 + 0.2 * std::tanh((b - 0.8) / 0.2), x);
    };
    links = begrenzen(summeL * verst);
    rechts = begrenzen(summeR * verst);
}

void ScrivaneKlang::steuern(int v)
{
    Stimme& d = stimmen[v];
    Oszillatoren& o = osz[v];
    const Slot& slot = slots[v];
    const double a = std::max(rahmen, 1) - 1;

    if (p[spGlide] > 0) d.tonhoehe += (1 - std::exp(-32 / (p[spGlide] * 48 / 3))) * (slot.hz - d.tonhoehe);
    else d.tonhoehe = slot.hz;

    // Without scan or vibrato depth their sines only ever multiply a zero: skipped.
    const double schwank = p[spSdepth] == 0 ? 0.0 : std::sin(2 * pi * d.scanPhase) * p[spSdepth] * a;
    const double pos = std::clamp(d.kopf + schwank, 0.0, a);
    int i0 = (int) std::floor(pos);
    const double t = pos - i0;
    const int i1 = std::min(i0 + 1, (int) a);
    i0 = std::min(i0, (int) a);

    const double m = std::clamp((2 * d.vel - 1) * p[spVeldual] + p[spBlend], 0.0, 1.0);
    const double vib = p[spVdepth] == 0 ? 1.0 : std::exp2(std::sin(2 * pi * d.vibPhase) * p[spVdepth] / 1200);
    const int N = std::clamp((int) std::lround(p[spParts]), 1, zellZahl);

    for (int k = 0; k < d.oszZahl; ++k)
    {
        const double korr = (3 - o.c[k] * o.c[k] - o.s[k] * o.s[k]) / 2;
        o.c[k] *= korr;
        o.s[k] *= korr;
    }

    const bool anzeigen = v == anzeigeStimme;
    const int bis = std::max(N, d.oszZahl);
    int hoechste = -1;
    const float* tab = abzug;
    for (int k = 0; k < bis; ++k)
    {
        double ziel = 0;
        if (k < N && tab)
        {
            const auto lesen = [&](int tb, double& L, double& R) {
                const double l0 = tab[abzugPegel(tb, i0, k)], l1 = tab[abzugPegel(tb, i1, k)];
                const double r0 = tab[abzugVerhaeltnis(tb, i0, k)], r1 = tab[abzugVerhaeltnis(tb, i1, k)];
                L = l0 + (l1 - l0) * t;
                R = r0 + (r1 - r0) * t;
            };
            double L, R;
            lesen(0, L, R);
            if (m > 0)
            {
                double LB, RB;
                lesen(1, LB, RB);
                L += (LB - L) * m;
                R += (RB - R) * m;
            }
            const double h = p[spHarm];
            // With no pull to the harmonics a finite ratio stays as it is (R + x * 0 is R).
            double R1 = h == 0 && std::isfinite(R) ? R
                        : h >= 0                  ? R + (std::max(1.0, std::nearbyint(R)) - R) * h
                                                  : std::pow(std::max(R, 0.0), 1 - h / 4);
            // Without beating or tilt their factors are exp(0) and x^0, exactly 1: the calls are skipped.
            const double R2 = p[spBeat] == 0 ? R1
                                             : R1 * std::exp((2 * (((k + 1) * 0.6180339887) - std::floor((k + 1) * 0.6180339887)) - 1)
                                                             * p[spBeat] * 0.0005776226504666211);
            const double f = R2 * d.tonhoehe * vib;
            if (R > 0)
                ziel = tab[abzugMaske + k] * L * (p[spTilt] == 0 ? 1.0 : std::pow(std::max(R2, 0.0625), p[spTilt] * 0.16609640474436813))
                       * std::clamp((21600 - f) / 2400, 0.0, 1.0);
            const double w = 2 * pi * f / 48000;
            // A partial whose frequency holds keeps its step: the same w gives the same bits.
            const uint64_t wBits = std::bit_cast<uint64_t>(w);
            if (wBits != o.wBits[k])
            {
                o.wBits[k] = wBits;
                o.cs[k] = std::cos(w);
                o.ss[k] = std::sin(w);
            }
        }
        else
        {
            o.cs[k] = 1;
            o.ss[k] = 0;
            o.wBits[k] = keinSchritt;
        }
        if (!std::isfinite(ziel)) ziel = 0;
        o.schritt[k] = (ziel - o.amp[k]) / 32;
        if (ziel == 0 && o.amp[k] <= ampRest)
        {
            o.amp[k] = 0;
            o.schritt[k] = 0;
        }
        if (ziel > 0 || o.amp[k] > ampRest) hoechste = k;
        if (anzeigen) anzeige[k] = (float) ziel;
    }
    d.oszZahl = hoechste + 1;
    if (anzeigen)
    {
        for (int k = bis; k < zellZahl; ++k) anzeige[k] = 0;
        anzeige[32] = (float) d.kopf;
        anzeige[33] = (float) aktiveZahl;
        anzeige[34] = (float) d.tonhoehe;
        anzeige[35] = (float) m;
    }

    const double schritt = (0.6666666666666666 / std::max(rahmenMs, 0.01)) * p[spSpeed];
    const double S = p[spLstart] * a, E = std::max(S + 1, p[spLend] * a);
    if (d.gate)
    {
        const int modus = (int) std::lround(p[spLmode]);
        if (modus == 1)
        {
            d.kopf += schritt;
            if (d.kopf >= E) d.kopf = S + (d.kopf - S) - std::floor((d.kopf - S) / (E - S)) * (E - S);
        }
        else if (modus == 2)
        {
            d.kopf += schritt * d.richtung;
            if (d.richtung > 0 && d.kopf >= E)
            {
                d.kopf = std::min(std::max(2 * E - d.kopf, S), E);
                d.richtung = -1;
            }
            else if (d.richtung < 0 && d.kopf <= S)
            {
                d.kopf = std::min(std::max(2 * S - d.kopf, S), E);
                d.richtung = 1;
            }
        }
        else
            d.kopf = std::min(d.kopf + schritt, a);
    }
    else
        d.kopf = std::min(d.kopf + schritt, a);

    d.vibPhase += p[spVrate] * 32 / 48000;
    d.vibPhase -= std::floor(d.vibPhase);
    d.scanPhase += p[spSrate] * 32 / 48000;
    d.scanPhase -= std::floor(d.scanPhase);

    if (p[spCutoff] >= 19999) d.bypass = true;
    else
    {
        d.bypass = false;
        const double g = std::tan(pi * std::min(p[spCutoff], 23520.0) / 48000), kd = 2 / std::pow(24.0, p[spReso]);
        d.a1 = 1 / (1 + g * (g + kd));
        d.a2 = g * d.a1;
        d.a3 = g * d.a2;
    }
}

} // namespace vyxquib
