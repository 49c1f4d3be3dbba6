/*
 * Turns a recorded note into a set of synth table values. resynAnalyse finds the sounding stretch,
 * estimates the pitch with yin at up to three places and sharpens it by testing nearby
 * frequencies. It then follows each harmonic's amplitude over time with teiltonBetrag and reduces
 * each track to an envelope with huellkurve. The stages build on each other: the pitch sets the
 * window length and the number of harmonics. Silent or too short material ends it early with a
 * message, before ok is set.
 */
#include "HarluneAnalyse.h"

#include <algorithm>
#include <cmath>
#include <type_traits>
#include "HarluneParameter.h"

namespace vyxquib
{
namespace
{
constexpr double pi = 3.14159265358979323846;
constexpr double c3Hz = 261.6255653005986;
constexpr int fensterMax = 16384;

// The last Hann window of this thread and its sum. Plain storage: nothing to destroy
// when a thread ends.
struct HannCache
{
    int laenge = 0;
    double summe = 0;
    double w[fensterMax];
};
static_assert(std::is_trivially_destructible_v<HannCache>);

const HannCache& hann(int laenge)
{
    // Recomputes only when the length changes; the pitch search and the harmonic tracks each keep
    // one length, so the work is not repeated per call. laenge must not exceed fensterMax, and a
    // call with another length overwrites what the reference shows.
    thread_local HannCache c;
    if (c.laenge != laenge)
    {
        c.summe = 0;
        for (int i = 0; i < laenge; ++i)
        {
            c.w[i] = 0.5 - 0.5 * std::cos(2 * pi * (i + 0.5) / laenge);
            c.summe += c.w[i];
        }
        c.laenge = laenge;
    }
    return c;
}

struct Analyse
{
    const double* x;
    int n;
    double R;

    // Amplitude of a sinusoid at f in x[p .. p + L), Hann-windowed.
    double teiltonBetrag(int p, int L, double f) const
    {
        const HannCache& h = hann(std::min(L, fensterMax));
        // The phasor is turned by one fixed rotation per sample, so cos and sin are taken once per
        // call.
        const double dc = std::cos(2 * pi * f / R), ds = -std::sin(2 * pi * f / R);
        double zr = 1, zi = 0, sr = 0, si = 0;
        for (int i = 0; i < h.laenge; ++i)
        {
            const double v = h.w[i] * x[p + i];
            sr += v * zr;
            si += v * zi;
            const double nr = zr * dc - zi * ds;
            zi = zr * ds + zi * dc;
            zr = nr;
        }
        const double betrag = std::sqrt(sr * sr + si * si);
        // Twice the magnitude over the window's own sum gives the peak amplitude: a steady sine of
        // 0.5 reads about 0.5.
        return h.summe > 0 ? 2 * betrag / h.summe : 0;
    }

    struct Tonhoehe
    {
        bool gefunden = false;
        double hz = 0, aperiodisch = 1;
    };

