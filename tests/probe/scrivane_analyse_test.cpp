// The cell-table sample analysis: frame grid and cut, root detection over rates, harmonic
// and free mode, peak picking with masking and the fundamental estimate of one frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <vector>

#include "probe/scrivane/ZellAnalyse.h"

using namespace vyxquib;

namespace
{
constexpr double pi2 = 6.283185307179586;

// Harmonics 1..n of f0 with levels 1/h, mono, at rate.
std::vector<float> ton(double f0, int n, double sekunden, double rate, double pegel = 0.5)
{
    std::vector<float> x((size_t) (sekunden * rate));
    for (size_t i = 0; i < x.size(); ++i)
    {
        double s = 0;
        for (int h = 1; h <= n; ++h) s += std::sin(pi2 * f0 * h * (double) i / rate) / h;
        x[i] = (float) (pegel * s / 2);
    }
    return x;
}

double rahmenSumme(const ZellAnalyse& e, int k)
{
    // Levels lie frame after frame, 32 cells each: cell c of frame k is at k * 32 + c.
    return std::accumulate(e.pegel.begin() + k * 32, e.pegel.begin() + (k + 1) * 32, 0.0);
}
} // namespace

TEST(ZellAnalyseRaster, FrameGridCutAndFrameLength)
{
    struct Fall
    {
        const char* was;
        double sekunden, rate, ms;
        int rahmen;
        double rahmenMs;
        bool gekuerzt;
    };
    // The frame count is the length divided by the frame time: 2 s / 10 ms = 200, and 6 s would
    // give 600 but stops at 512. Frame times are held between 5 and 40 ms, hence 1 s / 5 ms = 200
    // and 4 s / 40 ms = 100. 0.002 s is only 96 samples and still makes one frame.
    const Fall faelle[] = {
        {"6 s at 48 kHz is cut to 512 frames", 6, 48000, 10, 512, 10, true},
        {"2 s at 48 kHz", 2, 48000, 10, 200, 10, false},
        {"shorter than a frame", 0.002, 48000, 10, 1, 10, false},
        {"3 ms frames count as 5", 1, 44100, 3, 200, 5, false},
        {"NaN frames count as 5", 1, 44100, std::numeric_limits<double>::quiet_NaN(), 200, 5, false},
        {"60 ms frames count as 40", 4, 96000, 60, 100, 40, false},
    };
    for (const auto& f : faelle)
    {
        const auto x = ton(220, 4, f.sekunden, f.rate);
        ZellAnalyse e;
        zellenAnalysieren(e, x.data(), (int32_t) x.size(), f.rate, 0, f.ms);
        EXPECT_EQ(e.rahmen, f.rahmen) << f.was;
        EXPECT_EQ(e.rahmenMs, f.rahmenMs) << f.was;
        EXPECT_EQ(e.gekuerzt, f.gekuerzt) << f.was;
        EXPECT_EQ(e.pegel.size(), (size_t) f.rahmen * 32) << f.was;
    }
    ZellAnalyse e;
    const auto x = ton(220, 4, 6, 48000);
    zellenAnalysieren(e, x.data(), (int32_t) x.size(), 48000, 0, 10);
    EXPECT_DOUBLE_EQ(e.dauerMs, 5120);
    // After the cut the duration is that of the 512 frames, 5120 ms. analyseLaenge gives the same
    // limit in samples: 512 * 480 = 245760 of the 288000 passed in.
    EXPECT_EQ(analyseLaenge(48000, 10), 245760);
}

TEST(ZellAnalyseGrundton, FindsTheRootAtEveryRate)
{
    struct Fall
    {
        double f0, rate;
    };
    for (const Fall f : {Fall{220, 44100}, Fall{220, 48000}, Fall{110, 96000}, Fall{330, 48000}})
    {
        const auto x = ton(f.f0, 6, 1.0, f.rate);
        ZellAnalyse e;
        zellenAnalysieren(e, x.data(), (int32_t) x.size(), f.rate, 0, 10);
        EXPECT_NEAR(e.grundtonHz, f.f0, f.f0 * 0.005) << f.f0 << " Hz at " << f.rate;
        // Harmonic mode: cell h-1 follows harmonic h.
        const int k = e.rahmen / 2;
        for (int h = 1; h <= 6; ++h) EXPECT_NEAR(e.verhaeltnis[(size_t) (k * 32 + h - 1)], h, 0.02) << h;
        EXPECT_GT(e.pegel[(size_t) (k * 32)], e.pegel[(size_t) (k * 32 + 3)]);
        // The tone stops at harmonic 6, so cell 10 has nothing to follow: its level is 0 and its
        // ratio stays at its own harmonic number, 11.
        EXPECT_EQ(e.pegel[(size_t) (k * 32 + 10)], 0.0f);
        EXPECT_EQ(e.verhaeltnis[(size_t) (k * 32 + 10)], 11.0f);
        double groesste = 0;
        for (int r = 0; r < e.rahmen; ++r) groesste = std::max(groesste, rahmenSumme(e, r));
        EXPECT_NEAR(groesste, 1.0, 1e-5) << "the loudest frame sums to 1";
    }
}

