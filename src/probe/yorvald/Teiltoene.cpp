/*
 * Moves the partials of a sound onto a scale in the spectrum. Peaks, frequencies and phases are
 * measured on the channel with the most energy, and the same shifts and rotations are applied to
 * the bins of all channels, so their relation holds. Frames must be handled in order, because each
 * partial takes its phase from the partial it continues in the frame before. What is not moved
 * stays in place, either as the unmoved share of a peak's region or scaled by rauschBehalten.
 */
#include "Teiltoene.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include "StftRahmen.h"

namespace yorvald
{
namespace
{
constexpr double pi = 3.14159265358979323846;

// fmod keeps the sign of its first argument, so a negative rest gets one more turn; the result
// lies in -pi up to but not including pi.
double umbrechenPi(double x)
{
    double y = std::fmod(x + pi, 2.0 * pi);
    if (y < 0) y += 2.0 * pi;
    return y - pi;
}

struct Teilton
{
    double frequenz, zielFrequenz, phase;
};
} // namespace

std::vector<double> aufSkalaRasten(const std::vector<double>& noten, double grundton, const std::vector<double>& stufenCent, double periode)
{
    std::vector<double> stufen;
    for (double c : stufenCent)
    {
        // Folds each step into one period, which must be above 0. With a period of 1200, a step of
        // 1200 becomes 0 and merges with an existing 0 below.
        double s = std::fmod(c, periode);
        if (s < 0) s += periode;
        stufen.push_back(s);
    }
    std::sort(stufen.begin(), stufen.end());
    stufen.erase(std::unique(stufen.begin(), stufen.end()), stufen.end());
    std::vector<double> aus(noten.size(), grundton);
    // Without steps, every note lands on grundton.
    if (stufen.empty()) return aus;
    for (std::size_t i = 0; i < noten.size(); ++i)
    {
        const double x = (noten[i] - grundton) * 100.0;
        const double q = std::floor(x / periode);
        double best = 0.0, abstand = INFINITY;
        // The neighbouring periods are needed near a period's edge. With grundton 60, steps 0, 400
        // and 700 and period 1200, note 71.8 gives x = 1180; step 700 is 480 away, but step 0 of
        // the next period only 20, so the result is 72.
        for (int j = -1; j <= 1; ++j)
            for (double s : stufen)
            {
                const double k = (q + j) * periode + s;
                // Candidates come in ascending order thanks to the sort, so the strict comparison
                // keeps the lower one on ties.
                if (std::fabs(k - x) < abstand) { abstand = std::fabs(k - x); best = k; }
            }
        aus[i] = grundton + best / 100.0;
    }
    return aus;
}

KanalListe teiltoeneVerschieben(const KanalListe& quelle, int rate, const SpektralAuftrag& auftrag, double halbtoene)
{
    if (quelle.empty()) return quelle;
    const bool einzeln = auftrag.einzelTeiltoene;
    const double anteil = std::clamp(auftrag.skalaAnteil, 0.0, 1.0);
    const double rausch = std::clamp(auftrag.rauschBehalten, 0.0, 1.0);
    const double attack = std::clamp(auftrag.attackGewicht, 0.0, 1.0);

    // Smallest power of two that spans at least 4096 samples at 24 kHz, about 171 ms, and never
    // under 4096. At 48000 Hz that is 8192, with bins of about 5.86 Hz.
    int N = 1;
    while (N < std::max(4096.0, rate * 4096.0 / 24000.0)) N <<= 1;
    const int hop = N / 8, halb = N / 2, B = halb + 1;
    const double binHz = (double) rate / N;
    StftRahmen stft(N, hop);
    std::vector<Spektrogramm> ein;
    for (const auto& k : quelle) ein.push_back(stft.analysieren(k));
    const std::size_t ref = energiereichsterKanal(ein);
    const std::size_t F = ein[0].size();
    const std::size_t C = ein.size();
    std::vector<Spektrogramm> aus(C, Spektrogramm(F, std::vector<Komplex>(B, Komplex(0.0, 0.0))));
    std::vector<std::vector<double>> betrag(F, std::vector<double>(B)), phase(F, std::vector<double>(B));
    for (std::size_t f = 0; f < F; ++f)
        for (int k = 0; k < B; ++k)
        {
            const Komplex x = ein[ref][f][(std::size_t) k];
            betrag[f][(std::size_t) k] = std::hypot(x.real(), x.imag());
            phase[f][(std::size_t) k] = std::atan2(x.imag(), x.real());
        }
    const double oben = std::min(0.46 * rate, 16000.0);
    std::vector<Teilton> vorher, jetzt;
    std::vector<char> gedeckt((std::size_t) B), genommen;
    for (std::size_t f = 0; f < F; ++f)
    {
        const auto& m = betrag[f];
        const double groesste = *std::max_element(m.begin(), m.end());
        std::vector<int> spitzen;
        // The frequency limits also keep k - 1 and k + 1 inside the spectrum for the interpolation
        // below.
        for (int k : spitzenFinden(m.data(), B, std::max(1e-8, 0.015 * groesste), 3))
            if (k * binHz >= 45.0 && k * binHz < oben) spitzen.push_back(k);
        if (spitzen.size() > 160)
        {
            std::vector<int> o = spitzen;
            // Keeps the 160 strongest peaks, then restores ascending order, which the region
            // borders further down rely on.
            std::stable_sort(o.begin(), o.end(), [&](int a, int b) { return m[(std::size_t) a] < m[(std::size_t) b]; });
            o.erase(o.begin(), o.end() - 160);
            std::sort(o.begin(), o.end());
            spitzen = o;
        }
        if (spitzen.empty())
        {
            for (std::size_t c = 0; c < C; ++c)
                for (int k = 0; k < B; ++k) aus[c][f][(std::size_t) k] = ein[c][f][(std::size_t) k] * rausch;
            // With no partial left to continue, peaks in the next frame start afresh with their
            // measured phase.
            vorher.clear();
            continue;
        }
        const std::size_t P = spitzen.size();
        std::vector<double> freq(P), amp(P);
        for (std::size_t i = 0; i < P; ++i)
        {
            const int k = spitzen[i];
            const double a = std::log(std::max(m[(std::size_t) k - 1], 1e-12));
            const double b = std::log(std::max(m[(std::size_t) k], 1e-12));
            const double c = std::log(std::max(m[(std::size_t) k + 1], 1e-12));
            // Vertex of the parabola through the three log magnitudes, in bins from k: values 1, 3
            // and 2 give 0.5 * (-1) / (-3), about 0.17 towards the higher side. The bound of -1e-9
            // prevents a division by zero on a flat top.
            const double d = std::clamp(0.5 * (a - c) / std::min(a - 2.0 * b + c, -1e-9), -0.5, 0.5);
            freq[i] = (k + d) * binHz;
            amp[i] = m[(std::size_t) k];
            if (f > 0)
            {
                const double w = 2.0 * pi * hop * k / N;
                // Deviation from the phase advance expected at the centre of bin k. With a hop of
                // N/8 it is unambiguous within 4 bins, and it replaces the parabola's estimate
                // only when the two agree to 0.75 bin.
                const double delta = umbrechenPi(phase[f][(std::size_t) k] - phase[f - 1][(std::size_t) k] - w);
                const double fpv = (delta + w) * rate / (hop * 2.0 * pi);
                if (std::fabs(fpv - freq[i]) < 0.75 * binHz) freq[i] = fpv;
            }
        }
        std::vector<int> wurzel(P);
        if (einzeln) std::iota(wurzel.begin(), wurzel.end(), 0);
        else wurzel = harmonischeFamilien(freq, amp);
        std::vector<double> p(P);
        // The root's pitch is taken after the transposition, so the snap applies to what will be
        // heard, and all members of a family get the same pull.
        for (std::size_t i = 0; i < P; ++i)
            p[i] = 12.0 * std::log2(freq[(std::size_t) wurzel[i]] / 440.0) + 69.0 + halbtoene;
        const auto s = aufSkalaRasten(p, auftrag.zielGrundton, auftrag.stufenCent, auftrag.periodeCent);
        std::fill(gedeckt.begin(), gedeckt.end(), 0);
        genommen.assign(vorher.size(), 0);
        jetzt.clear();
        for (std::size_t i = 0; i < P; ++i)
        {
            const int g = spitzen[i];
            // p already contains halbtoene, so s - p is the pull alone. With p = 60.3, s = 60,
            // anteil 0.5 and halbtoene 2 the shift is 1.85 semitones.
            const double sigma = (s[i] - p[i]) * anteil + halbtoene;
            const double ziel = freq[i] * std::pow(2.0, sigma / 12.0);
            int treffer = -1;
            double abstand = INFINITY;
            // Finds the nearest free partial of the previous frame by source frequency, since
            // targets may jump between scale steps. Peaks choose from low to high, and one old
            // partial can be continued only once.
            for (std::size_t r = 0; r < vorher.size(); ++r)
            {
                if (genommen[r]) continue;
                const double d = std::fabs(1200.0 * std::log2(freq[i] / vorher[r].frequenz));
                if (d < abstand) { abstand = d; treffer = (int) r; }
            }
            double theta;
            bool fortgesetzt = false;
            if (treffer >= 0 && abstand < 100.0)
            {
                genommen[(std::size_t) treffer] = 1;
                // Advances the phase by one hop at the mean of the old and new target frequency,
                // so a gliding partial stays continuous.
                theta = vorher[(std::size_t) treffer].phase + (ziel + vorher[(std::size_t) treffer].zielFrequenz) * pi * hop / rate;
                fortgesetzt = true;
            }
            else
                theta = phase[f][(std::size_t) g];
            // Stored before the weight is tested, so a partial that is too weak to be moved in
            // this frame can still be continued in the next.
            jetzt.push_back({ freq[i], ziel, theta });
            double alpha = 1.0;
            // The second difference of the phase is near 0 for a steady tone, giving alpha 1; a
            // deviation of 1.6 radians or more gives 0. The first two frames lack the history and
            // count as steady.
            if (f >= 2)
                alpha = std::clamp(1.0 - std::fabs(umbrechenPi(phase[f][(std::size_t) g] - 2.0 * phase[f - 1][(std::size_t) g] + phase[f - 2][(std::size_t) g])) / 1.6, 0.0, 1.0);
            const int von0 = std::max(1, g - 4), bis0 = std::min(g + 5, halb);
            double logSumme = 0.0, summe = 0.0;
            for (int h = von0; h < bis0; ++h)
            {
                logSumme += std::log(std::max(1e-12, m[(std::size_t) h]));
                summe += m[(std::size_t) h];
            }
            const int zahl = std::max(1, bis0 - von0);
            // Geometric over arithmetic mean of the region: near 1 for flat noise, small for a
            // sharp peak. The next line turns 0.45 or less into full weight and 0.9 or more into
            // none; 0.675 gives 0.5.
            const double flach = std::exp(logSumme / zahl) / std::max(1e-12, summe / zahl);
            const double tau = std::clamp((0.9 - flach) / 0.45, 0.0, 1.0);
            // attack sets how far an unsteady phase lowers the weight; at 0 only the flatness
            // counts.
            const double w = (1.0 - (1.0 - alpha) * attack) * tau;
            // These bins stay uncovered unless another peak claims them, so the last pass treats
            // them as noise.
            if (w < 0.01) continue;
            int von = von0, bis = bis0;
            // Neighbouring regions meet halfway without overlap: for peaks at 100 and 104 the
            // lower one ends with bin 102 and the upper one begins at 103.
            if (i > 0) von = std::max(von, (g + spitzen[i - 1]) / 2 + 1);
            if (i + 1 < P) bis = std::min(bis, (g + spitzen[i + 1]) / 2 + 1);
            // A new partial starts at its measured phase and is not rotated.
            const double r = fortgesetzt ? theta - phase[f][(std::size_t) g] : 0.0;
            const Komplex dreh(std::cos(r), std::sin(r));
            const double db = (ziel - freq[i]) / binHz;
            for (int h = von; h < bis; ++h)
            {
                // A target between two bins is shared linearly: 101.25 puts 0.75 into bin 101 and
                // 0.25 into 102. Parts that would land outside bins 1 to halb - 1 are dropped.
                const double d = h + db;
                const long d0 = (long) std::floor(d);
                const double lam = d - (double) d0;
                for (std::size_t c = 0; c < C; ++c)
                {
                    const Komplex Y = w * ein[c][f][(std::size_t) h] * dreh;
                    if (d0 >= 1 && d0 < halb) aus[c][f][(std::size_t) d0] += (1.0 - lam) * Y;
                    if (d0 >= 0 && d0 + 1 < halb) aus[c][f][(std::size_t) d0 + 1] += lam * Y;
                }
            }
            // The share 1 - w stays where it was, unrotated, so moved and unmoved parts add up to
            // the region's full weight.
            for (int h = von; h < bis; ++h)
            {
                gedeckt[(std::size_t) h] = 1;
                for (std::size_t c = 0; c < C; ++c) aus[c][f][(std::size_t) h] += (1.0 - w) * ein[c][f][(std::size_t) h];
            }
        }
        for (int k = 0; k < B; ++k)
            if (!gedeckt[(std::size_t) k])
                for (std::size_t c = 0; c < C; ++c) aus[c][f][(std::size_t) k] += rausch * ein[c][f][(std::size_t) k];
        // Hands this frame's partials to the next one; the old list is cleared before reuse.
        vorher.swap(jetzt);
    }
    KanalListe ergebnis;
    const int laenge = (int) quelle[0].size();
    for (std::size_t c = 0; c < C; ++c) ergebnis.push_back(stft.synthetisieren(aus[c], laenge));
    return ergebnis;
}

} // namespace yorvald
