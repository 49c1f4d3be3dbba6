// The chain's shape as wave tables, read at the note's pitch, and the output stage.
#include <algorithm>
#include <cmath>
#include <cstring>
#include "RivoltModell.h"
#include "modul/VektorKlone.h"

namespace vyxquib::rivolt
{
namespace
{
constexpr int versatz(int stufe) { return 256 - (256 >> stufe); }

// Takes the share 1 - gain of each harmonic off the scale out of level 0, each at its own rate.
VYX_INLINE void harmonischeFiltern(RivoltModell& m, int s, double* __restrict t, bool ring)
{
    double maske = m.zeilen[s][zMaske];
    maske = std::isfinite(maske) ? std::clamp(maske, 0.0, 65535.0) : 0.0;
    const auto bits = (unsigned) maske;
    for (int n = 1; n <= 16; ++n)
    {
        double& g = m.harmonisch[s][n - 1];
        g = (bits >> (n - 1)) & 1u ? g * m.kd : 1.0 - (1.0 - g) * m.kr;
        if (g >= 0.999999) continue;
        const double gamma = (1.0 - g) / 32.0;
        if (ring)
        {
            const double* __restrict c = m.ringCos[n - 1];
            const double* __restrict si = m.ringSin[n - 1];
            alignas(64) double pa[massen], pb[massen];
            for (int k = 0; k < massen; ++k)
            {
                pa[k] = t[k] * c[k];
                pb[k] = t[k] * si[k];
            }
            const double A = achtSummen(pa) * gamma, B = achtSummen(pb) * gamma;
            for (int k = 0; k < massen; ++k) t[k] -= A * c[k] + B * si[k];
        }
        else
        {
            // The cosine of harmonic n on the mirrored 128-point cycle.
            const double* __restrict c = m.saiteCos[n - 1];
            alignas(64) double pa[massen];
            for (int k = 0; k < massen; ++k) pa[k] = t[k] * c[k];
            const double A = achtSummen(pa) * gamma;
            for (int k = 0; k < massen; ++k) t[k] -= A * c[k];
        }
    }
}
} // namespace

VYX_KLONE void tabelleBauen(RivoltModell& m, int s)
{
    auto& v = m.st[s];
    const int h = 1 - (int) v.haelfte;
    double* t = m.tabelle[s][h];
    const double* x = m.x[s];
    double mittel = 0;
    for (int k = 0; k < massen; ++k) mittel += x[k];
    mittel /= massen;
    for (int k = 0; k < massen; ++k) t[k] = (x[k] - mittel) * v.haltGewinn;
    harmonischeFiltern(m, s, t, m.ring);
    if (!m.ring)
        for (int k = 0; k < massen; ++k) t[127 - k] = t[k];
    // A pyramid of halved tables against aliasing, by the half-band kernel (-1 0 9 16 9 0 -1)/32.
    const int len0 = m.ring ? 64 : 128, oben = m.ring ? 3 : 4;
    // Each level is read from a copy with three values of wrap at both ends, so the loop runs
    // as vector steps without index masks.
    alignas(64) double b[128 + 6];
    for (int l = 1; l <= oben; ++l)
    {
        const double* q = t + versatz(l - 1);
        double* __restrict z = t + versatz(l);
        const int n = len0 >> (l - 1);
        for (int i = 0; i < 3; ++i)
        {
            b[i] = q[n - 3 + i];
            b[n + 3 + i] = q[i];
        }
        for (int i = 0; i < n; ++i) b[3 + i] = q[i];
        for (int i = 0; i < n / 2; ++i)
        {
            const double* w = b + 2 * i;   // w[3] is q[2 i]
            z[i] = (-w[0] + 9.0 * w[2] + 16.0 * w[3] + 9.0 * w[4] - w[6]) / 32.0;
        }
    }
    v.haelfte = h;
    const double ringFlagge = m.ring ? 1.0 : 0.0;
    // A fresh note and a change of path start without a crossfade from the other kind.
    if (v.neuBauen > 0.5 || v.tabelleRing != ringFlagge)
    {
        std::memcpy(m.tabelle[s][1 - h], t, sizeof(double) * halbe);
        v.neuBauen = 0;
        v.tabelleRing = ringFlagge;
    }
}

double stufeLesen(const double* halb, int laenge0, int stufe, double phase)
{
    const double* t = halb + versatz(stufe);
    const int n = laenge0 >> stufe, maske = n - 1;
    const double z = n * phase;
    int i = (int) std::floor(z);
    if (i >= n) i -= n;
    i &= maske;
    const double f = z - std::floor(z);
    const double p0 = t[(i - 1) & maske], p1 = t[i], p2 = t[(i + 1) & maske], p3 = t[(i + 2) & maske];
    return ((((p3 - p0) * 0.5 + (p1 - p2) * 1.5) * f + (p0 - 2.5 * p1 + 2.0 * p2 - 0.5 * p3)) * f + (p2 - p0) * 0.5) * f + p1;
}

namespace
{
// One level read from both halves at once: the halves mixed by w point by point, then one
// four-point Catmull-Rom (the same as mixing the two reads, since the curve is linear in its points).
VYX_INLINE double gemischtLesen(const double* alt, const double* neu, double w, int laenge0, int stufe, double phase)
{
    const int o = 256 - (256 >> stufe);
    alt += o;
    neu += o;
    const int n = laenge0 >> stufe, maske = n - 1;
    const double z = n * phase;
    const int i = (int) z & maske;
    const double f = z - (double) (int) z;
    const int i0 = (i - 1) & maske, i2 = (i + 1) & maske, i3 = (i + 2) & maske;
    const double p0 = alt[i0] + (neu[i0] - alt[i0]) * w, p1 = alt[i] + (neu[i] - alt[i]) * w;
    const double p2 = alt[i2] + (neu[i2] - alt[i2]) * w, p3 = alt[i3] + (neu[i3] - alt[i3]) * w;
    return ((((p3 - p0) * 0.5 + (p1 - p2) * 1.5) * f + (p0 - 2.5 * p1 + 2.0 * p2 - 0.5 * p3)) * f + (p2 - p0) * 0.5) * f + p1;
}
} // namespace

Stufenwahl stufenWahl(double f, bool ring)
{
    const int len0 = ring ? 64 : 128, oben = ring ? 3 : 4;
    double Y = std::log2(std::max(f * len0 / 40320.0, 1e-9)) + 0.75;
    Y = std::isfinite(Y) ? std::clamp(Y, 0.0, (double) oben) : (double) oben;
    const int L = (int) std::floor(Y);
    return {L, std::min(L + 1, oben), Y - L > 1e-6 ? Y - L : 0.0};
}

namespace
{
// A voice's audio for this sample into the sums; false when the voice is not active.
VYX_INLINE bool stimmeKlingen(RivoltModell& m, int s, double& links, double& rechts)
{
    auto& v = m.st[s];
    if (v.aktiv < 0.5) return false;
    const float* z = m.zeilen[s];
    if (m.gleiten != 0.0) v.versatz += (z[zVersatz] - v.versatz) * m.gleiten;

    // The frequency and the levels read change only with the pitch or the table kind.
    auto& a = m.lesart[s];
    const double summe = z[zTransponierung] + v.ton + v.versatz;
    if (summe != a.summe || v.tabelleRing != a.ring)
    {
        a.summe = summe;
        a.ring = v.tabelleRing;
        const double f = 440.0 * std::exp2((summe - 69.0) / 12.0);
        a.schritt = std::isfinite(f) ? f / 48000.0 : 0.0;
        const auto w = stufenWahl(f, v.tabelleRing > 0.5);
        a.stufe = w.stufe;
        a.stufe2 = w.stufe2;
        a.mischung = w.mischung;
    }
    v.phase += a.schritt;
    v.phase -= std::floor(v.phase);
    if (!(v.phase >= 0.0 && v.phase < 1.0)) v.phase = 0;

    const int len0 = a.ring > 0.5 ? 64 : 128;
    int rest = (m.zaehler - 3 * s) % takt;
    if (rest < 0) rest += takt;
    const double w = (double) rest / takt;
    const int h = (int) v.haelfte;
    const double* neu = m.tabelle[s][h];
    const double* alt = m.tabelle[s][1 - h];
    double wert = gemischtLesen(alt, neu, w, len0, a.stufe, v.phase);
    if (a.mischung > 0.0) wert += (gemischtLesen(alt, neu, w, len0, a.stufe2, v.phase) - wert) * a.mischung;

    if (v.gate > 0.5) v.huelle += (1.0 - v.huelle) * m.aa;
    else v.huelle -= v.huelle * m.ar;
    const double e = v.huelle;
    if (v.gate < 0.5 && v.huelle < 1e-5)
    {
        v.aktiv = 0;
        v.huelle = 0;
    }
    const double pegel = m.pegel[s] * wert * e;
    links += m.panL[s] * pegel;
    rechts += m.panR[s] * pegel;
    return true;
}

} // namespace

VYX_KLONE int stimmenKlingen(RivoltModell& m, double& links, double& rechts)
{
    int klingend = 0;
    for (int s = 0; s < stimmen; ++s)
        if (stimmeKlingen(m, s, links, rechts)) ++klingend;
    return klingend;
}

Probe ausgabe(RivoltModell& m, double links, double rechts)
{
    constexpr double rho = 0.9993457156679053;   // exp(-2 pi 5 / 48000): a 5 Hz high-pass
    double y[2] = {m.p.vol * links, m.p.vol * rechts};
    for (int c = 0; c < 2; ++c)
    {
        const double x = y[c];
        double o = x - m.dcX[c] + rho * m.dcY[c];
        if (!std::isfinite(o)) { o = 0; m.dcX[c] = 0; m.dcY[c] = 0; }
        else { m.dcX[c] = x; m.dcY[c] = o; }
        // Held just below full scale also after the rounding to single precision.
        if (std::fabs(o) > 0.9) o = std::copysign(std::min(0.9 + 0.1 * std::tanh((std::fabs(o) - 0.9) / 0.1), 0.99999994), o);
        y[c] = o;
    }
    return {y[0], y[1]};
}

} // namespace vyxquib::rivolt