    // The YIN measure: squared differences between the signal and itself shifted by tau, divided
    // by their running mean, so a dip near 0 marks a period. At 48 kHz the lags run from 24 to
    // 1200, that is 2000 down to 40 Hz.
    Tonhoehe yin(int a) const
    {
        Tonhoehe t;
        const int maxLag = std::min((int) std::floor(R / 40), 1500);
        const int minLag = std::max(2, (int) std::floor(R / 2000));
        if ((long long) a + maxLag + 2050 > n) return t;
        std::vector<double> c((size_t) maxLag + 1, 1.0);
        double lauf = 0;
        for (int tau = 1; tau <= maxLag; ++tau)
        {
            double d = 0;
            for (int j = 0; j < 2048; ++j)
            {
                const double u = x[a + j] - x[a + j + tau];
                d += u * u;
            }
            lauf += d;
            c[(size_t) tau] = lauf > 0 ? tau * d / lauf : 1.0;
        }
        int best = -1;
        // The first dip below 0.15 is taken, not the deepest, because multiples of the period dip
        // as well: 200 Hz at 48 kHz dips at 240 and again at 480.
        for (int tau = minLag; tau < maxLag; ++tau)
            if (c[(size_t) tau] < 0.15)
            {
                best = tau;
                while (best + 1 < maxLag && c[(size_t) best + 1] < c[(size_t) best]) ++best;
                break;
            }
        if (best < 0)
        {
            best = minLag;
            for (int tau = minLag; tau < maxLag; ++tau)
                if (c[(size_t) tau] < c[(size_t) best]) best = tau;
        }
        double tp = best;
        if (best > 1 && best < maxLag)
        {
            const double l = c[(size_t) best - 1], m = c[(size_t) best], r = c[(size_t) best + 1];
            const double k = l - 2 * m + r;
            // Vertex of the parabola through three points: 0.10, 0.04 and 0.06 give k = 0.08 and
            // move the lag by 0.25.
            if (std::abs(k) > 1e-12) tp = best + 0.5 * (l - r) / k;
        }
        t.gefunden = true;
        t.hz = R / tp;
        t.aperiodisch = c[(size_t) best];
        return t;
    }

    struct Huelle
    {
        double spitze = 0, attack = 0, d1T = 100, d1L = 1, d2T = 100, d2L = 1;
    };

