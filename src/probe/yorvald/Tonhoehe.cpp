/*
 * Measures one pitch for a whole sound and holds the resampler that this needs. The channel with
 * the most energy is brought to 16 kHz, then either a YIN track or the lowest clear spectral peak
 * per frame supplies pitches. Both paths end in the same vote, which picks the most frequent
 * nearest note and takes the median of the pitches around it. The lag and bin constants are tied
 * to 16 kHz and must change together with that rate.
 */
#include "Tonhoehe.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <map>
#include "StftRahmen.h"

namespace yorvald
{
namespace
{
constexpr double pi = 3.14159265358979323846;

double noteAus(double hz) { return 12.0 * std::log2(hz / 440.0) + 69.0; }

// The winning nearest note's median, or false with fewer than mindestens pitches.
bool abstimmen(const std::vector<double>& tonhoehen, std::size_t mindestens, double& ergebnis)
{
    if (tonhoehen.size() < mindestens) return false;
    std::map<long, int> zaehler;
    for (double p : tonhoehen) ++zaehler[rundeGerade(p)];
    long sieger = 0;
    int best = -1;
    // The map is in ascending order, so on equal counts the lower note wins.
    for (const auto& [note, zahl] : zaehler)
        if (zahl > best) { best = zahl; sieger = note; }
    // Only pitches that round to the winner enter the median, so octave errors can't pull it:
    // 60.1, 60.2 and 72.1 give 60.15.
    std::vector<double> gleich;
    for (double p : tonhoehen)
        if (rundeGerade(p) == sieger) gleich.push_back(p);
    ergebnis = median(gleich);
    return true;
}

std::vector<double> ankerTonhoehen(const std::vector<double>& x)
{
    StftRahmen stft(4096, 1024);
    const auto rahmen = stft.analysieren(x);
    constexpr int bins = 2049;
    constexpr double binHz = 16000.0 / 4096.0;
    std::vector<double> tonhoehen;
    std::vector<double> m(bins), umgebung;
    for (const auto& r : rahmen)
    {
        double groesste = 0.0;
        for (int k = 0; k < bins; ++k)
        {
            m[(std::size_t) k] = std::hypot(r[(std::size_t) k].real(), r[(std::size_t) k].imag());
            groesste = std::max(groesste, m[(std::size_t) k]);
        }
        const auto spitzen = spitzenFinden(m.data(), bins, std::max(1e-6, 0.18 * groesste), 4);
        // Peaks arrive in ascending order and the loop stops at the first that passes, so a frame
        // gives at most one pitch, its lowest clear one.
        for (int k : spitzen)
        {
            const double f = k * binHz;
            if (f < 50.0 || f > 1500.0) continue;
            umgebung.assign(m.begin() + std::max(1, k - 20), m.begin() + std::min(k + 21, bins));
            // The peak must exceed three times the median of the bins within 20 of it, bin 0
            // excluded, so a bump in broad noise is passed over.
            if (!(m[(std::size_t) k] > 3.0 * median(umgebung))) continue;
            const double a = std::log(std::max(m[(std::size_t) k - 1], 1e-12));
            const double b = std::log(std::max(m[(std::size_t) k], 1e-12));
            const double c = std::log(std::max(m[(std::size_t) k + 1], 1e-12));
            const double den = std::min(a - 2.0 * b + c, -1e-9);
            const double d = std::clamp(0.5 * (a - c) / den, -0.5, 0.5);
            tonhoehen.push_back(noteAus((k + d) * binHz));
            break;
        }
    }
    return tonhoehen;
}
} // namespace

double median(std::vector<double> w)
{
    if (w.empty()) return 0.0;
    std::sort(w.begin(), w.end());
    const std::size_t n = w.size();
    return n % 2 ? w[n / 2] : 0.5 * (w[n / 2 - 1] + w[n / 2]);
}

std::vector<double> neuAbtasten(const std::vector<double>& ein, double r)
{
    const long n = (long) ein.size();
    // The 1e-9 stops rounding noise in n * r from adding an extra sample.
    const double l = std::ceil((double) n * r - 1e-9);
    // A length beyond int, or not a number, becomes -1 and leads to an empty result.
    const long L = (l >= (double) INT_MIN && l <= (double) INT_MAX) ? (long) l : -1;
    if (n == 0 || L < 1) return {};
    // When the rate goes down, the cutoff follows the lower rate to prevent aliasing and the
    // kernel widens to match: for r = 1/3 it reaches 72 input samples to each side instead of 24.
    const double c = std::min(r, 1.0);
    const double D = 24.0 / c;
    // The kernel is tabulated at 256 points per input sample; the two extra entries leave room for
    // interpolating to the next point.
    const long T = (long) std::ceil(256.0 * D) + 2;
    std::vector<double> tabelle((std::size_t) T);
    const double i0b = besselI0(9.0);
    for (long i = 0; i < T; ++i)
    {
        const double u = i / 256.0;
        const double q = u / D;
        const double fenster = q < 1.0 ? besselI0(9.0 * std::sqrt(1.0 - q * q)) / i0b : 0.0;
        const double arg = c * pi * u;
        const double sinc = u == 0.0 ? 1.0 : std::sin(arg) / arg;
        // The factor c offsets the wider kernel, so the level stays the same when the rate goes
        // down.
        tabelle[(std::size_t) i] = c * sinc * fenster;
    }
    std::vector<double> aus((std::size_t) L);
    for (long k = 0; k < L; ++k)
    {
        const double t = (double) k / r;
        // Input outside the signal counts as silence, and the kernel is not rescaled at the ends.
        const long von = std::max(0L, (long) std::ceil(t - D));
        const long bis = std::min(n - 1, (long) std::floor(t + D));
        double s = 0.0;
        for (long i = von; i <= bis; ++i)
        {
            const double p = std::fabs(t - (double) i) * 256.0;
            const long j = (long) p;
            const double phi = p - (double) j;
            if (j + 1 < T) s += ((1.0 - phi) * tabelle[(std::size_t) j] + phi * tabelle[(std::size_t) j + 1]) * ein[(std::size_t) i];
        }
        aus[(std::size_t) k] = s;
    }
    return aus;
}

void yinVerlauf(const std::vector<double>& x, std::vector<double>& noten, std::vector<char>& tonhaft)
{
    // The sums read up to index 1725 + 321 = 2046, just inside the frame of 2048. Lags are
    // searched from 8 to 320, that is 2000 down to 50 Hz; 321 exists only so that lag 320 has a
    // right neighbour.
    constexpr int hop = 256, N = 2048, maxTau = 321, produkte = 1726;
    const long len = (long) x.size();
    const long F = len / hop + 1;
    noten.assign((std::size_t) F, std::nan(""));
    tonhaft.assign((std::size_t) F, 0);
    std::vector<double> rahmen(N), d(maxTau + 2), dn(maxTau + 2);
    for (long j = 0; j < F; ++j)
    {
        const long anfang = j * hop - 1024;
        double q = 0.0;
        for (int i = 0; i < N; ++i)
        {
            const long t = anfang + i;
            rahmen[(std::size_t) i] = (t >= 0 && t < len) ? x[(std::size_t) t] : 0.0;
            q += rahmen[(std::size_t) i] * rahmen[(std::size_t) i];
        }
        // Frames with an RMS of 0.001 or less keep NaN and flag 0.
        if (std::sqrt(q / N) <= 0.001) continue;
        for (int tau = 1; tau <= maxTau; ++tau)
        {
            double s = 0.0;
            for (int i = 0; i < produkte; ++i)
            {
                const double e = rahmen[(std::size_t) i] - rahmen[(std::size_t) (i + tau)];
                s += e * e;
            }
            d[(std::size_t) tau] = s;
        }
        dn[0] = 1.0;
        double S = 0.0;
        for (int tau = 1; tau <= maxTau; ++tau)
        {
            S += d[(std::size_t) tau];
            // Divides the difference by its mean over the lags so far. The curve therefore starts
            // at 1, and the small differences at very short lags don't look like a period.
            dn[(std::size_t) tau] = S > 0.0 ? tau * d[(std::size_t) tau] / S : 1.0;
        }
        int tau = -1;
        // Takes the first dip below 0.15 and follows it down to its bottom. The deepest dip could
        // lie at a multiple of the period, which would read an octave or more too low.
        for (int t = 8; t <= 320; ++t)
            if (dn[(std::size_t) t] < 0.15)
            {
                tau = t;
                while (tau < 320 && dn[(std::size_t) tau] > dn[(std::size_t) tau + 1]) ++tau;
                break;
            }
        // Without a clear dip the lowest point of the range will do, as long as it is not above
        // 0.3.
        if (tau < 0)
        {
            tau = 8;
            for (int t = 9; t <= 320; ++t)
                if (dn[(std::size_t) t] < dn[(std::size_t) tau]) tau = t;
            if (dn[(std::size_t) tau] > 0.3) continue;
        }
        const double a = dn[(std::size_t) tau - 1], b = dn[(std::size_t) tau], c = dn[(std::size_t) tau + 1];
        const double den = a - 2.0 * b + c;
        // Refines the lag between samples, or keeps the whole number where the curve is straight.
        // A lag of 100 means 160 Hz, about note 51.5.
        const double lag = std::fabs(den) > 1e-12 ? tau + 0.5 * (a - c) / den : (double) tau;
        noten[(std::size_t) j] = noteAus(16000.0 / lag);
        tonhaft[(std::size_t) j] = 1;
    }
}

double quellTonhoehe(const KanalListe& quelle, int rate, bool anker, std::string& meldung)
{
    std::size_t kanal = 0;
    double best = -1.0;
    for (std::size_t c = 0; c < quelle.size(); ++c)
    {
        double e = 0.0;
        for (double v : quelle[c]) e += v * v;
        if (e > best) { best = e; kanal = c; }
    }
    // An empty source passes through as an empty signal: one silent frame, no votes, and so the
    // message below.
    const std::vector<double> x = quelle.empty() ? std::vector<double>() : neuAbtasten(quelle[kanal], 16000.0 / rate);
    double ergebnis = 0.0;
    if (anker)
    {
        // Three pitches are enough here because these frames are 64 ms apart; the YIN track, with
        // a hop of 16 ms, has to supply eight.
        if (!abstimmen(ankerTonhoehen(x), 3, ergebnis))
        {
            meldung = "No stable source anchor: set SourceNote manually or PitchMode Off";
            return 0.0;
        }
        return ergebnis;
    }
    std::vector<double> noten;
    std::vector<char> tonhaft;
    yinVerlauf(x, noten, tonhaft);
    std::vector<double> tonhoehen;
    for (std::size_t j = 0; j < noten.size(); ++j)
        if (tonhaft[j]) tonhoehen.push_back(noten[j]);
    if (!abstimmen(tonhoehen, 8, ergebnis))
    {
        meldung = "No confident source pitch: set Auto pitch Off and Source note manually, or Pitch Off";
        return 0.0;
    }
    return ergebnis;
}

} // namespace yorvald
