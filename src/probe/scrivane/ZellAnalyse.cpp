/*
 * Turns a mono recording into up to 512 frames of 32 cells, each with a level and a frequency
 * ratio to one common fundamental. zellenAnalysieren transforms windowed slices, rahmenSpitzen
 * reduces each spectrum to its peaks, and rahmenGrundton estimates a pitch from the peaks of the
 * louder frames. The median of those pitches is the root, which has to be settled before
 * harmonischFuellen or freiFuellen sorts the peaks into cells, since ratios are divided by it. One
 * final scaling covers all frames.
 */
#include "ZellAnalyse.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include "probe/yorvald/FftPlan.h"

namespace vyxquib
{
namespace
{
constexpr int zellen = 32;
constexpr double pi2 = 6.283185307179586;

// One partial followed through time. rahmen, freq and pegel run in parallel, and rahmen rises
// strictly because a track takes at most one peak per frame.
struct Teiltonspur
{
    std::vector<int32_t> rahmen;
    std::vector<double> freq, pegel;
    double energie = 0, mittelFreq = 0;
    int32_t letzterRahmen = 0;
    double letzteFreq = 0;
};

// Indices 0..n-1 ordered by wert, largest first; equal values keep their order.
template <class F>
std::vector<int> absteigend(int n, F wert)
{
    std::vector<int> o((size_t) n);
    std::iota(o.begin(), o.end(), 0);
    std::stable_sort(o.begin(), o.end(), [&](int a, int b) { return wert(a) > wert(b); });
    return o;
}

// Gives cell h - 1 the loudest peak near harmonic h. Where none is found, the level stays 0 and
// the ratio keeps the h the caller filled in.
void harmonischFuellen(const std::vector<RahmenSpitzen>& sp, double root, std::vector<double>& P, std::vector<float>& verh)
{
    double A = 0;
    for (const auto& s : sp)
        for (double a : s.pegel) A = std::max(A, a);
    // Peaks 70 dB or more below the loudest one of the recording are dropped. The reach of 0.35
    // root leaves gaps between harmonics, so no peak serves two: with a root of 100 Hz, harmonic 2
    // takes 165 to 235 Hz and a peak at 250 Hz goes unused.
    const double T = std::pow(10.0, -3.5) * A, tau = 0.35 * root;
    for (size_t k = 0; k < sp.size(); ++k)
        for (int h = 1; h <= zellen; ++h)
        {
            int beste = -1;
            for (size_t i = 0; i < sp[k].freq.size(); ++i)
            {
                const double f = sp[k].freq[i];
                if (f < h * root - tau || f > h * root + tau) continue;
                if (beste < 0 || sp[k].pegel[i] > sp[k].pegel[(size_t) beste]) beste = (int) i;
            }
            if (beste < 0) continue;
            const double a = sp[k].pegel[(size_t) beste];
            if (a > T && a > 0)
            {
                P[k * zellen + (size_t) h - 1] = a;
                verh[k * zellen + (size_t) h - 1] = (float) (sp[k].freq[(size_t) beste] / root);
            }
        }
}

// Links peaks of successive frames into tracks, keeps the 32 strongest at most and gives each a
// cell of its own, so partials need not be harmonic.
void freiFuellen(const std::vector<RahmenSpitzen>& sp, double root, std::vector<double>& P, std::vector<float>& verh)
{
    const int W = (int) sp.size();
    std::vector<Teiltonspur> spuren;
    std::vector<int> aktiv;
    for (int k = 0; k < W; ++k)
    {
        std::vector<int> bleiben;
        // A track survives up to three frames without a peak; the gap is filled in further down.
        for (int t : aktiv)
            if (spuren[(size_t) t].letzterRahmen >= k - 4) bleiben.push_back(t);
        aktiv.swap(bleiben);
        std::vector<char> getroffen(spuren.size(), 0);
        const auto& s = sp[(size_t) k];
        // Louder peaks choose their track first, so a weak neighbour cannot take it from them.
        for (int i : absteigend((int) s.pegel.size(), [&](int j) { return s.pegel[(size_t) j]; }))
        {
            const double f = s.freq[(size_t) i], a = s.pegel[(size_t) i];
            int sieger = -1;
            double abstand = 1e9;
            for (int t : aktiv)
            {
                if (getroffen[(size_t) t]) continue;
                const double d = std::fabs(f - spuren[(size_t) t].letzteFreq) / spuren[(size_t) t].letzteFreq;
                // The limit is relative: a track last seen at 440 Hz accepts peaks up to 13.2 Hz
                // away.
                if (d <= 0.03 && d < abstand)
                {
                    abstand = d;
                    sieger = t;
                }
            }
            if (sieger < 0)
            {
                sieger = (int) spuren.size();
                spuren.emplace_back();
                // Keeps one flag per track, so the new index is valid at once and the new track is
                // not given a second peak in this frame.
                getroffen.push_back(0);
                aktiv.push_back(sieger);
            }
            Teiltonspur& tr = spuren[(size_t) sieger];
            tr.rahmen.push_back(k);
            tr.freq.push_back(f);
            tr.pegel.push_back(a);
            tr.energie += a * a;
            tr.letzterRahmen = k;
            tr.letzteFreq = f;
            getroffen[(size_t) sieger] = 1;
        }
    }
    if (spuren.empty()) return;
    const auto ordnung = absteigend((int) spuren.size(), [&](int i) { return spuren[(size_t) i].energie; });
    const double groesste = spuren[(size_t) ordnung[0]].energie;
    std::vector<int> genommen;
    for (int i : ordnung)
    {
        if ((int) genommen.size() >= zellen) break;
        // The energy limit of a millionth lies 60 dB below the strongest track.
        if (spuren[(size_t) i].energie >= 1e-6 * groesste) genommen.push_back(i);
    }
    for (int i : genommen)
    {
        auto& tr = spuren[(size_t) i];
        tr.mittelFreq = std::accumulate(tr.freq.begin(), tr.freq.end(), 0.0) / (double) tr.freq.size();
    }
    // Cells are assigned by rising mean frequency, so cell 0 holds the lowest partial and not the
    // strongest.
    std::stable_sort(genommen.begin(), genommen.end(),
                     [&](int a, int b) { return spuren[(size_t) a].mittelFreq < spuren[(size_t) b].mittelFreq; });
    for (size_t c = 0; c < genommen.size(); ++c)
    {
        const auto& tr = spuren[(size_t) genommen[c]];
        const size_t n = tr.rahmen.size();
        for (int k = 0; k < W; ++k)
        {
            const size_t z = (size_t) k * zellen + c;
            // Outside the track's life the level stays 0, but the ratio is held at its first or
            // last value, so a partial does not glide in from the cell's default ratio.
            if (k < tr.rahmen[0]) verh[z] = (float) (tr.freq[0] / root);
            else if (k > tr.rahmen[n - 1]) verh[z] = (float) (tr.freq[n - 1] / root);
        }
        for (size_t m = 0; m < n; ++m)
        {
            const int k0 = tr.rahmen[m];
            P[(size_t) k0 * zellen + c] = tr.pegel[m];
            verh[(size_t) k0 * zellen + c] = (float) (tr.freq[m] / root);
            if (m + 1 == n) break;
            const int k1 = tr.rahmen[m + 1];
            for (int k = k0 + 1; k < k1; ++k)
            {
                // Missing frames lie on a straight line between their neighbours: with peaks in
                // frames 3 and 5, frame 4 gets t = 0.5 and the mean of both.
                const double t = (double) (k - k0) / (k1 - k0);
                P[(size_t) k * zellen + c] = tr.pegel[m] + (tr.pegel[m + 1] - tr.pegel[m]) * t;
                verh[(size_t) k * zellen + c] = (float) ((tr.freq[m] + (tr.freq[m + 1] - tr.freq[m]) * t) / root);
            }
        }
    }
}
} // namespace

// Limits the length to 5..40 ms; NaN fails the comparison and gives 5.
double analyseRahmenMs(double gewuenscht) { return std::min(gewuenscht > 5 ? gewuenscht : 5.0, 40.0); }

// Number of samples that fill 512 frames: 20 ms at 48000 Hz gives 491520. An unusable rate gives
// 0.
int64_t analyseLaenge(double rate, double rahmenMs)
{
    if (!(rate > 0) || !std::isfinite(rate)) return 0;
    return (int64_t) std::floor(analyseRahmenMs(rahmenMs) * 512 * rate / 1000);
}

void zellenAnalysieren(ZellAnalyse& e, const float* mono, int32_t frames, double rate, int32_t modus, double rahmenMs)
{
    e = ZellAnalyse{};
    const double V = analyseRahmenMs(rahmenMs);
    // Unusable input is treated as an empty recording and still yields one silent frame. The
    // substitute rate keeps the divisions below valid.
    if (!(rate > 0) || !std::isfinite(rate) || !mono) frames = 0;
    if (!(rate > 0) || !std::isfinite(rate)) rate = 48000;
    const int64_t L = analyseLaenge(rate, V);
    if (frames > L)
    {
        frames = (int32_t) L;
        e.gekuerzt = true;
    }
    frames = std::max(frames, 0);
    // The small subtraction stops a rounding error from adding a frame: 100 ms in steps of 20 ms
    // must give 5, not 6.
    const int W = (int) std::clamp(std::ceil(frames / rate * 1000 / V - 1e-9), 1.0, 512.0);
    // Above 48000 Hz the window becomes the power of two nearest to 85 ms: 96000 Hz gives 8160
    // samples and so 8192. The transform is twice as long, the second half zeros, which makes the
    // bins finer.
    const int N = rate <= 48000 ? 4096 : 1 << (int) std::lround(std::log2(rate * 0.085));
    const int M = 2 * N;
    std::vector<double> fenster((size_t) N);
    double summe = 0;
    for (int i = 0; i < N; ++i) summe += fenster[(size_t) i] = 0.5 - 0.5 * std::cos(pi2 * i / N);
    // A sine of amplitude 1 peaks at half the window's sum, so this factor turns spectral
    // magnitudes back into amplitudes.
    const double skala = 2 / summe, H = rate * V / 1000;

    yorvald::FftPlan plan((size_t) M);
    std::vector<yorvald::Komplex> z((size_t) M);
    std::vector<double> betragA((size_t) N + 1), betragB((size_t) N + 1);
    std::vector<RahmenSpitzen> spitzen((size_t) W);
    // Frame k is centred on sample k * H, so the window reaches past both ends of the recording;
    // samples there count as 0. So does a frame past the last, the partner needed when W is odd.
    const auto eingang = [&](int k, int i) {
        if (k >= W) return 0.0;
        const long long s = std::llround(k * H) - N / 2 + i;
        return s >= 0 && s < frames ? mono[s] * fenster[(size_t) i] : 0.0;
    };
    // Two real frames share one complex transform: the even one real, the odd one imaginary.
    for (int k = 0; k < W; k += 2)
    {
        for (int i = 0; i < M; ++i) z[(size_t) i] = i < N ? yorvald::Komplex(eingang(k, i), eingang(k + 1, i)) : 0.0;
        plan.ausfuehren(z.data(), z.data(), false);
        for (int r = 0; r <= N; ++r)
        {
            // For real input, bin M - r mirrors bin r as its conjugate. The sum with the mirrored
            // bin therefore leaves the even frame's spectrum and the difference the odd one's; the
            // modulo maps bin 0 to itself.
            const auto a = z[(size_t) r], b = std::conj(z[(size_t) ((M - r) % M)]);
            betragA[(size_t) r] = 0.5 * std::abs(a + b);
            betragB[(size_t) r] = 0.5 * std::abs(a - b);
        }
        rahmenSpitzen(spitzen[(size_t) k], betragA.data(), M, rate, skala, 64);
        if (k + 1 < W) rahmenSpitzen(spitzen[(size_t) k + 1], betragB.data(), M, rate, skala, 64);
    }

    std::vector<double> energie((size_t) W, 0.0);
    for (int k = 0; k < W; ++k)
        for (double a : spitzen[(size_t) k].pegel) energie[(size_t) k] += a * a;
    const auto ordnung = absteigend(W, [&](int k) { return energie[(size_t) k]; });
    std::vector<double> gefunden;
    // The louder half of the frames votes on the pitch, 3 of 5 for example, because quiet frames
    // give unreliable estimates.
    for (int j = 0; j < std::max(1, (W + 1) / 2); ++j)
    {
        const int k = ordnung[(size_t) j];
        if (energie[(size_t) k] <= 0) continue;
        const double g = rahmenGrundton(spitzen[(size_t) k]);
        if (g > 0) gefunden.push_back(g);
    }
    std::sort(gefunden.begin(), gefunden.end());
    // The median ignores a few frames that landed an octave off. Without any estimate 220 Hz is
    // assumed.
    const double root = gefunden.empty() ? 220.0 : gefunden[gefunden.size() / 2];

    std::vector<double> P((size_t) W * zellen, 0.0);
    e.verhaeltnis.resize((size_t) W * zellen);
    for (int k = 0; k < W; ++k)
        for (int c = 0; c < zellen; ++c) e.verhaeltnis[(size_t) k * zellen + (size_t) c] = (float) (c + 1);
    if (modus == 0) harmonischFuellen(spitzen, root, P, e.verhaeltnis);
    else freiFuellen(spitzen, root, P, e.verhaeltnis);

    double S = 0;
    // S is the largest level sum of a frame; dividing by it gives the loudest frame a sum of 1 and
    // keeps the others in proportion.
    for (int k = 0; k < W; ++k) S = std::max(S, std::accumulate(P.begin() + k * zellen, P.begin() + (k + 1) * zellen, 0.0));
    e.pegel.resize(P.size());
    for (size_t i = 0; i < P.size(); ++i) e.pegel[i] = S > 0 ? (float) std::min(P[i] / S, 1.0) : 0.0f;
    e.rahmen = W;
    e.rahmenMs = V;
    e.grundtonHz = root;
    e.dauerMs = frames / rate * 1000;
}

void rahmenSpitzen(RahmenSpitzen& aus, const double* X, int32_t fftGroesse, double rate, double skala, int32_t maxSpitzen)
{
    // Emptied first, so that the early return for a silent frame leaves no old peaks.
    aus.freq.clear();
    aus.pegel.clear();
    const double B = rate / fftGroesse;
    const int half = fftGroesse / 2;
    double G = 0;
    if (fftGroesse >= 4)
        for (int i = 1; i <= half - 1; ++i) G = std::max(G, X[i]);
    if (G * skala < 1e-7) return;
    // The search starts at 20 Hz but not below bin 2: with bins of 5.86 Hz it begins at bin 4.
    const int lo = std::max(2, (int) std::ceil(20 / B));
    std::vector<double> kf, ka;
    for (int i = lo; i <= half - 2; ++i)
    {
        // The threshold is 75 dB below the strongest bin. Comparing strictly on the left and
        // loosely on the right makes two equal neighbouring bins count as one peak.
        if (!(X[i] > G * 1.778e-4 && X[i] > X[i - 1] && X[i] >= X[i + 1])) continue;
        const double a = std::log(X[i - 1] + 1e-30), b = std::log(X[i]), c = std::log(X[i + 1] + 1e-30);
        // Lays a parabola through the three log magnitudes and takes its vertex. Logs of 0, 2 and
        // 1 give u = -3 and p = 0.167, so the peak lies a sixth of a bin higher and reaches 2.04.
        // The tiny addend keeps the logarithm of an empty neighbour finite.
        const double u = a - 2 * b + c;
        const double p = std::clamp(u < 0 ? 0.5 * (a - c) / u : 0.0, -0.5, 0.5);
        kf.push_back((i + p) * B);
        ka.push_back(std::exp(b - 0.25 * (a - c) * p) * skala);
    }
    std::vector<int> behalten;
    // Going from loud to quiet, a peak is dropped if a kept one within 10 bins is more than about
    // 17 times as strong, since it is then probably leakage from that one.
    for (int i : absteigend((int) ka.size(), [&](int j) { return ka[(size_t) j]; }))
    {
        if ((int) behalten.size() >= maxSpitzen) break;
        bool verdeckt = false;
        for (int j : behalten)
            if (std::fabs(kf[(size_t) j] - kf[(size_t) i]) < 10 * B && ka[(size_t) j] * 0.06 > ka[(size_t) i])
            {
                verdeckt = true;
                break;
            }
        if (!verdeckt) behalten.push_back(i);
    }
    std::sort(behalten.begin(), behalten.end(), [&](int a, int b) { return kf[(size_t) a] < kf[(size_t) b]; });
    for (int i : behalten)
    {
        aus.freq.push_back(kf[(size_t) i]);
        aus.pegel.push_back(ka[(size_t) i]);
    }
}

// Returns the pitch that best explains the peaks as its harmonics, or 0 when there is none.
// Candidates are scored first, then the chosen one is refined from the measured peaks.
double rahmenGrundton(const RahmenSpitzen& s)
{
    const int n = (int) s.freq.size();
    if (n == 0) return 0;
    const auto ordnung = absteigend(n, [&](int i) { return s.pegel[(size_t) i]; });
    const int oben = std::min(24, n);
    double E = 0;
    for (int j = 0; j < oben; ++j) E += s.pegel[(size_t) ordnung[(size_t) j]] * s.pegel[(size_t) ordnung[(size_t) j]];
    if (E <= 0) return 0;
    std::vector<double> kandidaten;
    for (int j = 0; j < std::min(8, n); ++j)
        for (int d = 1; d <= 8; ++d)
        {
            // The pitch may itself be absent from the spectrum, so each of the eight loudest peaks
            // is tried as harmonic 1 to 8: 660 Hz proposes 660, 330, 220 and so on. Candidates
            // within 1 % of an earlier one are skipped.
            const double g = s.freq[(size_t) ordnung[(size_t) j]] / d;
            if (g < 40 || g > 2000) continue;
            bool da = false;
            for (double c : kandidaten) da = da || std::fabs(c - g) < 0.01 * g;
            if (!da) kandidaten.push_back(g);
        }
    if (kandidaten.empty()) return 0;
    std::vector<double> wert;
    double best = -1;
    for (double g : kandidaten)
    {
        double w = 0;
        bool nah = false;
        for (int j = 0; j < oben; ++j)
        {
            const double f = s.freq[(size_t) ordnung[(size_t) j]], a = s.pegel[(size_t) ordnung[(size_t) j]];
            const long m = std::lround(f / g);
            if (m >= 1 && m <= 12 && std::fabs(f - m * g) <= 0.012 * f) w += (1 - 0.03 * (m - 1)) * a * a;
            nah = nah || std::fabs(f - g) <= 0.015 * g;
        }
        // The score is the weighted share of energy explained, less 0.15 if no peak lies at the
        // candidate itself, which holds back pitches an octave too low. Equal peaks at 200, 400
        // and 600 Hz give 200 Hz a score of 0.97 and 100 Hz 0.91 - 0.15 = 0.76.
        w = w / E - (nah ? 0 : 0.15);
        wert.push_back(w);
        best = std::max(best, w);
    }
    double e = 0;
    // Among nearly equal scores the lowest candidate wins. Candidates are at least 40 Hz, so 0 can
    // stand for none chosen yet.
    for (size_t i = 0; i < kandidaten.size(); ++i)
        if (wert[i] >= best - 0.03 && (e == 0 || kandidaten[i] < e)) e = kandidaten[i];
    if (e == 0) return 0;
    int staerkste = -1;
    for (int j = 0; j < oben; ++j)
    {
        const int i = ordnung[(size_t) j];
        if (std::fabs(s.freq[(size_t) i] - e) <= 0.015 * e)
        {
            staerkste = i;
            break;
        }
    }
    // A peak at the pitch itself is a direct measurement and is preferred to the candidate, which
    // may be a quotient.
    if (staerkste >= 0) return s.freq[(size_t) staerkste];
    // Without such a peak the pitch is fitted to the harmonics by least squares, weighted by
    // energy. Equal peaks at 402 and 600 Hz with e = 200 give (402 * 2 + 600 * 3) / (4 + 9), about
    // 200.3 Hz.
    double zaehler = 0, nenner = 0;
    for (int j = 0; j < oben; ++j)
    {
        const double f = s.freq[(size_t) ordnung[(size_t) j]], a = s.pegel[(size_t) ordnung[(size_t) j]];
        const long m = std::lround(f / e);
        if (m >= 1 && m <= 12 && std::fabs(f - m * e) <= 0.012 * f)
        {
            zaehler += f * a * a * m;
            nenner += (double) m * m * a * a;
        }
    }
    return nenner > 0 ? zaehler / nenner : e;
}

} // namespace vyxquib
