// Which of five vowels a sung tone holds: the first two formants from the roots of an
// all-pole model of short frames at 11025 Hz, compared in the log domain with reference
// tables for low and high voices blended by the note.
#include "EinleseAnalyse.h"
#include "EinleseSignal.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <numeric>

namespace vyxquib
{
namespace
{
// Each row holds the first and second formant in Hz, and its index is the vowel number
// vokalErkennen returns, so both tables must keep the same row order.
constexpr double formantenTief[5][2] = { { 378, 997 }, { 500, 880 }, { 768, 1333 }, { 500, 1900 }, { 342, 2322 } };
constexpr double formantenHoch[5][2] = { { 459, 1105 }, { 580, 1000 }, { 936, 1551 }, { 560, 2250 }, { 437, 2761 } };
// The rate after the 147/640 conversion in vokalErkennen: 48000 * 147 / 640 = 11025.
constexpr double fs = 11025.0;

// Cosines for lags 0 to 13 at the 2049 bins of a 4096-point spectrum, built on the first call and
// shared afterwards. A model order above 13 would need more rows, as lpcHuellkurve leaves further
// lags at 0.
const std::vector<std::array<double, 2049>>& kosinusTafeln()
{
    static const std::vector<std::array<double, 2049>> t = [] {
        std::vector<std::array<double, 2049>> v(14);
        for (int l = 0; l < 14; ++l)
            for (int k = 0; k <= 2048; ++k) v[(size_t) l][(size_t) k] = std::cos(2.0 * M_PI * k * l / 4096.0);
        return v;
    }();
    return t;
}

// Scatter of the logarithms, so it measures relative spread independent of the frequency itself.
// The values must be positive and the list not empty.
double standardAbweichungLog(const std::vector<double>& w)
{
    double m = 0.0;
    for (double v : w) m += std::log(v);
    m /= (double) w.size();
    double q = 0.0;
    for (double v : w) q += (std::log(v) - m) * (std::log(v) - m);
    return std::sqrt(q / (double) w.size());
}
} // namespace

// Collects a formant pair per frame from the middle half of the tone, then compares the medians
// with the blended reference rows. The answer is -1 unless the nearest vowel is close, clearly
// ahead of the second and steady over the frames. Note 65 (349.2 Hz) is the highest that gets past
// the pitch limit.
int32_t vokalErkennen(const float* x, int64_t n, int32_t note)
{
    const double fN = 440.0 * std::pow(2.0, (note - 69) / 12.0);
    if (fN > 350.0 || n < 12000) return -1;
    const int64_t a = n / 4;
    const std::vector<double> y = rateWandeln(x + a, n - 2 * a, 147, 640, 10, 8.6, 0.95);
    const int64_t Ly = (int64_t) y.size();
    std::vector<double> l1, l2;
    for (int64_t Q = 0; Q + 441 <= Ly;)
    {
        const auto c = formantKandidaten(y.data() + Q, 441, fN);
        double F1 = -1.0, F2 = -1.0;
        // The candidates come sorted, so the first hit is the lowest. From 520, 610 and 1100 Hz,
        // F1 is 520; 610 lies below 1.25 * 520 = 650 and is passed over, so F2 is 1100.
        for (double F : c)
            if (F >= 200 && F <= 1000)
            {
                F1 = F;
                break;
            }
        if (F1 > 0)
            for (double F : c)
                if (F > 1.25 * F1 && F >= 500 && F <= 3200)
                {
                    F2 = F;
                    break;
                }
        // A frame counts only with both formants, which keeps l1 and l2 the same length.
        if (F1 > 0 && F2 > 0)
        {
            l1.push_back(F1);
            l2.push_back(F2);
        }
        Q += 165;
        if (Q >= std::max<int64_t>(1, Ly - 441)) break;
    }
    if (l1.size() < 4) return -1;
    const double M1 = median(l1), M2 = median(l2);
    const double s = 0.5 * (standardAbweichungLog(l1) + standardAbweichungLog(l2));
    // Share of the high-voice table: 0 up to 140 Hz, 0.5 at 180 Hz, 1 from 220 Hz.
    const double u = std::min(1.0, std::max(0.0, (fN - 140.0) / 80.0));
    std::array<std::pair<double, int>, 5> d;
    for (int j = 0; j < 5; ++j)
    {
        // Blending logarithms gives a geometric mean: halfway between 378 and 459 Hz lies 416.5
        // Hz.
        const double R1 = (1 - u) * std::log(formantenTief[j][0]) + u * std::log(formantenHoch[j][0]);
        const double R2 = (1 - u) * std::log(formantenTief[j][1]) + u * std::log(formantenHoch[j][1]);
        d[(size_t) j] = { std::sqrt(std::pow(std::log(M1) - R1, 2) + std::pow(std::log(M2) - R2, 2)), j };
    }
    std::stable_sort(d.begin(), d.end(), [](const auto& p, const auto& q) { return p.first < q.first; });
    const double d1 = d[0].first, d2 = d[1].first;
    // Lead of the best vowel over the second: distances of 0.10 and 0.15 give 0.33, enough for
    // notes up to 240 Hz but not for higher ones, which need 0.5 and also less scatter.
    const double m = std::min(1.0, std::max(0.0, 1.0 - d1 / std::max(1e-9, d2)));
    const bool tief = fN <= 240.0;
    const double mGrenze = tief ? 0.3 : 0.5, sGrenze = tief ? 0.3 : 0.2;
    return (m >= mGrenze && d1 <= 0.4 && s <= sGrenze) ? d[0].second : -1;
}

// Finds resonances as the roots of an all-pole model of one frame and returns their frequencies in
// rising order, which vokalErkennen relies on. The frame is pre-emphasised and Hamming-windowed
// first; n must be at least 2, since the window divides by n - 1. A near-silent frame or a model
// with non-finite coefficients gives an empty list.
std::vector<double> formantKandidaten(const double* rahmen, int32_t n, double f0)
{
    std::vector<double> y((size_t) n);
    double groesste = 0.0;
    for (int32_t i = 0; i < n; ++i)
    {
        const double v = i == 0 ? rahmen[0] : rahmen[i] - 0.97 * rahmen[i - 1];
        y[(size_t) i] = v * (0.54 - 0.46 * std::cos(2.0 * M_PI * i / (n - 1)));
        groesste = std::max(groesste, std::fabs(y[(size_t) i]));
    }
    if (groesste < 1e-6) return {};
    // From 140 Hz up the model is fitted to an envelope drawn through the harmonics, because
    // widely spaced harmonics would otherwise attract the poles. Lower voices are fitted directly
    // to the samples.
    const std::vector<double> a = f0 >= 140.0 ? lpcHuellkurve(y, f0, 13) : lpcBurg(y, 13);
    for (double v : a)
        if (!std::isfinite(v)) return {};
    std::vector<double> re, im;
    wurzelnAberth(a, re, im);
    std::vector<double> aus;
    for (size_t i = 0; i < re.size(); ++i)
    {
        // The coefficients are real, so complex roots come in mirrored pairs; the upper one stands
        // for both, and real roots are skipped.
        if (!(im[i] > 0.01)) continue;
        // The root's angle gives the frequency and its radius the bandwidth: an angle of a quarter
        // turn is 2756 Hz, and a radius of 0.95 is about 180 Hz wide.
        const double F = std::atan2(im[i], re[i]) * fs / (2.0 * M_PI);
        const double B = -std::log(std::hypot(re[i], im[i])) * fs / M_PI;
        if (F < 180 || F > 3600 || B > 450 || F < 1.15 * f0) continue;
        // A narrow pole that sits on a harmonic is taken for the harmonic, not a formant. With f0
        // = 200, a pole at 810 Hz is 10 Hz from the fourth harmonic, inside the 16 Hz limit, and
        // goes if its bandwidth is under 70 Hz.
        if (f0 >= 180.0)
        {
            const double h = std::max(1.0, std::floor(F / f0 + 0.5));
            if (std::fabs(F - h * f0) < 0.08 * f0 && B < 0.35 * f0) continue;
        }
        aus.push_back(F);
    }
    std::sort(aus.begin(), aus.end());
    return aus;
}

// Burg's method: each stage picks the reflection coefficient mu that minimises the summed forward
// and backward prediction errors f and b. The result is the error filter with a[0] = 1. If the
// error energy runs out early, the remaining coefficients stay 0.
std::vector<double> lpcBurg(const std::vector<double>& x, int32_t ordnung)
{
    std::vector<double> a((size_t) ordnung + 1, 0.0);
    a[0] = 1.0;
    const size_t N = x.size();
    if (N < 2) return a;
    // Offset by one sample, so that f[j] and b[j] belong to the same prediction step.
    std::vector<double> f(x.begin() + 1, x.end()), b(x.begin(), x.end() - 1);
    double D = 0.0;
    for (size_t j = 0; j < f.size(); ++j) D += f[j] * f[j] + b[j] * b[j];
    for (int32_t k = 1; k <= ordnung && D > 0 && !f.empty(); ++k)
    {
        double fb = 0.0;
        for (size_t j = 0; j < f.size(); ++j) fb += f[j] * b[j];
        const double mu = -2.0 * fb / D;
        // The update reads the old coefficients from both ends, so it needs a copy.
        const std::vector<double> alt = a;
        for (int32_t i = 1; i <= k; ++i) a[(size_t) i] = alt[(size_t) i] + mu * alt[(size_t) (k - i)];
        for (size_t j = 0; j < f.size(); ++j)
        {
            const double fo = f[j], bo = b[j];
            f[j] = fo + mu * bo;
            b[j] = bo + mu * fo;
        }
        // Updates the error energy without summing again: the stage scales it by 1 - mu * mu, and
        // the two samples dropped next are subtracted. Dropping one from each end restores the
        // offset between f and b for the next stage.
        D = D * (1.0 - mu * mu) - f.front() * f.front() - b.back() * b.back();
        f.erase(f.begin());
        b.pop_back();
    }
    return a;
}

// Takes the strongest bin near each harmonic, interpolates their log power to a smooth envelope,
// turns that back into an autocorrelation and solves it for the model.
std::vector<double> lpcHuellkurve(const std::vector<double>& rahmen, double f0, int32_t ordnung)
{
    std::vector<double> re(4096, 0.0), im(4096, 0.0);
    std::copy_n(rahmen.begin(), std::min<size_t>(rahmen.size(), 4096), re.begin());
    fftRadix2(re.data(), im.data(), 4096);
    std::vector<double> S(2049);
    for (size_t k = 0; k <= 2048; ++k) S[k] = re[k] * re[k] + im[k] * im[k];
    const double bin = fs / 4096.0;
    std::vector<std::pair<double, double>> punkte;
    punkte.push_back({ 0.0, std::max({ S[0], S[1], S[2] }) });
    for (int h = 1; h <= (int) std::floor(4800.0 / f0); ++h)
    {
        // The window is 4 % either side, so for f0 = 220 the first harmonic is sought between
        // 211.2 and 228.8 Hz. From the 13th harmonic on neighbouring windows overlap and can pick
        // the same bin or pick out of order, hence the sorting below.
        const double lo = 0.96 * h * f0, hi = 1.04 * h * f0;
        int best = -1;
        for (int k = (int) std::floor(lo / bin); k <= (int) std::ceil(hi / bin) && k <= 2048; ++k)
        {
            const double fk = k * bin;
            if (k < 0 || !(fk > lo && fk < hi)) continue;
            if (best < 0 || S[(size_t) k] > S[(size_t) best]) best = k;
        }
        if (best >= 0) punkte.push_back({ best * bin, S[(size_t) best] });
    }
    punkte.push_back({ 5512.5, punkte.back().second });
    std::stable_sort(punkte.begin(), punkte.end(), [](const auto& p, const auto& q) { return p.first < q.first; });
    std::vector<double> xs, ys;
    double Pmax = 0.0;
    for (const auto& p : punkte) Pmax = std::max(Pmax, p.second);
    for (size_t i = 0; i < punkte.size(); ++i)
    {
        // Equal frequencies must go, as pchipAuswerten divides by the spacing of the points.
        if (i > 0 && punkte[i].first == punkte[i - 1].first) continue;
        xs.push_back(punkte[i].first);
        ys.push_back(std::log(1e-12 * Pmax + punkte[i].second));
    }
    std::vector<double> abfrage(2049);
    for (size_t k = 0; k <= 2048; ++k) abfrage[k] = k * bin;
    std::vector<double> V = pchipAuswerten(xs, ys, abfrage);
    for (double& v : V) v = std::exp(v);
    const auto& tafel = kosinusTafeln();
    std::vector<double> r((size_t) ordnung + 1);
    for (int l = 0; l <= ordnung && l < 14; ++l)
    {
        double s = 0.0;
        for (size_t k = 1; k <= 2047; ++k) s += V[k] * tafel[(size_t) l][k];
        // Inverse transform of an even spectrum: the first and last bins count once, the inner
        // ones twice.
        r[(size_t) l] = (V[0] + (l % 2 == 0 ? 1.0 : -1.0) * V[2048] + 2.0 * s) / 4096.0;
    }
    // A little added white noise keeps the recursion below well conditioned.
    r[0] *= 1.0001;
    return levinsonDurbin(r, ordnung);
}

// Solves the autocorrelation equations order by order, with the sign convention of lpcBurg. E is
// the remaining prediction error: r = { 1, 0.5 } gives k = -0.5, a = { 1, -0.5 } and E = 0.75.
std::vector<double> levinsonDurbin(const std::vector<double>& r, int32_t ordnung)
{
    std::vector<double> a((size_t) ordnung + 1, 0.0);
    a[0] = 1.0;
    double E = r.empty() ? 0.0 : r[0];
    for (int32_t i = 1; i <= ordnung && (size_t) i < r.size(); ++i)
    {
        double acc = r[(size_t) i];
        for (int32_t j = 1; j < i; ++j) acc += a[(size_t) j] * r[(size_t) (i - j)];
        const double k = -acc / E;
        const std::vector<double> alt = a;
        for (int32_t j = 1; j < i; ++j) a[(size_t) j] = alt[(size_t) j] + k * alt[(size_t) (i - j)];
        a[(size_t) i] = k;
        E *= 1.0 - k * k;
        if (E <= 0) break;
    }
    return a;
}

// Three-point slope at an end, limited so the curve does not overshoot; the interval nearest the
// end comes first. With unit spacing, m0 = 1 and m1 = 5 give -1, which becomes 0, while m1 = -5
// gives 4, which is cut to 3.
double pchipRandSteigung(double h0, double h1, double m0, double m1)
{
    const double d = ((2 * h0 + h1) * m0 - h0 * m1) / (h0 + h1);
    auto vz = [](double v) { return (v > 0) - (v < 0); };
    if (vz(d) != vz(m0)) return 0.0;
    if (vz(m0) != vz(m1) && std::fabs(d) > 3 * std::fabs(m0)) return 3 * m0;
    return d;
}

// Monotone cubic interpolation. xs must rise strictly, and the queries must rise too, because the
// interval index i does not move back.
std::vector<double> pchipAuswerten(const std::vector<double>& xs, const std::vector<double>& ys, const std::vector<double>& abfrage)
{
    const size_t n = xs.size();
    std::vector<double> aus(abfrage.size(), n == 1 ? ys[0] : 0.0);
    if (n < 2) return aus;
    std::vector<double> h(n - 1), m(n - 1), d(n);
    for (size_t i = 0; i + 1 < n; ++i)
    {
        h[i] = xs[i + 1] - xs[i];
        m[i] = (ys[i + 1] - ys[i]) / h[i];
    }
    if (n == 2) d[0] = d[1] = m[0];
    else
    {
        for (size_t i = 1; i + 1 < n; ++i)
        {
            // At a peak, a dip or a flat stretch the slope is 0; elsewhere it is a weighted
            // harmonic mean, which leans to the smaller slope: 1 and 3 at equal spacing give 1.5.
            if (m[i - 1] * m[i] <= 0) d[i] = 0.0;
            else
            {
                const double w1 = 2 * h[i] + h[i - 1], w2 = h[i] + 2 * h[i - 1];
                d[i] = (w1 + w2) / (w1 / m[i - 1] + w2 / m[i]);
            }
        }
        d[0] = pchipRandSteigung(h[0], h[1], m[0], m[1]);
        d[n - 1] = pchipRandSteigung(h[n - 2], h[n - 3], m[n - 2], m[n - 3]);
    }
    size_t i = 0;
    for (size_t q = 0; q < abfrage.size(); ++q)
    {
        const double z = abfrage[q];
        while (i < n - 2 && z > xs[i + 1]) ++i;
        const double t = (z - xs[i]) / h[i], t2 = t * t, t3 = t2 * t;
        aus[q] = (t3 - 2 * t2 + t) * h[i] * d[i] + (2 * t3 - 3 * t2 + 1) * ys[i] + (3 * t2 - 2 * t3) * ys[i + 1]
                 + (t3 - t2) * h[i] * d[i + 1];
    }
    return aus;
}

// Finds all roots at once by the Aberth iteration. The coefficients start with the highest power,
// and re and im receive one entry per root.
void wurzelnAberth(const std::vector<double>& koeff, std::vector<double>& re, std::vector<double>& im)
{
    using C = std::complex<double>;
    const int p = (int) koeff.size() - 1;
    re.assign((size_t) std::max(p, 0), 0.0);
    im.assign((size_t) std::max(p, 0), 0.0);
    if (p < 1) return;
    double a = std::fabs(koeff[(size_t) p]);
    if (a == 0.0 || std::isnan(a)) a = 1.0;
    // For a leading coefficient of 1 this is the geometric mean of the root magnitudes, a fair
    // radius for the starting ring. The turn of 0.4 keeps the ring from being symmetric about the
    // real axis.
    const double rho = std::pow(a, 1.0 / p);
    std::vector<C> z((size_t) p);
    for (int i = 0; i < p; ++i) z[(size_t) i] = std::polar(rho, 2.0 * M_PI * i / p + 0.4);
    for (int sweep = 0; sweep < 200; ++sweep)
    {
        double groesste = 0.0;
        for (int i = 0; i < p; ++i)
        {
            C P = koeff[0], D = 0.0;
            for (int j = 1; j <= p; ++j)
            {
                // Horner's scheme for value and derivative; D must come first because it uses P
                // from the step before.
                D = D * z[(size_t) i] + P;
                P = P * z[(size_t) i] + koeff[(size_t) j];
            }
            if (std::norm(D) < 1e-300) continue;
            const C N = P / D;
            C S = 0.0;
            for (int j = 0; j < p; ++j)
            {
                if (j == i) continue;
                C diff = z[(size_t) i] - z[(size_t) j];
                const double q = std::norm(diff);
                S += q == 0.0 ? std::conj(diff) / 1e-300 : 1.0 / diff;
            }
            // A Newton step corrected by the distances to the other estimates, which keeps two of
            // them from settling on the same simple root. It is applied at once, so later roots in
            // the sweep already use it.
            const C w = N / (1.0 - N * S);
            z[(size_t) i] -= w;
            groesste = std::max(groesste, std::abs(w));
        }
        if (groesste < 1e-12) break;
    }
    for (int i = 0; i < p; ++i)
    {
        re[(size_t) i] = z[(size_t) i].real();
        im[(size_t) i] = z[(size_t) i].imag();
    }
}

} // namespace vyxquib