TEST(ZellAnalyseModi, SilenceAndFreeTracks)
{
    std::vector<float> stille(48000, 0.0f);
    for (int modus : {0, 1})
    {
        ZellAnalyse e;
        zellenAnalysieren(e, stille.data(), (int32_t) stille.size(), 48000, modus, 10);
        // With nothing to detect, both modes fall back to a root of 220 Hz and to the ratios 1 to
        // 32.
        EXPECT_EQ(e.grundtonHz, 220.0);
        for (float p : e.pegel) ASSERT_EQ(p, 0.0f);
        for (int c = 0; c < 32; ++c) EXPECT_EQ(e.verhaeltnis[(size_t) c], c + 1.0f);
    }
    // Two inharmonic partials, the upper one starting half-way: two tracks ordered by pitch.
    std::vector<float> x(48000);
    for (size_t i = 0; i < x.size(); ++i)
    {
        const double t = (double) i / 48000;
        x[i] = (float) (0.4 * std::sin(pi2 * 300 * t) + (i >= 24000 ? 0.2 * std::sin(pi2 * 1234 * t) : 0.0));
    }
    ZellAnalyse e;
    zellenAnalysieren(e, x.data(), (int32_t) x.size(), 48000, 1, 10);
    // Ratios are relative to the root that was found. Multiplying by it gives Hz again, so the
    // checks hold whichever root the two inharmonic partials lead to.
    const double root = e.grundtonHz;
    // The two loudest cells are the two partials, the lower one in the lower cell.
    std::vector<double> summe(32, 0.0);
    for (int k = 0; k < e.rahmen; ++k)
        for (int c = 0; c < 32; ++c) summe[(size_t) c] += e.pegel[(size_t) (k * 32 + c)];
    std::vector<int> ordnung(32);
    std::iota(ordnung.begin(), ordnung.end(), 0);
    // The 300 Hz partial is twice as strong and lasts twice as long, so it sorts first and the
    // late one second. Which cells they occupy is left to the analysis; only their order by pitch
    // is checked.
    std::stable_sort(ordnung.begin(), ordnung.end(), [&](int a, int b) { return summe[(size_t) a] > summe[(size_t) b]; });
    const int tief = ordnung[0], hoch = ordnung[1];
    EXPECT_LT(tief, hoch);
    // The upper partial starts at 0.5 s, frame 50 of 100: frame 95 is well after that, frame 10
    // well before.
    const int spaet = e.rahmen - 5, frueh = 10;
    EXPECT_NEAR(e.verhaeltnis[(size_t) (spaet * 32 + tief)] * root, 300, 2);
    EXPECT_NEAR(e.verhaeltnis[(size_t) (spaet * 32 + hoch)] * root, 1234, 4);
    // Before its first point the late track holds its first ratio at level 0.
    EXPECT_EQ(e.pegel[(size_t) (frueh * 32 + hoch)], 0.0f);
    EXPECT_NEAR(e.verhaeltnis[(size_t) (frueh * 32 + hoch)] * root, 1234, 4);
}

TEST(ZellAnalyseSpitzen, PeaksMaskAndFundamentals)
{
    // A strong peak hides a weak neighbour closer than 10 bins, not one farther off.
    const int M = 1024;
    // One bin for each step from 0 to half the rate, 513 for M = 1024. Bins 105 and 200 get the
    // same level, so their distance from the peak at 100 alone decides: 5 bins off is hidden, 100
    // bins off is kept.
    std::vector<double> X((size_t) M / 2 + 1, 1e-6);
    X[100] = 1;
    X[99] = X[101] = 0.5;
    X[105] = 0.01;
    X[104] = X[106] = 0.005;
    X[200] = 0.01;
    X[199] = X[201] = 0.005;
    RahmenSpitzen s;
    rahmenSpitzen(s, X.data(), M, 48000, 1.0, 64);
    ASSERT_EQ(s.freq.size(), 2u);
    EXPECT_NEAR(s.freq[0], 100 * 48000.0 / M, 48000.0 / M / 2);
    EXPECT_NEAR(s.freq[1], 200 * 48000.0 / M, 48000.0 / M / 2);
    std::vector<double> leise((size_t) M / 2 + 1, 1e-9);
    // The same result object is used again, so the two peaks found before must be gone.
    rahmenSpitzen(s, leise.data(), M, 48000, 1.0, 64);
    EXPECT_TRUE(s.freq.empty());

    struct Fall
    {
        const char* was;
        std::vector<double> freq, pegel;
        double erwartet;
    };
    // The partials 400 to 1000 are all multiples of 200, which is returned though no peak lies
    // there. A single sine has to give itself, not half its frequency, which would fit it as a
    // second harmonic; no peaks give 0.
    const Fall faelle[] = {
        {"harmonic series", {200, 400, 600, 800}, {1, 0.5, 0.3, 0.2}, 200},
        {"missing fundamental", {400, 600, 800, 1000}, {1, 0.8, 0.6, 0.4}, 200},
        {"single sine", {523.25}, {1}, 523.25},
        {"nothing", {}, {}, 0},
    };
    for (const auto& f : faelle)
    {
        RahmenSpitzen r{f.freq, f.pegel};
        EXPECT_NEAR(rahmenGrundton(r), f.erwartet, 1.0) << f.was;
    }
}
