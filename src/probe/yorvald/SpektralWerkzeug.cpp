/*
 * Numeric helpers for the spectral run: peak picking, smoothing, phase unwrapping and harmonic
 * grouping work on spectra, while the loudness measure and the limiter work on channel lists. They
 * share no state and can be called in any order. The limiter changes its channels in place; the
 * others only read their input and return a new value. Functions taking several channels use the
 * first one's length for all of them.
 */
#include "SpektralWerkzeug.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <numeric>

namespace yorvald
{
namespace
{
constexpr double pi = 3.14159265358979323846;
}

// Works in two stages: local maxima at or above schwelle, then thinning so that survivors lie at
// least mindestAbstand apart. The first and last values are never peaks, and the result is in
// ascending order.
std::vector<int> spitzenFinden(const double* werte, int anzahl, double schwelle, int mindestAbstand)
{
    std::vector<int> spitzen;
    int i = 1;
    while (i < anzahl - 1)
    {
        if (werte[i] > werte[i - 1])
        {
            int j = i + 1;
            while (j < anzahl - 1 && werte[j] == werte[i]) ++j;
            if (werte[i] > werte[j])
            {
                // A plateau is reported at its middle: a flat top from 4 to 6 has i = 4 and j = 7,
                // giving 5. One that runs to the last value is not a peak.
                spitzen.push_back((i + j - 1) / 2);
                i = j + 1;
                continue;
            }
        }
        ++i;
    }
    std::vector<int> ueber;
    ueber.reserve(spitzen.size());
    for (int p : spitzen)
        if (werte[p] >= schwelle) ueber.push_back(p);
    if (mindestAbstand <= 1 || ueber.size() < 2) return ueber;

    const int n = (int) ueber.size();
    std::vector<char> behalten((std::size_t) n, 1);
    std::vector<int> ordnung((std::size_t) n);
    std::iota(ordnung.begin(), ordnung.end(), 0);
    std::stable_sort(ordnung.begin(), ordnung.end(), [&](int a, int b) { return werte[ueber[(std::size_t) a]] < werte[ueber[(std::size_t) b]]; });
    // Goes from the highest peak down, and a peak already dropped removes nobody. With distance 5
    // and falling heights at 10, 14 and 18, 10 removes 14 and 18 survives. Among equal heights the
    // later position wins.
    for (int r = n - 1; r >= 0; --r)
    {
        const int k = ordnung[(std::size_t) r];
        if (!behalten[(std::size_t) k]) continue;
        for (int j = k - 1; j >= 0 && ueber[(std::size_t) k] - ueber[(std::size_t) j] < mindestAbstand; --j) behalten[(std::size_t) j] = 0;
        for (int j = k + 1; j < n && ueber[(std::size_t) j] - ueber[(std::size_t) k] < mindestAbstand; ++j) behalten[(std::size_t) j] = 0;
    }
    std::vector<int> aus;
    for (int k = 0; k < n; ++k)
        if (behalten[(std::size_t) k]) aus.push_back(ueber[(std::size_t) k]);
    return aus;
}

std::vector<double> gaussGlaetten(const std::vector<double>& werte, double sigma)
{
    const long n = (long) werte.size();
    if (n == 0) return {};
    // The kernel is cut at four sigma, rounded: sigma 1 gives R = 4, or nine weights. sigma must
    // be above zero.
    const long R = (long) (4.0 * sigma + 0.5);
    std::vector<double> k((std::size_t) R + 1);
    double summe = 0.0;
    for (long i = 0; i <= R; ++i)
    {
        k[(std::size_t) i] = std::exp(-0.5 * (double) (i * i) / (sigma * sigma));
        // Only half of the symmetric kernel is stored, so each weight except the centre counts
        // twice in the sum.
        summe += (i == 0 ? 1.0 : 2.0) * k[(std::size_t) i];
    }
    for (auto& v : k) v /= summe;
    auto lese = [&](long p)
    {
        // Mirrors positions at the ends with the edge value repeated: -1 reads 0 and n reads n -
        // 1. The modulo keeps this valid when the kernel is longer than the data.
        const long d = ((p % (2 * n)) + 2 * n) % (2 * n);
        return d < n ? werte[(std::size_t) d] : werte[(std::size_t) (2 * n - d - 1)];
    };
    std::vector<double> y((std::size_t) n);
    for (long j = 0; j < n; ++j)
    {
        double s = k[0] * werte[(std::size_t) j];
        if (j >= R && j + R < n)
            for (long i = 1; i <= R; ++i) s += k[(std::size_t) i] * (werte[(std::size_t) (j - i)] + werte[(std::size_t) (j + i)]);
        else
            for (long i = 1; i <= R; ++i) s += k[(std::size_t) i] * (lese(j - i) + lese(j + i));
        y[(std::size_t) j] = s;
    }
    return y;
}

// Sums the power series of the modified Bessel function of order zero, deriving each term from the
// last, and stops once a term no longer affects the sum.
double besselI0(double x)
{
    double summe = 1.0, t = 1.0;
    for (int k = 1; k <= 59; ++k)
    {
        const double q = x / (2.0 * k);
        t *= q * q;
        summe += t;
        if (t < 1e-16 * summe) break;
    }
    return summe;
}

// Needs ascending xs with at least one entry and ys of the same length. Outside the range it holds
// the end values instead of extrapolating.
double interpolieren(double x, const std::vector<double>& xs, const std::vector<double>& ys)
{
    const std::size_t n = xs.size();
    if (x >= xs[n - 1]) return ys[n - 1];
    if (x < xs[0]) return ys[0];
    std::size_t lo = 0, hi = n - 1;
    while (hi - lo > 1)
    {
        const std::size_t mid = (lo + hi) / 2;
        if (x >= xs[mid]) lo = mid; else hi = mid;
    }
    if (xs[lo + 1] != xs[lo])
        return ys[lo] + (ys[lo + 1] - ys[lo]) * (x - xs[lo]) / (xs[lo + 1] - xs[lo]);
    return ys[lo + 1];
}

std::vector<double> phasenEntfalten(const std::vector<double>& p)
{
    std::vector<double> aus(p.size());
    if (p.empty()) return aus;
    aus[0] = p[0];
    double c = 0.0;
    for (std::size_t i = 1; i < p.size(); ++i)
    {
        const double d = p[i] - p[i - 1];
        // Brings the step into -pi to pi. From 3.0 to -3.0, d is -6 and dm about 0.283, so c grows
        // by 2 pi and the output goes on to 3.283.
        double dm = std::fmod(d + pi, 2.0 * pi);
        if (dm < 0) dm += 2.0 * pi;
        dm -= pi;
        // A step of exactly half a turn upwards keeps its sign instead of flipping downwards.
        if (dm == -pi && d > 0) dm = pi;
        if (std::fabs(d) >= pi) c += dm - d;
        aus[i] = p[i] + c;
    }
    return aus;
}

// Returns for each partial the index of its root, or its own index if no root claims it. Roots are
// tried from the lowest frequency up, so a partial goes to the lowest one that fits.
std::vector<int> harmonischeFamilien(const std::vector<double>& hz, const std::vector<double>& pegel)
{
    const int n = (int) hz.size();
    std::vector<int> wurzel((std::size_t) n);
    std::iota(wurzel.begin(), wurzel.end(), 0);
    std::vector<char> vergeben((std::size_t) n, 0);
    std::vector<int> ordnung((std::size_t) n);
    std::iota(ordnung.begin(), ordnung.end(), 0);
    std::stable_sort(ordnung.begin(), ordnung.end(), [&](int a, int b) { return hz[(std::size_t) a] < hz[(std::size_t) b]; });
    for (int r : ordnung)
    {
        if (vergeben[(std::size_t) r] || hz[(std::size_t) r] < 45.0) continue;
        for (int i = 0; i < n; ++i)
        {
            if (vergeben[(std::size_t) i]) continue;
            const double b = hz[(std::size_t) i] / hz[(std::size_t) r];
            const double c = std::max((double) rundeGerade(b), 1.0);
            // Accepts up to the 12th harmonic within 32 cents and at most five times the root's
            // level. Over a 100 Hz root, 203 Hz is about 26 cents above the second harmonic and
            // joins.
            if (std::fabs(1200.0 * std::log2(std::max(b, 1e-9) / c)) < 32.0 && c <= 12.0 && b >= 1.0
                && pegel[(std::size_t) i] <= 5.0 * pegel[(std::size_t) r])
            {
                wurzel[(std::size_t) i] = r;
                vergeben[(std::size_t) i] = 1;
            }
        }
    }
    return wurzel;
}

double aktivRms(const KanalListe& kanaele, int rate)
{
    if (kanaele.empty()) return 0.0;
    const long len = (long) kanaele[0].size();
    const long L = std::max(1L, (long) (rate * 0.05));
    const long B = std::max(1L, len / L);
    const long basis = len / B, rest = len % B;
    std::vector<double> leistung((std::size_t) B, 0.0);
    long pos = 0;
    double pmax = 0.0;
    for (long b = 0; b < B; ++b)
    {
        const long laenge = basis + (b < rest ? 1 : 0);
        double s = 0.0;
        for (const auto& k : kanaele)
            for (long i = pos; i < pos + laenge; ++i) s += k[(std::size_t) i] * k[(std::size_t) i];
        leistung[(std::size_t) b] = laenge > 0 ? s / ((double) kanaele.size() * (double) laenge) : 0.0;
        pmax = std::max(pmax, leistung[(std::size_t) b]);
        pos += laenge;
    }
    if (pmax <= 0.0) return 0.0;
    double summe = 0.0;
    long zahl = 0;
    // Blocks more than 40 dB below the loudest are left out, so pauses do not lower the result.
    // The loudest always passes, so zahl is at least 1.
    for (double p : leistung)
        if (p >= 1e-4 * pmax) { summe += p; ++zahl; }
    return std::sqrt(summe / (double) zahl);
}

void spitzenBegrenzen(KanalListe& kanaele, int rate, double decke)
{
    if (kanaele.empty()) return;
    long w = (long) (rate * 0.005);
    // Forces an odd window so that it has a centre: 48 kHz gives 240, then 241 with h = 120.
    w = w < 4 ? 3 : (w | 1);
    const long h = w / 2;
    const long len = (long) kanaele[0].size();
    if (len == 0) return;
    std::vector<double> g((std::size_t) len);
    for (long i = 0; i < len; ++i)
    {
        double spitze = 0.0;
        for (const auto& k : kanaele) spitze = std::max(spitze, std::fabs(k[(std::size_t) i]));
        // The gain follows the loudest channel, so limiting does not shift the balance between
        // channels.
        g[(std::size_t) i] = std::min(decke / std::max(spitze, 1e-12), 1.0);
    }
    // Centred moving minimum through a monotonic queue of indices.
    std::vector<double> m((std::size_t) len);
    std::deque<long> q;
    long naechster = 0;
    for (long i = 0; i < len; ++i)
    {
        const long bis = std::min(len - 1, i + h);
        while (naechster <= bis)
        {
            while (!q.empty() && g[(std::size_t) q.back()] >= g[(std::size_t) naechster]) q.pop_back();
            // Values in the queue rise from front to back, so the front is the window's minimum
            // once outdated indices are popped.
            q.push_back(naechster++);
        }
        while (q.front() < i - h) q.pop_front();
        m[(std::size_t) i] = g[(std::size_t) q.front()];
    }
    // Centred moving average of w values (edge values repeated), through a running sum.
    auto mAn = [&](long p) { return m[(std::size_t) std::clamp(p, 0L, len - 1)]; };
    double summe = 0.0;
    for (long p = -h; p <= h; ++p) summe += mAn(p);
    for (long i = 0; i < len; ++i)
    {
        // Each of the w minima averaged here comes from a window containing i, so none exceeds
        // g[i]. Their mean cannot either, which holds the peak at decke apart from rounding while
        // the gain changes gradually.
        const double gain = summe / (double) w;
        for (auto& k : kanaele) k[(std::size_t) i] *= gain;
        summe += mAn(i + h + 1) - mAn(i - h);
    }
}

} // namespace yorvald
