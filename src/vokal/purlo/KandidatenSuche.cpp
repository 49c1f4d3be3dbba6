// Straight sung stretches of one decoded file: a pitch and level track at 16 kHz on 12 ms
// frames, runs of one note, and each run's first three seconds tuned exactly to the note.
#include "EinleseAnalyse.h"
#include "EinleseSignal.h"

#include <algorithm>
#include <cmath>

namespace vyxquib
{
namespace
{
int64_t rahmenSample(int64_t k) { return (int64_t) std::floor((double) k * 0.012 * 48000.0); }

const std::vector<double>& sincTafel()
{
    static const std::vector<double> t = [] {
        std::vector<double> v(8194);
        const double I = besselI0(8.6);
        for (size_t i = 0; i < v.size(); ++i)
        {
            const double f = (double) i / 512.0;
            if (f >= 16.0) v[i] = 0.0;
            else
            {
                const double s = f == 0.0 ? 1.0 : std::sin(M_PI * f) / (M_PI * f);
                v[i] = s * besselI0(8.6 * std::sqrt(1.0 - (f / 16.0) * (f / 16.0))) / I;
            }
        }
        return v;
    }();
    return t;
}
} // namespace

std::vector<float> sincDehnen(const float* x, int64_t n, double s, int64_t L)
{
    if (L <= 0) return {};
    const auto& T = sincTafel();
    const double c = 0.98 * std::min(1.0 / s, 1.0), w = 16.0 / c;
    std::vector<float> aus((size_t) L);
    for (int64_t o = 0; o < L; ++o)
    {
        const double e = (double) o * s;
        const int64_t a = std::max<int64_t>(0, (int64_t) std::ceil(e - w)), b = std::min<int64_t>(n - 1, (int64_t) std::floor(e + w));
        double summe = 0.0;
        for (int64_t j = a; j <= b; ++j)
        {
            const double z = std::fabs((double) j - e) * c * 512.0;
            const size_t zi = (size_t) z;
            if (zi + 1 >= T.size()) continue;
            summe += (T[zi] + (z - (double) zi) * (T[zi + 1] - T[zi])) * x[j];
        }
        aus[(size_t) o] = (float) (c * summe);
    }
    return aus;
}

TonVerlauf verlaufErmitteln(const std::vector<float>& x)
{
    const std::vector<double> d16 = rateWandeln(x.data(), (int64_t) x.size(), 1, 3, 10, 8.6, 0.95);
    const int64_t N16 = (int64_t) d16.size();
    std::vector<double> P((size_t) (N16 + 4096), 0.0), Q((size_t) (N16 + 4097), 0.0);
    for (int64_t i = 0; i < N16; ++i) P[(size_t) (2048 + i)] = (double) (float) d16[(size_t) i];
    for (size_t t = 0; t < P.size(); ++t) Q[t + 1] = Q[t] + P[t] * P[t];
    const int64_t F = N16 / 192 + 1;
    TonVerlauf v;
    v.tonhoehe.assign((size_t) F, std::nan(""));
    v.pegelDb.assign((size_t) F, 0.0);
    std::vector<double> rms((size_t) F);
    double R = 1e-9;
    for (int64_t k = 0; k < F; ++k)
    {
        const double e = (Q[(size_t) std::min<int64_t>(2560 + 192 * k, N16 + 4096)] - Q[(size_t) (1536 + 192 * k)]) / 1024.0;
        rms[(size_t) k] = std::sqrt(std::max(0.0, e));
        R = std::max(R, rms[(size_t) k]);
    }
    for (int64_t k = 0; k < F; ++k) v.pegelDb[(size_t) k] = 20.0 * std::log10(rms[(size_t) k] + 1e-9) - 20.0 * std::log10(R);
    std::vector<double> re(1024), im(1024), d(215), dn(215);
    for (int64_t k = 0; k < F; ++k)
    {
        if (v.pegelDb[(size_t) k] < -45.0) continue;
        if (k % 64 == 0) abbruchPruefen();
        const int64_t u = 1618 + 192 * k;
        // One complex transform carries the frame (real) and the longer stretch (imaginary).
        for (int t = 0; t < 1024; ++t)
        {
            const int64_t p = u + t;
            re[(size_t) t] = t < 768 && p < (int64_t) P.size() ? P[(size_t) p] : 0.0;
            im[(size_t) t] = t < 982 && p < (int64_t) P.size() ? P[(size_t) p] : 0.0;
        }
        fftRadix2(re.data(), im.data(), 1024);
        std::vector<double> rr(1024), ri(1024);
        for (int kk = 0; kk < 1024; ++kk)
        {
            const int m = (1024 - kk) & 1023;
            const double ar = 0.5 * (re[(size_t) kk] + re[(size_t) m]), ai = 0.5 * (im[(size_t) kk] - im[(size_t) m]);
            const double br = 0.5 * (im[(size_t) kk] + im[(size_t) m]), bi = -0.5 * (re[(size_t) kk] - re[(size_t) m]);
            // conj(A) * B
            rr[(size_t) kk] = ar * br + ai * bi;
            ri[(size_t) kk] = ar * bi - ai * br;
        }
        fftInvers(rr.data(), ri.data(), 1024);
        const double E0 = Q[(size_t) (u + 768)] - Q[(size_t) u];
        for (int tau = 1; tau <= 214; ++tau)
        {
            const double Et = Q[(size_t) (u + tau + 768)] - Q[(size_t) (u + tau)];
            d[(size_t) tau] = E0 + Et - 2.0 * rr[(size_t) tau];
        }
        dn[0] = 1.0;
        double S = 0.0;
        for (int tau = 1; tau <= 214; ++tau)
        {
            S += d[(size_t) tau];
            dn[(size_t) tau] = S > 0 ? tau * d[(size_t) tau] / S : 1.0;
        }
        int tau = -1;
        for (int t = 13; t <= 213; ++t)
            if (dn[(size_t) t] < 0.15)
            {
                tau = t;
                break;
            }
        if (tau < 0) continue;
        while (tau < 213 && dn[(size_t) tau] > dn[(size_t) tau + 1]) ++tau;
        const double D = dn[(size_t) tau - 1] - 2 * dn[(size_t) tau] + dn[(size_t) tau + 1];
        double delta = std::fabs(D) > 1e-12 ? 0.5 * (dn[(size_t) tau - 1] - dn[(size_t) tau + 1]) / D : 0.0;
        delta = std::clamp(delta, -1.0, 1.0);
        v.tonhoehe[(size_t) k] = 69.0 + 12.0 * std::log2((16000.0 / (tau + delta)) / 440.0);
    }
    return v;
}

std::vector<std::pair<int32_t, int32_t>> abschnitteFinden(const std::vector<double>& p)
{
    const int32_t n = (int32_t) p.size();
    auto nah = [&](int32_t i, double& q) {
        if (std::isnan(p[(size_t) i])) return false;
        q = std::floor(p[(size_t) i] + 0.5);
        return std::fabs(p[(size_t) i] - q) < 0.35;
    };
    std::vector<std::pair<int32_t, int32_t>> laeufe;
    for (int32_t i = 0; i < n;)
    {
        double qi = 0;
        if (!nah(i, qi))
        {
            ++i;
            continue;
        }
        int32_t j = i + 1;
        for (double qj = 0; j < n && nah(j, qj) && qj == qi; ++j) {}
        laeufe.push_back({ i, j });
        i = j;
    }
    return laeufe;
}

std::vector<TonKandidat> kandidatenSuchen(const std::vector<float>& x, std::vector<KonsonantKandidat>* konsonanten)
{
    std::vector<TonKandidat> aus;
    const int64_t N = (int64_t) x.size();
    if (N < 12000) return aus;
    const TonVerlauf v = verlaufErmitteln(x);
    int64_t vorigesEnde = 0;
    for (const auto& [i, j] : abschnitteFinden(v.tonhoehe))
    {
        abbruchPruefen();
        const int64_t f = i + 2, e = j - 2;
        if ((double) (e - f) * 0.012 < 0.25) continue;
        const int64_t dieserEnde = rahmenSample(j);
        struct Weiter
        {
            int64_t& ziel;
            int64_t wert;
            ~Weiter() { ziel = wert; }
        } weiter { vorigesEnde, dieserEnde };
        const int64_t w = std::min<int64_t>(f + 250, e);
        std::vector<double> tone(v.tonhoehe.begin() + f, v.tonhoehe.begin() + w);
        double mittel = 0.0;
        for (double t : tone) mittel += t;
        mittel /= (double) tone.size();
        double q = 0.0;
        for (double t : tone) q += (t - mittel) * (t - mittel);
        const double sigma = std::sqrt(q / (double) tone.size());
        if (!(sigma <= 0.12)) continue;
        if (median(std::vector<double>(v.pegelDb.begin() + f, v.pegelDb.begin() + w)) < -30.0) continue;
        const double m = median(tone);
        const int32_t note = (int32_t) std::floor(m + 0.5);
        if (note < 40 || note > 84) continue;
        if (konsonanten != nullptr)
        {
            KonsonantKandidat k;
            if (konsonantSuchen(x.data(), N, rahmenSample(i), vorigesEnde, k))
            {
                k.note = note;
                konsonanten->push_back(std::move(k));
            }
        }
        const int64_t g = rahmenSample(f), h = rahmenSample(w);
        const int64_t J = std::min(h, N) - g;
        if (J < 64) continue;
        const double d = m - note;
        TonKandidat t;
        if (std::fabs(d) > 0.005)
        {
            const double s = std::pow(2.0, -d / 12.0);
            t.klang = sincDehnen(x.data() + g, J, s, (int64_t) std::floor((double) (J - 1) / s));
        }
        else t.klang.assign(x.begin() + g, x.begin() + g + J);
        const int64_t L = (int64_t) t.klang.size();
        if (L > 960)
            for (int64_t a = 0; a < 480; ++a)
            {
                const float wgt = (float) ((double) a / 479.0);
                t.klang[(size_t) a] *= wgt;
                t.klang[(size_t) (L - 1 - a)] *= wgt;
            }
        double spitze = 0.0;
        for (float s : t.klang) spitze = std::max(spitze, (double) std::fabs(s));
        const double skala = std::pow(10.0, -1.0 / 20.0) / (spitze > 0 ? spitze : 1.0);
        for (float& s : t.klang) s = (float) (s * skala);
        t.note = note;
        t.beginnS = (double) g / 48000.0;
        t.dauerMs = (int32_t) std::floor((double) L / 48000.0 * 1000.0);
        t.streuung = (int32_t) std::floor(sigma * 100.0 + 0.5);
        t.centAbweichung = d * 100.0;
        aus.push_back(std::move(t));
    }
    return aus;
}

} // namespace vyxquib
