// Whether a candidate stretch is a straight, loopable sung tone: its pitch against its note,
// its vowel, a loop of whole periods with a crossfaded seam, and the loop's level.
#include "EinleseAnalyse.h"
#include "EinleseSignal.h"

#include <algorithm>
#include <cmath>

namespace vyxquib
{
namespace
{
// Equal temperament with note 69 at 440 Hz; 12 notes down halve it, so note 57 gives 220 Hz.
double notenFrequenz(int32_t note) { return 440.0 * std::pow(2.0, (note - 69) / 12.0); }
} // namespace

// Estimates the pitch from the middle half of the n samples, in frames of 4096 with a hop of 1024,
// and takes the median over the frames that show a clear period. Fewer than two such frames return
// false and leave f0 untouched, which is what happens when the middle half has 5120 samples or
// fewer.
bool grundtonSchaetzen(const float* x, int64_t n, double& f0)
{
    const int64_t t = n / 4, L = n - 2 * t;
    std::vector<double> re(8192), im(8192), Q(4097), schaetzungen;
    for (int64_t i = 0; i + 4096 <= L;)
    {
        const float* r = x + t + i;
        double E = 0.0;
        Q[0] = 0.0;
        for (int j = 0; j < 4096; ++j)
        {
            re[(size_t) j] = r[j];
            E += (double) r[j] * r[j];
            Q[(size_t) j + 1] = Q[(size_t) j] + (double) r[j] * r[j];
        }
        // Padding the frame to twice its length keeps the autocorrelation from wrapping round. The
        // second forward transform serves as the inverse because the power spectrum is real and
        // even; only the division by 8192 remains.
        std::fill(re.begin() + 4096, re.end(), 0.0);
        std::fill(im.begin(), im.end(), 0.0);
        fftRadix2(re.data(), im.data(), 8192);
        for (size_t k = 0; k < 8192; ++k)
        {
            re[k] = re[k] * re[k] + im[k] * im[k];
            im[k] = 0.0;
        }
        fftRadix2(re.data(), im.data(), 8192);
        double N[874];
        for (int tau = 0; tau <= 873; ++tau)
        {
            // Energy of the two stretches that overlap at this lag, taken from the running sums in
            // Q. It scales N to 1 for a perfectly repeating frame, whatever its loudness.
            const double m = (E - Q[(size_t) tau]) + Q[(size_t) (4096 - tau)];
            N[tau] = 2.0 * (re[(size_t) tau] / 8192.0) / std::max(1e-12, m);
        }
        double P = -1.0;
        for (int tau = 34; tau <= 871; ++tau)
            if (N[tau] > 0 && N[tau] >= N[tau - 1] && N[tau] >= N[tau + 1]) P = std::max(P, N[tau]);
        // The first peak within 88 % of the best one wins, so a multiple of the period is not
        // taken for the period. With peaks of 0.95 at lag 200 and 0.97 at lag 400 the limit is
        // 0.854, and lag 200 is used.
        if (P >= 0.6)
            for (int tau = 34; tau <= 871; ++tau)
                if (N[tau] > 0 && N[tau] >= N[tau - 1] && N[tau] >= N[tau + 1] && N[tau] >= 0.88 * P)
                {
                    // A parabola through the peak and its neighbours gives the fraction of a
                    // sample: 0.90, 0.96, 0.94 around lag 200 give o = 0.25, so 48000 / 200.25 =
                    // 239.7 Hz.
                    const double a = N[tau - 1], b = N[tau], c = N[tau + 1], C = a - 2 * b + c;
                    const double o = std::fabs(C) > 1e-12 ? 0.5 * (a - c) / C : 0.0;
                    schaetzungen.push_back(48000.0 / (tau + o));
                    break;
                }
        i += 1024;
        if (i >= std::max<int64_t>(1, L - 4096)) break;
    }
    if (schaetzungen.size() < 2) return false;
    f0 = median(schaetzungen);
    return true;
}

bool schleifeSuchen(const float* x, int64_t n, int32_t note, SchleifenErgebnis& aus)
{
    const double P = 48000.0 / notenFrequenz(note);
    const int64_t e = n - 960;
    // The loop takes the whole number of periods nearest to 28800 samples or half the usable
    // length, whichever is less. For note 69 and n = 48000, P is 109.09 and e is 47040, which
    // gives k = 211, g = 23018 and s0 = 24022.
    const int64_t k = std::max<int64_t>(1, (int64_t) std::floor(std::min(28800.0, (double) (e - 960) / 2.0) / P + 0.5));
    const int64_t g = (int64_t) std::floor(k * P + 0.5);
    const int64_t X = (int64_t) std::floor(std::min(2880.0, 0.3 * g));
    const int64_t s0 = e - g;
    if (s0 - X < 960 || X < 1) return false;
    const float* A = x + e - X;
    double aa = 0.0;
    for (int64_t i = 0; i < X; ++i) aa += (double) A[i] * A[i];
    double besterRho = -2.0;
    int64_t bestesC = -1;
    const int64_t halb = (int64_t) std::floor(P / 2.0);
    // The loop end stays fixed and the start moves by up to half a period, to where the X samples
    // before it correlate best with the X samples before the end.
    for (int64_t d = -halb; d <= halb; ++d)
    {
        const int64_t c = s0 + d;
        if (c - X < 960) continue;
        const float* B = x + c - X;
        double ab = 0.0, bb = 0.0;
        for (int64_t i = 0; i < X; ++i)
        {
            ab += (double) A[i] * B[i];
            bb += (double) B[i] * B[i];
        }
        const double rho = ab / (std::sqrt(bb) * std::sqrt(aa) + 1e-12);
        if (rho > besterRho)
        {
            besterRho = rho;
            bestesC = c;
        }
    }
    if (bestesC < 0) return false;
    aus.klang.assign(x, x + e);
    // The last X samples fade into those that lead up to the loop start, so a jump from the end to
    // bestesC carries on the waveform. The 960 samples after e are dropped.
    for (int64_t i = 0; i < X; ++i)
    {
        const double w = (double) i / (double) X;
        aus.klang[(size_t) (e - X + i)] = x[e - X + i] * (1.0 - w) + x[bestesC - X + i] * w;
    }
    aus.start = bestesC;
    aus.naht = besterRho;
    return true;
}

std::shared_ptr<Ton> tonPruefen(const TonKandidat& k)
{
    const float* x = k.klang.data();
    const int64_t n = std::min<int64_t>((int64_t) k.klang.size(), 72000);
    double f0 = 0.0;
    if (!grundtonSchaetzen(x, n, f0)) return nullptr;
    // Deviation in octaves, signed; times 1200 it is in cents. 445 Hz against 440 Hz is about 20
    // cents and passes the limit of 30.
    const double c = std::log2(f0 / notenFrequenz(k.note));
    const double d = std::fabs(1200.0 * c);
    if (std::fabs(d - 1200.0) < 150.0 || std::fabs(d - 1902.0) < 150.0) return nullptr;
    if (d > 30.0) return nullptr;
    if (n < 12000) return nullptr;
    // An unclear vowel gives -1 and does not reject the tone; the value is stored as it is.
    const int32_t v = vokalErkennen(x, n, k.note);
    SchleifenErgebnis s;
    if (!schleifeSuchen(x, n, k.note, s)) return nullptr;
    const int64_t len = (int64_t) s.klang.size();
    auto rms = [&](int64_t a, int64_t b) {
        double q = 0.0;
        for (int64_t i = a; i < b; ++i) q += s.klang[(size_t) i] * s.klang[(size_t) i];
        return b > a ? std::sqrt(q / (double) (b - a)) : 0.0;
    };
    const double RL = rms(s.start, len);
    const int64_t q = len / 4;
    const double RM = rms(q, len - q);
    // The loop may differ from the middle half of the tone by at most 3 dB, a factor of about
    // 1.41. The floor of 1e-12 keeps the logarithm finite for silence.
    if (std::fabs(20.0 * std::log10(std::max(1e-12, RL)) - 20.0 * std::log10(std::max(1e-12, RM))) > 3.0) return nullptr;
    if (s.naht < 0.3) return nullptr;
    auto t = std::make_shared<Ton>();
    t->note = k.note;
    t->klang.assign(s.klang.begin(), s.klang.end());
    t->schleifenStart = s.start;
    t->naht = s.naht;
    t->cent = 1200.0 * c;
    t->vokal = v;
    t->streuung = k.streuung;
    t->dauerMs = k.dauerMs;
    t->pegel = RM;
    return t;
}

} // namespace vyxquib
