#include "QuadrevKlang.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include "QuadrevParameter.h"
#include "modul/Naeherung.h"
#include "modul/VektorKlone.h"

namespace vyxquib
{
namespace
{
constexpr double rate = 48000.0;
constexpr double zweiPi = 6.283185307179586476925286766559;
constexpr double startTon = 8.031359713524660;   // log2 261.6255653005986 (middle C)

constexpr int bitrev6(int k)
{
    int r = 0;
    for (int b = 0; b < 6; ++b)
        if (k & (1 << b)) r |= 1 << (5 - b);
    return r;
}

// Vector types of the three builds of the voice run: eight samples a register with AVX-512,
// four with AVX2, two with SSE2.
typedef double V2 __attribute__((vector_size(2 * sizeof(double))));
typedef double V4 __attribute__((vector_size(4 * sizeof(double))));
typedef double V8 __attribute__((vector_size(8 * sizeof(double))));

template <class V>
VYX_INLINE void vLesen(V& v, const double* p)
{
    std::memcpy(&v, p, sizeof v);
}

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
    std::memset(drehRe, 0, sizeof drehRe);
    std::memset(drehIm, 0, sizeof drehIm);
    std::memset(bitUmkehr5, 0, sizeof bitUmkehr5);
    std::memset(hWert, 0, sizeof hWert);
    std::memset(anteilL, 0, sizeof anteilL);
    std::memset(anteilR, 0, sizeof anteilR);
    std::memset(stand, 0, sizeof stand);
#if defined(__GNUC__) && defined(__x86_64__) && !defined(__clang__)
    __builtin_cpu_init();
    if (__builtin_cpu_supports("x86-64-v4")) lauf = &QuadrevKlang::laufV4;
    else if (__builtin_cpu_supports("x86-64-v3")) lauf = &QuadrevKlang::laufV3;
#endif
    for (auto& s : st)
    {
        std::memset(s.koeff, 0, sizeof s.koeff);
        std::memset(s.treppeL, 0, sizeof s.treppeL);
        std::memset(s.kanal, 0, sizeof s.kanal);
        std::memset(s.filter, 0, sizeof s.filter);
        std::memset(&s.slot, 0, sizeof s.slot);
        for (int k = 0; k < slots; ++k)
        {
            s.slot.rest[k] = -1;
            s.slot.stufe[k] = -1;
        }
        std::memset(s.faktorRe, 0, sizeof s.faktorRe);
        std::memset(s.faktorIm, 0, sizeof s.faktorIm);
    }
}

void QuadrevKlang::tabellenBauen()
{
    for (int k = 0; k < slots; ++k)
    {
        cosT[k] = std::cos(zweiPi * k / 64.0);
        sinT[k] = std::sin(zweiPi * k / 64.0);
    }
    for (int halb = 1; halb < 32; halb <<= 1)
        for (int j = 0; j < halb; ++j)
        {
            drehRe[halb + j] = std::cos(zweiPi * j / (2.0 * halb));
            drehIm[halb + j] = -std::sin(zweiPi * j / (2.0 * halb));
        }
    for (int k = 0; k < 32; ++k) bitUmkehr5[k] = bitrev6(k) >> 1;
    for (int h = 1; h <= harmonische; ++h) hWert[h - 1] = h;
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
        for (int k = 0; k < slots; ++k)
        {
            s.slot.stufe[k] = -1;
            s.slot.rest[k] = -1;
        }
        s.ziel = s.gleit = startTon;
    }
    gebaut = true;
}

namespace
{
// One butterfly stage of distance d; a fixed distance lets the compiler run it as vector steps.
template <int d>
VYX_INLINE void hadamardStufe(double* x)
{
    for (int i = 0; i < 64; i += 2 * d)
        for (int j = i; j < i + d; ++j)
        {
            const double a = x[j], b = x[j + d];
            x[j] = a + b;
            x[j + d] = a - b;
        }
}

VYX_INLINE void hadamard64(double* x)
{
    hadamardStufe<1>(x);
    hadamardStufe<2>(x);
    hadamardStufe<4>(x);
    hadamardStufe<8>(x);
    hadamardStufe<16>(x);
    hadamardStufe<32>(x);
}
} // namespace

