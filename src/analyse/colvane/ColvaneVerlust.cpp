// The fit's loss: a candidate's note rendered by a private engine, three log spectrograms,
// Bark bands and a 10 ms envelope compared with the target's, and the FFT the fit uses.
#include <algorithm>
#include <cmath>

#include "ColvaneFit.h"
#include "ColvaneMotor.h"

namespace colvane
{
namespace
{
// The divisor is n, not n - 1, so the window is periodic: it starts at 0, reaches 1 at n / 2 and
// has no closing zero. For n = 512 the last value is about 0.00004.
std::vector<float> hann(int n)
{
    std::vector<float> w((size_t) n);
    for (int i = 0; i < n; ++i) w[(size_t) i] = 0.5f - 0.5f * (float) std::cos(2.0 * 3.141592653589793 * i / n);
    return w;
}
} // namespace

FitAnalysator::FitAnalysator() : fenster512(hann(512)), fenster2048(hann(2048)), fenster4096(hann(4096))
{
    // -1 marks a bin that belongs to no band, as for the DC bin here and for bins outside 35 to
    // 18000 Hz below.
    barkKarte[0] = -1;
    for (int j = 1; j <= 1024; ++j)
    {
        // Bins of a 2048-point FFT at 48 kHz lie 23.4375 Hz apart, so bin 2 (46.875 Hz) is the
        // first with a band and bin 768 (18000 Hz) the last. At 1000 Hz the formula gives about
        // 8.5, hence band 8.
        const double f = j * 48000.0 / 2048.0;
        if (f >= 35.0 && f <= 18000.0)
            barkKarte[j] = std::clamp((int) (13.0 * std::atan(0.00076 * f) + 3.5 * std::atan((f / 7500.0) * (f / 7500.0))), 0, 23);
        else
            barkKarte[j] = -1;
    }
}

// Transforms in place and without scaling. The length must be a power of two, because the
// reordering and the doubling block lengths both rely on it.
void fftRadix2(std::vector<std::complex<float>>& x)
{
    const size_t n = x.size();
    for (size_t i = 1, j = 0; i < n; ++i)
    {
        // Counts j upwards with its bits mirrored: the carry runs from the top bit down. For n =
        // 8, j goes 4, 2, 6, 1 while i goes 1, 2, 3, 4.
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        // Each pair is met twice, once from either side; without the test the second swap would
        // undo the first.
        if (i < j) std::swap(x[i], x[j]);
    }
    for (size_t len = 2; len <= n; len <<= 1)
    {
        const float w = -2.0f * 3.14159265358979f / (float) len;
        const std::complex<float> schritt(std::cos(w), std::sin(w));
        for (size_t a = 0; a < n; a += len)
        {
            // The twiddle factor is built by repeated multiplication, so starting again at 1 keeps
            // its rounding error within one block.
            std::complex<float> t(1.0f, 0.0f);
            for (size_t j = 0; j < len / 2; ++j)
            {
                const auto u = t * x[a + j + len / 2];
                x[a + j + len / 2] = x[a + j] - u;
                x[a + j] = x[a + j] + u;
                t *= schritt;
            }
        }
    }
}

void spektrogramm(const FitAnalysator& an, const std::vector<float>& x, int N, int hop, const std::vector<float>& fenster,
                  std::vector<float>& aus, std::vector<float>* bark)
{
    aus.clear();
    const int n = (int) x.size();
    // Only whole hops count: 4096 samples with N = 2048 and hop 512 give 5 frames. Input shorter
    // than N still gives one frame, filled up with zeros below.
    const int rahmen = std::max(1, (n - N) / hop + 1);
    // Bins 1 to K - 1 are kept, which leaves out DC and ends near 18.5 kHz at 48 kHz. N = 2048
    // gives K = 789, so 788 values per frame.
    const int K = std::min((int) (N * 0.3854166666666667), N / 2 + 1);
    if (bark) bark->assign((size_t) rahmen * 24, 0.0f);
    std::vector<float> mag((size_t) rahmen * (size_t) (K - 1));
    std::vector<std::complex<float>> puffer((size_t) N);
    double E = 1e-9;
    for (int f = 0; f < rahmen; ++f)
    {
        const int start = f * hop;
        for (int i = 0; i < N; ++i)
            puffer[(size_t) i] = {start + i < n ? x[(size_t) (start + i)] * fenster[(size_t) i] : 0.0f, 0.0f};
        fftRadix2(puffer);
        for (int k = 1; k < K; ++k)
        {
            const float m = std::abs(puffer[(size_t) k]);
            mag[(size_t) f * (size_t) (K - 1) + (size_t) (k - 1)] = m;
            E += (double) m * m;
        }
    }
    // Dividing by the root of the mean frame energy takes the overall level out, so a quieter copy
    // gives nearly the same spectrogram; verlust compares levels separately through rms. The 1e-9
    // that E starts from keeps R above zero for silence.
    const float R = (float) std::sqrt(E / rahmen);
    aus.reserve(mag.size());
    for (int f = 0; f < rahmen; ++f)
    {
        for (int k = 1; k < K; ++k)
        {
            const float v = mag[(size_t) f * (size_t) (K - 1) + (size_t) (k - 1)] / R;
            aus.push_back(std::log1p(18.0f * v));
            // The band map fits only the 2048-point bins, which is why merkmaleBerechnen asks for
            // bands from that spectrogram alone. The bound on k keeps the index inside the map's
            // 1025 entries.
            if (bark && k < 1025 && an.barkKarte[k] >= 0) (*bark)[(size_t) f * 24 + (size_t) an.barkKarte[k]] += v * v;
        }
        if (bark)
            for (int b = 0; b < 24; ++b)
            {
                float& s = (*bark)[(size_t) f * 24 + (size_t) b];
                s = std::log1p(12.0f * std::sqrt(s));
            }
    }
}

FitMerkmale merkmaleBerechnen(const FitAnalysator& a, const std::vector<float>& x)
{
    FitMerkmale m;
    const size_t n = x.size();
    double q = 0;
    for (float v : x) q += (double) v * v;
    m.rms = (float) std::sqrt(q / (double) (n < 2 ? 1 : n));
    spektrogramm(a, x, 512, 256, a.fenster512, m.spek512, nullptr);
    spektrogramm(a, x, 2048, 512, a.fenster2048, m.spek2048, &m.bark);
    spektrogramm(a, x, 4096, 1024, a.fenster4096, m.spek4096, nullptr);
    std::vector<double> e;
    // A block is 480 samples, 10 ms at 48 kHz, and an incomplete last one is dropped: 1000 samples
    // give 2 blocks.
    for (size_t b = 0; (b + 1) * 480 <= n; ++b)
    {
        double s = 0;
        for (size_t i = b * 480; i < (b + 1) * 480; ++i) s += (double) x[i] * x[i];
        e.push_back(std::sqrt(s / 480.0));
    }
    // The envelope is relative to its loudest block, which comes out as log1p(16), about 2.83. The
    // floor avoids a division by zero for silence.
    double emax = 1e-6;
    for (double v : e) emax = std::max(emax, v);
    for (double v : e) m.huelle.push_back((float) std::log1p(16.0 * v / emax));
    return m;
}

// Distance relative to the joint energy: 0 for equal vectors, at most 1 for values that are not
// negative. Values missing from b count as 0, while extra ones in b are ignored, so the order of
// the arguments matters. With a = {1, 2} and b = {1, 0}, d = 4 and s = 6, giving about 0.82.
float normAbstand(const std::vector<float>& a, const std::vector<float>& b)
{
    double d = 0, s = 0;
    for (size_t i = 0; i < a.size(); ++i)
    {
        const double bi = i < b.size() ? b[i] : 0.0;
        d += (a[i] - bi) * (a[i] - bi);
        s += (double) a[i] * a[i] + bi * bi;
    }
    return (float) std::sqrt(d / std::max(1e-12, s));
}

float mittlAbweichung(const std::vector<float>& a, const std::vector<float>& b)
{
    const size_t n = std::min(a.size(), b.size());
    // Nothing to compare costs a high fixed value, so an empty vector cannot pass for a perfect
    // match.
    if (n == 0) return 10.0f;
    double s = 0;
    for (size_t i = 0; i < n; ++i) s += std::abs(a[i] - b[i]);
    return (float) (s / (double) n);
}

float verlust(const FitMerkmale& Z, const FitMerkmale& K, const float* g)
{
    // A nearly silent candidate gets a fixed high loss, since its normalised spectra would say
    // little about the sound.
    if (K.rms < 1e-5f) return 50.0f;
    // The first 12 envelope blocks, 120 ms, are counted once more on top of the whole envelope,
    // which gives the note's onset extra weight.
    const size_t h = std::min<size_t>(12, Z.huelle.size());
    float A = 0;
    for (size_t j = 0; j < h && j < K.huelle.size(); ++j) A += std::abs(K.huelle[j] - Z.huelle[j]);
    A /= (float) std::max<size_t>(1, h);
    // The mean square of the 24 lattice values is a mild pull towards zero: all of them at 10 add
    // only 0.08. For comparison, a level off by a factor of two adds about 0.21.
    float gg = 0;
    for (int k = 0; k < 24; ++k) gg += g[k] * g[k];
    return 0.22f * normAbstand(Z.spek512, K.spek512) + 0.36f * normAbstand(Z.spek2048, K.spek2048)
           + 0.42f * normAbstand(Z.spek4096, K.spek4096) + 0.55f * mittlAbweichung(Z.bark, K.bark)
           + 0.32f * mittlAbweichung(Z.huelle, K.huelle) + 0.16f * A
           + 0.035f * std::abs(20.0f * std::log10(std::max(1e-6f, K.rms) / std::max(1e-6f, Z.rms))) + 0.0008f * gg / 24.0f;
}

void kandidatRendern(ColvaneMotor& motor, const float* werte, const float* gitterDb, int note, float fein, int laenge,
                     std::vector<float>& aus)
{
    for (int i = 0; i < paramZahl; ++i) motor.setzeParam(i, werte[i]);
    motor.setzeGitter(gitterDb);
    aus.assign((size_t) laenge, 0.0f);
    std::vector<float> rechts((size_t) laenge, 0.0f);
    motor.zuruecksetzen();
    vyxquib::NotenEreignis an;
    an.typ = 1;
    an.a = (uint8_t) note;
    an.b = 54;
    an.wert = fein;
    motor.ereignis(an);
    // The key is held for 82 % of the length, so the rest shows the release: 48000 samples put the
    // note-off at 39360.
    const int c = (int) (0.82 * laenge);
    int pos = 0;
    while (pos < laenge)
    {
        if (pos == c)
        {
            vyxquib::NotenEreignis aus0;
            aus0.zeit = c;
            aus0.typ = 0;
            aus0.a = (uint8_t) note;
            aus0.b = 64;
            motor.ereignis(aus0);
        }
        // Blocks stop exactly at c, otherwise pos could step over it and the note-off would never
        // be sent. With c = 39360, 76 blocks of 512 are followed by one of 448.
        const int n = std::min(512, (pos < c ? c : laenge) - pos);
        motor.rechne(aus.data() + pos, rechts.data() + pos, n);
        pos += n;
    }
    for (int i = 0; i < laenge; ++i) aus[(size_t) i] = (aus[(size_t) i] + rechts[(size_t) i]) * 0.5f;
}

} // namespace colvane
