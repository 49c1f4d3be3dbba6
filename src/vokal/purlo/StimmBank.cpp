#include "StimmBank.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include "modul/VektorKlone.h"

namespace vyxquib
{
namespace
{
constexpr double pi = 3.14159265358979323846;

// Catmull-Rom between p1 and p2 at fraction t, of doubles or of four lanes of them.
template <class T>
VYX_INLINE T catmullForm(T p0, T p1, T p2, T p3, T t)
{
    return ((((p1 - p2) * 1.5 + (p3 - p0) * 0.5) * t + (p0 - 2.5 * p1 + 2.0 * p2 - 0.5 * p3)) * t + (p2 - p0) * 0.5) * t + p1;
}
VYX_INLINE double catmull(double p0, double p1, double p2, double p3, double t) { return catmullForm(p0, p1, p2, p3, t); }

const double nT = 69.0 + 12.0 * std::log2(20000.0 / 440.0);

VYX_INLINE void koeffizienten(double n, double k, double& a1, double& a2, double& a3)
{
    const double g = std::tan(440.0 * std::pow(2.0, (n - 69.0) / 12.0) * pi / 48000.0);
    a1 = 1.0 / (1.0 + g * (g + k));
    a2 = g * a1;
    a3 = g * a2;
}

typedef double V4 __attribute__((vector_size(32)));
typedef float F4 __attribute__((vector_size(16)));
typedef int64_t L4 __attribute__((vector_size(32)));
typedef int I4 __attribute__((vector_size(16)));

// Whether any lane of m is not zero, and whether the lanes' bits all share one (the or and
// the and of its four lanes): folding the halves first takes fewer steps than taking out
// each lane.
VYX_INLINE bool irgend(L4 m)
{
    const L4 h = m | __builtin_shuffle(m, L4 { 2, 3, 0, 1 });
    return (h[0] | h[1]) != 0;
}
VYX_INLINE bool alle(L4 m)
{
    const L4 h = m & __builtin_shuffle(m, L4 { 2, 3, 0, 1 });
    return (h[0] & h[1]) != 0;
}

// x is a whole number below 2^24, so the product stays exact in 64 bits.
VYX_INLINE double lcg(double x) { return (double) (((uint64_t) x * 214013u + 2531011u) & 0xFFFFFFu); }

// Catmull-Rom interpolations of four lanes, lane i between the four frames from
// daten[erster[i]] at fraction t[i], as catmull does each. The lanes read forwards, so the
// line each reads next is fetched ahead.
VYX_INLINE V4 catmullVier(const float* daten, I4 erster, V4 t)
{
    // Each lane's four frames widened to doubles (written lane by lane: that compiles to one
    // widening load where __builtin_convertvector splits it), then turned into the four
    // frames' lanes.
    V4 q[4];
#pragma GCC unroll 4
    for (int i = 0; i < 4; ++i)
    {
        const float* f = daten + erster[i];
        q[i] = V4 { f[0], f[1], f[2], f[3] };
        __builtin_prefetch(f + 64);
    }
    const V4 a = __builtin_shuffle(q[0], q[1], L4 { 0, 4, 2, 6 }), b = __builtin_shuffle(q[0], q[1], L4 { 1, 5, 3, 7 });
    const V4 c = __builtin_shuffle(q[2], q[3], L4 { 0, 4, 2, 6 }), d = __builtin_shuffle(q[2], q[3], L4 { 1, 5, 3, 7 });
    const V4 p0 = __builtin_shuffle(a, c, L4 { 0, 1, 4, 5 }), p2 = __builtin_shuffle(a, c, L4 { 2, 3, 6, 7 });
    const V4 p1 = __builtin_shuffle(b, d, L4 { 0, 1, 4, 5 }), p3 = __builtin_shuffle(b, d, L4 { 2, 3, 6, 7 });
    return catmullForm(p0, p1, p2, p3, t);
}

// Whether every lane of x is finite.
VYX_INLINE bool endlich(V4 x) { return alle((x - x) == 0.0); }
} // namespace

void positionSchreiben(float* worte, int w, int rest, double wert)
{
    const float f = (float) wert;
    worte[w] = f;
    worte[rest] = (float) (wert - (double) f);
}

StimmBank::StimmBank(int anzahl)
    : stimmen((size_t) anzahl), zeilen((size_t) anzahl * 2 * stueckLaenge + 3), bahnPuffer((size_t) 2 * stueckLaenge * 4 + 3),
      zeilenLaenge((size_t) anzahl), gruppen((size_t) anzahl * 3), laufWechsel((size_t) stueckLaenge + 1),
      klingendeZeilen((size_t) anzahl)
{
    zuruecksetzen();
}

void StimmBank::zuruecksetzen()
{
    cutoffNote = gestartet = runde = 0.0;
    std::memset(stimmen.data(), 0, stimmen.size() * sizeof(StimmZustand));
}

VYX_INLINE double StimmBank::wort(int v, int k) const
{
    const int64_t i = (int64_t) v * 32 + k;
    return (steuerung.worte && i < steuerung.anzahl) ? (double) steuerung.worte[i] : 0.0;
}

VYX_INLINE double StimmBank::A(double j) const
{
    const double f = std::floor(j);
    if (!audio.daten || !(f >= 0.0) || f >= (double) audio.frames) return 0.0;
    return (double) audio.daten[(int64_t) f];
}

VYX_INLINE void StimmBank::kornZyklusBerechnen(StimmZustand& s, double w1, double w2, double w7, double rQ, double gB)
{
    const double a = rQ * s.tonhoehe;
    double cyc = 4.0 * std::floor(std::min(gB, (w1 - w2 - 2.0 * w7 - 4.0) / std::max(a, 0.0001)) * 0.25);
    if (w7 < 2.0 || cyc < 576.0 || 2.0 * w7 > a * cyc || s.rueckwaerts > 0.5 || s.einmal > 0.5 || !std::isfinite(cyc)) cyc = 0.0;
    s.kornZyklus = cyc;
    s.startPerioden = cyc > 0.0 ? std::max(std::floor((w1 - 3.0 - a * cyc - w2 - w7) / w7), 0.0) : 0.0;
}

VYX_INLINE void StimmBank::kornEintritt(StimmZustand& s, double X, double W)
{
    const double q = s.kornZyklus / 4.0;
    s.kornModus = 1.0;
    s.kornPhase = 0.0;
    s.ersatzPos = X;
    s.direktPos = X;
    s.fensterLeistung = s.summenLeistung = s.direktLeistung = s.fensterLeistungLang = 0.0;
    s.ausgleich = 1.0;
    s.ausgleichZiel = 1.0;
    s.kornStart[0] = X;
    s.kornStart[1] = X - 3.0 * q * W;
    s.kornStart[2] = X - 2.0 * q * W;
    s.kornStart[3] = X - q * W;
    s.kornDrehCos = std::cos(2.0 * pi / s.kornZyklus);
    s.kornDrehSin = std::sin(2.0 * pi / s.kornZyklus);
}

VYX_INLINE double StimmBank::kornStartWaehlen(StimmZustand& s, int y, double q, double W)
{
    const double P = s.periode, S = s.tonStart, V = s.schleifenStart;
    const double T = V + s.startPerioden * P;
    const int p = (y + 3) % 4;
    const double ref = s.kornStart[p] + q * W;
    const double rB = std::floor(ref) + S;
    const double n = std::floor(q * W / P + 0.5);
    const int Zw = (int) std::min(std::floor(P), 256.0);
    // Where every frame a comparison reads lies inside the audio, the frames are read
    // directly and the candidates' sums run side by side, each in its own order, so the
    // scores are those of one candidate after the other; the reference power is the same
    // for every candidate and is summed once.
    const auto drin = [&](double erster, int anzahl) {
        return audio.daten && erster >= 0.0 && erster + (double) anzahl < (double) audio.frames;
    };
    const bool referenzDrin = drin(rB, Zw);
    // Without audio the sums of the reads outside stay +0, as sums of 0 * 0 do: they read nothing.
    const int Zl = ohneAudio() ? 0 : Zw;
    double b = -10.0, f = s.ersatzPos;
    double kand[8];
    int m = 0;
    for (int j = 0; j <= 6; ++j)
    {
        double cp = (j - n - 3.0) * P + ref;
        if (cp > T) cp -= std::ceil((cp - T) / P) * P;
        if (cp < V) cp += std::ceil((V - cp) / P) * P;
        if (!(cp <= T) || !(std::fabs(cp - ref) > P / 2.0)) continue;
        kand[m++] = cp;
    }
    bool direkt = referenzDrin;
    for (int i = 0; i < m && direkt; ++i) direkt = drin(std::floor(kand[i]) + S, Zw);
    if (direkt && m > 0)
    {
        const float* r0 = audio.daten + (int64_t) rB;
        const float* d[8];
        for (int i = 0; i < 8; ++i) d[i] = i < m ? audio.daten + (int64_t) (std::floor(kand[i]) + S) : r0;
        V4 xr0 = {}, xx0 = {}, xr1 = {}, xx1 = {};
        double rr = 0.0;
        for (int k = 0; k < Zw; k += 2)
        {
            const double r = r0[k];
            const V4 rv = { r, r, r, r };
            const V4 d0 = { d[0][k], d[1][k], d[2][k], d[3][k] };
            const V4 d1 = { d[4][k], d[5][k], d[6][k], d[7][k] };
            xr0 += rv * d0;
            xx0 += d0 * d0;
            xr1 += rv * d1;
            xx1 += d1 * d1;
            rr += r * r;
        }
        for (int i = 0; i < m; ++i)
        {
            const double xr = i < 4 ? xr0[i] : xr1[i - 4], xx = i < 4 ? xx0[i] : xx1[i - 4];
            s.zufall = lcg(s.zufall);
            const double score = xr / std::sqrt(xx * rr + 1e-12) + s.zufall * (1.0 / 16777216.0) * 0.08;
            if (score > b)
            {
                b = score;
                f = kand[i];
            }
        }
    }
    else
        for (int i = 0; i < m; ++i)
        {
            const double cp = kand[i];
            double xr = 0.0, xx = 0.0, rr = 0.0;
            const double cB = std::floor(cp) + S;
            for (int k = 0; k < Zl; k += 2)
            {
                const double r = A(rB + k), d = A(cB + k);
                xr += r * d;
                xx += d * d;
                rr += r * r;
            }
            s.zufall = lcg(s.zufall);
            const double score = xr / std::sqrt(xx * rr + 1e-12) + s.zufall * (1.0 / 16777216.0) * 0.08;
            if (score > b)
            {
                b = score;
                f = cp;
            }
        }
    if (b > -10.0)
    {
        double b2 = -10.0, delta = 0.0;
        const double basis = std::floor(f) + S;
        if (referenzDrin && drin(basis - 4.0, Zw + 8))
        {
            // The nine offsets -4..4 read nine neighbouring frames: two lanes of four and one.
            const float* r0 = audio.daten + (int64_t) rB;
            const float* d0 = audio.daten + (int64_t) basis - 4;
            V4 xrA = {}, xxA = {}, xrB = {}, xxB = {};
            double xrC = 0.0, xxC = 0.0, rr = 0.0;
            for (int k = 0; k < Zw; ++k)
            {
                const double r = r0[k];
                const V4 rv = { r, r, r, r };
                F4 fa, fb;
                std::memcpy(&fa, d0 + k, sizeof fa);
                std::memcpy(&fb, d0 + k + 4, sizeof fb);
                const V4 da = __builtin_convertvector(fa, V4), db = __builtin_convertvector(fb, V4);
                const double dc = d0[k + 8];
                xrA += rv * da;
                xxA += da * da;
                xrB += rv * db;
                xxB += db * db;
                xrC += r * dc;
                xxC += dc * dc;
                rr += r * r;
            }
            for (int dd = -4; dd <= 4; ++dd)
            {
                if (!(V <= f + dd && f + dd <= T + 4.0)) continue;
                const int i = dd + 4;
                const double xr = i < 4 ? xrA[i] : (i < 8 ? xrB[i - 4] : xrC);
                const double xx = i < 4 ? xxA[i] : (i < 8 ? xxB[i - 4] : xxC);
                const double score = xr / std::sqrt(xx * rr + 1e-12);
                if (score > b2)
                {
                    b2 = score;
                    delta = dd;
                }
            }
        }
        else
            for (int dd = -4; dd <= 4; ++dd)
            {
                if (!(V <= f + dd && f + dd <= T + 4.0)) continue;
                double xr = 0.0, xx = 0.0, rr = 0.0;
                const double cB = basis + dd;
                for (int k = 0; k < Zl; ++k)
                {
                    const double r = A(rB + k), d = A(cB + k);
                    xr += r * d;
                    xx += d * d;
                    rr += r * r;
                }
                const double score = xr / std::sqrt(xx * rr + 1e-12);
                if (score > b2)
                {
                    b2 = score;
                    delta = dd;
                }
            }
        if (b2 > -10.0) f += delta;
    }
    return f;
}

VYX_INLINE double StimmBank::kornProbe(StimmZustand& s, int v, double W, double rundeWert)
{
    const double cyc = s.kornZyklus, q = cyc / 4.0, phi = s.kornPhase, S = s.tonStart;
    // cos and sin of 2 pi phi / cyc: a phasor that turns by one step per sample and starts
    // anew at phi 0, so rounding cannot build up over a note.
    if (phi < 0.5)
    {
        s.kornCos = 1.0;
        s.kornSin = 0.0;
    }
    const double c = s.kornCos, sn = s.kornSin;
    s.kornCos = c * s.kornDrehCos - sn * s.kornDrehSin;
    s.kornSin = sn * s.kornDrehCos + c * s.kornDrehSin;
    const double fenster[4] = { 0.5 - 0.5 * c, 0.5 - 0.5 * sn, 0.5 + 0.5 * c, 0.5 + 0.5 * sn };
    // The four grains' ages, read positions and frames as lanes. Restarts come first: a
    // search changes only its own grain's start (and the random state), and at most one
    // grain restarts in a sample.
    const V4 y4 = { 0.0, 1.0, 2.0, 3.0 };
    V4 lambda = phi - y4 * q;
    lambda = lambda < 0.0 ? lambda + cyc : lambda;
    const L4 neu = lambda < 0.5;
    if (irgend(neu))
        for (int y = 0; y < 4; ++y)
            if (neu[y]) s.kornStart[y] = kornStartWaehlen(s, y, q, W);
    V4 start;
    std::memcpy(&start, s.kornStart, sizeof start);
    const V4 Z = start + W * lambda;
    // floor(Z) for 0 <= Z < 2^51, by rounding to a whole number and stepping down where that
    // rounded up; a position outside the audio takes the lane-free path below.
    const V4 gross = { 4503599627370496.0, 4503599627370496.0, 4503599627370496.0, 4503599627370496.0 };
    V4 jj = (Z + gross) - gross;
    jj = jj > Z ? jj - 1.0 : jj;
    const V4 erster = S + jj - 1.0;
    const L4 gut = (jj >= 1.0) & (erster >= 0.0) & (erster + 3.0 < (double) audio.frames) & (Z < 1e15);
    const bool drin = audio.daten && audio.frames < 2147483647 && alle(gut);
    double s1 = 0.0, s2 = 0.0;
    if (drin)
    {
        // The four grains' frames lie inside the audio: their interpolations run as four
        // lanes, and the window-weighted values are summed in grain order as before.
        const V4 gv = catmullVier(audio.daten, __builtin_convertvector(erster, I4), Z - jj);
        const V4 fv = { fenster[0], fenster[1], fenster[2], fenster[3] };
        const V4 gw = gv * fv, gw2 = gw * gv;
        for (int y = 0; y < 4; ++y)
        {
            s1 += gw[y];
            s2 += gw2[y];
        }
    }
    // Without audio a grain reads four zeros, whose interpolation at a finite fraction is +0,
    // so both sums stay +0 (a finite sum of the positions and windows has each finite).
    else if (!(ohneAudio() && endlich(Z + V4 { fenster[0], fenster[1], fenster[2], fenster[3] })))
        for (int y = 0; y < 4; ++y)
        {
            const double j = std::floor(Z[y]);
            double gv;
            const double erster = S + j - 1.0;
            if (j >= 1.0 && erster >= 0.0 && erster + 3.0 < (double) audio.frames && audio.daten)
            {
                const float* p = audio.daten + (int64_t) erster;
                gv = catmull(p[0], p[1], p[2], p[3], Z[y] - j);
            }
            else gv = catmull(A(std::max(j - 1.0, 0.0) + S), A(S + j), A(S + j + 1.0), A(S + j + 2.0), Z[y] - j);
            s1 += gv * fenster[y];
            s2 += gv * fenster[y] * gv;
        }
    const double g0 = 0.5 * s1;
    s.fensterLeistung += (0.5 * s2 - s.fensterLeistung) * 0.0007;
    s.summenLeistung += (g0 * g0 - s.summenLeistung) * 0.0007;
    const double r = A(std::floor(s.direktPos) + S);
    s.direktPos += W;
    if (s.direktPos >= s.tonLaenge) s.direktPos -= std::max(s.tonLaenge - s.schleifenStart, 2.0);
    s.direktLeistung += (r * r - s.direktLeistung) * 0.00005;
    s.fensterLeistungLang += (0.5 * s2 - s.fensterLeistungLang) * 0.00005;
    if ((v + (int) rundeWert) % 16 == 0)
        s.ausgleichZiel = std::sqrt(std::clamp(s.direktLeistung / (s.fensterLeistungLang + 1e-12), 0.25, 4.0)
                                    * std::clamp(s.fensterLeistung / (s.summenLeistung + 1e-12), 1.0, 2.89));
    s.ausgleich += (s.ausgleichZiel - s.ausgleich) * 0.002;
    s.kornPhase = phi + 1.0;
    if (s.kornPhase >= cyc) s.kornPhase -= cyc;
    s.ersatzPos += W;
    if (s.ersatzPos >= s.periode + s.schleifenStart) s.ersatzPos -= s.periode;
    return g0 * s.ausgleich;
}

// The bank values that only the settings decide; they stay for a whole call of bloecke.
VYX_INLINE void StimmBank::konstanten(Konstanten& c)
{
    if (cutoff != merkCutoff)
    {
        merkCutoff = cutoff;
        merkNZ = 69.0 + 12.0 * std::log2(std::clamp(cutoff, 20.0, 20000.0) / 440.0);
    }
    const double aS = 1.0 / std::max(attack * 48.0, 24.0);
    if (decay != merkDecay || release != merkRelease)
    {
        merkDecay = decay;
        merkRelease = release;
        merkDK = 1.0 - std::exp(-6.9078 / std::max(decay * 48.0, 1.0));
        merkRF = std::exp(-6.9078 / std::max(release * 48.0, 1.0));
    }
    const double sL = std::clamp(sustain, 0.0, 1.0);
    const double k = 2.0 - 1.97 * std::clamp(reso, 0.0, 1.0);
    const double mD = std::clamp(envamt, -1.0, 1.0) * 48.0;
    c = { aS, merkDK, merkRF, sL, k, mD, quellRate / 48000.0, std::clamp(kornMs, 10.0, 200.0) * 48.0 };
}

// One sample's step of the smoothed cutoff and the round counter; false while the bank sleeps.
VYX_INLINE bool StimmBank::taktSchritt(Takt& t, double k)
{
    using namespace StimmSteuerung;
    const double nZ = merkNZ;
    if (gestartet < 0.5)
    {
        cutoffNote = nZ;
        gestartet = 1.0;
    }
    static const double glatt = 1.0 - std::exp(-1.0 / 960.0);
    cutoffNote += glatt * (nZ - cutoffNote);
    // Coefficients are recomputed only when their inputs change (the smoothed cutoff settles).
    const double bankNote = std::clamp(cutoffNote, 15.5, nT);
    if (bankNote != merkNote || k != merkK)
    {
        koeffizienten(bankNote, k, merkA[0], merkA[1], merkA[2]);
        merkNote = bankNote;
        merkK = k;
    }
    t = { cutoffNote, merkA[0], merkA[1], merkA[2], runde };
    if (steuerung.worte && schlafen < steuerung.anzahl && steuerung.worte[schlafen] >= 0.5f) return false;
    // runde counts whole numbers 0..15, so this is fmod(runde + 1, 16) without the call.
    const double weiter = runde + 1.0;
    runde = weiter >= 16.0 ? weiter - 16.0 : weiter;
    t.runde = runde;
    return true;
}

VYX_INLINE bool StimmBank::vorbereiten(Konstanten& c, Takt& t)
{
    konstanten(c);
    return taktSchritt(t, c.k);
}

template <bool ohne>
VYX_INLINE void StimmBank::stimmeRechnen(int v, const Konstanten& c, const Takt& t, StimmBankAusgabe& aus)
{
    using namespace StimmSteuerung;
    const double aS = c.aS, dK = c.dK, rF = c.rF, sL = c.sL, k = c.k, mD = c.mD, rQ = c.rQ, gB = c.gB;
    const double b1 = t.b1, b2 = t.b2, b3 = t.b3;
    const int N = (int) stimmen.size();
    StimmZustand& s = stimmen[(size_t) v];
    const double trig = wort(v, ausloeser);
    if (trig != s.ausloeserAlt)
    {
        s.ausloeserAlt = trig;
        s.ausblendZaehlerAlt = wort(v, ausblendZaehler);
        s.uebergang = (s.aktiv > 0.5 && s.huelle > 0.0005 && s.wartezeit <= 0.0) ? 64.0 : 1.0;
        s.aktiv = 1.0;
    }
    if (s.aktiv <= 0.5) return;
    const bool gate = wort(v, gehalten) >= 0.5;
    if (s.uebergang <= 0.0)
    {
        if ((s.rueckwaerts > 0.5 && s.pos <= 1.0) || (s.rueckwaerts <= 0.5 && s.einmal > 0.5 && s.pos >= s.tonLaenge - 3.0)
            || (s.ausblendPos >= 1.0 && s.ausblendSchritt > 0.0) || (s.wartezeit > 0.0 && !gate))
            s.aktiv = 0.0;
    }
    double uebergangGain = 1.0;
    if (s.uebergang > 0.0)
    {
        s.uebergang -= 1.0;
        if (s.uebergang > 0.0) uebergangGain = s.uebergang / 64.0;
        else
        {
            // Capture of the new note.
            s.tonStart = wort(v, tonStart) + wort(v, tonStartRest);
            s.tonLaenge = wort(v, tonLaenge) + wort(v, tonLaengeRest);
            s.schleifenStart = wort(v, schleifenStart) + wort(v, schleifenStartRest);
            s.pegel = wort(v, pegel);
            s.periode = wort(v, periode);
            s.driftTiefe = wort(v, driftTiefe);
            s.partner = wort(v, partner);
            s.tonhoehe = std::pow(2.0, wort(v, halbtoene) / 12.0);
            s.endBlendMs = std::max(wort(v, endBlendMs), 0.0);
            s.wartezeit = std::max(wort(v, verzoegerungMs), 0.0) * 48.0;
            s.rueckwaerts = wort(v, rueckwaerts) > 0.5 ? 1.0 : 0.0;
            s.einmal = wort(v, einmal) > 0.5 ? 1.0 : 0.0;
            const double o = std::max(wort(v, startVersatz) + wort(v, startVersatzRest), 0.0);
            s.pos = s.rueckwaerts > 0.5 ? std::max(s.tonLaenge - 3.0 - o, 1.0) : std::min(o, std::max(s.tonLaenge - 4.0, 0.0));
            s.huelle = 0.0;
            s.stufe = 1.0;
            const double sh = wort(v, startHuelle);
            if (sh > 0.0)
            {
                s.huelle = std::min(sh, 1.0);
                s.stufe = 2.0;
            }
            s.filterNote = -1.0;
            s.filterBand = s.filterTief = s.kornModus = s.kornPhase = s.driftCent = 0.0;
            s.ausblendSchritt = s.ausblendPos = s.korrelation = s.partnerLeistung = s.eigenLeistung = 0.0;
            s.kreuzGewinn = 1.0;
            s.polaritaet = 1.0;
            const double ein = wort(v, einblendMs);
            if (ein > 0.0)
            {
                s.einblendPos = 0.0;
                s.einblendSchritt = 1.0 / std::max(ein * 48.0, 1.0);
            }
            else
            {
                s.einblendPos = 1.0;
                s.einblendSchritt = 0.0;
            }
            s.abgleichRest = (ein > 0.0 && s.partner > 0.5) ? 576.0 : 0.0;
            const double panWort = std::clamp(wort(v, pan), -1.0, 1.0);
            s.gewinnLinks = std::min(1.0, 1.0 - panWort);
            s.gewinnRechts = std::min(1.0, 1.0 + panWort);
            const double saatWort = wort(v, StimmSteuerung::saat);
            s.zufall = saatWort > 0.0 ? saatWort : 7919.0 * v + 12345.0;
            kornZyklusBerechnen(s, s.tonLaenge, s.schleifenStart, s.periode, rQ, gB);
        }
    }
    const bool uebernahme = s.uebergang > 0.0;
    if (s.wartezeit > 0.0 && !uebernahme)
    {
        s.wartezeit -= 1.0;
        if (!gate) s.aktiv = 0.0;
        return;
    }
    // Envelope.
    if (!uebernahme && !gate && s.stufe < 2.5)
    {
        s.stufe = 3.0;
        s.huelle *= rF;
    }
    else if (s.stufe < 1.5)
    {
        s.huelle += aS;
        if (s.huelle >= 1.0)
        {
            s.huelle = 1.0;
            s.stufe = 2.0;
        }
    }
    else if (s.stufe < 2.5) s.huelle += (sL - s.huelle) * dK;
    else s.huelle *= rF;
    if (s.stufe > 2.5 && s.huelle < 0.0001 && !uebernahme)
    {
        s.aktiv = 0.0;
        return;
    }
    double W = rQ * s.tonhoehe;
    if (s.driftTiefe > 0.0)
    {
        s.zufall = lcg(s.zufall);
        s.driftCent = s.driftCent * 0.9999861111111111 + (s.zufall * (1.0 / 8388608.0) - 1.0) * std::sqrt(1.0 / 12000.0) * s.driftTiefe;
        W *= 1.0 + s.driftCent * 0.0005776;
    }
    double eG = 1.0, x = 0.0;
    bool endeErreicht = false;
    if (s.kornModus >= 0.5) x = kornProbe(s, v, W, t.runde);
    else
    {
        double X = s.pos;
        const double U = s.tonLaenge, V = s.schleifenStart, S = s.tonStart, D = std::max(U - V, 2.0);
        const double i = std::floor(X), t = X - i;
        // Without audio each of the four frames reads 0.
        if constexpr (ohne) x = catmull(0.0, 0.0, 0.0, 0.0, t);
        else
        {
            double i1 = i + 1.0, i2 = i + 2.0;
            if (i1 >= U) i1 -= D;
            if (i2 >= U) i2 -= D;
            x = catmull(A(std::max(i - 1.0, 0.0) + S), A(S + i), A(S + i1), A(S + i2), t);
        }
        const double w = std::max(W, 0.0001);
        if (s.rueckwaerts > 0.5)
        {
            X -= W;
            if (X < 1.0)
            {
                endeErreicht = true;
                X = 1.0;
                if (!uebernahme) s.aktiv = 0.0;
            }
            eG = std::min(1.0, (X - 1.0) / w / 240.0);
        }
        else if (s.einmal > 0.5)
        {
            X += W;
            const double E = U - 3.0;
            if (X >= E)
            {
                endeErreicht = true;
                X = E;
                if (!uebernahme) s.aktiv = 0.0;
            }
            eG = s.endBlendMs > 0.0
                     ? std::sin(std::min(1.0, std::max(0.0, E - X) / w / std::max(s.endBlendMs * 48.0, 1.0)) * pi / 2.0)
                     : std::min(1.0, (E - X) / w / 240.0);
        }
        else
        {
            X += W;
            if (X >= U) X -= D;
        }
        s.pos = X;
        if (s.kornZyklus > 0.0 && X >= V) kornEintritt(s, X, W);
    }
    // Filter.
    double a1 = b1, a2 = b2, a3 = b3;
    if (mD != 0.0)
    {
        const double n = std::clamp(s.huelle * mD + t.cutoffNote, 15.5, nT);
        // A thousandth of a semitone is far below hearing; the tangent is the costliest step here.
        if (std::fabs(n - s.filterNote) > 0.001 || k != s.filterK)
        {
            koeffizienten(n, k, s.filterA[0], s.filterA[1], s.filterA[2]);
            s.filterNote = n;
            s.filterK = k;
        }
        a1 = s.filterA[0];
        a2 = s.filterA[1];
        a3 = s.filterA[2];
    }
    const double z1 = s.filterBand, z2 = s.filterTief;
    const double dx = x - z2;
    const double bd = a1 * z1 + a2 * dx;
    const double lw = z2 + a2 * z1 + a3 * dx;
    s.filterBand = 2.0 * bd - z1;
    s.filterTief = 2.0 * lw - z2;
    const double y = ftype > 1.5 ? x - k * bd - lw : (ftype > 0.5 ? k * bd : lw);
    const double X = y * s.huelle * uebergangGain * s.pegel * eG * s.polaritaet;
    double o = X;
    if (s.einblendPos < 1.0)
    {
        const double m = s.abgleichRest;
        s.abgleichRest = std::max(m - 1.0, 0.0);
        const bool misst = m > 0.0;
        s.einblendPos = misst ? 0.0 : std::min(s.einblendPos + s.einblendSchritt, 1.0);
        StimmZustand* p = nullptr;
        if (s.partner > 0.5)
        {
            const int pi_ = (int) s.partner - 1;
            if (pi_ >= 0 && pi_ < N && stimmen[(size_t) pi_].aktiv > 0.5 && stimmen[(size_t) pi_].ausblendSchritt > 0.0)
                p = &stimmen[(size_t) pi_];
        }
        const double h = p ? p->letzteAusgabe : 0.0;
        static const double e = std::exp(-1.0 / 384.0);
        const double corr = e * s.korrelation + h * X;
        const double pP = e * s.partnerLeistung + h * h;
        const double eP = e * s.eigenLeistung + X * X;
        const double sg = (m > 0.0 && s.abgleichRest == 0.0 && corr < 0.0) ? -1.0 : 1.0;
        s.polaritaet *= sg;
        if (misst && p) p->ausblendPos = 0.0;
        s.korrelation = corr * sg;
        s.partnerLeistung = pP;
        s.eigenLeistung = eP;
        const double th = s.einblendPos * pi / 2.0, c = std::cos(th), sn = std::sin(th);
        const double mix = sn * sn * eP + c * c * pP;
        const double act = 2.0 * c * sn * corr * sg + mix;
        const double gain = std::sqrt((mix + 1e-20) / (std::max(act, 0.15 * mix) + 1e-20));
        if (p)
        {
            p->kreuzGewinn = gain;
            o = X * sn * gain;
        }
        else
        {
            s.kreuzGewinn = 1.0;
            o = X * sn;
        }
    }
    const double az = wort(v, ausblendZaehler);
    if (az != s.ausblendZaehlerAlt)
    {
        s.ausblendZaehlerAlt = az;
        s.ausblendSchritt = 1.0 / std::max(wort(v, ausblendMs) * 48.0, 1.0);
        s.ausblendPos = 0.0;
        s.kreuzGewinn = 1.0;
    }
    if (s.ausblendSchritt > 0.0)
    {
        s.ausblendPos = std::min(s.ausblendPos + s.ausblendSchritt, 1.0);
        s.letzteAusgabe = X;
        o *= std::cos(s.ausblendPos * pi / 2.0) * (s.kreuzGewinn > 0.0 ? s.kreuzGewinn : 1.0);
    }
    if (!uebernahme && ((s.ausblendSchritt > 0.0 && s.ausblendPos >= 1.0) || endeErreicht)) s.aktiv = 0.0;
    aus.links += o * s.gewinnLinks;
    aus.rechts += o * s.gewinnRechts;
    aus.laufend += 1.0;
}

// A voice in grain sustain past its attack, held or released, with no fade, takeover or
// delay, stays so for a whole piece (the words do not change within it) or ends in its
// release: such voices run four side by side in vierStimmen.
VYX_INLINE bool StimmBank::ruhig(int v) const
{
    using namespace StimmSteuerung;
    const StimmZustand& s = stimmen[(size_t) v];
    return s.aktiv > 0.5 && s.uebergang <= 0.0 && s.wartezeit <= 0.0 && s.kornModus >= 0.5 && s.kornZyklus > 0.0
           && s.rueckwaerts <= 0.5 && s.einmal <= 0.5 && s.einblendPos >= 1.0 && !(s.ausblendSchritt > 0.0)
           && wort(v, ausblendZaehler) == s.ausblendZaehlerAlt && !(wort(v, gehalten) >= 0.5 && s.stufe < 1.5)
           && s.zufall >= 0.0 && s.zufall < 16777216.0 && s.zufall == std::floor(s.zufall);
}

namespace
{
VYX_INLINE V4 abrunden(V4 z)
{
    // floor(z) for 0 <= z < 2^51.
    const V4 gross = { 4503599627370496.0, 4503599627370496.0, 4503599627370496.0, 4503599627370496.0 };
    V4 j = (z + gross) - gross;
    return j > z ? j - 1.0 : j;
}
VYX_INLINE V4 waehle(L4 m, V4 a, V4 b) { return m ? a : b; }
// Four doubles at p, which lies on a multiple of 32 bytes.
VYX_INLINE V4 laden(const double* p)
{
    V4 x;
    std::memcpy(&x, __builtin_assume_aligned(p, 32), sizeof x);
    return x;
}
VYX_INLINE void speichern(double* p, V4 x) { std::memcpy(__builtin_assume_aligned(p, 32), &x, sizeof x); }
// p moved on to the next multiple of 32 bytes (by at most three doubles).
VYX_INLINE double* ausrichten(double* p) { return p + ((0u - (unsigned) ((uintptr_t) p / sizeof(double))) & 3u); }
// The four vectors a, b, c, d as the columns of their 4 x 4 block: spalte[i] = { a[i], b[i], c[i], d[i] }.
VYX_INLINE void transponieren(V4 a, V4 b, V4 c, V4 d, V4* spalte)
{
    const V4 t0 = __builtin_shuffle(a, b, L4 { 0, 4, 2, 6 }), t1 = __builtin_shuffle(a, b, L4 { 1, 5, 3, 7 });
    const V4 t2 = __builtin_shuffle(c, d, L4 { 0, 4, 2, 6 }), t3 = __builtin_shuffle(c, d, L4 { 1, 5, 3, 7 });
    spalte[0] = __builtin_shuffle(t0, t2, L4 { 0, 1, 4, 5 });
    spalte[1] = __builtin_shuffle(t1, t3, L4 { 0, 1, 4, 5 });
    spalte[2] = __builtin_shuffle(t0, t2, L4 { 2, 3, 6, 7 });
    spalte[3] = __builtin_shuffle(t1, t3, L4 { 2, 3, 6, 7 });
}

// The filter state of four voices as lanes: the integrators and the coefficients last
// worked out for each voice's note and damping.
struct FilterBahnen
{
    V4 band, tief, a1, a2, a3, note, daempfung;