void QuadrevKlang::walshHadamard(double* x) { hadamard64(x); }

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

void QuadrevKlang::slotSegment(SlotHuellen& h, int k, double ziel, double ms) const
{
    double n = std::nearbyint(ms * 1.5);   // as segment()
    if (!(n >= 1.0)) n = 1.0;
    h.ziel[k] = ziel;
    h.rest[k] = n;
    h.schritt[k] = (ziel - h.wert[k]) / n;
}

void QuadrevKlang::slotHalten(SlotHuellen& h, int k)
{
    h.schritt[k] = 0;
    h.rest[k] = -1;
}

void QuadrevKlang::slotNachStufe2(SlotHuellen& h, int k)
{
    const double sp = param[qpEnvspeed];
    const int L = (int) std::floor(param[qpLoop]);
    h.stufe[k] = 3;
    if (L == 1) slotSegment(h, k, zellen[64 * qfD1L + k], zellen[64 * qfD2T + k] * sp);
    else if (L >= 2) slotSegment(h, k, zellen[64 * qfD1L + k], zellen[64 * qfD1T + k] * sp);
    else slotHalten(h, k);
}

void QuadrevKlang::slotUebergang(SlotHuellen& h, int k)
{
    const double sp = param[qpEnvspeed];
    switch (h.stufe[k])
    {
    case 0: h.stufe[k] = 1; slotSegment(h, k, zellen[64 * qfD1L + k], zellen[64 * qfD1T + k] * sp); break;
    case 1: h.stufe[k] = 2; slotSegment(h, k, zellen[64 * qfD2L + k], zellen[64 * qfD2T + k] * sp); break;
    case 2:
    case 4: slotNachStufe2(h, k); break;
    case 3: h.stufe[k] = 4; slotSegment(h, k, zellen[64 * qfD2L + k], zellen[64 * qfD2T + k] * sp); break;
    case 5: h.stufe[k] = 6; slotHalten(h, k); break;
    default: slotHalten(h, k); break;
    }
}

// schritt() for all 64 slots as branch-free lanes; the rare ends of segments are taken after.
VYX_KLONE void QuadrevKlang::slotsSchreiten(Stimme& s)
{
    SlotHuellen& h = s.slot;
    alignas(64) double ende[slots];
    double irgendein = 0;
    for (int k = 0; k < slots; ++k)
    {
        const double rest = h.rest[k], wert = h.wert[k], ziel = h.ziel[k];
        const bool laeuft = rest > 0.5;
        const double w = wert + h.schritt[k], r = rest - 1.0;
        const bool aus = laeuft & (r < 0.5);
        const double neu = laeuft ? w : wert;
        h.wert[k] = aus ? ziel : neu;
        h.rest[k] = laeuft ? r : rest;
        ende[k] = aus ? 1.0 : 0.0;
        irgendein += ende[k];
    }
    if (irgendein)
        for (int k = 0; k < slots; ++k)
            if (ende[k] != 0.0) slotUebergang(h, k);
}

// ---- control update ----------------------------------------------------------------

