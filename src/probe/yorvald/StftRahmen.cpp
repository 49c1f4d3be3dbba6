/*
 * Cuts one channel into windowed spectra and builds a signal back from such frames. Both
 * directions use the same window and the same N/2 offset, so frame d stays centred on sample d *
 * hop, and a caller may change the bins in between. Synthesis divides by the window weight that
 * really fell on a sample, so it needs no fixed overlap factor.
 */
#include "StftRahmen.h"

#include <cfloat>
#include <cmath>

namespace yorvald
{

StftRahmen::StftRahmen(int groesse, int h) : N(groesse), hop(h), fenster((std::size_t) groesse), fft((std::size_t) groesse)
{
    // Dividing by N rather than N - 1 makes the window periodic: entry 0 is 0 and the peak of 1
    // lies at N/2.
    for (int j = 0; j < N; ++j)
        fenster[(std::size_t) j] = 0.5 - 0.5 * std::cos(2.0 * 3.14159265358979323846 * j / N);
}

Spektrogramm StftRahmen::analysieren(const std::vector<double>& signal) const
{
    const long len = (long) signal.size();
    // With 1000 samples and a hop of 256 this gives 4 frames, centred on 0, 256, 512 and 768. An
    // empty signal still gives one frame of zeros, so callers may read frame 0.
    const long F = len / hop + 1;
    Spektrogramm aus((std::size_t) F);
    std::vector<double> puffer((std::size_t) N);
    for (long d = 0; d < F; ++d)
    {
        const long anfang = d * hop - N / 2;
        for (int j = 0; j < N; ++j)
        {
            const long t = anfang + j;
            puffer[(std::size_t) j] = (t >= 0 && t < len ? signal[(std::size_t) t] : 0.0) * fenster[(std::size_t) j];
        }
        aus[(std::size_t) d].resize((std::size_t) (N / 2 + 1));
        fft.vorwaerts(puffer.data(), aus[(std::size_t) d].data());
    }
    return aus;
}

std::vector<double> StftRahmen::synthetisieren(const Spektrogramm& rahmen, int laenge) const
{
    std::vector<double> ergebnis((std::size_t) std::max(laenge, 0), 0.0);
    const long F = (long) rahmen.size();
    if (F == 0) return ergebnis;
    const long total = (F - 1) * hop + N;
    std::vector<double> summe((std::size_t) total, 0.0), gewicht((std::size_t) total, 0.0);
    std::vector<double> x((std::size_t) N);
    for (long i = 0; i < F; ++i)
    {
        fft.rueckwaerts(rahmen[(std::size_t) i].data(), x.data());
        for (int k = 0; k < N; ++k)
        {
            const double w = fenster[(std::size_t) k];
            summe[(std::size_t) (i * hop + k)] += w * x[(std::size_t) k];
            gewicht[(std::size_t) (i * hop + k)] += w * w;
        }
    }
    // The window starts at 0, so the very first position has no weight; it keeps its sum instead
    // of being divided by zero.
    for (long j = 0; j < total; ++j)
        if (gewicht[(std::size_t) j] > DBL_MIN) summe[(std::size_t) j] /= gewicht[(std::size_t) j];
    // Skips the N/2 samples that lie before the signal's start. Output beyond the last frame stays
    // 0.
    for (long i = 0; i < laenge && i + N / 2 < total; ++i)
        ergebnis[(std::size_t) i] = summe[(std::size_t) (i + N / 2)];
    return ergebnis;
}

std::size_t energiereichsterKanal(const std::vector<Spektrogramm>& s)
{
    std::size_t best = 0;
    // Starting below zero lets a silent first channel win, and an empty list returns index 0,
    // which the caller must not use.
    double e = -1.0;
    for (std::size_t c = 0; c < s.size(); ++c)
    {
        double summe = 0.0;
        for (const auto& r : s[c])
            for (const auto& b : r) summe += std::norm(b);
        if (summe > e) { e = summe; best = c; }
    }
    return best;
}

} // namespace yorvald