    // a is the frame spacing, b the centre of the first window and c the window length, in
    // seconds; times come out in milliseconds, levels relative to the peak.
    static Huelle huellkurve(const std::vector<double>& q, double a, double b, double c)
    {
        Huelle h;
        const int F = (int) q.size();
        h.spitze = std::max(0.0, *std::max_element(q.begin(), q.end()));
        int i = 0;
        while (i < F - 1 && q[(size_t) i] < 0.9 * h.spitze) ++i;
        const double e = i * a + b;
        h.attack = std::clamp((e - 0.15 * c) * 1000, 2.0, 4000.0);
        const double ende = (F - 1) * a + b;
        const double g = ende - e;
        // With under 60 ms left after the attack, the default decays with level 1 stand.
        if (g < 0.06) return h;
        const auto wert = [&](double t) {
            const double u = (t - b) / a;
            const int j = std::clamp((int) std::floor(u), 0, F - 1);
            double v = q[(size_t) j] + (q[(size_t) std::min(j + 1, F - 1)] - q[(size_t) j]) * std::max(u - j, 0.0);
            if (h.spitze != 0) v /= h.spitze;
            return std::clamp(v, 0.0, 1.0);
        };
        // The rest is split 20 to 80: 1 s gives decays of 200 and 800 ms. The final level is the
        // mean over the last 12 percent.
        h.d1T = std::clamp(0.2 * g * 1000, 5.0, 10000.0);
        h.d1L = wert(e + 0.2 * g);
        h.d2T = std::clamp(0.8 * g * 1000, 5.0, 10000.0);
        double summe = 0;
        int zahl = 0;
        for (double t = e + 0.88 * g; t <= ende + 1e-12; t += a)
        {
            summe += wert(t);
            ++zahl;
        }
        h.d2L = zahl ? std::clamp(summe / zahl, 0.0, 1.0) : 1.0;
        return h;
    }
};

double rund4(double v) { return std::floor(v * 10000 + 0.5) / 10000; }
} // namespace

ResynErgebnis resynAnalyse(const double* x, int n, double R)
{
    ResynErgebnis erg;
    const Analyse an{x, n, R};

    // Sounding region.
    const int block = std::max(16, (int) std::floor(R * 0.005 + 0.5));
    const int B = n / block;
    std::vector<double> rms((size_t) std::max(B, 0));
    double spitze = 0;
    for (int b = 0; b < B; ++b)
    {
        double s = 0;
        for (int i = 0; i < block; ++i) s += x[b * block + i] * x[b * block + i];
        rms[(size_t) b] = std::sqrt(s / block);
        spitze = std::max(spitze, rms[(size_t) b]);
    }
    int start = 0, ende = 0;
    bool bereich = false;
    if (B > 0 && spitze > 1e-6)
    {
        // Some block equals the peak, so the search for the first loud one needs no end check.
        // start lies one block before it where there is one, and the region is cut at 4 s.
        int erster = 0;
        while (rms[(size_t) erster] < 0.05 * spitze) ++erster;
        int letzter = B - 1;
        while (letzter > erster && rms[(size_t) letzter] < 0.02 * spitze) --letzter;
        start = std::max(0, block * (erster - 1));
        ende = std::min({start + (int) std::floor(4 * R), block * (letzter + 1), n});
        bereich = true;
    }
    if (!bereich || ende - start < 0.05 * R)
    {
        erg.text = "Sample too short or silent";
        return erg;
    }

    // Pitch from three candidates.
    bool genommen = false;
    Analyse::Tonhoehe beste;
    int bestePos = start;
    for (double versatz : {0.03, 0.12, 0.3})
    {
        const int pos = std::min(std::max(start, ende - 4000), start + (int) std::floor(R * versatz));
        const Analyse::Tonhoehe t = an.yin(pos);
        if (t.gefunden && (!genommen || t.aperiodisch < beste.aperiodisch))
        {
            beste = t;
            bestePos = pos;
            genommen = true;
        }
        if (genommen && beste.aperiodisch < 0.05) break;
    }
    // An unclear pitch does not end the analysis: it goes on with 261.6 Hz as the base.
    erg.tonKlar = genommen && beste.aperiodisch < 0.2 && beste.hz >= 40 && beste.hz <= 2000;
    erg.grundton = c3Hz;
    if (erg.tonKlar)
    {
        double f0 = beste.hz;
        const int L = std::clamp((int) std::ceil(5 * R / f0), 1024, 8192);
        const int p = std::min(std::max(start, ende - 8192), bestePos);
        if (p + L <= n)
        {
            const int H = std::max(1, std::min((int) std::floor(0.45 * R / f0), 10));
            // Summed amplitude of up to ten harmonics; it is highest where they all fit, and the
            // upper ones react most to a small pitch error.
            const auto wertung = [&](double f) {
                double s = 0;
                for (int h = 1; h <= H; ++h) s += an.teiltonBetrag(p, L, h * f);
                return s;
            };
            double grob = f0, besterWert = -1;
            // Coarse, then fine: around 200 Hz, 25 steps of 0.2 Hz, then 11 steps of 0.02 Hz
            // around the winner.
            for (int j = -12; j <= 12; ++j)
            {
                const double f = (1 + 0.001 * j) * f0, w = wertung(f);
                if (w > besterWert) { besterWert = w; grob = f; }
            }
            double fein = grob;
            for (int j = -5; j <= 5; ++j)
            {
                const double f = (1 + 0.0001 * j) * grob, w = wertung(f);
                if (w > besterWert) { besterWert = w; fein = f; }
            }
            f0 = fein;
        }
        erg.grundton = f0;
    }

    // Harmonic tracks.
    const double g0 = erg.grundton;
    // 3.5 periods, 840 samples for 200 Hz at 48 kHz, are long enough for the Hann window to keep
    // neighbouring harmonics apart.
    const int W = std::clamp((int) std::ceil(3.5 * R / g0), 384, fensterMax);
    const int spanne = ende - W - start;
    if (spanne <= 63)
    {
        erg.text = "Sample too short";
        return erg;
    }
    const int hop = std::max({(int) std::floor(W * 0.25 + 0.5), (int) std::floor(R * 0.005 + 0.5), (int) std::ceil(spanne / 400.0)});
    const int rahmen = spanne / hop + 1;
    const int N = std::max(1, std::min((int) std::floor(0.45 * R / g0), 64));
    std::vector<Analyse::Huelle> huellen((size_t) N);
    std::vector<double> spur((size_t) rahmen);
    double P = 0;
    for (int h = 1; h <= N; ++h)
    {
        for (int i = 0; i < rahmen; ++i) spur[(size_t) i] = an.teiltonBetrag(start + i * hop, W, h * g0);
        huellen[(size_t) h - 1] = Analyse::huellkurve(spur, hop / R, W / 2.0 / R, W / R);
        P = std::max(P, huellen[(size_t) h - 1].spitze);
    }

    erg.werte.assign(harluneTabelle, 0.0);
    double* w = erg.werte.data();
    double S = 0;
    for (int k = 0; k < 64; ++k)
    {
        const double a = (k < N && P > 0) ? huellen[(size_t) k].spitze / P : 0.0;
        // Harmonics below 0.2 percent of the strongest count as absent: level 0 and a fixed
        // envelope.
        const bool gemessen = a >= 0.002;
        const double b = gemessen ? a : 0.0;
        // The soft level falls with k, to about 37 percent at k = 8; the other five sets get the
        // measured one.
        w[tfSoft + k] = std::exp(-k / 8.0) * b;
        for (int fam : {tfLoud, tfP1, tfP2, tfP3, tfP4}) w[fam + k] = b;
        if (gemessen)
        {
            const Analyse::Huelle& hk = huellen[(size_t) k];
            w[tfAtkT + k] = rund4(hk.attack);
            w[tfAtkL + k] = rund4(1);
            w[tfD1T + k] = rund4(hk.d1T);
            w[tfD1L + k] = rund4(hk.d1L);
            w[tfD2T + k] = rund4(hk.d2T);
            w[tfD2L + k] = rund4(hk.d2L);
            ++erg.anzahl;
            const double I = (1 + hk.d1L + hk.d2L) / 3;
            S += (b * I) * (b * I);
        }
        else
        {
            w[tfAtkT + k] = 10;
            w[tfAtkL + k] = 1;
            w[tfD1T + k] = 200;
            w[tfD1L + k] = 0.8;
            w[tfD2T + k] = 800;
            w[tfD2L + k] = 0.6;
        }
        w[tfRelT + k] = 300;
    }
    for (int j = 0; j < 128; ++j) w[tfFormant + j] = 1;
    erg.oktave = std::clamp((int) std::floor(std::log2(g0 / c3Hz) + 0.5), -2, 2);
    // S / 2 is the mean power of the summed sines. S = 0.5 gives -20 + 6.02 + 22.3 = 8.32 dB; 1e-9
    // keeps zero out of the logarithm.
    erg.pegelDb = std::clamp(std::floor((-20 - 10 * std::log10(std::max(S / 2, 1e-9)) + 22.3) * 100 + 0.5) / 100, -36.0, 12.0);
    erg.ok = true;
    return erg;
}

std::string harluneNotenName(double hz)
{
    static const char* const namen[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
    // 440 Hz is note 69 and named A3, as octaves count with note 60 as C3. hz must be above 0.
    const int note = (int) std::floor(12 * std::log2(hz / 440) + 69 + 0.5);
    const int oktave = (int) std::floor(note / 12.0) - 2;
    return std::string(namen[((note % 12) + 12) % 12]) + std::to_string(oktave);
}

std::string resynStatusText(const ResynErgebnis& e)
{
    // C3 is fixed here because an unclear pitch uses that base. The bytes c2 b7 are a middle dot
    // in UTF-8.
    if (!e.tonKlar) return "No clear pitch \xc2\xb7 C3 \xc2\xb7 " + std::to_string(e.anzahl) + " harm.";
    return harluneNotenName(e.grundton) + " " + std::to_string((long long) std::floor(e.grundton + 0.5)) + " Hz \xc2\xb7 " +
           std::to_string(e.anzahl) + " harmonics";
}

} // namespace vyxquib
