// The consonant sung in front of a stretch: its onset after a silence, its voiced end, and
// a class ("Hard", "Hiss", "Soft", "Breath") from fixed rules on duration, attack, decay,
// zero crossings, voicing and spectral shares.
#include "EinleseAnalyse.h"
#include "EinleseSignal.h"

#include <algorithm>
#include <cmath>

namespace vyxquib
{
namespace
{
const std::vector<double>& hann1024()
{
    static const std::vector<double> h = [] {
        std::vector<double> v(1024);
        for (int i = 0; i < 1024; ++i) v[(size_t) i] = 0.5 - 0.5 * std::cos(2.0 * M_PI * i / 1023.0);
        return v;
    }();
    return h;
}
} // namespace

double effektivwert(const float* x, int64_t n, int64_t a, int64_t e)
{
    if (a < 0 || e > n) return std::nan("");
    if (a >= e) return 0.0;
    double q = 0.0;
    for (int64_t i = a; i < e; ++i) q += (double) x[i] * x[i];
    return std::sqrt(q / (double) (e - a));
}

double stimmhaftigkeit(const float* x, int64_t n, int64_t s, int64_t laenge)
{
    const int64_t W = std::min(n - s - 645, laenge);
    if (W < 256 || s < 0) return 0.0;
    double beste = 0.0, e0 = 0.0;
    for (int64_t i = 0; i < W; ++i) e0 += (double) x[s + i] * x[s + i];
    for (int tau = 96; tau <= 640; ++tau)
    {
        double c = 0.0, e1 = 0.0;
        for (int64_t i = 0; i < W; ++i)
        {
            c += (double) x[s + i] * x[s + i + tau];
            e1 += (double) x[s + i + tau] * x[s + i + tau];
        }
        if (e0 > 0 && e1 > 0) beste = std::max(beste, c / std::sqrt(e0 * e1));
    }
    return std::max(0.0, beste);
}

SpektrumMerkmale spektrumMerkmale(const float* x, int64_t b, int64_t f)
{
    const auto& h = hann1024();
    std::vector<double> summe(512, 0.0), re(1024), im(1024);
    for (int64_t s = b;; s += 512)
    {
        std::fill(re.begin(), re.end(), 0.0);
        std::fill(im.begin(), im.end(), 0.0);
        const int64_t m = std::max<int64_t>(0, std::min<int64_t>(1024, f - s));
        for (int64_t i = 0; i < m; ++i) re[(size_t) i] = x[s + i] * h[(size_t) i];
        fftRadix2(re.data(), im.data(), 1024);
        for (size_t k = 0; k < 512; ++k) summe[k] += re[k] * re[k] + im[k] * im[k];
        if (!(f - s > 1024)) break;
    }
    SpektrumMerkmale sm;
    double S = 0.0, hoch = 0.0, schwer = 0.0;
    double band[5] = {};
    for (size_t k = 2; k < 512; ++k)
    {
        const double fk = k * 46.875, p = summe[k];
        S += p;
        if (fk > 3500) hoch += p;
        schwer += fk * p;
        band[fk < 400 ? 0 : fk < 800 ? 1 : fk < 1600 ? 2 : fk < 3200 ? 3 : 4] += p;
    }
    if (!(S > 0)) return sm;
    sm.hochAnteil = hoch / S;
    sm.schwerpunkt = schwer / S;
    for (int j = 0; j < 5; ++j) sm.baender[j] = band[j] / S;
    return sm;
}

bool konsonantSuchen(const float* x, int64_t n, int64_t a, int64_t untereGrenze, KonsonantKandidat& aus)
{
    const int64_t lo = std::max(untereGrenze, a - 28800);
    if (a - lo < 384 || a + 3840 > n || std::min(a + 14400, n) < a + 3840) return false;
    double V = 0.0;
    for (int64_t w = a + 3840; w <= std::min(a + 14400, n); w += 960) V = std::max(V, effektivwert(x, n, w - 3840, w));
    if (!(V >= 0.0001)) return false;
    const int64_t B = (a - lo) / 96;
    if (B < 3) return false;
    int64_t e = -1;
    double thr = 0.0;
    for (double T : { 54.0, 42.0, 32.0, 20.0 })
    {
        thr = V * std::pow(10.0, -T / 20.0);
        for (int64_t m = 0; m + 3 <= B; ++m)
        {
            const int64_t p = a - 96 * m;
            if (effektivwert(x, n, p - 96, p) < thr && effektivwert(x, n, p - 192, p - 96) < thr
                && effektivwert(x, n, p - 288, p - 192) < thr)
            {
                e = p;
                break;
            }
        }
        if (e >= 0) break;
    }
    if (e < 0) return false;
    double h = 0.0;
    for (int64_t blk = (a - e) / 96, p = e; blk < B && effektivwert(x, n, p - 96, p) < thr; ++blk, p -= 96) h += 2.0;
    int64_t v = a;
    for (int64_t p = e; p < std::min(n - 1200, a + 10560); p += 192)
        if (effektivwert(x, n, p, p + 768) >= V / 2 && stimmhaftigkeit(x, n, p, 768) >= 0.8
            && effektivwert(x, n, p + 384, p + 1152) >= V / 2)
        {
            v = p;
            break;
        }
    const int64_t L = v - e;
    const double lMs = (double) L / 48000.0 * 1000.0;
    if (lMs < 30.0 || lMs > 450.0) return false;
    const int64_t K = L / 96;
    std::vector<double> r((size_t) K);
    double M = 0.0;
    int64_t t = 0;
    for (int64_t k = 0; k < K; ++k)
    {
        r[(size_t) k] = effektivwert(x, n, e + 96 * k, e + 96 * k + 96);
        if (r[(size_t) k] > M)
        {
            M = r[(size_t) k];
            t = k;
        }
    }
    if (!(M > 0)) return false;
    const double G = std::max({ M * 0.00794328, 4.0 * effektivwert(x, n, std::max(lo, e - 576), e), 0.00001 });
    const double starkGrenze = std::max(M * 0.0316, G);
    int64_t ersterAktiv = -1, letzterAktiv = -1, ersterStark = -1, letzterStark = -1;
    for (int64_t k = 0; k < K; ++k)
    {
        if (r[(size_t) k] > G)
        {
            if (ersterAktiv < 0) ersterAktiv = k;
            letzterAktiv = k;
        }
        if (r[(size_t) k] > starkGrenze)
        {
            if (ersterStark < 0) ersterStark = k;
            letzterStark = k;
        }
    }
    if (ersterAktiv < 0 || ersterStark < 0 || (letzterStark - ersterStark + 1) * 2 < 30) return false;
    const int64_t s0 = e + 96 * ersterStark, s1 = e + 96 * (letzterStark + 1);
    const double F = (double) (s1 - s0) / 48.0;
    double mu = 0.0;
    for (int64_t i = s0; i < s1; ++i) mu += x[i];
    mu /= (double) (s1 - s0);
    int64_t wechsel = 0;
    for (int64_t i = s0 + 1; i <= s1 - 1; ++i)
        if ((x[i - 1] - mu) * (x[i] - mu) < 0) ++wechsel;
    const double Z = (double) wechsel / ((double) (s1 - s0) / 48000.0);
    const SpektrumMerkmale sp = spektrumMerkmale(x, s0, s1);
    const double Vs = stimmhaftigkeit(x, n, s0, std::min<int64_t>(s1 - s0, 768));
    const double Vm = stimmhaftigkeit(x, n, std::max(s0, std::min(s1 - 768, (s0 + s1) / 2 - 384)), 768);
    const double Pdb = 20.0 * std::log10(M / V + 1e-9);
    const double A = (double) (t - ersterStark) * 96.0 / 48.0;
    double D = -99.0;
    if (letzterStark - (t + 15) + 1 >= 3)
    {
        double q = 0.0;
        for (int64_t k = t + 15; k <= letzterStark; ++k) q += r[(size_t) k] * r[(size_t) k];
        D = 20.0 * std::log10(std::sqrt(q / (double) (letzterStark - t - 14)) / M + 1e-9);
    }
    const double H = sp.hochAnteil;
    int32_t klasse = -1;
    if (Vs < 0.5 && Vm < 0.75)
    {
        if (h >= 12 && A <= 26 && D <= -9 && F <= 140 && (H >= 0.15 || Z >= 2000)) klasse = 0;
        else if (H >= 0.45 && Z >= 3500 && F >= 40 && D > -9) klasse = 1;
        else if (H >= 0.02 && H < 0.45 && Pdb <= -6 && (A > 26 || D > -9) && F >= 40) klasse = 3;
    }
    else if (Vs >= 0.6 && Vm >= 0.6 && H < 0.1 && Pdb <= -6 && F >= 40)
    {
        const SpektrumMerkmale vok = spektrumMerkmale(x, v + 960, std::min(v + 4800, n));
        double diff = 0.0;
        for (int j = 0; j < 5; ++j) diff += std::fabs(sp.baender[j] - vok.baender[j]);
        if (diff / 2.0 >= 0.04) klasse = 2;
    }
    if (klasse < 0) return false;
    aus.klang.assign(x + e + 96 * ersterAktiv, x + e + 96 * (letzterAktiv + 1));
    const int64_t c = (int64_t) aus.klang.size(), q = c / 4;
    const int64_t fi = std::min<int64_t>(q, 48), fo = std::min<int64_t>(q, 192);
    for (int64_t i = 0; i < fi; ++i) aus.klang[(size_t) i] *= (float) ((double) i / fi);
    for (int64_t i = 0; i < fo; ++i) aus.klang[(size_t) (c - 1 - i)] *= (float) ((double) i / fo);
    aus.vokalPegel = V;
    aus.klasse = klasse;
    return true;
}

} // namespace vyxquib
