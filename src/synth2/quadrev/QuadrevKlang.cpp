#include "QuadrevKlang.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include "QuadrevParameter.h"

namespace vyxquib
{
namespace
{
constexpr double rate = 48000.0;
constexpr double zweiPi = 6.283185307179586476925286766559;
constexpr double startTon = 8.031359713524660;   // log2 261.6255653005986 (middle C)

#if defined(__GNUC__) && defined(__x86_64__) && !defined(__clang__)
#define VYX_KLONE __attribute__((target_clones("arch=x86-64-v4", "arch=x86-64-v3", "default")))
#else
#define VYX_KLONE
#endif
#if defined(__GNUC__)
#define VYX_INLINE inline __attribute__((always_inline))
#else
#define VYX_INLINE inline
#endif

constexpr int bitrev6(int k)
{
    int r = 0;
    for (int b = 0; b < 6; ++b)
        if (k & (1 << b)) r |= 1 << (5 - b);
    return r;
}

// Eight harmonics side by side: one vector register with AVX-512, two or four without.
constexpr int spur = 8;
typedef double Spur __attribute__((vector_size(spur * sizeof(double))));

inline void spurLesen(Spur& v, const double* p) { std::memcpy(&v, p, sizeof v); }

struct BitUmkehr
{
    int n[64];
    constexpr BitUmkehr() : n{}
    {
        for (int k = 0; k < 64; ++k) n[k] = bitrev6(k);
    }
    constexpr int operator[](int k) const { return n[k]; }
};
constexpr BitUmkehr bitUmkehr;
} // namespace

QuadrevKlang::QuadrevKlang()
{
    const QuadrevParam* p = quadrevParameter();
    for (int i = 0; i < qpAnzahl; ++i) param[i] = p[i].standard;
    for (int c = 0; c < 13 * slots; ++c) zellen[c] = p[quadrevZellenAnfang + c].standard;
    for (int k = 0; k < slots; ++k)
    {
        gray[k] = k ^ (k >> 1);
        ordnung[k] = bitrev6(gray[k]);
    }
    std::memset(frequenz, 0, sizeof frequenz);
    std::memset(gate, 0, sizeof gate);
    std::memset(zaehler, 0, sizeof zaehler);
    std::memset(anzeige, 0, sizeof anzeige);
    std::memset(w, 0, sizeof w);
    std::memset(cosT, 0, sizeof cosT);
    std::memset(sinT, 0, sizeof sinT);
    std::memset(zRe, 0, sizeof zRe);
    std::memset(zIm, 0, sizeof zIm);
    for (auto& s : st)
    {
        std::memset(s.koeff, 0, sizeof s.koeff);
        std::memset(s.treppeL, 0, sizeof s.treppeL);
        std::memset(s.kanal, 0, sizeof s.kanal);
        std::memset(s.filter, 0, sizeof s.filter);
    }
}

void QuadrevKlang::tabellenBauen()
{
    for (int k = 0; k < slots; ++k)
    {
        cosT[k] = std::cos(zweiPi * k / 64.0);
        sinT[k] = std::sin(zweiPi * k / 64.0);
    }
    // Exact Fourier factor of one step of a 64-step staircase.
    for (int k = 1; k <= harmonische; ++k)
    {
        const double x = zweiPi * k / 64.0;
        zRe[k] = std::sin(x) / (zweiPi * k);
        zIm[k] = -(1.0 - std::cos(x)) / (zweiPi * k);
    }
    for (auto& s : st)
    {
        s.amp.stufe = s.shift.stufe = s.morph.stufe = -1;
        s.amp.rest = s.shift.rest = s.morph.rest = -1;
        for (auto& h : s.slot) { h.stufe = -1; h.rest = -1; }
        s.ziel = s.gleit = startTon;
    }
    gebaut = true;
}

void QuadrevKlang::walshHadamard(double* x)
{
    for (int d = 1; d < 64; d <<= 1)
        for (int i = 0; i < 64; i += 2 * d)
            for (int j = i; j < i + d; ++j)
            {
                const double a = x[j], b = x[j + d];
                x[j] = a + b;
                x[j + d] = a - b;
            }
}

void QuadrevKlang::fenster(double center, double width, double tilt, double calsal, double* wOut)
{
    const double c = std::max(center, 0.01);
    wOut[0] = 0.0;
    for (int k = 1; k < 64; ++k)
    {
        double W = 1.0;
        if (!(width >= 64.0))
        {
            const double z = (k - c) / std::max(width, 0.01);
            W = std::exp(-0.5 * z * z);
        }
        const double T = std::pow(10.0, tilt * std::log2(k / c) / 20.0);
        const double C = (k % 2 == 0) ? 1.0 + std::min(calsal, 0.0) : 1.0 - std::max(calsal, 0.0);
        wOut[k] = W * T * C;
    }
}

// ---- envelopes -------------------------------------------------------------------

void QuadrevKlang::segment(QuadrevHuelle& h, double ziel, double ms) const
{
    double n = std::nearbyint(ms * 1.5);   // ties to even in the default rounding mode
    if (!(n >= 1.0)) n = 1.0;
    h.ziel = ziel;
    h.rest = n;
    h.schritt = (ziel - h.wert) / n;
}

static void halten(QuadrevHuelle& h)
{
    h.schritt = 0;
    h.rest = -1;
}

int QuadrevKlang::bandGrenze(double f0)
{
    const double j = std::floor(21600.0 / f0);
    return (j >= 0.0) ? (int) std::min(j, 128.0) : 0;
}

bool QuadrevKlang::schritt(QuadrevHuelle& h) const
{
    if (h.rest > 0.5)
    {
        h.wert += h.schritt;
        h.rest -= 1.0;
        if (h.rest < 0.5)
        {
            h.wert = h.ziel;
            return true;
        }
    }
    return false;
}

void QuadrevKlang::ampSchrittGehen(QuadrevHuelle& h, double atk, double dec, double sus)
{
    (void) atk;
    if (!schritt(h)) return;
    switch (h.stufe)
    {
    case 0: h.stufe = 1; segment(h, sus, dec); break;
    case 1: h.stufe = 2; halten(h); break;
    case 3: h.stufe = 4; halten(h); break;
    default: halten(h); break;
    }
}

void QuadrevKlang::morphSchrittGehen(QuadrevHuelle& h)
{
    if (!schritt(h)) return;
    const bool schleife = std::floor(param[qpMloop]) >= 1.0;
    switch (h.stufe)
    {
    case 0: h.stufe = 1; segment(h, 2.0, param[qpMt2]); break;
    case 1:
    case 4:
        if (schleife) { h.stufe = 3; segment(h, 1.0, param[qpMt2]); }
        else { h.stufe = 2; halten(h); }
        break;
    case 3: h.stufe = 4; segment(h, 2.0, param[qpMt2]); break;
    case 5: h.stufe = 6; halten(h); break;
    default: halten(h); break;
    }
}

void QuadrevKlang::slotNachStufe2(QuadrevHuelle& h, int k)
{
    const double sp = param[qpEnvspeed];
    const int L = (int) std::floor(param[qpLoop]);
    h.stufe = 3;
    if (L == 1) segment(h, zellen[64 * qfD1L + k], zellen[64 * qfD2T + k] * sp);
    else if (L >= 2) segment(h, zellen[64 * qfD1L + k], zellen[64 * qfD1T + k] * sp);
    else halten(h);
}

void QuadrevKlang::slotSchrittGehen(QuadrevHuelle& h, int k)
{
    if (!schritt(h)) return;
    const double sp = param[qpEnvspeed];
    switch (h.stufe)
    {
    case 0: h.stufe = 1; segment(h, zellen[64 * qfD1L + k], zellen[64 * qfD1T + k] * sp); break;
    case 1: h.stufe = 2; segment(h, zellen[64 * qfD2L + k], zellen[64 * qfD2T + k] * sp); break;
    case 2:
    case 4: slotNachStufe2(h, k); break;
    case 3: h.stufe = 4; segment(h, zellen[64 * qfD2L + k], zellen[64 * qfD2T + k] * sp); break;
    case 5: h.stufe = 6; halten(h); break;
    default: halten(h); break;
    }
}

// ---- control update ----------------------------------------------------------------

void QuadrevKlang::steuerung(int v)
{
    Stimme& s = st[v];
    const double f = frequenz[v], g = gate[v], z = zaehler[v];
    const bool warAktiv = s.aktiv;
    if (f > 0.0 && std::isfinite(f)) s.ziel = std::log2(f);

    bool an = false, los = false;
    if (z != s.zaehlerAlt)
    {
        s.zaehlerAlt = z;
        if (g > 0.0)
        {
            const double vs = param[qpVelsens];
            s.va = std::pow(g, param[qpVelcurve]) * vs + (1.0 - vs);
            serienZaehler += 1.0;
            s.serie = serienZaehler;
            s.gehalten = true;
            an = true;
        }
    }
    if (!(g > 0.0) && s.gehalten)
    {
        s.gehalten = false;
        los = true;
    }
    if (!warAktiv && !an) return;

    double start;
    if (an && !warAktiv)
    {
        s.amp.wert = s.shift.wert = s.morph.wert = 0;
        s.ampWert = 0;
        s.J = 0;
        s.H = 0;
        s.stereo = false;
        s.phase = 0;
        for (auto& h : s.slot) h.wert = 0;
        std::memset(s.kanal, 0, sizeof s.kanal);
        std::memset(s.filter, 0, sizeof s.filter);
        start = s.ziel;
    }
    else
        start = s.gleit;

    if (an)
    {
        s.amp.stufe = 0; segment(s.amp, 1.0, param[qpAatk]);
        s.shift.stufe = 0; segment(s.shift, 1.0, param[qpDatk]);
        s.morph.stufe = 0; segment(s.morph, 1.0, param[qpMt1]);
    }
    else if (los)
    {
        s.amp.stufe = 3; segment(s.amp, 0.0, param[qpArel]);
        s.shift.stufe = 3; segment(s.shift, 0.0, param[qpDrel]);
        s.morph.stufe = 5; segment(s.morph, 3.0, param[qpMt3]);
    }

    const double sp = param[qpEnvspeed];
    for (int k = 0; k < slots; ++k)
    {
        QuadrevHuelle& h = s.slot[k];
        if (an) { h.stufe = 0; segment(h, zellen[64 * qfAtkL + k], zellen[64 * qfAtkT + k] * sp); }
        else if (los) { h.stufe = 5; segment(h, 0.0, zellen[64 * qfRelT + k] * sp); }
        slotSchrittGehen(h, k);
    }

    ampSchrittGehen(s.shift, param[qpDatk], param[qpDdec], param[qpDsus]);
    ampSchrittGehen(s.amp, param[qpAatk], param[qpAdec], param[qpAsus]);
    morphSchrittGehen(s.morph);

    const double gl = param[qpGlide];
    if (gl > 0.0)
    {
        const double a = std::exp(-32.0 / (rate * gl / 1000.0));
        s.gleit = start + (1.0 - a) * (s.ziel - start);
    }
    else
        s.gleit = s.ziel;
    const double f0 = std::exp2(s.gleit);

    const double A = s.amp.wert;
    if (!s.gehalten && s.amp.stufe == 4 && s.ampZiel == 0.0)
    {
        s.aktiv = false;
        s.ampSchritt = 0;
    }
    else
    {
        s.aktiv = true;
        s.ampSchritt = (A - s.ampWert) / 32.0;
    }
    s.ampZiel = A;

    if (s.aktiv)
    {
        wellenform(s, f0);
        s.inkrement = f0 / rate;
    }
}

// Dyadic shift: read the staircase with the step index XORed along a Gray-code path.
void QuadrevKlang::schiebe(const double* t, double d, double* y) const
{
    d = d - 64.0 * std::floor(d / 64.0);
    if (!(d >= 0.0 && d < 64.0)) d = 0.0;
    const int i = std::min((int) d, 63);
    const double fr = d - i;
    const int j = (i == 63) ? 0 : i + 1;
    const int gi = gray[i] & 63, gj = gray[j] & 63;
    for (int n = 0; n < slots; ++n) y[n] = (1.0 - fr) * t[n ^ gi] + fr * t[n ^ gj];
}

VYX_KLONE void QuadrevKlang::wellenform(Stimme& s, double f0)
{
    const int J = bandGrenze(f0);
    const int H = std::max(J, s.J);   // harmonics above the new limit fade out over one cycle

    double X[slots] = {};
    s.koeff[0] = 0;
    if (param[qpMorph] < 1.0)
    {
        for (int k = 1; k < slots; ++k)
        {
            const double so = zellen[64 * qfSoft + k], lo = zellen[64 * qfLoud + k];
            const double e = (so + (lo - so) * s.va) * s.slot[k].wert * w[k];
            s.koeff[k] = e;
            X[ordnung[k] & 63] = e;
        }
    }
    else
    {
        const double P = std::clamp(s.morph.wert, 0.0, 3.0);
        const int n = std::min((int) std::floor(P), 2);
        const double fr = P - n;
        for (int k = 1; k < slots; ++k)
        {
            const double e = ((1.0 - fr) * zellen[64 * (qfP1 + n) + k] + fr * zellen[64 * (qfP1 + n + 1) + k]) * w[k];
            s.koeff[k] = e;
            X[ordnung[k] & 63] = s.va * e;
        }
    }
    walshHadamard(X);

    const double u = std::floor(param[qpDmode]) >= 1.0 ? lfoAus : s.shift.wert;
    double d = param[qpDyad] + param[qpDdepth] * u;
    d = d - 64.0 * std::floor(d / 64.0);
    if (!std::isfinite(d)) d = 0.0;
    schiebe(X, d, s.treppeL);
    // The right channel starts from where the left one stands, so switching the spread
    // on does not click.
    if (param[qpSpread] > 0.0)
    {
        if (!s.stereo) s.kanal[1] = s.kanal[0];
        s.stereo = true;
        double y[slots];
        schiebe(X, d + param[qpSpread], y);
        kanalVorbereiten(s, s.kanal[1], y, f0);
    }
    else
        s.stereo = false;
    kanalVorbereiten(s, s.kanal[0], s.treppeL, f0);

    s.J = J;
    s.H = H;
    s.dyadPos = d;
    s.morphPos = s.morph.wert;
}

VYX_KLONE void QuadrevKlang::kanalVorbereiten(Stimme& s, Kanal& k, const double* y, double f0)
{
    const int J = bandGrenze(f0);
    const int H = std::max(J, s.J);
    if (std::floor(param[qpEngine]) >= 1.0)
    {
        for (int n = 0; n < slots; ++n)
        {
            k.r[n] += 32.0 * k.q[n];
            k.q[n] = (0.125 * y[n] - k.r[n]) / 32.0;
        }
        return;
    }
    // Radix-2 transform over the bit-reversed input; y is real, so the upper half of the
    // spectrum is the mirror of the lower half.
    double yRe[slots], yIm[slots];
    for (int n = 0; n < slots; ++n)
    {
        yRe[bitUmkehr[n]] = y[n];
        yIm[n] = 0;
    }
    for (int laenge = 2; laenge <= slots; laenge <<= 1)
    {
        const int halb = laenge / 2, schritt = slots / laenge;
        for (int i = 0; i < slots; i += laenge)
            for (int j = 0; j < halb; ++j)
            {
                const double wr = cosT[j * schritt], wi = -sinT[j * schritt];
                const int a = i + j, b = a + halb;
                const double tr = yRe[b] * wr - yIm[b] * wi, ti = yRe[b] * wi + yIm[b] * wr;
                yRe[b] = yRe[a] - tr;
                yIm[b] = yIm[a] - ti;
                yRe[a] += tr;
                yIm[a] += ti;
            }
    }
    for (int m = 33; m < slots; ++m)
    {
        yRe[m] = yRe[64 - m];
        yIm[m] = -yIm[64 - m];
    }
    for (int h = 1; h <= H; ++h)
    {
        double t = 0.0;
        if (h <= J) t = std::clamp((21600.0 - h * f0) / 2400.0, 0.0, 1.0);
        const double yr = yRe[h & 63], yi = yIm[h & 63];
        const double zr = 0.25 * t * zRe[h], zi = 0.25 * t * zIm[h];
        const double aRe = zr * yr - zi * yi, aIm = zr * yi + zi * yr;
        k.aRe[h] += 32.0 * k.dRe[h];
        k.aIm[h] += 32.0 * k.dIm[h];
        k.dRe[h] = (aRe - k.aRe[h]) / 32.0;
        k.dIm[h] = (aIm - k.aIm[h]) / 32.0;
    }
}

void QuadrevKlang::lesenStereo(const Stimme& s, int m, double& l, double& r) const
{
    if (std::floor(param[qpEngine]) >= 1.0)
    {
        const int n = std::min((int) (64.0 * s.phase), 63);
        l = s.kanal[0].r[n] + m * s.kanal[0].q[n];
        r = s.kanal[1].r[n] + m * s.kanal[1].q[n];
        return;
    }
    const Kanal* k[2] = {&s.kanal[0], &s.kanal[1]};
    double aus[2];
    summeStereo(k, s.phase, s.H, m, aus);
    l = aus[0];
    r = aus[1];
}

double QuadrevKlang::lesen(const Stimme& s, const Kanal& k, int m) const
{
    if (std::floor(param[qpEngine]) >= 1.0)
    {
        const int n = std::min((int) (64.0 * s.phase), 63);
        return k.r[n] + m * k.q[n];
    }
    const Kanal* kk[1] = {&k};
    double aus[1];
    summeMono(kk, s.phase, s.H, m, aus);
    return aus[0];
}

// The first eight harmonics rotate one step at a time from cos and sin of 2 pi phase; each
// later block of eight is the block before turned by the eighth harmonic. The rotation
// chains are eight plus H / 8 long instead of H, and each block is one vector step of
// eight lanes, for the sums as for the rotation.
template <int kanaele>
VYX_INLINE void QuadrevKlang::harmonienSumme(const Kanal* const* k, double phase, int H, int m, double* aus)
{
    const double c1 = std::cos(zweiPi * phase), s1 = std::sin(zweiPi * phase);
    double c0[spur], s0[spur];
    c0[0] = c1;
    s0[0] = s1;
    for (int l = 1; l < spur; ++l)
    {
        c0[l] = c0[l - 1] * c1 - s0[l - 1] * s1;
        s0[l] = s0[l - 1] * c1 + c0[l - 1] * s1;
    }
    const double c8 = c0[spur - 1], s8 = s0[spur - 1];
    Spur bc, bs;
    spurLesen(bc, c0);
    spurLesen(bs, s0);
    const double mm = m;
    Spur summe[kanaele] = {};
    int h = 1;
    for (; h + spur - 1 <= H; h += spur)
    {
        for (int ch = 0; ch < kanaele; ++ch)
        {
            Spur ar, ai, dr, di;
            spurLesen(ar, k[ch]->aRe + h);
            spurLesen(ai, k[ch]->aIm + h);
            spurLesen(dr, k[ch]->dRe + h);
            spurLesen(di, k[ch]->dIm + h);
            summe[ch] += (ar + mm * dr) * bc - (ai + mm * di) * bs;
        }
        const Spur nc = bc * c8 - bs * s8;
        bs = bs * c8 + bc * s8;
        bc = nc;
    }
    double rc[spur], rs[spur];
    std::memcpy(rc, &bc, sizeof rc);
    std::memcpy(rs, &bs, sizeof rs);
    for (int ch = 0; ch < kanaele; ++ch)
    {
        const Kanal& kc = *k[ch];
        double rest = 0;
        for (int i = h; i <= H; ++i)
            rest += (kc.aRe[i] + mm * kc.dRe[i]) * rc[i - h] - (kc.aIm[i] + mm * kc.dIm[i]) * rs[i - h];
        double z[spur];
        std::memcpy(z, &summe[ch], sizeof z);
        aus[ch] = ((z[0] + z[1]) + (z[2] + z[3])) + ((z[4] + z[5]) + (z[6] + z[7])) + rest;
    }
}

VYX_KLONE void QuadrevKlang::summeMono(const Kanal* const* k, double phase, int H, int m, double* aus)
{
    harmonienSumme<1>(k, phase, H, m, aus);
}

VYX_KLONE void QuadrevKlang::summeStereo(const Kanal* const* k, double phase, int H, int m, double* aus)
{
    harmonienSumme<2>(k, phase, H, m, aus);
}

// ---- one sample ------------------------------------------------------------------------

VYX_KLONE void QuadrevKlang::sample(double& links, double& rechts)
{
    if (!gebaut) tabellenBauen();

    if (param[qpCenter] != wInput[0] || param[qpWidth] != wInput[1] || param[qpTilt] != wInput[2] ||
        param[qpCalsal] != wInput[3])
    {
        fenster(param[qpCenter], param[qpWidth], param[qpTilt], param[qpCalsal], w);
        wInput[0] = param[qpCenter];
        wInput[1] = param[qpWidth];
        wInput[2] = param[qpTilt];
        wInput[3] = param[qpCalsal];
    }

    if (resetEingang > 0.5 && resetAlt < 0.5)
    {
        for (auto& s : st)
        {
            s.aktiv = false;
            s.gehalten = false;
            std::memset(s.filter, 0, sizeof s.filter);
        }
        lfoPhase = 0;
        lfoZufall = 0;
    }
    resetAlt = resetEingang;

    if (zyklus == 0)
    {
        lfoPhase += param[qpDrate] * 32.0 / rate;
        if (lfoPhase >= 1.0)
        {
            lfoPhase -= std::floor(lfoPhase);
            zufall = zufall * 1664525u + 1013904223u;
            lfoZufall = zufall / 2147483648.0 - 1.0;
        }
        const int form = (int) std::floor(param[qpDshape]);
        if (form <= 0) lfoAus = 1.0 - 4.0 * std::fabs(lfoPhase - 0.5);
        else if (form == 1) lfoAus = 2.0 * lfoPhase - 1.0;
        else lfoAus = lfoZufall;
    }

    if (zyklus % 4 == 0) steuerung(zyklus / 4);

    const int F = (int) std::floor(param[qpFtype]);
    if (F >= 1 && (F != filterTyp || param[qpCutoff] != filterCutoff || param[qpReso] != filterReso))
    {
        // The coefficients follow the three inputs; a tangent per sample is spared.
        filterTyp = F;
        filterCutoff = param[qpCutoff];
        filterReso = param[qpReso];
        const double fc = std::min(std::max(param[qpCutoff], 20.0), 0.49 * rate);
        const double c = 1.0 / std::tan(3.14159265358979323846 * fc / rate);
        const double k = 2.0 - 1.9 * param[qpReso];
        const double D = k * c + c * c + 1.0;
        if (F == 1) { b0 = b2 = 1.0 / D; b1 = 2.0 / D; }
        else { b0 = b2 = c * c / D; b1 = -2.0 * c * c / D; }
        a1 = (2.0 - 2.0 * c * c) / D;
        a2 = (c * c - k * c + 1.0) / D;
    }

    double L = 0, R = 0;
    for (int v = 0; v < stimmen; ++v)
    {
        Stimme& s = st[v];
        double l = 0, r = 0, a = 0;
        if (s.aktiv)
        {
            int m = zyklus - 4 * v + 1;
            if (zyklus < 4 * v) m += 32;
            if (s.stereo) lesenStereo(s, m, l, r);
            else r = l = lesen(s, s.kanal[0], m);
            s.phase += s.inkrement;
            s.phase -= std::floor(s.phase);
            s.ampWert += s.ampSchritt;
            a = s.ampWert;
        }
        if (F >= 1)
        {
            double* x[2] = {&l, &r};
            for (int ch = 0; ch < 2; ++ch)
                for (int sek = 0; sek < 2; ++sek)
                {
                    double* z = s.filter[ch][sek];
                    const double in = *x[ch];
                    const double y = b0 * in + z[0];
                    z[0] = b1 * in - a1 * y + z[1];
                    z[1] = b2 * in - a2 * y;
                    *x[ch] = y;
                }
        }
        L += l * a;
        R += r * a;
    }

    if (param[qpGain] != gainDb)
    {
        gainDb = param[qpGain];
        gainLin = std::pow(10.0, gainDb / 20.0);
    }
    const double G = gainLin;
    auto stufe = [](double x) {
        const double ax = std::fabs(x);
        const double y = ax <= 0.8 ? ax : 0.8 + 0.2 * std::tanh((ax - 0.8) / 0.2);
        return x < 0 ? -y : y;
    };
    links = stufe(G * L);
    rechts = stufe(G * R);

    if (zyklus == 31)
    {
        int best = -1;
        int aktive = 0;
        for (int v = 0; v < stimmen; ++v)
            if (st[v].aktiv)
            {
                ++aktive;
                if (best < 0 || st[v].serie > st[best].serie) best = v;
            }
        std::memset(anzeige, 0, sizeof anzeige);
        if (best >= 0)
        {
            const Stimme& s = st[best];
            for (int k = 0; k < slots; ++k) anzeige[k] = s.koeff[k];
            anzeige[0] = 0;
            for (int n = 0; n < slots; ++n) anzeige[64 + n] = s.treppeL[n];
            anzeige[128] = s.dyadPos;
            anzeige[129] = s.morphPos;
            anzeige[130] = std::exp2(s.gleit);
            anzeige[132] = s.J;
            anzeige[131] = aktive;
        }
    }
    zyklus = (zyklus + 1) & 31;
}

} // namespace vyxquib
