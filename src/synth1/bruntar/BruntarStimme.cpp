// String model: one sample of a voice (exciter, resonator bank, release damping, noise
// bed, fades) and of the whole engine (distance low-pass, drive or cabinet, safety check,
// limiter, soft clipper).
#include <algorithm>
#include <cmath>
#include <cstring>
#include "Bruntar.h"
#include "modul/Naeherung.h"
#include "modul/VektorKlone.h"

// The vector helpers below stay inside this file; their ABI does not cross it.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace vyxquib
{
namespace
{
constexpr double pi = 3.14159265358979323846;
inline double begrenzt(double x, double lo, double hi) { return std::min(hi, std::max(lo, x)); }
// The kit's tanh, but a NaN stays NaN so that the safety check after the drive still sees it.
inline double tanhK(double x) { return x != x ? x : Naeherung::tanh(x); }

typedef double v4d __attribute__((vector_size(32)));

// Always inlined: called from both builds of the loops below, so no vector crosses a call.
[[gnu::always_inline]] inline v4d laden(const double* p)
{
    v4d v;
    std::memcpy(&v, p, sizeof(v));
    return v;
}
[[gnu::always_inline]] inline void speichern(double* p, const v4d& v) { std::memcpy(p, &v, sizeof(v)); }

typedef double v8d __attribute__((vector_size(64)));
[[gnu::always_inline]] inline v8d laden8(const double* p)
{
    v8d v;
    std::memcpy(&v, p, sizeof(v));
    return v;
}
[[gnu::always_inline]] inline void speichern8(double* p, const v8d& v) { std::memcpy(p, &v, sizeof(v)); }
[[gnu::always_inline]] inline v4d unten(const v8d& v) { return __builtin_shufflevector(v, v, 0, 1, 2, 3); }
[[gnu::always_inline]] inline v4d oben(const v8d& v) { return __builtin_shufflevector(v, v, 4, 5, 6, 7); }

// Four rows of rotations with one input, added to the sums of the left and right channel.
[[gnu::always_inline]] inline void vierZeilen(int k, const double* c, const double* b, const double* l, const double* r,
                                              const double* g, double* x, double* y, const v4d& ev, v4d& sl, v4d& sr)
{
    const v4d xv = laden(x + k), yv = laden(y + k), cv = laden(c + k), bv = laden(b + k);
    const v4d xn = cv * xv - bv * yv + laden(g + k) * ev;
    const v4d yn = cv * yv + bv * xv;
    sl += laden(l + k) * xn;
    sr += laden(r + k) * xn;
    speichern(x + k, xn);
    speichern(y + k, yn);
}

// The hot loop: up to 128 rotations with one input, four rows at a time. Inlined into both
// builds of the voice (Bruntar::stimmeRechnen), so machines with AVX2 get the wide version.
[[gnu::always_inline]] inline void resonatorenSchmal(int zeilen, const double* c, const double* b, const double* l, const double* r, const double* g,
                       double* x, double* y, double e, double& L, double& R)
{
    v4d sl = {0, 0, 0, 0}, sr = {0, 0, 0, 0};
    const v4d ev = {e, e, e, e};
    // Two steps a turn halve the loop's own cost; the sums keep their order.
#pragma GCC unroll 2
    for (int k = 0; k < zeilen; k += 4) vierZeilen(k, c, b, l, r, g, x, y, ev, sl, sr);
    L += (sl[0] + sl[1]) + (sl[2] + sl[3]);
    R += (sr[0] + sr[1]) + (sr[2] + sr[3]);
}

// The same with AVX-512: eight rows a step, still summed four rows at a time in row order
// and without fused multiply-adds, so it gives the same samples.
__attribute__((target("avx512f"), optimize("fp-contract=off")))
void resonatorenBreit(int zeilen, const double* c, const double* b, const double* l, const double* r, const double* g,
                      double* x, double* y, double e, double& L, double& R)
{
    v4d sl = {0, 0, 0, 0}, sr = {0, 0, 0, 0};
    const v8d ev = {e, e, e, e, e, e, e, e};
    int k = 0;
    for (; k + 8 <= zeilen; k += 8)
    {
        const v8d xv = laden8(x + k), yv = laden8(y + k), cv = laden8(c + k), bv = laden8(b + k);
        const v8d xn = cv * xv - bv * yv + laden8(g + k) * ev;
        const v8d yn = cv * yv + bv * xv;
        const v8d pl = laden8(l + k) * xn, pr = laden8(r + k) * xn;
        sl += unten(pl);
        sl += oben(pl);
        sr += unten(pr);
        sr += oben(pr);
        speichern8(x + k, xn);
        speichern8(y + k, yn);
    }
    if (k < zeilen) vierZeilen(k, c, b, l, r, g, x, y, unten(ev), sl, sr);   // the four rows left over
    L += (sl[0] + sl[1]) + (sl[2] + sl[3]);
    R += (sr[0] + sr[1]) + (sr[2] + sr[3]);
}

const bool mitAvx512 = (__builtin_cpu_init(), __builtin_cpu_supports("avx512f"));

[[gnu::always_inline]] inline void resonatoren(int zeilen, const double* c, const double* b, const double* l, const double* r, const double* g,
                        double* x, double* y, double e, double& L, double& R)
{
    if (mitAvx512) resonatorenBreit(zeilen, c, b, l, r, g, x, y, e, L, R);
    else resonatorenSchmal(zeilen, c, b, l, r, g, x, y, e, L, R);
}

// Release damping: each row shrinks after its update, higher rows faster.
VYX_KLONE_FUER("avx2", "default")
void resonatorenGedaempft(int zeilen, const double* c, const double* b, const double* l, const double* r, const double* g,
                          double* x, double* y, double e, double p, double& L, double& R)
{
    v4d sl = {0, 0, 0, 0}, sr = {0, 0, 0, 0};
    const v4d ev = {e, e, e, e};
    for (int k = 0; k < zeilen; k += 4)
    {
        v4d u;
        for (int j = 0; j < 4; ++j) u[j] = begrenzt(1.0 - (1.0 + 0.16 * (k + j)) * p, 0.88, 1.0);
        const v4d xv = laden(x + k), yv = laden(y + k), cv = laden(c + k), bv = laden(b + k);
        const v4d xn = u * (cv * xv - bv * yv + laden(g + k) * ev);
        const v4d yn = u * (cv * yv + bv * xv);
        sl += laden(l + k) * xn;
        sr += laden(r + k) * xn;
        speichern(x + k, xn);
        speichern(y + k, yn);
    }
    L += (sl[0] + sl[1]) + (sl[2] + sl[3]);
    R += (sr[0] + sr[1]) + (sr[2] + sr[3]);
}

void entwerfen(Kabinettfilter& f, int typ, double freq, double Q, double gainDb)
{
    // Audio EQ Cookbook biquads; typ 0 high-pass, 1 low-pass, 2 peaking.
    const double w0 = 2.0 * pi * freq / 48000.0;
    const double cw = std::cos(w0), sw = std::sin(w0);
    const double alpha = sw / (2.0 * Q);
    double b0, b1, b2, a0, a1, a2;
    if (typ == 0)
    {
        b0 = (1.0 + cw) / 2.0; b1 = -(1.0 + cw); b2 = (1.0 + cw) / 2.0;
        a0 = 1.0 + alpha; a1 = -2.0 * cw; a2 = 1.0 - alpha;
    }
    else if (typ == 1)
    {
        b0 = (1.0 - cw) / 2.0; b1 = 1.0 - cw; b2 = (1.0 - cw) / 2.0;
        a0 = 1.0 + alpha; a1 = -2.0 * cw; a2 = 1.0 - alpha;
    }
    else
    {
        const double A = std::pow(10.0, gainDb / 40.0);
        b0 = 1.0 + alpha * A; b1 = -2.0 * cw; b2 = 1.0 - alpha * A;
        a0 = 1.0 + alpha / A; a1 = -2.0 * cw; a2 = 1.0 - alpha / A;
    }
    f.b0 = b0 / a0; f.b1 = b1 / a0; f.b2 = b2 / a0; f.a1 = a1 / a0; f.a2 = a2 / a0;
}

inline void filtern(Kabinettfilter& f, double& L, double& R)
{
    const double yl = f.b0 * L + f.lz1;
    f.lz1 = f.b1 * L - f.a1 * yl + f.lz2;
    f.lz2 = f.b2 * L - f.a2 * yl;
    const double yr = f.b0 * R + f.rz1;
    f.rz1 = f.b1 * R - f.a1 * yr + f.rz2;
    f.rz2 = f.b2 * R - f.a2 * yr;
    L = yl;
    R = yr;
}

struct KabinettZeile
{
    int art, filter, typ;
    double freq, Q, gain;
};
// Cabinets 1 "Wood", 2 "Clean", 3 "Amp"; "Clean" and "Amp" share filters 6..10.
constexpr KabinettZeile kabinettTabelle[] = {
    {1, 0, 0, 72, 0.75, 0},    {1, 1, 2, 102, 2.4, 4.2},   {1, 2, 2, 204, 2.6, 3.6},   {1, 3, 2, 560, 1.5, -3.2},
    {1, 4, 2, 1150, 1.6, 1.8}, {1, 5, 2, 3400, 1.2, 2.8},
    {2, 6, 0, 95, 0.8, 0},     {2, 7, 2, 3250, 1.85, 5.2}, {2, 8, 1, 5800, 0.9, 0},    {2, 9, 2, 480, 1.3, -2.2},
    {2, 10, 2, 130, 1.3, 2.8},
    {3, 6, 0, 105, 0.75, 0},   {3, 7, 2, 950, 1.1, 3.5},   {3, 8, 1, 3900, 0.95, 0},   {3, 9, 1, 4800, 0.75, 0},
    {3, 10, 2, 1350, 2, -3.5}, {3, 11, 2, 118, 1.45, 4.5}, {3, 12, 2, 2500, 1.4, 2.5},
};
} // namespace

double Bruntar::zufall()
{
    const double t = z * 16807.0;
    z = t - std::floor(t / 2147483647.0) * 2147483647.0;
    return z / 1073741823.5 - 1.0;
}

double Bruntar::weichBegrenzen(double x)
{
    const double a = std::fabs(x);
    if (a <= 0.75) return x;
    const double y = 0.75 + 0.22 * tanhK((a - 0.75) / 0.22);
    return x < 0 ? -y : y;
}

void Bruntar::stimmeLeeren(Stimme& v)
{
    v.pegel = 0.0;
    v.bogenHuelle = v.bettHuelle = 0.0;
    v.f1 = v.f2 = 0.0;
    v.bettL = v.bettR = 0.0;
    v.spitze = 0.0;
    v.impuls = 0.0;
    std::memset(v.x, 0, sizeof(v.x));
    std::memset(v.y, 0, sizeof(v.y));
    v.schnappAktiv = 0;
    v.daempfung = 0.0;
    v.schnappVersatz = 0.0;
    v.anrissAmp = v.anrissAbkling = v.anrissHp = v.anrissPegel = 0.0;
    v.schnappZaehler = 0;
    v.einPos = 48;
    v.einLaenge = 48;
    v.ausPos = -1;
    v.saite = -1;
}

void Bruntar::blockWerte()
{
    const double fc = std::min(18000.0 * std::pow(1.0 / 12.0, begrenzt(p[10], 0.0, 1.0)), 21600.0);
    distKoeff = begrenzt(1.0 - std::exp(-2.0 * pi * fc / 48000.0), 0.0001, 1.0);
    ausGain = std::pow(10.0, begrenzt(p[14], -36.0, 6.0) / 20.0);
    int c = std::min(wahlKabinett(p[20]), 3);
    if (c < 1) c = verbunden ? std::clamp(gitarrenTon, 0, 3) : 0;
    kabinettAktiv = c;
    if (c != kabinettEntworfen)
    {
        kabinettEinrichten(c);
        kabinettEntworfen = c;
    }
    driveWirk = begrenzt(begrenzt(p[19], 0.0, 1.0) + (verbunden ? (double) linkDrive : 0.0), 0.0, 1.0);
}

int Bruntar::wahlKabinett(double x)
{
    const double r = std::floor(x + 0.5);
    return std::isfinite(r) ? (int) std::clamp(r, -1.0, 3.0) : 0;
}

void Bruntar::kabinettEinrichten(int art)
{
    for (auto& f : filter) f = Kabinettfilter{};
    lowL = lowR = 0.0;
    ampDC = 0.0;
    for (const auto& zeile : kabinettTabelle)
        if (zeile.art == art) entwerfen(filter[zeile.filter], zeile.typ, zeile.freq, zeile.Q, zeile.gain);
}

// Built twice (AVX2 and plain x86-64), the resonator loop inside; neither build fuses
// multiply-adds, so both give the same samples.
VYX_KLONE_FUER("avx2", "default")
void Bruntar::stimmeRechnen(Stimme& v, int s, bool abschalten, double& links, double& rechts)
{
    if (!(v.pegel > 0.0)) return;

    // 1. pitch snap of the string attack
    if (s >= 0 && v.schnappAktiv)
    {
        if (std::fabs(v.schnappVersatz) > 0.0001)
        {
            v.schnappVersatz *= 0.9992;
            if (++v.schnappZaehler % 64 == 0) nachstimmen(s);
        }
        else if (v.schnappVersatz != 0.0)
        {
            v.schnappVersatz = 0.0;
            nachstimmen(s);
        }
    }

    // 2. pick noise
    double d = 0.0;
    if (v.anrissAmp > 0.001)
    {
        const double r = zufall();
        v.anrissHp += (r - v.anrissHp) * 0.38;
        d = (r - v.anrissHp) * v.anrissAmp * v.anrissPegel;
        v.anrissAmp *= v.anrissAbkling;
    }

    // 3. exciter
    double e;
    const double H = v.erregerH;
    if (v.erregerArt < 1.5)
    {
        v.f1 += (d + v.impuls - v.f1) * H;
        e = v.f1;
        if (v.erregerArt >= 0.5)
        {
            v.f2 += (v.f1 - v.f2) * H;
            e = v.f2;
        }
    }
    else if (v.erregerArt < 2.5)
    {
        const double r = zufall();
        if (v.bogenZiel > v.bogenHuelle) v.bogenHuelle += (v.bogenZiel - v.bogenHuelle) * v.bogenKoeff;
        else v.bogenHuelle += (v.bogenZiel - v.bogenHuelle) * 0.0006;
        v.f1 += (v.bogenHuelle * r - v.f1) * H;
        e = v.f1;
    }
    else
    {
        const double r = zufall();
        v.bogenHuelle *= v.besenAbkling;
        v.f1 += (v.bogenHuelle * r - v.f1) * H;
        e = v.f1;
    }
    v.impuls = 0.0;

    // 4. bed envelope
    v.bettHuelle *= v.bettAbkling;
    if (v.erregerArt >= 1.5 && v.erregerArt < 2.5 && v.bogenHuelle > v.bettHuelle) v.bettHuelle = v.bogenHuelle;

    // 5. resonators, with release damping once the key is up
    double L = 0.0, R = 0.0;
    const int zeilen = v.aktivZeilen;
    if (!v.gehalten && !v.gehaltenLang && v.daempfung > 0.001 && v.ausPos < 0)
    {
        const double p = 1.0 - std::exp(-1.0 / (std::pow(0.2, begrenzt(v.daempfung, 0.0, 1.0)) * 0.075 * 48000.0));
        v.bettHuelle *= 1.0 - 2.0 * p;
        resonatorenGedaempft(zeilen, v.ka, v.kb, v.kl, v.kr, v.kg, v.x, v.y, e, p, L, R);
    }
    else
    {
        resonatoren(zeilen, v.ka, v.kb, v.kl, v.kr, v.kg, v.x, v.y, e, L, R);
    }

    // 6. noise bed: high-passed noise standing in for the modes above the bank
    if (v.bettPegel > 0.0)
    {
        const double r1 = zufall(), r2 = zufall();
        v.bettL += (r1 - v.bettL) * v.bettKoeff;
        v.bettR += (r2 - v.bettR) * v.bettKoeff;
        L += (r1 - v.bettL) * v.bettHuelle * v.bettPegel;
        R += (r2 - v.bettR) * v.bettHuelle * v.bettPegel;
    }

    // 7. fades
    double c = 1.0;
    if (v.einPos < v.einLaenge)
    {
        ++v.einPos;
        c = (1.0 - std::cos(pi * v.einPos / v.einLaenge)) / 2.0;
    }
    if (v.ausPos >= 0)
    {
        ++v.ausPos;
        c *= (1.0 + std::cos(pi * v.ausPos / 192.0)) / 2.0;
    }

    // 8., 9.
    v.spitze = std::max(std::fabs(c * L) + std::fabs(c * R), 0.9995 * v.spitze);
    v.mindestLeben = std::max(v.mindestLeben - 1.0, 0.0);
    links += c * L;
    rechts += c * R;

    // 10. end
    if (abschalten || v.ausPos >= 192 || (v.ausPos < 0 && v.mindestLeben <= 0.0 && v.spitze < 0.00001 && v.bogenZiel < 0.5))
        stimmeLeeren(v);
}

void Bruntar::ausgabeRechnen(double& links, double& rechts)
{
    const bool abschalten = schutzAbschalten != 0.0;
    schutzAbschalten = 0.0;
    double L = 0.0, R = 0.0;
    // Most of the fourteen voices are idle: they are skipped here, without a call.
    for (int i = 0; i < saitenStimmen; ++i)
        if (stimmen[i].pegel > 0.0) stimmeRechnen(stimmen[i], i, abschalten, L, R);
    for (int i = saitenStimmen; i < stimmenZahl; ++i)
        if (stimmen[i].pegel > 0.0) stimmeRechnen(stimmen[i], -1, abschalten, L, R);

    distL += (L - distL) * distKoeff;
    distR += (R - distR) * distKoeff;
    L = distL;
    R = distR;

    const double k = driveWirk;
    if (kabinettAktiv == 0)
    {
        if (k > 0.0005)
        {
            const double q = 1.0 - std::exp(-2.0 * pi * 135.0 / 48000.0);
            lowL += (L - lowL) * q;
            lowR += (R - lowR) * q;
            const double g = std::pow(k, 1.4) * 9.0 + 1.0;
            const double tg = tanhK(g);
            L = tanhK((L - 0.72 * lowL) * g) / tg * 0.75 + 0.35 * lowL;
            R = tanhK((R - 0.72 * lowR) * g) / tg * 0.75 + 0.35 * lowR;
        }
    }
    else if (kabinettAktiv == 1)
    {
        for (int f = 0; f <= 5; ++f) filtern(filter[f], L, R);
        if (k > 0.0005)
        {
            const double g = 4.0 * k + 1.0, tg = tanhK(g);
            L = tanhK(g * L) / tg * 0.9;
            R = tanhK(g * R) / tg * 0.9;
        }
    }
    else if (kabinettAktiv == 2)
    {
        filtern(filter[6], L, R);
        filtern(filter[7], L, R);
        if (k > 0.0005)
        {
            const double g = 3.5 * k + 1.0, tg = tanhK(g);
            L = tanhK(g * L) / tg * 0.88;
            R = tanhK(g * R) / tg * 0.88;
        }
        for (int f = 8; f <= 10; ++f) filtern(filter[f], L, R);
    }
    else
    {
        filtern(filter[6], L, R);
        filtern(filter[7], L, R);
        const double dr = std::max(k, 0.15);
        const double m = (std::pow(dr, 1.3) * 7.5 + 1.0) * (L + R) / 2.0;
        const double a = tanhK(m + 0.15 * m * m / (std::fabs(m) + 1.0));
        ampDC += (a - ampDC) * 0.003;
        const double w = 0.58 * tanhK((a - ampDC) * (1.8 * dr + 1.0));
        const double seite = 0.2 * (L - R);
        L = w + seite;
        R = w - seite;
        for (int f = 8; f <= 12; ++f) filtern(filter[f], L, R);
    }

    // Safety: a runaway or NaN anywhere silences this sample and ends every voice.
    if (!(std::fabs(L) < 1000.0 && std::fabs(R) < 1000.0))
    {
        distL = distR = 0.0;
        G = 1.0;
        P = 0.75;
        haltZaehler = 0.0;
        schutzAbschalten = 1.0;
        // Filter and drive states may hold the NaN too; clear them with the voices.
        for (auto& f : filter) f.lz1 = f.lz2 = f.rz1 = f.rz2 = 0.0;
        lowL = lowR = ampDC = 0.0;
        links = rechts = 0.0;
        return;
    }

    const double r = std::max(std::fabs(L), std::fabs(R));
    const double t = r > 1.4 ? (1.4 + 0.6 * tanhK((r - 1.4) / 0.6)) / r : 1.0;
    if (t < G) G += (t - G) * 0.03;
    else G += (1.0 - G) * 0.0005;
    double gl = tanhK(G * L) * ausGain;
    double gr = tanhK(G * R) * ausGain;
    if (!(std::fabs(gl) < 1000000.0 && std::fabs(gr) < 1000000.0))
    {
        links = rechts = 0.0;
        return;
    }

    const double pk = std::max(std::fabs(gl), std::fabs(gr));
    if (P <= pk)
    {
        haltZaehler = halteLaenge;
        P += (pk - P) * 0.03;
    }
    else if (haltZaehler > 0.0) haltZaehler -= 1.0;
    else P *= freigabe;
    if (P > 0.75)
    {
        const double q = (0.75 + 0.22 * tanhK((P - 0.75) / 0.22)) / P;
        gl *= q;
        gr *= q;
    }
    else P = 0.75;

    links = weichBegrenzen(gl);
    rechts = weichBegrenzen(gr);
}

} // namespace vyxquib