    VYX_INLINE explicit FilterBahnen(StimmZustand* const* s)
        : band { s[0]->filterBand, s[1]->filterBand, s[2]->filterBand, s[3]->filterBand },
          tief { s[0]->filterTief, s[1]->filterTief, s[2]->filterTief, s[3]->filterTief },
          a1 { s[0]->filterA[0], s[1]->filterA[0], s[2]->filterA[0], s[3]->filterA[0] },
          a2 { s[0]->filterA[1], s[1]->filterA[1], s[2]->filterA[1], s[3]->filterA[1] },
          a3 { s[0]->filterA[2], s[1]->filterA[2], s[2]->filterA[2], s[3]->filterA[2] },
          note { s[0]->filterNote, s[1]->filterNote, s[2]->filterNote, s[3]->filterNote },
          daempfung { s[0]->filterK, s[1]->filterK, s[2]->filterK, s[3]->filterK }
    {
    }

    // The coefficients under the envelope's sweep to note n: a lane (of those in bahnen)
    // whose note moved by more than a thousandth of a semitone, or whose damping changed,
    // works out its own anew, as the single step does.
    VYX_INLINE void nachfuehren(V4 n, double k, L4 bahnen)
    {
        n = n < 15.5 ? V4 { 15.5, 15.5, 15.5, 15.5 } : (nT < n ? V4 { nT, nT, nT, nT } : n);
        const V4 abstand = n - note;
        const L4 neu = (((abstand > 0.001) | (-abstand > 0.001)) | (daempfung != k)) & bahnen;
        if (irgend(neu))
            for (int i = 0; i < 4; ++i)
                if (neu[i])
                {
                    double b1, b2, b3;
                    koeffizienten(n[i], k, b1, b2, b3);
                    a1[i] = b1;
                    a2[i] = b2;
                    a3[i] = b3;
                    note[i] = n[i];
                    daempfung[i] = k;
                }
    }

