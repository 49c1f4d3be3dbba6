// String model: the mode sets of the four bodies and of the plucked string, and the
// per-mode coefficients a voice renders from. Runs at note-on and on retunes, on the
// audio thread, in engine scratch space only.
#include <algorithm>
#include <cmath>
#include <cstring>
#include "Bruntar.h"

namespace vyxquib
{
namespace
{
// Phase steps and decay factors below are worked out for a fixed 48 kHz rate. Modes above 21600
// Hz, nine tenths of the 24 kHz Nyquist limit, are left out of the lists.
constexpr double pi = 3.14159265358979323846;
constexpr double rate = 48000.0;
constexpr double fmaxAlle = 21600.0;

constexpr double besselNullstellen[21][12] = {
#include "BesselNullstellen.inc"
};

struct Glocke
{
    double verhaeltnis, amplitude;
};
// Ratios are relative to the fundamental, so the lowest partial lies an octave below the played
// pitch. modenListe repeats the whole set in four layers, each 1.16 times higher and half as
// strong as the one before.
constexpr Glocke glockenTeile[16] = {
    {0.5, 1.0}, {1.0, 0.9}, {1.2, 0.85}, {1.5, 0.55}, {2.0, 1.0}, {2.5, 0.42}, {3.0, 0.38}, {4.0, 0.3},
    {5.0, 0.24}, {6.0, 0.18}, {8.0, 0.14}, {10.0, 0.1}, {13.0, 0.07}, {16.0, 0.05}, {20.0, 0.04}, {26.0, 0.03},
};

// Level normalisation by body (rows) and exciter (columns).
constexpr double pegelNorm[4][4] = {
    {0.998, 0.997, 1.006, 3.415},
    {0.96, 0.961, 1.327, 2.277},
    {0.977, 0.977, 1.349, 2.37},
    {0.71, 0.711, 0.712, 1.369},
};

// The argument order matters for NaN: std::max(lo, x) returns lo when the comparison fails, so a
// NaN input comes out as the lower bound instead of spreading.
inline double begrenzt(double x, double lo, double hi) { return std::min(hi, std::max(lo, x)); }

// sin(2.399963 i): the golden-angle stereo spread of mode i, the same for every note.
struct StereoTabelle
{
    double s[128];
    StereoTabelle()
    {
        for (int i = 0; i < 128; ++i) s[i] = std::sin(2.399963 * i);
    }
};
const StereoTabelle stereoTabelle;

inline int wahl(double x)
{
    const double r = std::floor(x + 0.5);
    return std::isfinite(r) ? (int) std::clamp(r, -1000.0, 1000.0) : 0;
}

// Equal temperament with n[15] as an offset in semitones: key 57 with offset 0 gives 220 Hz. If
// the power is not finite, the sign of n[15] decides which end of the range is used.
inline double grundton(const double* n, double taste)
{
    const double f = 440.0 * std::pow(2.0, (taste + n[15] - 69.0) / 12.0);
    return std::isfinite(f) ? begrenzt(f, 8.0, 19200.0) : (n[15] > 0 ? 19200.0 : 8.0);
}

// cos w = 1 - 2 sin^2(w/2): the mode's half-angle sine serves the filter and the row.
inline double filterLeistung(double H, double sHalb, bool zweifach)
{
    // Power response of the one-pole lowpass y += H * (x - y) at the mode's frequency. At zero
    // frequency the denominator is (1 - q)^2 = H^2, so the gain is 1. Callers keep H at 0.0001 or
    // more, which keeps that case from becoming 0/0. Squaring the result stands for two such
    // stages in series.
    const double q = 1.0 - H;
    const double cw = 1.0 - 2.0 * sHalb * sHalb;
    double S = H * H / (1.0 - 2.0 * q * cw + q * q);
    return zweifach ? S * S : S;
}

// Turns decay times and half-angle sines into resonator rows. All 128 rows are written, those from
// r upward as resting rows, so nothing from an earlier computation survives in a reused block.
void zeilenSetzen(Modenkoeffizienten& aus, int r, const double* sHalb, const double* sVoll, const double* K, const double* L,
                  const double* R, const double* N, double h)
{
    for (int i = 0; i < 128; ++i)
    {
        ModenZeile& z = aus.zeilen[i];
        if (i < r)
        {
            // Per-sample decay: K = 1 s gives exp(-1/48000), about 0.999979. The cap at 0.99999
            // keeps the pole inside the unit circle and limits the time constant to about 100000
            // samples, or 2.1 s, however large K is.
            const double M = std::min(std::exp(-1.0 / (K[i] * rate)), 0.99999);
            const double s = sHalb[i];
            // This equals 1 - M cos w, written through the half-angle sine. For low modes M cos w
            // lies so close to 1 that a float would lose the pitch; at 100 Hz and M = 0.99999 the
            // stored value is about 0.0000957 and keeps its full relative precision.
            z.a = (float) (2.0 * M * s * s + (1.0 - M));
            z.b = (float) (M * sVoll[i]);
            z.links = (float) L[i];
            z.rechts = (float) R[i];
            z.anregung = (float) (h * N[i]);
            if (!std::isfinite(z.a) || !std::isfinite(z.b) || !std::isfinite(z.links) || !std::isfinite(z.rechts)
                || !std::isfinite(z.anregung))
                z = {1.0f, 0.0f, 0.0f, 0.0f, 0.0f};   // a mode that cannot be computed stays silent
        }
        else
        {
            z = {1.0f, 0.0f, 0.0f, 0.0f, 0.0f};
        }
    }
}

void schwanzPruefen(Modenkoeffizienten& aus)
{
    // The exciter kind and the mode count are missing from this list because both come from
    // clamped integers and are always finite.
    float* t[] = {&aus.anregungsKoeff, &aus.bogenKoeff, &aus.bettPegel, &aus.bettAbkling, &aus.besenAbkling, &aus.bettKoeff};
    for (float* f : t)
        if (!std::isfinite(*f)) *f = 0.0f;
}
} // namespace

void Bruntar::besselWerte(double r, double (&tabelle)[21][12], uint8_t& gueltig, double& schluessel)
{
    // A full table costs 21 x 12 x 200 = 50400 integrand evaluations, so it is kept until r
    // changes. The comparison is exact, and the two positions use separate tables and keys so that
    // they do not evict each other.
    if (gueltig && schluessel == r) return;
    for (int n = 0; n <= 20; ++n)
        for (int k = 0; k < 12; ++k)
        {
            const double x = r * besselNullstellen[n][k];
            double s = 0.0;
            for (int j = 0; j < 200; ++j)
            {
                // Midpoint rule with 200 steps for Bessel's integral, J_n(x) = (1/pi) times the
                // integral of cos(n th - x sin th) from 0 to pi. The step width cancels the pi, so
                // the plain mean of the samples is the result.
                const double th = (j + 0.5) * pi / 200.0;
                s += std::cos(n * th - x * std::sin(th));
            }
            tabelle[n][k] = s / 200.0;
        }
    gueltig = 1;
    schluessel = r;
}

// Fills the shared array moden with the modes of the chosen body, sorted by frequency, and returns
// their number. The next call to this method or to gitarrenModen overwrites the list, so a caller
// must finish with it first.
int Bruntar::modenListe(const double* n, double f0, double fmax)
{
    int zahl = 0;
    auto eintragen = [&](double f, double a, double b) {
        // A guard for the array: the largest body set, the 700 string partials, stays below
        // maxModen.
        if (zahl >= maxModen) return;
        moden[zahl] = {f, a, b, 1.0, (uint32_t) zahl, f};
        ++zahl;
    };
    const int koerper = std::clamp(wahl(n[0]), 0, 3);
    if (koerper == 0)
    {
        for (int h = 1; h <= 700; ++h)
        {
            // Stiff-string stretching: with n[3] = 1 the tenth partial lies at sqrt(1.4) x 10,
            // about 11.83 times f0. For n[3] of zero or more the frequency rises with h, so the
            // first partial above fmax can end the loop.
            const double f = h * f0 * std::sqrt(1.0 + 0.004 * n[3] * h * h);
            if (f > fmax) break;
            // Each gain is the partial's shape at a point along the string. With n[7] = 1 the
            // point is 0.5, the middle, and the even partials get practically no excitation.
            eintragen(f, std::fabs(std::sin((0.47 * n[7] + 0.03) * pi * h)), std::fabs(std::sin((0.47 * n[8] + 0.03) * pi * h)));
        }
    }
    else if (koerper == 1)
    {
        const double q = 0.002 * n[3];
        // The lowest mode has rho = 1. If even that one is above fmax, no mode will be listed and
        // the costly tables are not needed; the loop below then skips each entry before using
        // them.
        if (std::sqrt(1.0 + q) * f0 <= fmax)
        {
            besselWerte(0.92 * n[7], besselA, besselAGueltig, besselASchluessel);
            besselWerte(0.92 * n[8], besselP, besselPGueltig, besselPSchluessel);
        }
        for (int o = 0; o <= 20; ++o)
            for (int k = 0; k < 12; ++k)
            {
                // Dividing by the first zero of J0 puts the lowest mode at f0 when q is 0.
                const double rho = besselNullstellen[o][k] / 2.404826;
                const double f = rho * std::sqrt(1.0 + q * rho * rho) * f0;
                if (!(f <= fmax)) continue;
                const double A = besselA[o][k], P = besselP[o][k];
                if (o == 0) eintragen(f, std::fabs(A), std::fabs(P));
                else
                {
                    // Modes with o > 0 come as a cosine and a sine partner, struck at angle 0.7
                    // and picked up at angle 2.0. They are set 0.06 percent to either side, so a
                    // 1000 Hz mode becomes 999.4 and 1000.6 Hz and beats at 1.2 Hz.
                    eintragen(0.9994 * f, std::fabs(std::cos(0.7 * o) * A), std::fabs(std::cos(2.0 * o) * P));
                    eintragen(1.0006 * f, std::fabs(std::sin(0.7 * o) * A), std::fabs(std::sin(2.0 * o) * P));
                }
            }
    }
    else if (koerper == 2)
    {
        // Side ratio of the rectangular plate, from 1 at n[3] = 0 to 3 at n[3] = 1. The divisor in
        // the frequency formula below puts the mode j = k = 1 at f0 for every ratio.
        const double rho = 1.0 + 2.0 * n[3];
        // Both points start at the centre and move outward along fixed directions. At n[7] = 0 the
        // excitation sits in the middle, where modes with an even index have a node.
        const double ax = 0.5 - std::sin(0.8) * 0.45 * n[7], ay = 0.5 - std::cos(0.8) * 0.45 * n[7];
        const double bx = 0.5 + std::sin(2.2) * 0.45 * n[8], by = 0.5 + std::cos(2.2) * 0.45 * n[8];
        for (int j = 1; j <= 24; ++j)
            for (int k = 1; k <= 24; ++k)
            {
                const double f = ((k / rho) * (k / rho) + j * j) * f0 / (1.0 / (rho * rho) + 1.0);
                if (!(f <= fmax)) continue;
                eintragen(f, std::fabs(std::sin(k * pi * ax) * std::sin(j * pi * ay)),
                          std::fabs(std::sin(k * pi * bx) * std::sin(j * pi * by)));
            }
    }
    else
    {
        const double s = 0.03 * n[3];
        for (int L = 0; L < 4; ++L)
        {
            const double g = std::pow(1.16, L);
            for (int i = 0; i < 16; ++i)
            {
                const double m = g * glockenTeile[i].verhaeltnis;
                // The stretch leaves m = 1 at f0 and pushes higher partials up: with s = 0.03, m =
                // 2 becomes 2.06. Partials below 1 move down slightly.
                const double f = ((m - 1.0) * s + 1.0) * m * f0;
                if (!(f <= fmax)) continue;
                const double ab = std::fabs(std::sin((i + 1.3) * (0.46 * n[8] + 0.04) * pi)) * 0.65 + 0.35;
                // The offset of 0.35 keeps a partial audible even when the chosen position falls
                // on a zero of the sine.
                const double an = (std::fabs(std::sin((i + 1) * (0.46 * n[7] + 0.04) * pi)) * 0.65 + 0.35)
                                  * std::pow(0.5, L) * glockenTeile[i].amplitude * 0.7;
                eintragen(0.999 * f, an, ab);
                eintragen(1.001 * f, an, ab);
            }
        }
    }
    // std::sort does not allocate; folge makes the order total, so equal frequencies keep theirs.
    std::sort(moden, moden + zahl, [](const BruntarMode& x, const BruntarMode& y) {
        return x.frequenz < y.frequenz || (x.frequenz == y.frequenz && x.folge < y.folge);
    });
    // The limit was tested before the modes were split into pairs, so an upper partner can still
    // overshoot: 21595 Hz x 1.0006 is about 21608 Hz. Such entries are removed here, in place and
    // without changing the order.
    int rest = 0;
    for (int i = 0; i < zahl; ++i)
        if (moden[i].frequenz > 0.0 && moden[i].frequenz <= fmax) moden[rest++] = moden[i];
    modenAnzahl = rest;
    return rest;
}

// Builds the plucked string's list directly in order of the partial number, without sorting. An
// open string gets two entries for each of the first 28 partials, so a limit of 64 reaches partial
// 36 (56 + 8) and a limit of 128 reaches partial 100.
int Bruntar::gitarrenModen(const double* n, double f0, double fmax, bool abgestoppt, int hoechstens)
{
    int zahl = 0;
    // One pass may add two entries, so stopping at 1022 keeps the last pair inside moden.
    hoechstens = std::clamp(hoechstens, 0, 1022);
    // sin(h x) for h = 1, 2, ... by the recurrence sin((h+1)x) = 2 cos x sin(hx) - sin((h-1)x)
    struct Sinusfolge
    {
        double k, alt = 0.0, jetzt;
        explicit Sinusfolge(double x) : k(2.0 * std::cos(x)), jetzt(std::sin(x)) {}
        double weiter()
        {
            const double s = jetzt;
            const double neu = k * jetzt - alt;
            alt = jetzt;
            jetzt = neu;
            return s;
        }
    };
    // Both sequences must advance exactly once per partial. A path that skipped weiter() for some
    // h would shift the gains of all later partials.
    Sinusfolge anregungsSinus((0.47 * n[7] + 0.03) * pi), abnahmeSinus((0.47 * n[8] + 0.03) * pi);
    for (int h = 1; zahl < hoechstens && h <= 400; ++h)
    {
        double f = h * f0 * std::sqrt(1.0 + 0.004 * n[3] * h * h);
        // A stopped string has its partials moved by up to 1.7 percent in an irregular pattern;
        // for h = 1 the shift is about +1.5 percent.
        if (abgestoppt) f *= 1.0 + 0.017 * std::sin(2.1 * h);
        if (!(f <= fmax)) break;
        double A = std::fabs(anregungsSinus.weiter());
        const double P = std::fabs(abnahmeSinus.weiter());
        if (abgestoppt)
        {
            // Weakens the lowest partials to 0.12, 0.24 and 0.36 of their strength, which takes
            // the clear pitch out of a stopped string.
            if (h <= 3) A *= 0.12 * h;
            moden[zahl] = {f, A, P, 1.0, (uint32_t) zahl, f};
            ++zahl;
        }
        else if (h <= 28)
        {
            // Splits the partial into a stronger entry with 0.3 of the decay time and a weaker one
            // with 1.15 of it, giving a fast first drop and a long tail. The last field keeps the
            // unsplit frequency, so that gitarrenNachstimmen cuts the list off at the same partial
            // as the test above.
            const double w = (h % 5) * 0.000012 + 0.00026;
            moden[zahl] = {(1.0 - w) * f, 0.78 * A, P, 0.3, (uint32_t) zahl, f};
            ++zahl;
            moden[zahl] = {(1.0 + w) * f, 0.62 * A, P, 1.15, (uint32_t) zahl, f};
            ++zahl;
        }
        else
        {
            moden[zahl] = {f, A, P, 1.0, (uint32_t) zahl, f};
            ++zahl;
        }
    }
    modenAnzahl = zahl;
    return zahl;
}

// Computes a complete block for one note: mode list, per-mode decay and gain, then a common scale
// from the summed energy. With nurZeilen the modes above the bank are not summed, so the noise-bed
// fields come out as defaults; such a caller may take over only the rows.
void Bruntar::koeffizienten(const double* n, double taste, double anschlag, bool eco, Modenkoeffizienten& aus, bool nurZeilen)
{
    std::memset(&aus, 0, sizeof(aus));
    const int e = std::clamp(wahl(n[5]), 0, 3);
    const int k = std::clamp(wahl(n[0]), 0, 3);
    const double f0 = grundton(n, taste);
    const int zahl = modenListe(n, f0, fmaxAlle);
    const int R = eco ? 64 : 128;
    const double T = begrenzt(n[2], 50.0, 12000.0) / 1000.0;
    const double C = std::pow(begrenzt(anschlag, 1.0, 127.0) / 127.0, 1.5);
    const double E = e >= 2 ? 0.5 * n[9] + 0.5 : 1.0;
    // The lowest mode is the reference for decay and tilt, so it keeps the decay time T and its
    // unweakened gain. An empty list falls back to f0 because moden[0] would then be left from an
    // earlier note.
    const double o = zahl > 0 ? moden[0].frequenz : f0;
    const double F = 2.2 * (1.0 - n[4]) + (e == 2 ? 0.9 : 0.0);
    double fc;
    if (e == 0) fc = 300.0 * std::pow(40.0, n[6]);
    else if (e == 1) fc = 200.0 * std::pow(30.0, n[6]);
    else fc = 300.0 * std::pow(40.0, n[6]) * (1.2 * n[9] + 0.4);
    const double H = begrenzt(1.0 - std::exp(-2.0 * pi * std::min(fc, 21600.0) / rate), 0.0001, 1.0);
    const double W = 0.25 * (1.0 - n[9]) + 0.03;
    const double exponent = 1.6 - 1.5 * n[1];
    double summe = 0.0, bettSumme = 0.0, bettZeit = 0.0;
    const int bis = nurZeilen ? std::min(zahl, R) : zahl;
    for (int i = 0; i < bis; ++i)
    {
        const double f = moden[i].frequenz, a = moden[i].anregung, b = moden[i].abnahme;
        const double w = 2.0 * pi * f / rate;
        const double sh = std::sin(0.5 * w), ch = std::cos(0.5 * w);
        const double lq = std::log(o / f);   // (o/f)^x = exp(x log(o/f))
        // Higher modes die sooner: with n[1] = 0 the exponent is 1.6, so a mode an octave above
        // the reference rings for 0.33 T. The floor is 20 ms.
        const double K = std::max(0.02, std::exp(exponent * lq) * T);
        const double N = std::exp(F * lq) * a;
        // Equal-power panning: th runs from 0 to pi/2, and cosine and sine give the two sides.
        // With n[13] = 0 every mode sits at pi/4, in the centre.
        const double th = (0.5 + 0.5 * n[13] * (i < 128 ? stereoTabelle.s[i] : std::sin(2.399963 * i))) * pi / 2.0;
        const double S = filterLeistung(H, sh, e == 1);
        const double U = 0.25 * b * b * N * N * S;
        double m;
        // Mean power over the first 0.3 s of a mode whose power falls as exp(-2t/K). For K = 0.3 s
        // this gives about 0.43 U. The other exciters feed the mode over time, so their estimate
        // grows with K, and for exciter 3 it is also averaged over the decay W.
        if (e <= 1) m = (1.0 - std::exp(-0.6 / K)) * (0.5 * U * K) / 0.3;
        else if (e == 2) m = U * K * rate / 6.0;
        else m = U * K * rate / 6.0 * (1.0 - std::exp(-0.6 / W)) * W / 0.6;
        if (i < R) summe += m;
        else
        {
            // Modes beyond the bank get no resonator. Their power is collected for the noise bed,
            // and bettZeit weights each decay time by that power so that the bed fades like the
            // strongest of them.
            const double wert = e <= 1 ? U : U * K * rate / 6.0;
            bettSumme += wert;
            bettZeit += wert * K;
        }
        if (i < 128)
        {
            wSinHalb[i] = sh;
            wSinVoll[i] = 2.0 * sh * ch;
            wK[i] = K;
            wN[i] = N;
            wL[i] = std::cos(th) * b;
            wR[i] = std::sin(th) * b;
        }
    }
    const double lauf = begrenzt(n[2], 50.0, 12000.0);
    const double g = e == 2 ? std::pow(std::max(1.0, lauf / 900.0), 0.35) : e == 3 ? std::pow(std::max(1.0, lauf / 900.0), 0.46) : 1.0;
    // Dividing by the root of the summed power keeps the loudness about the same whatever the
    // number and strength of the modes. An empty or non-finite sum gives 0, which silences the
    // rows and the bed.
    const double h = summe > 0.0 && std::isfinite(summe) ? C * 0.1 * E * g * pegelNorm[k][e] / std::sqrt(summe) : 0.0;
    const int r = std::min(R, zahl);
    zeilenSetzen(aus, r, wSinHalb, wSinVoll, wK, wL, wR, wN, h);
    aus.anregungsArt = (float) e;
    aus.anregungsKoeff = (float) H;
    aus.bogenKoeff = (float) (1.0 - std::exp(-1.0 / ((0.12 - 0.09 * n[9]) * rate)));
    aus.bettPegel = bettSumme > 0.0 ? (float) (std::sqrt(3.0 * bettSumme) * n[11] * h) : 0.0f;
    const double D = begrenzt(bettSumme > 0.0 ? bettZeit / bettSumme : 0.1, 0.02, 20.0);
    aus.bettAbkling = (float) std::exp(-1.0 / (D * rate));
    aus.besenAbkling = (float) std::exp(-1.0 / (W * rate));
    // The bed's filter is set from the first mode the bank leaves out, at 0.7 of its frequency, so
    // the noise takes over where the resonators end.
    const double fr = r < zahl ? moden[r].frequenz : 21600.0;
    aus.bettKoeff = (float) begrenzt(1.0 - std::exp(-2.0 * pi * std::max(30.0, 0.7 * fr) / rate), 0.0001, 1.0);
    aus.modenZahl = (float) r;
    schwanzPruefen(aus);
}

// The plucked-string counterpart of koeffizienten, with its own decay floor, tilt and damping, and
// no noise bed. If a cache is passed, it also records what gitarrenNachstimmen needs to move the
// pitch without building the list again.
void Bruntar::gitarrenKoeffizienten(const double* n, double taste, double anschlag, bool eco, Modenkoeffizienten& aus,
                                    double lage, bool abgestoppt, bool gedaempft, SaitenCache* cache)
{
    std::memset(&aus, 0, sizeof(aus));
    int e = wahl(n[5]);
    if (e < 0 || e >= 2) e = 0;
    const double f0 = grundton(n, taste);
    const int R = eco ? 64 : 128;
    // Modes above the bank feed nothing here (the plucked string has no noise bed).
    const int zahl = gitarrenModen(n, f0, fmaxAlle, abgestoppt, R);
    const double T = begrenzt(n[2], 14.0, 12000.0) / 1000.0;
    double t = std::pow(begrenzt(anschlag, 1.0, 127.0) / 127.0, 1.35);
    if (abgestoppt) t *= 0.48;
    else if (gedaempft) t *= 0.86;
    const double o = zahl > 0 ? moden[0].frequenz : f0;
    // The value is negative and is negated again below, so the gain becomes (o/f)^(1.4 (1 - n[4])
    // + 1.05). Even at n[4] = 1 a partial an octave up drops to about 0.48.
    const double kipp = -(1.4 * (1.0 - n[4]) + 1.05);
    const double fc = e == 1 ? 250.0 * std::pow(28.0, n[6]) : 450.0 * std::pow(32.0, n[6]);
    const double H = begrenzt(1.0 - std::exp(-2.0 * pi * std::min(fc, 21600.0) / rate), 0.0001, 1.0);
    const double exponent = 1.6 - 1.5 * n[1];
    double summe = 0.0;
    for (int i = 0; i < zahl; ++i)
    {
        const double f = moden[i].frequenz, a = moden[i].anregung, b = moden[i].abnahme, kappa = moden[i].abklingFaktor;
        const double w = 2.0 * pi * f / rate;
        const double sh = std::sin(0.5 * w), ch = std::cos(0.5 * w);
        const double lq = std::log(o / f);   // (o/f)^x = exp(x log(o/f))
        const double K = kappa * std::max(0.006, std::exp(exponent * lq) * T);
        // A decay time used only for the level estimate. It does not depend on n[2], so changing
        // the ring time does not change the strength of the pluck through the normalisation.
        const double Q = kappa * std::max(0.006, 2.0 * std::exp(0.73 * lq));
        const double P = std::exp(-kipp * lq) * a;
        const double sp = i < 128 ? stereoTabelle.s[i] : std::sin(2.399963 * i);
        // The string's own position shifts all its modes together by up to 0.22 for lage between
        // -1 and 1; the limits keep some signal on both sides.
        const double S = begrenzt(0.25 * n[13] * sp + 0.22 * lage + 0.5, 0.1, 0.9);
        const double th = S * pi / 2.0;
        const double Y = filterLeistung(H, sh, e == 1);
        const double U = 0.25 * b * b * P * P * Y;
        const double m = (1.0 - std::exp(-0.6 / Q)) * (0.5 * Q * U) / 0.3;
        if (i < R) summe += m;
        if (cache && i < 128)
        {
            cache->fRel[i] = f / f0;
            cache->fTeil[i] = moden[i].teilton / f0;
            cache->M[i] = std::min(std::exp(-1.0 / (K * rate)), 0.99999);
            cache->P[i] = P;
            // The level estimate without the filter factor Y. Decays and gains depend on the ratio
            // o/f, which a pitch change leaves alone, while Y depends on the absolute frequency
            // and must be worked out again on each retune.
            cache->mOhneY[i] = (1.0 - std::exp(-0.6 / Q)) * (0.5 * Q * 0.25 * b * b * P * P) / 0.3;
        }
        if (i < 128)
        {
            wSinHalb[i] = sh;
            wSinVoll[i] = 2.0 * sh * ch;
            wK[i] = K;
            wN[i] = P;
            wL[i] = std::cos(th) * b;
            wR[i] = std::sin(th) * b;
        }
    }
    const double C = summe > 0.0 && std::isfinite(summe) ? t * 0.1 * pegelNorm[0][e] / std::sqrt(summe) : 0.0;
    const int r = std::min(R, zahl);
    zeilenSetzen(aus, r, wSinHalb, wSinVoll, wK, wL, wR, wN, C);
    if (cache)
    {
        cache->zahl = r;
        cache->grenze = R;
        cache->f0 = f0;
        cache->H = H;
        cache->zweifach = e == 1 ? 1 : 0;
        cache->skala = t * 0.1 * pegelNorm[0][e];
        for (int i = 0; i < r; ++i)
        {
            cache->L[i] = wL[i];
            cache->R[i] = wR[i];
        }
        cache->gueltig = std::isfinite(summe) ? 1 : 0;
    }
    aus.anregungsArt = (float) e;
    aus.anregungsKoeff = (float) H;
    aus.bogenKoeff = (float) (1.0 - std::exp(-1.0 / ((0.12 - 0.09 * n[9]) * rate)));
    aus.bettPegel = 0.0f;
    aus.bettAbkling = 0.99f;
    aus.besenAbkling = 0.99f;
    aus.bettKoeff = 0.1f;
    aus.modenZahl = (float) r;
    schwanzPruefen(aus);
}

// Writes only the resonator rows; the tail of aus keeps its old contents. On false, aus is
// untouched and the caller has to run gitarrenKoeffizienten.
bool Bruntar::gitarrenNachstimmen(const SaitenCache& c, double f0, Modenkoeffizienten& aus)
{
    // Going down may bring in partials the cached list never reached.
    if (!c.gueltig || (c.zahl < c.grenze && f0 < c.f0) || c.zahl <= 0) return false;
    int r = 0;
    double summe = 0.0;
    for (int i = 0; i < c.zahl; ++i)
    {
        // Going up, the top partials can pass the limit: a ratio of 150 fits at 110 Hz (16500 Hz)
        // but not at 220 Hz (33000 Hz). The power is summed again over the remaining modes, so the
        // level is corrected for the lost ones.
        if (!(c.fTeil[i] * f0 <= fmaxAlle)) break;
        const double f = c.fRel[i] * f0;
        const double w = 2.0 * pi * f / rate;
        const double sh = std::sin(0.5 * w), ch = std::cos(0.5 * w);
        wSinHalb[i] = sh;
        wSinVoll[i] = 2.0 * sh * ch;
        summe += c.mOhneY[i] * filterLeistung(c.H, sh, c.zweifach != 0);
        ++r;
    }
    const double C = summe > 0.0 && std::isfinite(summe) ? c.skala / std::sqrt(summe) : 0.0;
    for (int i = 0; i < 128; ++i)
    {
        ModenZeile& z = aus.zeilen[i];
        if (i < r)
        {
            const double M = c.M[i], s = wSinHalb[i];
            z.a = (float) (2.0 * M * s * s + (1.0 - M));
            z.b = (float) (M * wSinVoll[i]);
            z.links = (float) c.L[i];
            z.rechts = (float) c.R[i];
            z.anregung = (float) (C * c.P[i]);
            if (!std::isfinite(z.a) || !std::isfinite(z.b) || !std::isfinite(z.anregung)) z = {1.0f, 0.0f, 0.0f, 0.0f, 0.0f};
        }
        else z = {1.0f, 0.0f, 0.0f, 0.0f, 0.0f};
    }
    return true;
}

// Brings a sounding string to its current pitch. Only the coefficients are exchanged; the
// resonator states x and y stay, so the note goes on ringing.
void Bruntar::nachstimmen(int s)
{
    if (s < 0 || s >= saitenStimmen) return;
    Stimme& v = stimmen[s];
    double n[16];
    std::memcpy(n, notensatz[s], sizeof(n));
    // The offsets are added to the stored base value in a local copy, so repeated calls do not
    // accumulate: base 0, bend 2 and offset 0.5 always give 2.5 semitones.
    n[15] = notensatz[s][15] + bendIst[s] + v.schnappVersatz;
    if (v.schnappAktiv)
    {
        // When the cache cannot serve the new pitch, the full computation also refills it there,
        // so that later retunes can be quick again.
        if (!gitarrenNachstimmen(saitenCache[s], grundton(n, v.taste), kratzer))
            gitarrenKoeffizienten(n, v.taste, anschlagGesp[s], ecoGesp[s] != 0, kratzer, lageGesp[s], abgestopptGesp[s] != 0,
                                  gedaempftGesp[s] != 0, &saitenCache[s]);
    }
    else
        koeffizienten(n, v.taste, anschlagGesp[s], ecoGesp[s] != 0, kratzer, true);
    // Just the rows are copied, since the tail in kratzer does not belong to this note after a
    // retune. The double columns must be refreshed afterwards because the resonator loop reads
    // those.
    std::memcpy(v.koeff.zeilen, kratzer.zeilen, sizeof(kratzer.zeilen));
    v.zeilenUebernehmen();
}

} // namespace vyxquib
