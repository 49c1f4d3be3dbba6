// The fit's source: an audio file read through the framework's readers into a cut 48 kHz
// mono segment, the target's normalisation and its pitch.
#include <algorithm>
#include <chrono>
#include <cmath>

#include <juce_audio_formats/juce_audio_formats.h>

#include "ColvaneFit.h"
#include "bibliothek/AudioDatei.h"

namespace colvane
{
namespace
{
// Without an abort flag the fit can't be cancelled. Relaxed order is enough because only the
// flag's own value matters here.
bool abgebrochen(const FitOptionen& o) { return o.abbruch != nullptr && o.abbruch->load(std::memory_order_relaxed) != 0; }

// Reads frames [von, von + n) as mono in blocks of 8192; calls jeder(index, wert) per frame.
template <class F>
bool monoLesen(juce::AudioFormatReader& r, int kanaele, juce::int64 von, juce::int64 n, const FitOptionen& o, F&& jeder)
{
    juce::AudioBuffer<float> puffer(kanaele, 8192);
    for (juce::int64 p = 0; p < n; p += 8192)
    {
        // Cancelling is checked once per block. False stands for a cancel as well as a failed
        // read, and frames already handed to jeder are not taken back, so the caller has to drop
        // what it gathered.
        if (abgebrochen(o)) return false;
        const int m = (int) std::min<juce::int64>(8192, n - p);
        if (!r.read(&puffer, 0, m, von + p, true, kanaele > 1)) return false;
        const float* l = puffer.getReadPointer(0);
        const float* rr = kanaele > 1 ? puffer.getReadPointer(1) : nullptr;
        for (int i = 0; i < m; ++i)
        {
            float x = rr ? (l[i] + rr[i]) * 0.5f : l[i];
            // One NaN or infinite sample would otherwise spoil the peak, and with it the onset
            // threshold, so it is read as silence.
            if (!std::isfinite(x)) x = 0;
            jeder(p + i, x);
        }
    }
    return true;
}
} // namespace

FitErgebnis colvaneFit(const juce::File& quelle, const FitOptionen& opt)
{
    FitErgebnis e;
    // NaN fails both comparisons, hence its own test.
    if (!std::isfinite(opt.sekunden) || opt.sekunden <= 0.0 || opt.sekunden > 60.0) return e;
    const std::string pfad = quelle.getFullPathName().toStdString();
    juce::AudioFormatManager formate;
    formate.registerBasicFormats();
    // Regular files only, opened without blocking: a FIFO would hold the fit worker in open()
    // for good, and with it the kernel's removal.
    int64_t bytes = 0;
    std::unique_ptr<juce::AudioFormatReader> r = vyxbib::leserOeffnen(formate, pfad, &bytes);
    if (!r || r->numChannels < 1 || r->lengthInSamples < 1) return e;
    // A header may claim far more frames than the file holds; the reader would pad the claim
    // with zeros and the fit would search on silence.
    if (!vyxbib::laengePlausibel(*r, r->lengthInSamples, bytes))
    {
        e.grund = FitGrund::kopfZuLang;
        return e;
    }
    const double rate = r->sampleRate;
    if (!std::isfinite(rate) || rate < 1.0 || rate > 768000.0) return e;
    const int k = (int) std::min<unsigned>(r->numChannels, 2);
    const juce::int64 gesamt = r->lengthInSamples;

    float spitze = 0;
    // The file is read in up to three passes: peak, onset, then the segment itself. The onset
    // threshold depends on the peak of the whole file, so the first two can't be merged, and only
    // the segment is held in memory.
    if (!monoLesen(*r, k, 0, gesamt, opt, [&](juce::int64, float x) { spitze = std::max(spitze, std::abs(x)); })) return e;
    if (spitze < 1e-5f) return e;
    juce::int64 einsatz = -1;
    const float schwelle = 0.04f * spitze;
    if (!monoLesen(*r, k, 0, gesamt, opt, [&](juce::int64 i, float x) {
            // The pass runs on to the end of the file, so the test for a negative einsatz keeps
            // the first hit.
            if (einsatz < 0 && std::abs(x) >= schwelle) einsatz = i;
        }))
        return e;
    if (einsatz < 0) einsatz = 0;
    // Keeps 256 frames before the onset: an onset at frame 1000 starts the cut at 744, one at 256
    // or earlier starts it at 0.
    const juce::int64 start = einsatz >= 257 ? einsatz - 256 : 0;
    // The 512 extra frames cover that lead-in and leave some tail. At 44100 Hz and 2 s this gives
    // 88712 frames, or fewer if the file ends sooner.
    const juce::int64 laenge = std::min<juce::int64>((juce::int64) std::ceil(rate * opt.sekunden) + 512, gesamt - start);
    std::vector<float> segment((size_t) laenge);
    if (!monoLesen(*r, k, start, laenge, opt, [&](juce::int64 i, float x) { segment[(size_t) i] = x; })) return e;
    r.reset();

    if (rate != 48000.0)
    {
        const double verh = rate / 48000.0;
        const int aus = (int) std::ceil((double) laenge / verh);
        // JUCE's windowed sinc interpolator lags by 100 input samples. At 44100 Hz verh is
        // 0.91875, so the first 109 output samples are delay and get cut off below.
        const int skip = (int) std::lround(100.0 / verh);
        juce::WindowedSincInterpolator ip;
        ip.reset();
        std::vector<float> eingabe(segment);
        // fed the segment and then zeros, enough for the interpolator's delay
        eingabe.resize(segment.size() + (size_t) std::ceil((skip + 8) * verh) + 256, 0.0f);
        std::vector<float> ergebnis((size_t) (aus + skip));
        ip.process(verh, eingabe.data(), ergebnis.data(), aus + skip);
        segment.assign(ergebnis.begin() + skip, ergebnis.end());
    }
    return fitSuche(segment.data(), (int) segment.size(), opt);
}

// Scores f as a fundamental: each peak is matched to its nearest harmonic number and adds its
// weight, less the further off it lies. Dividing by the root of h holds back very low candidates,
// which could otherwise explain peaks with high harmonic numbers.
float harmonieSumme(const std::vector<Spitze>& spitzen, float f)
{
    float s = 0;
    for (const auto& p : spitzen)
    {
        const float h = std::round(p.hz / f);
        if (h < 1.0f || h > 16.0f) continue;
        // The tolerance is 1.2 % of the peak, at least 2 Hz. A peak at 442 Hz against f = 220
        // gives h = 2 and dev = 2 / 5.304, about 0.38, so it keeps about 93 % before the division
        // by the root of 2.
        const float dev = (p.hz - h * f) / std::max(2.0f, 0.012f * p.hz);
        if (std::abs(dev) < 2.5f) s += std::exp(-0.5f * dev * dev) * p.gewicht / std::sqrt(h);
    }
    return s;
}

// Checks a first pitch estimate against the spectrum. Up to five windows are summed, their peaks
// picked, and each peak divided by 1 to 8 is tried as a fundamental; f stays unless a candidate
// scores strictly higher.
float grundtonVerfeinern(const std::vector<float>& ziel, float f)
{
    const int n = (int) ziel.size();
    const int L = std::min(n, 8192);
    std::vector<float> acc(4097, 0.0f);
    std::vector<std::complex<float>> x(8192);
    int vorher = -1;
    for (double p : {0.0, 0.045, 0.11, 0.2, 0.34})
    {
        const int s = std::min(n - L, (int) (p * 48000.0));
        // In a short target several offsets are clamped to the same start, and that window must
        // not count twice.
        if (s == vorher) continue;
        vorher = s;
        // The transform works in place, so the old spectrum has to go, also beyond L where a short
        // target is zero-padded.
        std::fill(x.begin(), x.end(), std::complex<float>(0, 0));
        for (int j = 0; j < L; ++j)
            x[(size_t) j] = {ziel[(size_t) (s + j)] * (float) (0.5 - 0.5 * std::cos(2.0 * 3.141592653589793 * j / L)), 0.0f};
        fftRadix2(x);
        float M = 0;
        for (int k = 1; k <= 4096; ++k) M = std::max(M, std::abs(x[(size_t) k]));
        // Each window is scaled to its own maximum, and later ones count less: the one at 0.34 s
        // is divided by 2.02. Near-silent windows are left out, as scaling would only lift their
        // noise.
        if (M >= 1e-5f)
            for (int k = 1; k <= 4096; ++k) acc[(size_t) k] += std::abs(x[(size_t) k]) / ((1.0f + 3.0f * (float) p) * M);
    }
    float A = 0;
    for (float v : acc) A = std::max(A, v);
    if (A <= 0) return f;
    std::vector<Spitze> spitzen;
    for (int k = 3; k <= 4095; ++k)
        if (acc[(size_t) k] > acc[(size_t) k - 1] && acc[(size_t) k] >= acc[(size_t) k + 1] && acc[(size_t) k] >= 0.025f * A)
        {
            const float l = std::log(std::max(1e-12f, acc[(size_t) k - 1])), m = std::log(acc[(size_t) k]),
                        r = std::log(std::max(1e-12f, acc[(size_t) k + 1]));
            const float den = l - 2 * m + r;
            // A parabola through the three log magnitudes gives the peak's place between bins,
            // which are 5.86 Hz apart. A flat top stays on its bin.
            const float off = std::abs(den) < 1e-8f ? 0.0f : std::clamp((l - r) * 0.5f / den, -0.5f, 0.5f);
            spitzen.push_back({((float) k + off) * 48000.0f / 8192.0f, std::pow(acc[(size_t) k] / A, 0.65f)});
        }
    std::stable_sort(spitzen.begin(), spitzen.end(), [](const Spitze& a, const Spitze& b) { return a.gewicht > b.gewicht; });
    // Bounds the search below to 48 peaks with 8 divisors each.
    if (spitzen.size() > 48) spitzen.resize(48);
    float best = harmonieSumme(spitzen, f), ergebnis = f;
    for (const auto& p : spitzen)
        for (int h = 1; h <= 8; ++h)
        {
            // Dividing finds a fundamental that has no peak of its own: a peak at 660 Hz with h =
            // 3 proposes 220 Hz.
            const float c = p.hz / (float) h;
            if (c < 20.0f || c > 5000.0f) continue;
            const float s = harmonieSumme(spitzen, c);
            if (s > best)
            {
                best = s;
                ergebnis = c;
            }
        }
    return ergebnis;
}

// Estimates the pitch as YIN does, from the cumulative mean normalised difference over the loudest
// stretch, then hands it to grundtonVerfeinern.
float grundtonSchaetzen(const std::vector<float>& ziel)
{
    const int n = (int) ziel.size();
    // Lag 2400 is 20 Hz at 48 kHz. A short target is limited to half its length.
    const int maxLag = std::min(n / 2, 2400);
    const int W = std::min(n - maxLag, 2048);
    int b = 0;
    double bestE = -1;
    // Looks for the loudest window in about the first 60 % of the target. At least 1, so offset 0
    // is tried even when the target is too short.
    const int grenze = std::max(1, (int) std::floor(0.6 * n) - W - maxLag);
    for (int s = 0; s < grenze; s += 1024)
    {
        double e = 0;
        for (int j = 0; j < W && s + j < n; ++j) e += (double) ziel[(size_t) (s + j)] * ziel[(size_t) (s + j)];
        if (e > bestE)
        {
            bestE = e;
            b = s;
        }
    }
    std::vector<double> nd((size_t) maxLag + 1, 1.0);
    double total = 0;
    for (int tau = 1; tau <= maxLag; ++tau)
    {
        double d = 0;
        for (int j = 0; j < W; ++j)
        {
            const size_t i1 = (size_t) (b + j), i2 = (size_t) (b + j + tau);
            const double x = ziel[i1] - (i2 < ziel.size() ? ziel[i2] : 0.0f);
            d += x * x;
        }
        total += d;
        // With no difference summed up yet, as in silence, the value 1 means no match.
        nd[(size_t) tau] = total > 1e-12 ? tau * d / total : 1.0;
    }
    int T = -1;
    // Takes the first dip under 0.14 rather than the deepest, because multiples of the period dip
    // too and would give a pitch octaves too low. Lag 9 is about 5333 Hz.
    for (int tau = 9; tau <= maxLag - 2; ++tau)
        if (nd[(size_t) tau] < 0.14 && nd[(size_t) tau + 1] >= nd[(size_t) tau])
        {
            T = tau;
            break;
        }
    // No clear dip, so the lowest value in the range has to do.
    if (T < 0)
    {
        T = 9;
        for (int tau = 9; tau <= maxLag - 1; ++tau)
            if (nd[(size_t) tau] < nd[(size_t) T]) T = tau;
    }
    double Tf = T;
    if (T > 9 && T < maxLag)
    {
        const double a = nd[(size_t) T - 1], c = nd[(size_t) T + 1];
        const double den = a - 2 * nd[(size_t) T] + c;
        if (std::abs(den) > 1e-7) Tf += std::clamp((a - c) * 0.5 / den, -0.5, 0.5);
    }
    const float f = std::clamp((float) (48000.0 / Tf), 20.0f, 5000.0f);
    return grundtonVerfeinern(ziel, f);
}

} // namespace colvane