    // One filter step of input x in the lanes of bahnen (the others keep their state): the
    // bank's coefficients b, or with the envelope on the cutoff (mD) each lane's own.
    VYX_INLINE V4 schritt(V4 x, V4 huelle, double mD, double cutoffNote, double b1, double b2, double b3, double k,
                          double ftype, L4 bahnen)
    {
        V4 c1 = { b1, b1, b1, b1 }, c2 = { b2, b2, b2, b2 }, c3 = { b3, b3, b3, b3 };
        if (mD != 0.0)
        {
            nachfuehren(huelle * mD + cutoffNote, k, bahnen);
            c1 = a1;
            c2 = a2;
            c3 = a3;
        }
        const V4 dx = x - tief;
        const V4 bd = c1 * band + c2 * dx;
        const V4 lw = tief + c2 * band + c3 * dx;
        band = waehle(bahnen, 2.0 * bd - band, band);
        tief = waehle(bahnen, 2.0 * lw - tief, tief);
        return ftype > 1.5 ? x - k * bd - lw : (ftype > 0.5 ? k * bd : lw);
    }

    VYX_INLINE void zurueck(int i, StimmZustand& z) const
    {
        z.filterBand = band[i];
        z.filterTief = tief[i];
        z.filterA[0] = a1[i];
        z.filterA[1] = a2[i];
        z.filterA[2] = a3[i];
        z.filterNote = note[i];
        z.filterK = daempfung[i];
    }
};
} // namespace

// The states of the g voices of a group of four lanes; idle lanes read the first.
VYX_INLINE void StimmBank::bahnen(const int* v, int g, StimmZustand** s)
{
    for (int i = 0; i < 4; ++i) s[i] = &stimmen[(size_t) v[i < g ? i : 0]];
}

// A group's l samples, side by side in bahnPuffer, turned into the rows of its g voices four
// samples at a time, with zeros after them up to a multiple of four; lane i sounded in the
// first klingt[i] of them.
VYX_INLINE void StimmBank::bahnZeilen(const int* v, int g, int l, const int64_t* klingt)
{
    double* puffer = pufferBasis;
    const int l4 = (l + 3) & ~3;
    for (int k = 0; k < 2; ++k)
        for (int j = l; j < l4; ++j) speichern(puffer + ((size_t) k * stueckLaenge + (size_t) j) * 4, V4 {});
    double* reihe[4];
    for (int i = 0; i < 4; ++i) reihe[i] = zeile(v[i < g ? i : 0]);
    for (int k = 0; k < 2; ++k)
        for (int j0 = 0; j0 < l4; j0 += 4)
        {
            const double* p = puffer + ((size_t) k * stueckLaenge + (size_t) j0) * 4;
            V4 spalte[4];
            transponieren(laden(p), laden(p + 4), laden(p + 8), laden(p + 12), spalte);
            const size_t o = (size_t) k * stueckLaenge + (size_t) j0;
            // Only the group's own voices have rows.
            speichern(reihe[0] + o, spalte[0]);
            if (g > 1) speichern(reihe[1] + o, spalte[1]);
            if (g > 2) speichern(reihe[2] + o, spalte[2]);
            if (g > 3) speichern(reihe[3] + o, spalte[3]);
        }
    for (int i = 0; i < g; ++i) zeilenLaenge[(size_t) v[i]] = l;
    laufZaehlen(g, klingt);
}

// The group's g lanes as sounding voices, lane i in the first klingt[i] samples.
VYX_INLINE void StimmBank::laufZaehlen(int g, const int64_t* klingt)
{
    for (int i = 0; i < g; ++i)
    {
        laufWechsel[0] += 1;
        laufWechsel[(size_t) klingt[i]] -= 1;
    }
}

// Up to four steady voices (see ruhig; g of them, the other lanes idle) as lanes over a
// piece of m samples into their rows: each lane does its voice's arithmetic of stimmeRechnen
// and kornProbe in the same order, and a released lane stops where its envelope falls below
// the floor. A grain restart, a grain outside the audio and a new filter coefficient are
// worked out per voice as in the single step.
template <bool ohne>
VYX_INLINE void StimmBank::vierStimmen(const int* v, int g, const Konstanten& c, const Takt* t, int m)
{
    using namespace StimmSteuerung;
    StimmZustand* s[4];
    bahnen(v, g, s);
    double* puffer = pufferBasis;
#define VYX_LADE(feld) V4 { s[0]->feld, s[1]->feld, s[2]->feld, s[3]->feld }
    V4 huelle = VYX_LADE(huelle), tonhoehe = VYX_LADE(tonhoehe), driftTiefe = VYX_LADE(driftTiefe);
    V4 driftCent = VYX_LADE(driftCent), zufall = VYX_LADE(zufall), phase = VYX_LADE(kornPhase);
    const V4 cyc = VYX_LADE(kornZyklus), drehC = VYX_LADE(kornDrehCos), drehS = VYX_LADE(kornDrehSin);
    V4 kc = VYX_LADE(kornCos), ks = VYX_LADE(kornSin);
    V4 start[4] = { VYX_LADE(kornStart[0]), VYX_LADE(kornStart[1]), VYX_LADE(kornStart[2]), VYX_LADE(kornStart[3]) };
    const V4 S = VYX_LADE(tonStart), U = VYX_LADE(tonLaenge), Vs = VYX_LADE(schleifenStart), P = VYX_LADE(periode);
    V4 fL = VYX_LADE(fensterLeistung), sumL = VYX_LADE(summenLeistung), dPos = VYX_LADE(direktPos);
    V4 dL = VYX_LADE(direktLeistung), fLL = VYX_LADE(fensterLeistungLang), ziel = VYX_LADE(ausgleichZiel);
    V4 ausgleich = VYX_LADE(ausgleich), ersatz = VYX_LADE(ersatzPos);
    FilterBahnen f(s);
    const V4 pegel = VYX_LADE(pegel), pol = VYX_LADE(polaritaet), gL = VYX_LADE(gewinnLinks), gR = VYX_LADE(gewinnRechts);
#undef VYX_LADE
    L4 lebt = L4 { 0, 1, 2, 3 } < (int64_t) g;
    // How many samples each lane sounds: a lane that stops stays silent to the piece's end.
    L4 klingt = {};
    // Without audio: the lanes whose output was other than +0 or -0 (the filter may still
    // ring from audio before).
    L4 hoerbar = {};
    // Released lanes (gate off, or past the sustain stage) decay; the others move to the
    // sustain level.
    L4 los = {};
    for (int i = 0; i < 4; ++i) los[i] = (wort(v[i < g ? i : 0], gehalten) < 0.5 || s[i]->stufe > 2.5) ? -1 : 0;
    los &= lebt;
    const bool irgendLos = irgend(los);
    const L4 drift = driftTiefe > 0.0;
    const bool irgendDrift = irgend(drift);
    const double dK = c.dK, rF = c.rF, sL = c.sL, k = c.k, mD = c.mD, rQ = c.rQ;
    const double wurzel = std::sqrt(1.0 / 12000.0);
    const V4 q = cyc / 4.0, sprung = U - Vs;
    const V4 D = sprung > 2.0 ? sprung : V4 { 2.0, 2.0, 2.0, 2.0 };
    const V4 ersatzEnde = P + Vs;
    const double frames = (double) audio.frames;
    const bool kleinesAudio = audio.frames < 2147483647;
    const L4 vorn = S >= 0.0;
    const bool einfach = kleinesAudio && alle(vorn);
    // Lane i renews its balance where (v[i] + round) % 16 is 0: in the round 16 - v[i] % 16 (or 0).
    const V4 abgleichRunde = { (double) ((16 - v[0] % 16) % 16), (double) ((16 - v[1] % 16) % 16), (double) ((16 - v[2] % 16) % 16),
                       (double) ((16 - v[3] % 16) % 16) };
    int j = 0;
    for (; j < m; ++j)
    {
        const Takt& tj = t[j];
        if (irgendLos)
        {
            huelle = waehle(lebt, waehle(los, huelle * rF, huelle + (sL - huelle) * dK), huelle);
            // A released lane that has faded out stops before it sounds.
            lebt &= ~(los & (huelle < 0.0001));
            if (!irgend(lebt)) break;
        }
        else huelle += (sL - huelle) * dK;
        V4 W = rQ * tonhoehe;
        if (irgendDrift)
        {
            // lcg in doubles: every value on the way is a whole number below 2^53.
            const V4 r = zufall * 214013.0 + 2531011.0;
            const V4 neuZ = r - abrunden(r * (1.0 / 16777216.0)) * 16777216.0;
            zufall = waehle(drift, neuZ, zufall);
            const V4 neuC = driftCent * 0.9999861111111111 + (zufall * (1.0 / 8388608.0) - 1.0) * wurzel * driftTiefe;
            driftCent = waehle(drift, neuC, driftCent);
            W = waehle(drift, W * (1.0 + driftCent * 0.0005776), W);
        }
        // The grains (kornProbe).
        const V4 phi = phase;
        const L4 anfang = phi < 0.5;
        kc = waehle(anfang, V4 { 1.0, 1.0, 1.0, 1.0 }, kc);
        ks = waehle(anfang, V4 {}, ks);
        const V4 co = kc, sn = ks;
        kc = co * drehC - sn * drehS;
        ks = sn * drehC + co * drehS;
        const V4 fenster[4] = { 0.5 - 0.5 * co, 0.5 - 0.5 * sn, 0.5 + 0.5 * co, 0.5 + 0.5 * sn };
        V4 lambda[4];
        L4 neu = {};
        #pragma GCC unroll 4
        for (int y = 0; y < 4; ++y)
        {
            const V4 l = phi - (double) y * q;
            lambda[y] = l < 0.0 ? l + cyc : l;
            neu |= lambda[y] < 0.5;
        }
        neu &= lebt;
        if (irgend(neu))
            for (int i = 0; i < 4; ++i)
            {
                if (!(neu[i])) continue;
                StimmZustand& z = *s[i];
                #pragma GCC unroll 4
                for (int y = 0; y < 4; ++y) z.kornStart[y] = start[y][i];
                z.zufall = zufall[i];
                z.ersatzPos = ersatz[i];
                #pragma GCC unroll 4
                for (int y = 0; y < 4; ++y)
                    if (lambda[y][i] < 0.5) z.kornStart[y] = kornStartWaehlen(z, y, q[i], W[i]);
                for (int y = 0; y < 4; ++y) start[y][i] = z.kornStart[y];
                zufall[i] = z.zufall;
            }
        V4 Z[4], jj[4], erster[4];
        L4 gut = ~L4 {};
        #pragma GCC unroll 4
        for (int y = 0; y < 4; ++y)
        {
            Z[y] = start[y] + W * lambda[y];
            jj[y] = abrunden(Z[y]);
            erster[y] = S + jj[y] - 1.0;
            L4 g = (jj[y] >= 1.0) & (erster[y] + 3.0 < frames);
            // With starts from 0 and fewer than 2^31 frames, those two imply the others.
            if (!einfach) g &= (erster[y] >= 0.0) & (Z[y] < 1e15);
            gut &= g;
        }
        V4 s1 = {}, s2 = {};
        // Without audio no grain lies inside it (fewer than one frame, or none to read).
        if (!ohne && audio.daten && kleinesAudio && alle(gut))
            for (int y = 0; y < 4; ++y)
            {
                // Whole frame numbers inside an audio of fewer than 2^31 frames.
                const V4 gv = catmullVier(audio.daten, __builtin_convertvector(erster[y], I4), Z[y] - jj[y]);
                const V4 gw = gv * fenster[y];
                s1 += gw;
                s2 += gw * gv;
            }
        // Without audio every grain reads four zeros, whose interpolation at a finite fraction
        // is +0, so both sums stay +0 (a finite sum of the positions and windows has each finite).
        else if (!(ohne && endlich(Z[0] + Z[1] + Z[2] + Z[3] + fenster[0] + fenster[1] + fenster[2] + fenster[3])))
            for (int i = 0; i < 4; ++i)
            {
                double a = 0.0, b = 0.0;
                const double Si = S[i];
                #pragma GCC unroll 4
                for (int y = 0; y < 4; ++y)
                {
                    const double zy = Z[y][i], jy = std::floor(zy);
                    double gv;
                    const double e = Si + jy - 1.0;
                    if (jy >= 1.0 && e >= 0.0 && e + 3.0 < frames && audio.daten)
                    {
                        const float* p = audio.daten + (int64_t) e;
                        gv = catmull(p[0], p[1], p[2], p[3], zy - jy);
                    }
                    else gv = catmull(A(std::max(jy - 1.0, 0.0) + Si), A(Si + jy), A(Si + jy + 1.0), A(Si + jy + 2.0), zy - jy);
                    a += gv * fenster[y][i];
                    b += gv * fenster[y][i] * gv;
                }
                s1[i] = a;
                s2[i] = b;
            }
        const V4 g0 = 0.5 * s1;
        fL += (0.5 * s2 - fL) * 0.0007;
        sumL += (g0 * g0 - sumL) * 0.0007;
        // The direct reads (A of floor(dPos) + S), as lanes where every frame lies inside.
        V4 r;
        const V4 dFloor = abrunden(dPos), dJ = dFloor + S, dF = abrunden(dJ);
        const L4 dDrin = (dPos >= 0.0) & (dPos < 2251799813685248.0) & (dJ >= 0.0) & (dJ < 2251799813685248.0) & (dF < frames);
        if (!ohne && kleinesAudio && audio.daten && alle(dDrin))
        {
            const I4 d32 = __builtin_convertvector(dF, I4);
            r = V4 { audio.daten[d32[0]], audio.daten[d32[1]], audio.daten[d32[2]], audio.daten[d32[3]] };
        }
        else if constexpr (ohne) r = V4 {};
        else
        {
            #pragma GCC unroll 4
            for (int i = 0; i < 4; ++i) r[i] = A(std::floor(dPos[i]) + S[i]);
        }
        dPos += W;
        dPos = dPos >= U ? dPos - D : dPos;
        dL += (r * r - dL) * 0.00005;
        fLL += (0.5 * s2 - fLL) * 0.00005;
        const L4 abgleich = abgleichRunde == tj.runde;
        if (irgend(abgleich))
            for (int i = 0; i < 4; ++i)
                if (abgleich[i])
                    ziel[i] = std::sqrt(std::clamp(dL[i] / (fLL[i] + 1e-12), 0.25, 4.0)
                                        * std::clamp(fL[i] / (sumL[i] + 1e-12), 1.0, 2.89));
        ausgleich += (ziel - ausgleich) * 0.002;
        const V4 ph = phi + 1.0;
        phase = ph >= cyc ? ph - cyc : ph;
        ersatz += W;
        ersatz = ersatz >= ersatzEnde ? ersatz - P : ersatz;
        const V4 x = g0 * ausgleich;
        const V4 yv = f.schritt(x, huelle, mD, tj.cutoffNote, tj.b1, tj.b2, tj.b3, k, ftype, ~L4 {});
        const V4 o = waehle(lebt, yv * huelle * pegel * pol, V4 {});
        const V4 ol = o * gL, orr = o * gR;
        speichern(puffer + (size_t) j * 4, ol);
        speichern(puffer + (size_t) (stueckLaenge + j) * 4, orr);
        if constexpr (ohne) hoerbar |= (ol != 0.0) | (orr != 0.0);
        klingt -= lebt;
    }
    int64_t zahl[4];
    std::memcpy(zahl, &klingt, sizeof zahl);
    // A group whose every sample is +0 or -0 adds nothing to sums that are never -0, so its
    // voices keep no rows (bloecke set their lengths to 0); they still count as sounding.
    if (ohne && !irgend(hoerbar)) laufZaehlen(g, zahl);
    else bahnZeilen(v, g, j, zahl);
    for (int i = 0; i < g; ++i)
    {
        StimmZustand& z = *s[i];
        z.huelle = huelle[i];
        if (los[i]) z.stufe = 3.0;
        if (!lebt[i])
        {
            // Nothing reads an idle voice's other state before its next start sets it anew.
            z.aktiv = 0.0;
            continue;
        }
        z.driftCent = driftCent[i];
        z.zufall = zufall[i];
        z.kornPhase = phase[i];
        z.kornCos = kc[i];
        z.kornSin = ks[i];
        for (int y = 0; y < 4; ++y) z.kornStart[y] = start[y][i];
        z.fensterLeistung = fL[i];
        z.summenLeistung = sumL[i];
        z.direktPos = dPos[i];
        z.direktLeistung = dL[i];
        z.fensterLeistungLang = fLL[i];
        z.ausgleichZiel = ziel[i];
        z.ausgleich = ausgleich[i];
        z.ersatzPos = ersatz[i];
        f.zurueck(i, z);
    }
}

VYX_KLONE void StimmBank::vierStimmenOhneAudio(const int* v, int g, const Konstanten& c, const Takt* t, int m)
{
    vierStimmen<true>(v, g, c, t, m);
}

// A forward one-shot voice (a speech hit) past its start, with no grains, fade, takeover or
// delay, whose tone still lies ahead: within a piece it only runs on or ends, so such voices
// run four side by side in vierEinmalige.
VYX_INLINE bool StimmBank::einmalig(int v) const
{
    using namespace StimmSteuerung;
    const StimmZustand& s = stimmen[(size_t) v];
    return s.aktiv > 0.5 && s.uebergang <= 0.0 && s.wartezeit <= 0.0 && s.kornModus < 0.5 && s.kornZyklus <= 0.0
           && s.rueckwaerts <= 0.5 && s.einmal > 0.5 && s.einblendPos >= 1.0 && !(s.ausblendSchritt > 0.0)
           && wort(v, ausblendZaehler) == s.ausblendZaehlerAlt && s.pos < s.tonLaenge - 3.0 && s.pos >= 0.0
           && s.tonStart >= 0.0 && s.tonStart == std::floor(s.tonStart) && s.tonLaenge < 2251799813685248.0
           && s.zufall >= 0.0 && s.zufall < 16777216.0 && s.zufall == std::floor(s.zufall);
}

// One voice over a piece of m samples into its rows; without a trigger a voice that has
// stopped stays silent for the rest of the piece.
template <bool ohne>
VYX_INLINE void StimmBank::einzeln(int v, const Konstanten& c, const Takt* t, int m, int anfang)
{
    double* reihe = zeile(v);
    const StimmZustand& s = stimmen[(size_t) v];
    int j = anfang;
    while (j < m)
    {
        StimmBankAusgabe a;
        stimmeRechnen<ohne>(v, c, t[j], a);
        reihe[j] = a.links;
        reihe[stueckLaenge + j] = a.rechts;
        // A voice in its delay does not sound.
        const int klingt = a.laufend > 0.0 ? 1 : 0;
        laufWechsel[(size_t) j] += klingt;
        laufWechsel[(size_t) j + 1] -= klingt;
        ++j;
        if (s.aktiv <= 0.5) break;
    }
    // A row begun by lanes holds zeros after their samples up to a multiple of four.
    zeilenLaenge[(size_t) v] = std::max(zeilenLaenge[(size_t) v], j);
    for (; j & 3; ++j) reihe[j] = reihe[stueckLaenge + j] = 0.0;
}

// A forward looping voice past its start that has not reached its grains yet, with no fade,
// takeover or delay: within a piece it runs on, wraps at its tone's end, enters its grains
// or ends in its release, so such voices run four side by side in vierVorSchleife.
VYX_INLINE bool StimmBank::vorSchleife(int v) const
{
    using namespace StimmSteuerung;
    const StimmZustand& s = stimmen[(size_t) v];
    return s.aktiv > 0.5 && s.uebergang <= 0.0 && s.wartezeit <= 0.0 && s.kornModus < 0.5 && s.rueckwaerts <= 0.5
           && s.einmal <= 0.5 && s.einblendPos >= 1.0 && !(s.ausblendSchritt > 0.0)
           && wort(v, ausblendZaehler) == s.ausblendZaehlerAlt && s.pos >= 0.0 && s.pos < 2251799813685248.0
           && s.tonStart >= 0.0 && s.tonStart == std::floor(s.tonStart) && s.tonLaenge < 2251799813685248.0
           && s.zufall >= 0.0 && s.zufall < 16777216.0 && s.zufall == std::floor(s.zufall);
}

// Up to four one-shot voices (see einmalig; g of them, the other lanes idle) as lanes over a
// piece of m samples into their rows: each lane does its voice's arithmetic of stimmeRechnen
// in the same order and stops where its voice stops. Reads at the edges of the tone or the
// audio, the end fade's sine and a new filter coefficient are worked out per voice as in the
// single step. With schleife the lanes are looping voices before their grains (vorSchleife):
// a lane wraps at its tone's end, and one that reaches its loop start enters its grains after
// that sample and runs the rest of the piece in single steps.
template <bool schleife>
VYX_INLINE void StimmBank::vierEinmalige(const int* v, int g, const Konstanten& c, const Takt* t, int m)
{
    using namespace StimmSteuerung;
    StimmZustand* s[4];
    bahnen(v, g, s);
    double* puffer = pufferBasis;
#define VYX_LADE(feld) V4 { s[0]->feld, s[1]->feld, s[2]->feld, s[3]->feld }
    V4 huelle = VYX_LADE(huelle), stufe = VYX_LADE(stufe), pos = VYX_LADE(pos), tonhoehe = VYX_LADE(tonhoehe);
    V4 driftTiefe = VYX_LADE(driftTiefe), driftCent = VYX_LADE(driftCent), zufall = VYX_LADE(zufall);
    const V4 S = VYX_LADE(tonStart), U = VYX_LADE(tonLaenge), Vs = VYX_LADE(schleifenStart), endBlend = VYX_LADE(endBlendMs);
    FilterBahnen f(s);
    const V4 pegel = VYX_LADE(pegel), pol = VYX_LADE(polaritaet), gL = VYX_LADE(gewinnLinks), gR = VYX_LADE(gewinnRechts);
#undef VYX_LADE
    L4 lebt = L4 { 0, 1, 2, 3 } < (int64_t) g;
    // How many samples each lane sounds: a lane that stops stays silent to the piece's end.
    L4 klingt = {};
    L4 gate;
    for (int i = 0; i < 4; ++i) gate[i] = wort(v[i < g ? i : 0], gehalten) >= 0.5 ? -1 : 0;
    const L4 drift = driftTiefe > 0.0;
    const bool irgendDrift = irgend(drift);
    const L4 blende = endBlend > 0.0;
    const bool irgendBlende = irgend(blende);
    const double aS = c.aS, dK = c.dK, rF = c.rF, sL = c.sL, k = c.k, mD = c.mD, rQ = c.rQ;
    const double wurzel = std::sqrt(1.0 / 12000.0);
    const V4 sprung = U - Vs;
    const V4 D = sprung < 2.0 ? V4 { 2.0, 2.0, 2.0, 2.0 } : sprung;
    const V4 E = U - 3.0;
    const double frames = (double) audio.frames;
    const bool kleinesAudio = audio.frames < 2147483647;
    const bool ohne = ohneAudio();
    const V4 eins = { 1.0, 1.0, 1.0, 1.0 };
    // Looping lanes: those with grains, and per lane the sample and step at which it entered them.
    L4 mitKoernern = {}, eingetreten = {};
    int64_t eintrittProbe[4] = {};
    V4 eintrittSchritt = {};
    if constexpr (schleife)
        for (int i = 0; i < 4; ++i) mitKoernern[i] = s[i]->kornZyklus > 0.0 ? -1 : 0;
    int j = 0;
    for (; j < m; ++j)
    {
        if (!irgend(lebt)) break;
        const Takt& tj = t[j];
        // Envelope: a released lane decays, an attacking one rises to the top, the others
        // move to the sustain level.
        const L4 loslassen = ~gate | (stufe > 2.5);
        const L4 anstieg = ~loslassen & (stufe < 1.5);
        const V4 hR = huelle * rF;
        V4 hA = huelle + aS;
        const L4 oben = anstieg & (hA >= 1.0);
        hA = waehle(oben, eins, hA);
        const V4 hD = huelle + (sL - huelle) * dK;
        huelle = waehle(lebt, waehle(loslassen, hR, waehle(anstieg, hA, hD)), huelle);
        stufe = waehle(lebt & loslassen, V4 { 3.0, 3.0, 3.0, 3.0 }, waehle(lebt & oben, V4 { 2.0, 2.0, 2.0, 2.0 }, stufe));
        // A released lane that has faded out stops before it sounds.
        lebt &= ~((stufe > 2.5) & (huelle < 0.0001));
        V4 W = rQ * tonhoehe;
        if (irgendDrift)
        {
            const V4 r = zufall * 214013.0 + 2531011.0;
            const V4 neuZ = r - abrunden(r * (1.0 / 16777216.0)) * 16777216.0;
            const L4 d = drift & lebt;
            zufall = waehle(d, neuZ, zufall);
            const V4 neuC = driftCent * 0.9999861111111111 + (zufall * (1.0 / 8388608.0) - 1.0) * wurzel * driftTiefe;
            driftCent = waehle(d, neuC, driftCent);
            W = waehle(drift, W * (1.0 + driftCent * 0.0005776), W);
        }
        // The tone read forwards (catmull between four frames).
        const V4 X = pos;
        V4 ii = abrunden(X);
        // A looping lane may wrap below 0 with an odd tone; floor takes what abrunden cannot.
        if constexpr (schleife)
            if (!alle(((X >= 0.0) & (X < 2251799813685248.0)) | ~lebt))
                for (int i = 0; i < 4; ++i) ii[i] = std::floor(X[i]);
        const V4 tt = X - ii;
        const V4 erster = S + ii - 1.0;
        const L4 gut = (ii >= 1.0) & (ii + 2.0 < U) & (erster + 3.0 < frames);
        V4 x;
        const L4 direkt = gut | ~lebt;
        if (audio.daten && kleinesAudio && alle(direkt))
            x = catmullVier(audio.daten, __builtin_convertvector(waehle(lebt, erster, V4 {}), I4), tt);
        // Without audio each lane interpolates four zeros, as the single step does.
        else if (ohne) x = waehle(lebt, catmullForm(V4 {}, V4 {}, V4 {}, V4 {}, tt), V4 {});
        else
            for (int i = 0; i < 4; ++i)
            {
                if (!lebt[i])
                {
                    x[i] = 0.0;
                    continue;
                }
                const double iv = ii[i], Si = S[i];
                double i1 = iv + 1.0, i2 = iv + 2.0;
                if (i1 >= U[i]) i1 -= D[i];
                if (i2 >= U[i]) i2 -= D[i];
                x[i] = catmull(A(std::max(iv - 1.0, 0.0) + Si), A(Si + iv), A(Si + i1), A(Si + i2), tt[i]);
            }
        V4 o;
        L4 ende;
        if constexpr (schleife)
        {
            V4 Xn = X + W;
            Xn = waehle(Xn >= U, Xn - D, Xn);
            pos = waehle(lebt, Xn, pos);
            ende = lebt & mitKoernern & (Xn >= Vs);
            if (irgend(ende))
                for (int i = 0; i < 4; ++i)
                    if (ende[i])
                    {
                        eintrittProbe[i] = j;
                        eintrittSchritt[i] = W[i];
                    }
            eingetreten |= ende;
            const V4 yv = f.schritt(x, huelle, mD, tj.cutoffNote, tj.b1, tj.b2, tj.b3, k, ftype, lebt);
            o = yv * huelle * pegel * pol;
        }
        else
        {
            const V4 w = W < 0.0001 ? V4 { 0.0001, 0.0001, 0.0001, 0.0001 } : W;
            V4 Xn = X + W;
            ende = Xn >= E;
            Xn = waehle(ende, E, Xn);
            const V4 rampe = (E - Xn) / w / 240.0;
            V4 eG = rampe < 1.0 ? rampe : eins;
            if (irgendBlende)
                for (int i = 0; i < 4; ++i)
                    if (blende[i] && lebt[i])
                        eG[i] = std::sin(std::min(1.0, std::max(0.0, E[i] - Xn[i]) / w[i] / std::max(endBlend[i] * 48.0, 1.0)) * pi / 2.0);
            pos = waehle(lebt, Xn, pos);
            // Filter.
            const V4 yv = f.schritt(x, huelle, mD, tj.cutoffNote, tj.b1, tj.b2, tj.b3, k, ftype, lebt);
            o = yv * huelle * pegel * eG * pol;
        }
        const V4 ol = o * gL, orr = o * gR;
        speichern(puffer + (size_t) j * 4, waehle(lebt, ol, V4 {}));
        speichern(puffer + (size_t) (stueckLaenge + j) * 4, waehle(lebt, orr, V4 {}));
        klingt -= lebt;
        // A lane that reached the end of its tone (or its grains) has sounded its last sample here.
        lebt &= ~ende;
    }
    int64_t zahl[4];
    std::memcpy(zahl, &klingt, sizeof zahl);
    bahnZeilen(v, g, j, zahl);
    for (int i = 0; i < g; ++i)
    {
        StimmZustand& z = *s[i];
        z.aktiv = (lebt[i] || eingetreten[i]) ? 1.0 : 0.0;
        z.huelle = huelle[i];
        z.stufe = stufe[i];
        z.pos = pos[i];
        z.driftCent = driftCent[i];
        z.zufall = zufall[i];
        f.zurueck(i, z);
    }
    if constexpr (schleife)
        for (int i = 0; i < g; ++i)
            if (eingetreten[i])
            {
                // The single step enters the grains after the sample's read and before its filter,
                // which the grain state does not reach.
                kornEintritt(*s[i], pos[i], eintrittSchritt[i]);
                if (ohne) einzeln<true>(v[i], c, t, m, (int) eintrittProbe[i] + 1);
                else einzeln<false>(v[i], c, t, m, (int) eintrittProbe[i] + 1);
            }
}

VYX_KLONE void StimmBank::vierVorSchleife(const int* v, int g, const Konstanten& c, const Takt* t, int m)
{
    vierEinmalige<true>(v, g, c, t, m);
}

VYX_KLONE void StimmBank::schritt(StimmBankAusgabe& aus)
{
    Konstanten c;
    Takt t;
    aus = {};
    if (!vorbereiten(c, t)) return;
    for (int v = 0; v < (int) stimmen.size(); ++v) stimmeRechnen<false>(v, c, t, aus);
}

VYX_KLONE void StimmBank::bloecke(StimmBankAusgabe* aus, int n)
{
    using namespace StimmSteuerung;
    zeilenBasis = ausrichten(zeilen.data());
    pufferBasis = ausrichten(bahnPuffer.data());
    while (n > 0)
    {
        const int m = std::min(n, stueckLaenge);
        Konstanten c;
        Takt t[stueckLaenge];
        konstanten(c);
        bool wach = true;
        for (int j = 0; j < m; ++j)
        {
            aus[j] = {};
            wach = taktSchritt(t[j], c.k);
        }
        if (wach)
        {
            // A voice that fades in against a partner reads and writes that partner in the
            // same sample; while one may do so (or a trigger or takeover may start one), the
            // voices run sample by sample. Otherwise each voice runs the whole piece into a
            // row of its own while its state stays close, and the rows are added to the sums
            // in voice order, so every sample still adds the voices as the single step does.
            bool gekoppelt = false;
            for (int v = 0; v < (int) stimmen.size() && !gekoppelt; ++v)
            {
                const StimmZustand& s = stimmen[(size_t) v];
                gekoppelt = wort(v, ausloeser) != s.ausloeserAlt || s.uebergang > 0.0
                            || (s.aktiv > 0.5 && s.einblendPos < 1.0 && s.partner > 0.5);
            }
            if (gekoppelt)
                for (int j = 0; j < m; ++j)
                    for (int v = 0; v < (int) stimmen.size(); ++v) stimmeRechnen<false>(v, c, t[j], aus[j]);
            else
            {
                // Steady voices gather in fours wherever they stand in the bank, and so do
                // one-shot voices and looping voices before their grains (the last four of a
                // kind with idle lanes); the others run alone.
                // Without a pending trigger an idle voice stays idle for the whole piece.
                const int N = (int) stimmen.size();
                int* ruhige = gruppen.data();
                int* einmalige = ruhige + N;
                int* schleifen = einmalige + N;
                int nr = 0, ne = 0, ns = 0;
                const bool ohne = ohneAudio();
                std::fill(laufWechsel.begin(), laufWechsel.begin() + m + 1, 0);
                for (int v = 0; v < N; ++v)
                {
                    zeilenLaenge[(size_t) v] = 0;
                    if (stimmen[(size_t) v].aktiv <= 0.5) continue;
                    if (ruhig(v)) ruhige[nr++] = v;
                    else if (einmalig(v)) einmalige[ne++] = v;
                    else if (vorSchleife(v)) schleifen[ns++] = v;
                    else if (ohne) einzeln<true>(v, c, t, m);
                    else einzeln<false>(v, c, t, m);
                }
                if (ohne)
                    for (int i = 0; i < nr; i += 4) vierStimmenOhneAudio(ruhige + i, std::min(4, nr - i), c, t, m);
                else
                    for (int i = 0; i < nr; i += 4) vierStimmen<false>(ruhige + i, std::min(4, nr - i), c, t, m);
                for (int i = 0; i < ne; i += 4) vierEinmalige<false>(einmalige + i, std::min(4, ne - i), c, t, m);
                for (int i = 0; i < ns; i += 4) vierVorSchleife(schleifen + i, std::min(4, ns - i), c, t, m);
                // Four samples at a time, each adding the rows in voice order to its sums,
                // which start at zero as aus does: a row's zeros after its samples then add
                // nothing, as a sum that starts at +0 is never -0. The count of sounding
                // voices is a whole number, whatever the order it is added in.
                int* laenge = ruhige;
                const double** reihe = klingendeZeilen.data();
                int nk = 0;
                for (int v = 0; v < N; ++v)
                    if (zeilenLaenge[(size_t) v] > 0)
                    {
                        laenge[nk] = zeilenLaenge[(size_t) v];
                        reihe[nk++] = zeile(v);
                    }
                int lauf = 0;
                for (int j0 = 0; j0 < m; j0 += 4)
                {
                    V4 l = {}, r = {};
                    for (int i = 0; i < nk; ++i)
                    {
                        if (laenge[i] <= j0) continue;
                        const double* p = reihe[i] + j0;
                        l += laden(p);
                        r += laden(p + stueckLaenge);
                    }
                    for (int k = 0; k < 4 && j0 + k < m; ++k)
                    {
                        lauf += laufWechsel[(size_t) (j0 + k)];
                        aus[j0 + k] = { l[k], r[k], (double) lauf };
                    }
                }
            }
        }
        aus += m;
        n -= m;
    }
}

} // namespace vyxquib
