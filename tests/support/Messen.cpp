/*
 * Measures rendered audio in memory: level, energy, finiteness, spectral lines, pitch and decay.
 * The float and double overloads forward to shared templates in the unnamed namespace, so both
 * sample types go through the same double arithmetic. Window positions are sample indices that go
 * unchecked into the spans, so callers must keep them in range. programmPegelDb is the one
 * function here that renders for itself; its table of levels is what fernVomMedian searches for
 * outliers, column by column.
 */
#include "Messen.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vyxtest
{
namespace
{
constexpr double pi = std::numbers::pi;

template <class T>
double rmsT(std::span<const T> x, int von, int bis)
{
    if (bis < 0) bis = (int) x.size();
    double s = 0;
    for (int i = von; i < bis; ++i) s += (double) x[(size_t) i] * x[(size_t) i];
    // An empty window sums to 0 and divides by 1, so it gives 0 and not 0/0.
    return std::sqrt(s / std::max(1, bis - von));
}

template <class T>
double pegelDbT(std::span<const T> x, int von, int laenge)
{
    // laenge must be above 0. Silence gives minus infinity; a full-scale sine has a mean square of
    // 0.5 and reads about -3 dB.
    double s = 0;
    for (int i = von; i < von + laenge; ++i) s += (double) x[(size_t) i] * x[(size_t) i];
    return 10 * std::log10(s / laenge);
}

template <class T>
double linieT(std::span<const T> x, double f, double rate)
{
    double re = 0, im = 0;
    for (size_t i = 0; i < x.size(); ++i)
    {
        // The Hann weight divides by size - 1, so x needs at least two samples. The sum is not
        // normalised: a sine of amplitude 1 on the measured frequency gives about a quarter of the
        // sample count, so compare only lines from signals of equal length.
        const double w = 0.5 - 0.5 * std::cos(2 * pi * i / (x.size() - 1));
        re += w * x[i] * std::cos(2 * pi * f * i / rate);
        im += w * x[i] * std::sin(2 * pi * f * i / rate);
    }
    return std::hypot(re, im);
}

template <class T>
double staerksteT(std::span<const T> x, double lo, double hi, double schritt, bool verfeinern, double rate)
{
    // Starting below zero lets the first magnitude win even when it is 0, so silence returns lo.
    // Equal magnitudes keep the lower frequency.
    double best = lo, m = -1;
    for (double f = lo; f <= hi; f += schritt)
    {
        const double v = linieT(x, f, rate);
        if (v > m) m = v, best = f;
    }
    if (verfeinern)
        for (double f = best - schritt; f <= best + schritt; f += 0.02)
        {
            const double v = linieT(x, f, rate);
            if (v > m) m = v, best = f;
        }
    return best;
}
} // namespace

double spitze(std::span<const float> x)
{
    double m = 0;
    // A NaN loses this comparison and leaves the peak as it was, so a peak alone does not prove
    // the signal finite.
    for (float v : x) m = std::max(m, (double) std::fabs(v));
    return m;
}

double spitze(const Stereo& s) { return std::max(spitze(s.l), spitze(s.r)); }

double rms(std::span<const float> x, int von, int bis) { return rmsT(x, von, bis); }
double rms(std::span<const double> x, int von, int bis) { return rmsT(x, von, bis); }

bool endlich(std::span<const float> x)
{
    return std::all_of(x.begin(), x.end(), [](float v) { return std::isfinite(v); });
}

bool endlich(const Stereo& s) { return endlich(s.l) && endlich(s.r); }

double energie(const Stereo& s)
{
    double e = 0;
    for (size_t i = 0; i < s.l.size(); ++i) e += (double) s.l[i] * s.l[i] + (double) s.r[i] * s.r[i];
    return e;
}

int ersterLaut(const Stereo& s)
{
    for (size_t i = 0; i < s.l.size(); ++i)
        if (std::max(std::fabs(s.l[i]), std::fabs(s.r[i])) > 0) return (int) i;
    return -1;
}

Pegel pegel(const Stereo& s)
{
    return {spitze(s), energie(s), endlich(s), ersterLaut(s)};
}

double pegelDb(std::span<const float> x, int von, int laenge) { return pegelDbT(x, von, laenge); }
double pegelDb(std::span<const double> x, int von, int laenge) { return pegelDbT(x, von, laenge); }

double median(std::vector<double> x)
{
    if (x.empty()) return 0;
    std::sort(x.begin(), x.end());
    const size_t m = x.size() / 2;
    // For 3, 1, 2, 10 the sorted middle pair is 2 and 3, which gives 2.5.
    return x.size() % 2 ? x[m] : (x[m - 1] + x[m]) / 2;
}

std::vector<std::vector<double>> programmPegelDb(const std::function<std::unique_ptr<vyxvst::Kern>()>& fabrik,
                                                 const std::vector<int>& tasten, int n, int halten)
{
    std::vector<std::vector<double>> pegel;
    // This first kernel only tells the number of programs; each program then gets a kernel of its
    // own.
    for (int i = 0, zahl = fabrik()->presetZahl(); i < zahl; ++i)
    {
        std::vector<double> zeile;
        auto kern = fabrik();
        for (int taste : tasten)
        {
            kern->vorbereiten(blockLaenge);   // each key from a fresh start, as after the host's prepare
            programmWaehlen(*kern, i);
            Spiel spiel;
            spiel.noten = {{0, taste, 100, halten}};
            // Dividing by 2n averages over both channels. The added 1e-30 makes silence read -300
            // dB, a finite value that the median can work with.
            zeile.push_back(10 * std::log10(energie(rendern(*kern, n, spiel)) / (2.0 * n) + 1e-30));
        }
        pegel.push_back(std::move(zeile));
    }
    return pegel;
}

std::vector<std::pair<int, int>> fernVomMedian(const std::vector<std::vector<double>>& tabelle, double fenster)
{
    std::vector<std::pair<int, int>> fern;
    // The first row sets the column count, so no row may be shorter.
    const size_t spalten = tabelle.empty() ? 0 : tabelle.front().size();
    for (size_t k = 0; k < spalten; ++k)
    {
        std::vector<double> spalte;
        for (const auto& zeile : tabelle) spalte.push_back(zeile[k]);
        const double mitte = median(spalte);
        // The negated test also reports a NaN level, which a plain > would let pass.
        for (size_t z = 0; z < tabelle.size(); ++z)
            if (!(std::fabs(tabelle[z][k] - mitte) <= fenster)) fern.emplace_back((int) z, (int) k);
    }
    return fern;
}

int abfallZeit(const Stereo& s, double db)
{
    const size_t n = s.l.size();
    std::vector<double> rest(n);
    double summe = 0;
    // Summing from the end makes rest[i] the energy from sample i onwards and rest[0] the total.
    // Energies of 9, 0.9 and 0.1 leave 10, 1 and 0.1, which is 0, -10 and -20 dB, so a db of 15
    // gives index 2.
    for (size_t i = n; i-- > 0;)
    {
        summe += (double) s.l[i] * s.l[i] + (double) s.r[i] * s.r[i];
        rest[i] = summe;
    }
    // The 1e-300 keeps the logarithm finite once nothing is left. In full silence 0/0 is NaN, no
    // comparison holds, and the result is -1.
    for (size_t i = 0; i < n; ++i)
        if (10 * std::log10(rest[i] / rest[0] + 1e-300) <= -db) return (int) i;
    return -1;
}

bool stillAb(std::span<const float> x, int von, double schwelle)
{
    for (size_t i = (size_t) std::max(0, von); i < x.size(); ++i)
        if (std::fabs(x[i]) > schwelle) return false;
    return true;
}

double linie(std::span<const float> x, double hz, double rate) { return linieT(x, hz, rate); }
double linie(std::span<const double> x, double hz, double rate) { return linieT(x, hz, rate); }

double staerksteFrequenz(std::span<const float> x, double lo, double hi, double schritt, bool verfeinern, double rate)
{
    return staerksteT(x, lo, hi, schritt, verfeinern, rate);
}

double staerksteFrequenz(std::span<const double> x, double lo, double hi, double schritt, bool verfeinern, double rate)
{
    return staerksteT(x, lo, hi, schritt, verfeinern, rate);
}

double periode(std::span<const float> x, int anfang, int laenge, int minLag, int maxLag)
{
    double best = -1e30;
    int bestLag = 0;
    // Holds one lag more on either side of the range, because the parabola needs both neighbours
    // of the best lag. So minLag must be at least 1, and x must reach maxLag + 1 samples past the
    // window.
    std::vector<double> c((size_t) maxLag + 2, 0.0);
    for (int lag = minLag - 1; lag <= maxLag + 1; ++lag)
    {
        double s = 0;
        for (int i = anfang; i < anfang + laenge; ++i) s += (double) x[(size_t) i] * x[(size_t) (i + lag)];
        c[(size_t) lag] = s;
    }
    for (int lag = minLag; lag <= maxLag; ++lag)
        if (c[(size_t) lag] > best) { best = c[(size_t) lag]; bestLag = lag; }
    const double a = c[(size_t) bestLag - 1], b = c[(size_t) bestLag], d = c[(size_t) bestLag + 1];
    const double den = a - 2 * b + d;
    // The vertex of the parabola through the three sums gives the fraction of a sample. Sums of 8,
    // 10 and 9 around lag 100 give 0.5 * -1 / -3, so about 100.17.
    return bestLag + (den != 0 ? 0.5 * (a - d) / den : 0.0);
}

double nulldurchgangsFrequenz(std::span<const float> x, int von, int bis, double rate)
{
    int null = 0;
    for (int i = von + 1; i < bis; ++i)
        if ((x[(size_t) i - 1] < 0) != (x[(size_t) i] < 0)) ++null;
    // Each period crosses zero twice: 880 crossings in 48000 samples at 48000 Hz give 440 Hz.
    return null / 2.0 / ((double) (bis - von) / rate);
}
} // namespace vyxtest