void QuadrevKlang::steuerung(int v)
{
    Stimme& s = st[v];
    const double f = frequenz[v], g = gate[v], z = zaehler[v];
    const bool warAktiv = s.aktiv;
    if (f > 0.0 && std::isfinite(f) && f != s.frequenzAlt)
    {
        s.ziel = std::log2(f);
        s.frequenzAlt = f;
    }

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
        std::memset(s.slot.wert, 0, sizeof s.slot.wert);
        // The run's rows are built from a and d before they are read.
        for (Kanal& k : s.kanal)
        {
            std::memset(k.aRe, 0, sizeof k.aRe);
            std::memset(k.aIm, 0, sizeof k.aIm);
            std::memset(k.dRe, 0, sizeof k.dRe);
            std::memset(k.dIm, 0, sizeof k.dIm);
            std::memset(k.r, 0, sizeof k.r);
            std::memset(k.q, 0, sizeof k.q);
            k.zeilenH = -1;
        }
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
    if (an)
        for (int k = 0; k < slots; ++k)
        {
            s.slot.stufe[k] = 0;
            slotSegment(s.slot, k, zellen[64 * qfAtkL + k], zellen[64 * qfAtkT + k] * sp);
        }
    else if (los)
        for (int k = 0; k < slots; ++k)
        {
            s.slot.stufe[k] = 5;
            slotSegment(s.slot, k, 0.0, zellen[64 * qfRelT + k] * sp);
        }
    slotsSchreiten(s);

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
    if (s.gleit != s.gleitAlt)
    {
        s.gleitAlt = s.gleit;
        s.f0 = std::exp2(s.gleit);
    }
    const double f0 = s.f0;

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

namespace
{
// y[n] = fa t[n ^ (ha + la)] + fb t[n ^ (hb + lb)] over groups of four.
template <int la, int lb>
VYX_INLINE void schiebeGruppen(const double* t, int ha, int hb, double fa, double fb, double* y)
{
    for (int g = 0; g < 64; g += 4)
    {
        const double* pa = t + (g ^ ha);
        const double* pb = t + (g ^ hb);
        for (int l = 0; l < 4; ++l) y[g + l] = fa * pa[l ^ la] + fb * pb[l ^ lb];
    }
}
} // namespace

// Dyadic shift: read the staircase with the step index XORed along a Gray-code path.
VYX_KLONE void QuadrevKlang::schiebe(const double* t, double d, double* y) const
{
    d = d - 64.0 * std::floor(d / 64.0);
    if (!(d >= 0.0 && d < 64.0)) d = 0.0;
    const int i = std::min((int) d, 63);
    const double fr = d - i;
    const int j = (i == 63) ? 0 : i + 1;
    const int gi = gray[i] & 63, gj = gray[j] & 63;
    // n ^ g keeps each aligned group of four together and only reorders it by g's two low
    // bits: one fixed shuffle per group for each of the 16 pairs of low bits.
    switch ((gi & 3) * 4 + (gj & 3))
    {
#define VYX_SCHIEBE_FALL(a, b) \
    case a * 4 + b: schiebeGruppen<a, b>(t, gi & 60, gj & 60, 1.0 - fr, fr, y); break;
        VYX_SCHIEBE_FALL(0, 0) VYX_SCHIEBE_FALL(0, 1) VYX_SCHIEBE_FALL(0, 2) VYX_SCHIEBE_FALL(0, 3)
        VYX_SCHIEBE_FALL(1, 0) VYX_SCHIEBE_FALL(1, 1) VYX_SCHIEBE_FALL(1, 2) VYX_SCHIEBE_FALL(1, 3)
        VYX_SCHIEBE_FALL(2, 0) VYX_SCHIEBE_FALL(2, 1) VYX_SCHIEBE_FALL(2, 2) VYX_SCHIEBE_FALL(2, 3)
        VYX_SCHIEBE_FALL(3, 0) VYX_SCHIEBE_FALL(3, 1) VYX_SCHIEBE_FALL(3, 2) VYX_SCHIEBE_FALL(3, 3)
#undef VYX_SCHIEBE_FALL
    }
}

VYX_KLONE void QuadrevKlang::wellenform(Stimme& s, double f0)
{
    const int J = bandGrenze(f0);
    const int H = std::max(J, s.J);   // harmonics above the new limit fade out over one cycle

    // The weights as one vector loop, then gathered in the transform's order.
    alignas(64) double X[slots], e[slots];
    if (param[qpMorph] < 1.0)
    {
        const double va = s.va;
        for (int k = 0; k < slots; ++k)
        {
            const double so = zellen[64 * qfSoft + k], lo = zellen[64 * qfLoud + k];
            e[k] = (so + (lo - so) * va) * s.slot.wert[k] * w[k];
        }
        e[0] = 0;
        std::memcpy(s.koeff, e, sizeof e);
        for (int j = 0; j < slots; ++j) X[j] = e[ordnungVon[j]];
    }
    else
    {
        const double P = std::clamp(s.morph.wert, 0.0, 3.0);
        const int n = std::min((int) std::floor(P), 2);
        const double fr = P - n;
        s.koeff[0] = 0;
        double X0[slots] = {};
        for (int k = 1; k < slots; ++k)
        {
            const double e = ((1.0 - fr) * zellen[64 * (qfP1 + n) + k] + fr * zellen[64 * (qfP1 + n + 1) + k]) * w[k];
            s.koeff[k] = e;
            X0[ordnung[k] & 63] = s.va * e;
        }
        std::memcpy(X, X0, sizeof X);
    }
    hadamard64(X);

    const double u = std::floor(param[qpDmode]) >= 1.0 ? lfoAus : s.shift.wert;
    double d = param[qpDyad] + param[qpDdepth] * u;
    d = d - 64.0 * std::floor(d / 64.0);
    if (!std::isfinite(d)) d = 0.0;
    schiebe(X, d, s.treppeL);
    if (std::floor(param[qpEngine]) < 1.0 && (f0 != s.faktorF0 || J != s.faktorJ || H != s.faktorH))
        faktorenBauen(s, J, H, f0);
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
    // Harmonics that leave the sum are cleared.
    for (int h = H; h < s.H; ++h) k.aRe[h] = k.aIm[h] = k.dRe[h] = k.dIm[h] = 0.0;
    if (std::floor(param[qpEngine]) >= 1.0)
    {
        for (int n = 0; n < slots; ++n)
        {
            k.r[n] += 32.0 * k.q[n];
            k.q[n] = (0.125 * y[n] - k.r[n]) / 32.0;
        }
        k.zeilenH = -1;   // the rows are built again when the clean engine plays next
        return;
    }
    double yRe[harmonische + 1], yIm[harmonische + 1];
    spektrum(y, yRe, yIm);
    for (int i = 0; i < H; ++i)
    {
        const double yr = yRe[i + 1], yi = yIm[i + 1];
        const double zr = s.faktorRe[i], zi = s.faktorIm[i];
        const double aRe = zr * yr - zi * yi, aIm = zr * yi + zi * yr;
        k.aRe[i] += 32.0 * k.dRe[i];
        k.aIm[i] += 32.0 * k.dIm[i];
        k.dRe[i] = (aRe - k.aRe[i]) / 32.0;
        k.dIm[i] = (aIm - k.aIm[i]) / 32.0;
    }
    zeilenBauen(k, H);
}

// Re sum c_h e^(i h t) over h = 1..H with cos ht = (U_h - U_(h-2)) / 2 and sin ht = sin t U_(h-1)
// (U_k the Chebyshev polynomials of cos t, U_-1 = 0) is the sum over k = 0..H of
// U_k ((Re c_k - Re c_(k+2)) / 2 - sin t Im c_(k+1)), with c_0 = 0; the run forms the terms from
// these rows for c = a + m d. Row H + 1 is zero, for a run that starts there.
VYX_KLONE void QuadrevKlang::zeilenBauen(Kanal& k, int H)
{
    k.pa[0] = 0.5 * (0.0 - k.aRe[1]);
    k.pd[0] = 0.5 * (0.0 - k.dRe[1]);
    k.qa[0] = k.aIm[0];
    k.qd[0] = k.dIm[0];
    for (int i = 1; i <= H + 1; ++i)
    {
        k.pa[i] = 0.5 * (k.aRe[i - 1] - k.aRe[i + 1]);
        k.pd[i] = 0.5 * (k.dRe[i - 1] - k.dRe[i + 1]);
        k.qa[i] = k.aIm[i];
        k.qd[i] = k.dIm[i];
    }
    k.zeilenH = H;
}

void QuadrevKlang::faktorenBauen(Stimme& s, int J, int H, double f0)
{
    for (int i = 0; i < H; ++i)
    {
        const double t = (i < J) ? std::min(std::max((21600.0 - hWert[i] * f0) / 2400.0, 0.0), 1.0) : 0.0;
        s.faktorRe[i] = 0.25 * t * zRe[i + 1];
        s.faktorIm[i] = 0.25 * t * zIm[i + 1];
    }
    s.faktorF0 = f0;
    s.faktorJ = J;
    s.faktorH = H;
}

namespace
{
// One radix-2 stage of the 32-point transform; a fixed half length lets it run as vector steps.
template <int halb>
VYX_INLINE void fftStufe(double* zr, double* zi, const double* drehRe, const double* drehIm)
{
    for (int i = 0; i < 32; i += 2 * halb)
        for (int j = 0; j < halb; ++j)
        {
            const double wr = drehRe[halb + j], wi = drehIm[halb + j];
            const int a = i + j, b = a + halb;
            const double tr = zr[b] * wr - zi[b] * wi, ti = zr[b] * wi + zi[b] * wr;
            zr[b] = zr[a] - tr;
            zi[b] = zi[a] - ti;
            zr[a] += tr;
            zi[a] += ti;
        }
}
} // namespace

// The even and odd samples of y make the real and imaginary parts of one 32-point sequence;
// its radix-2 transform over the bit-reversed input is split into the two halves' spectra
// after. y is real, so the upper half of the 64 bins mirrors the lower one; bins from 64 on
// repeat from 0.
VYX_KLONE void QuadrevKlang::spektrum(const double* y, double* yRe, double* yIm) const
{
    double zr[32], zi[32];
    for (int n = 0; n < 32; ++n)
    {
        zr[bitUmkehr5[n]] = y[2 * n];
        zi[bitUmkehr5[n]] = y[2 * n + 1];
    }
    for (int i = 0; i < 32; i += 2)
    {
        const double ar = zr[i], ai = zi[i];
        zr[i] = ar + zr[i + 1];
        zi[i] = ai + zi[i + 1];
        zr[i + 1] = ar - zr[i + 1];
        zi[i + 1] = ai - zi[i + 1];
    }
    fftStufe<2>(zr, zi, drehRe, drehIm);
    fftStufe<4>(zr, zi, drehRe, drehIm);
    fftStufe<8>(zr, zi, drehRe, drehIm);
    fftStufe<16>(zr, zi, drehRe, drehIm);
    // Even half E = (Z[k] + conj Z[32-k]) / 2, odd half O = (Z[k] - conj Z[32-k]) / 2i; bins 0
    // and 32 pair Z[0] with itself, the others run as vector steps over Z[k] and Z[32-k].
    auto teilen = [&](int k, int p, int q) {
        const double er = 0.5 * (zr[p] + zr[q]), ei = 0.5 * (zi[p] - zi[q]);
        const double or_ = 0.5 * (zi[p] + zi[q]), oi = -0.5 * (zr[p] - zr[q]);
        const double wr = cosT[k], wi = -sinT[k];
        yRe[k] = er + wr * or_ - wi * oi;
        yIm[k] = ei + wr * oi + wi * or_;
    };
    teilen(0, 0, 0);
    for (int k = 1; k < 32; ++k) teilen(k, k, 32 - k);
    teilen(32, 0, 0);
    for (int k = 33; k < 64; ++k)
    {
        yRe[k] = yRe[64 - k];
        yIm[k] = -yIm[64 - k];
    }
    std::memcpy(yRe + 64, yRe, sizeof(double) * 64);
    std::memcpy(yIm + 64, yIm, sizeof(double) * 64);
    yRe[harmonische] = yRe[0];
    yIm[harmonische] = yIm[0];
}

// Clenshaw's recurrence over the harmonics, for G groups of W samples side by side as vector
// lanes: the run's sum is sum over k = 0..H of g_k U_k(cos 2 pi phase) (see kanalVorbereiten),
// with g_k = (pa + m pd) - sin(2 pi phase) (qa + m qd), so b_k = g_k + x b_(k+1) - b_(k+2)
// from the top down, x = 2 cos(2 pi phase), ends with the sample in b_0. A harmonic costs a
// broadcast of its four values and a few vector steps per group; no phasors need turning.
template <class V, int kanaele, int G>
VYX_INLINE void QuadrevKlang::harmonienSumme(const Kanal* const* k, const double* x, const double* s,
                                             const double* m, int H, double* const* aus)
{
    constexpr int W = sizeof(V) / sizeof(double);
    V vx[G], vm[G], vs[G];
    for (int g = 0; g < G; ++g)
    {
        vLesen(vx[g], x + g * W);
        vLesen(vm[g], m + g * W);
        vLesen(vs[g], s + g * W);
    }
    V b1[kanaele][G] = {}, b2[kanaele][G] = {};
    // q = g_i + x p - q: the older value's register takes the new one, so two steps a turn
    // need no moves. An odd count starts one place above H, whose terms are zero.
    auto stufe = [&](int i, V (&p)[kanaele][G], V (&q)[kanaele][G]) {
        for (int ch = 0; ch < kanaele; ++ch)
        {
            const double pa = k[ch]->pa[i], pd = k[ch]->pd[i], qa = k[ch]->qa[i], qd = k[ch]->qd[i];
            for (int g = 0; g < G; ++g)
            {
                const V t1 = pa + vm[g] * pd, t2 = qa + vm[g] * qd;
                q[ch][g] = (t1 - vs[g] * t2) - q[ch][g] + vx[g] * p[ch][g];
            }
        }
    };
    for (int i = H | 1; i > 0; i -= 2)
    {
        stufe(i, b1, b2);
        stufe(i - 1, b2, b1);
    }
    for (int g = 0; g < G; ++g)
        for (int ch = 0; ch < kanaele; ++ch) std::memcpy(aus[ch] + g * W, &b1[ch][g], sizeof(V));
}

// Between two control updates a voice's waveform and increment stay as they are, so its
// samples are played in one run: its harmonic tables stay in the cache, the run's phases are
// taken first and the harmonic sums then run over the samples as vector lanes.
template <class V>
VYX_INLINE void QuadrevKlang::laufT(int v, int von, int bis)
{
    constexpr int W = sizeof(V) / sizeof(double);
    // Groups per pass: what the registers hold (32 with AVX-512, 16 otherwise).
    constexpr int gMono = W == 8 ? 4 : 2, gStereo = W == 2 ? 1 : 2;
    Stimme& s = st[v];
    double* oL = anteilL[v];
    double* oR = anteilR[v];
    // The run's state lives in locals, so stores to the mix rows cannot be taken to touch it.
    double z[2][2][2];
    std::memcpy(z, s.filter, sizeof z);
    const double f0 = b0, f1 = b1, f2 = b2, g1 = a1, g2 = a2;
    auto filtern = [&](double& l, double& r) {
        double* x[2] = {&l, &r};
        for (int ch = 0; ch < 2; ++ch)
            for (int sek = 0; sek < 2; ++sek)
            {
                double* zs = z[ch][sek];
                const double in = *x[ch];
                const double y = f0 * in + zs[0];
                zs[0] = f1 * in - g1 * y + zs[1];
                zs[1] = f2 * in - g2 * y;
                *x[ch] = y;
            }
    };
    if (!s.aktiv)
    {
        if (filterAn)
            for (int j = von; j < bis; ++j)
            {
                double l = 0, r = 0;
                filtern(l, r);
                oL[j] = l * 0.0;
                oR[j] = r * 0.0;
            }
        else
            for (int j = von; j < bis; ++j) oL[j] = oR[j] = 0.0;
        std::memcpy(s.filter, z, sizeof z);
        return;
    }
    const bool roh = std::floor(param[qpEngine]) >= 1.0, stereo = s.stereo, filter = filterAn;
    const Kanal* k[2] = {&s.kanal[0], &s.kanal[1]};
    double phase = s.phase, amp = s.ampWert;
    const double inkrement = s.inkrement, ampSchritt = s.ampSchritt;
    if (roh)
    {
        for (int j = von; j < bis; ++j)
        {
            const double m = ((zyklusAnfang + j - 4 * v) & 31) + 1;
            const int i = std::min((int) (64.0 * phase), 63);
            double l = k[0]->r[i] + m * k[0]->q[i];
            double r = stereo ? k[1]->r[i] + m * k[1]->q[i] : l;
            phase += inkrement;
            phase -= std::floor(phase);
            amp += ampSchritt;
            if (filter) filtern(l, r);
            oL[j] = l * amp;
            oR[j] = r * amp;
        }
    }
    else
    {
        // A run is at most one piece; its tail is padded to whole groups of lanes.
        constexpr int platz = stueck + 8;
        alignas(64) double ph[platz], mm[platz], xx[platz], ss[platz], aus[2][platz];
        const int n = bis - von, nGanz = (n + W - 1) / W * W;
        for (int j = 0; j < n; ++j)
        {
            ph[j] = phase;
            mm[j] = ((zyklusAnfang + von + j - 4 * v) & 31) + 1;
            phase += inkrement;
            phase -= std::floor(phase);
        }
        for (int j = n; j < nGanz; ++j) ph[j] = mm[j] = 0.0;
        for (int j = 0; j < nGanz; ++j)
        {
            ss[j] = Naeherung::sinZweiPi(ph[j]);
            xx[j] = 2.0 * Naeherung::sinZweiPi(ph[j] + 0.25);
        }
        const int H = s.H, gruppen = nGanz / W;
        for (int ch = 0; ch < (stereo ? 2 : 1); ++ch)
            if (s.kanal[ch].zeilenH != H) zeilenBauen(s.kanal[ch], H);
        for (int g = 0; g < gruppen;)
        {
            const int j = g * W, rest = gruppen - g;
            double* ziel[2] = {aus[0] + j, aus[1] + j};
            const double *x = xx + j, *sn = ss + j, *m = mm + j;
            if (stereo)
            {
                if (rest >= gStereo)
                {
                    harmonienSumme<V, 2, gStereo>(k, x, sn, m, H, ziel);
                    g += gStereo;
                }
                else
                {
                    harmonienSumme<V, 2, 1>(k, x, sn, m, H, ziel);
                    g += 1;
                }
            }
            else if (rest >= gMono)
            {
                harmonienSumme<V, 1, gMono>(k, x, sn, m, H, ziel);
                g += gMono;
            }
            else if (rest >= 3 && gMono > 3)
            {
                harmonienSumme<V, 1, 3>(k, x, sn, m, H, ziel);
                g += 3;
            }
            else if (rest >= 2 && gMono > 2)
            {
                harmonienSumme<V, 1, 2>(k, x, sn, m, H, ziel);
                g += 2;
            }
            else
            {
                harmonienSumme<V, 1, 1>(k, x, sn, m, H, ziel);
                g += 1;
            }
        }
        for (int j = 0; j < n; ++j)
        {
            double l = aus[0][j], r = stereo ? aus[1][j] : l;
            amp += ampSchritt;
            if (filter) filtern(l, r);
            oL[von + j] = l * amp;
            oR[von + j] = r * amp;
        }
    }
    s.phase = phase;
    s.ampWert = amp;
    std::memcpy(s.filter, z, sizeof z);
}

void QuadrevKlang::laufStandard(int v, int von, int bis) { laufT<V2>(v, von, bis); }

#if defined(__GNUC__) && defined(__x86_64__) && !defined(__clang__)
__attribute__((target("arch=x86-64-v3"))) void QuadrevKlang::laufV3(int v, int von, int bis)
{
    laufT<V4>(v, von, bis);
}
__attribute__((target("arch=x86-64-v4"))) void QuadrevKlang::laufV4(int v, int von, int bis)
{
    laufT<V8>(v, von, bis);
}
#else
void QuadrevKlang::laufV3(int v, int von, int bis) { laufT<V4>(v, von, bis); }
void QuadrevKlang::laufV4(int v, int von, int bis) { laufT<V8>(v, von, bis); }
#endif

void QuadrevKlang::nachziehen(int v, int bis)
{
    if (bis <= stand[v]) return;
    (this->*lauf)(v, stand[v], bis);
    stand[v] = bis;
}

// ---- one sample ------------------------------------------------------------------------

void QuadrevKlang::block(double* links, double* rechts, int n, QuadrevZufuhr* zufuhr)
{
    if (!gebaut) tabellenBauen();
    for (int a = 0; a < n; a += stueck) stueckRechnen(links + a, rechts + a, std::min(stueck, n - a), zufuhr, a);
}

// The inputs change only at the block's start and through zufuhr, whose values a voice reads
// at its control update: so the window, the filter and the gain are set once a piece, and
// each voice is played up to a sample just before anything changes it there.
VYX_KLONE void QuadrevKlang::stueckRechnen(double* links, double* rechts, int n, QuadrevZufuhr* zufuhr, int versatz)
{
    if (param[qpCenter] != wInput[0] || param[qpWidth] != wInput[1] || param[qpTilt] != wInput[2] ||
        param[qpCalsal] != wInput[3])
    {
        fenster(param[qpCenter], param[qpWidth], param[qpTilt], param[qpCalsal], w);
        wInput[0] = param[qpCenter];
        wInput[1] = param[qpWidth];
        wInput[2] = param[qpTilt];
        wInput[3] = param[qpCalsal];
    }

    const int F = (int) std::floor(param[qpFtype]);
    filterAn = F >= 1;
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
    if (param[qpGain] != gainDb)
    {
        gainDb = param[qpGain];
        gainLin = std::pow(10.0, gainDb / 20.0);
    }

    // Slot k goes to place ordnung[k] of the transform (a later slot wins a shared place,
    // an empty place reads slot 0, whose weight is zero).
    for (int j = 0; j < slots; ++j) ordnungVon[j] = 0;
    for (int k = 1; k < slots; ++k) ordnungVon[ordnung[k] & 63] = k;

    zyklusAnfang = zyklus;
    for (int v = 0; v < stimmen; ++v) stand[v] = 0;
    for (int i = 0; i < n; ++i)
    {
        if (zufuhr) zufuhr->vorSample(versatz + i);

        if (resetEingang > 0.5 && resetAlt < 0.5)
        {
            for (int v = 0; v < stimmen; ++v) nachziehen(v, i);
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

        if (zyklus % 4 == 0)
        {
            nachziehen(zyklus / 4, i);
            steuerung(zyklus / 4);
        }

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
                for (int k = 0; k < slots; ++k) anzeige[64 + k] = s.treppeL[k];
                anzeige[128] = s.dyadPos;
                anzeige[129] = s.morphPos;
                anzeige[130] = std::exp2(s.gleit);
                anzeige[132] = s.J;
                anzeige[131] = aktive;
            }
        }
        zyklus = (zyklus + 1) & 31;
    }
    for (int v = 0; v < stimmen; ++v) nachziehen(v, n);

    const double G = gainLin;
    auto stufe = [](double x) {
        const double ax = std::fabs(x);
        const double y = ax <= 0.8 ? ax : 0.8 + 0.2 * std::tanh((ax - 0.8) / 0.2);
        return x < 0 ? -y : y;
    };
    for (int i = 0; i < n; ++i)
    {
        double L = 0, R = 0;
        for (int v = 0; v < stimmen; ++v)
        {
            L += anteilL[v][i];
            R += anteilR[v][i];
        }
        links[i] = stufe(G * L);
        rechts[i] = stufe(G * R);
    }
}

} // namespace vyxquib
