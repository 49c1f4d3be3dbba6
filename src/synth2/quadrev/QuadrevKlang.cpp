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

int bitrev6(int k)
{
    int r = 0;
    for (int b = 0; b < 6; ++b)
        if (k & (1 << b)) r |= 1 << (5 - b);
    return r;
}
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

void QuadrevKlang::wellenform(Stimme& s, double f0)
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

void QuadrevKlang::kanalVorbereiten(Stimme& s, Kanal& k, const double* y, double f0)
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
    // y is real, so the upper half of the spectrum is the mirror of the lower half.
    double yRe[slots], yIm[slots];
    for (int m = 0; m <= 32; ++m)
    {
        double re = 0, im = 0;
        for (int n = 0; n < slots; ++n)
        {
            const int idx = (m * n) & 63;
            re += y[n] * cosT[idx];
            im -= y[n] * sinT[idx];
        }
        yRe[m] = re;
        yIm[m] = im;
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
    const Kanal& a = s.kanal[0];
    const Kanal& b = s.kanal[1];
    const double c1 = std::cos(zweiPi * s.phase), s1 = std::sin(zweiPi * s.phase);
    double c = c1, sn = s1, sl = 0.0, sr = 0.0;
    for (int h = 1; h <= s.H; ++h)
    {
        sl += (a.aRe[h] + m * a.dRe[h]) * c - (a.aIm[h] + m * a.dIm[h]) * sn;
        sr += (b.aRe[h] + m * b.dRe[h]) * c - (b.aIm[h] + m * b.dIm[h]) * sn;
        const double cn = c * c1 - sn * s1;
        sn = sn * c1 + c * s1;
        c = cn;
    }
    l = sl;
    r = sr;
}

double QuadrevKlang::lesen(const Stimme& s, const Kanal& k, int m) const
{
    if (std::floor(param[qpEngine]) >= 1.0)
    {
        const int n = std::min((int) (64.0 * s.phase), 63);
        return k.r[n] + m * k.q[n];
    }
    const double c1 = std::cos(zweiPi * s.phase), s1 = std::sin(zweiPi * s.phase);
    double c = c1, sn = s1, sum = 0.0;
    for (int h = 1; h <= s.H; ++h)
    {
        sum += (k.aRe[h] + m * k.dRe[h]) * c - (k.aIm[h] + m * k.dIm[h]) * sn;
        const double cn = c * c1 - sn * s1;
        sn = sn * c1 + c * s1;
        c = cn;
    }
    return sum;
}

// ---- one sample ------------------------------------------------------------------------

void QuadrevKlang::sample(double& links, double& rechts)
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
    if (F >= 1)
    {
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
