/*
 * Stretches sound in time with a phase vocoder and transposes by stretching and then resampling by
 * the same factor. The output phases are accumulated once, on the channel with the most energy;
 * every channel is then rebuilt from its own magnitudes, those shared phases and its own phase
 * offset to that channel. This is what keeps the stereo image together.
 */
#include "Strecken.h"

#include <cmath>
#include "StftRahmen.h"
#include "Tonhoehe.h"

namespace yorvald
{
namespace
{
constexpr double pi = 3.14159265358979323846;

// Takes off the nearest whole number of turns, so 5.0 becomes about -1.283.
double umbrechen(double x) { return x - 2.0 * pi * (double) rundeGerade(x / (2.0 * pi)); }

Komplex polar(double m, double w) { return Komplex(m * std::cos(w), m * std::sin(w)); }
} // namespace

KanalListe zeitStrecken(const KanalListe& ein, double a)
{
    if (std::fabs(a - 1.0) < 1e-12 || ein.empty()) return ein;
    constexpr int N = 2048, hop = 256, B = N / 2 + 1;
    StftRahmen stft(N, hop);
    std::vector<Spektrogramm> ana;
    for (const auto& k : ein) ana.push_back(stft.analysieren(k));
    const long F = (long) ana[0].size();
    const std::size_t ref = energiereichsterKanal(ana);
    // Counts the output frames j with j * a < F: for F = 10 and a = 3 that is 4, reading at 0, 3,
    // 6 and 9. The 1e-12 keeps a rounding error from adding a frame, and the next line drops a
    // last one that would still start at or past F.
    long E = (long) std::ceil((double) F / a - 1e-12);
    if ((double) (E - 1) * a >= (double) F) --E;
    E = std::max(E, 0L);
    std::vector<double> omega(B), psi(B);
    for (int k = 0; k < B; ++k)
    {
        // Phase by which the centre of bin k turns in one hop, here k * pi / 4.
        omega[(std::size_t) k] = 2.0 * pi * hop * k / N;
        psi[(std::size_t) k] = std::arg(ana[ref][0][(std::size_t) k]);
    }
    const Komplex null(0.0, 0.0);
    std::vector<std::vector<double>> theta((std::size_t) E, std::vector<double>(B));
    for (long j = 0; j < E; ++j)
    {
        const double t = j * a;
        const long u = (long) std::floor(t);
        const double lam = t - (double) u;
        for (int k = 0; k < B; ++k)
        {
            const Komplex xu = u < F ? ana[ref][(std::size_t) u][(std::size_t) k] : null;
            // Frames past the end count as silence here, while the channel loop below repeats the
            // last frame.
            const Komplex xv = u + 1 < F ? ana[ref][(std::size_t) u + 1][(std::size_t) k] : null;
            const double mu = (1.0 - lam) * std::abs(xu) + lam * std::abs(xv);
            // The phase is stored before psi moves on, so output frame 0 keeps the measured phases
            // of input frame 0.
            theta[(std::size_t) j][(std::size_t) k] = mu == 0.0 ? 0.0 : std::arg(polar(mu, psi[(std::size_t) k]));
            // Output frames lie one hop apart whatever a is, so psi grows by the phase measured
            // over one whole input hop, not over a hops. Wrapping only the deviation from omega
            // yields the bin's true advance.
            psi[(std::size_t) k] += omega[(std::size_t) k] + umbrechen(std::arg(xv) - std::arg(xu) - omega[(std::size_t) k]);
        }
    }
    const int laenge = (int) rundeGerade((double) ein[0].size() / a);
    KanalListe aus;
    for (std::size_t c = 0; c < ein.size(); ++c)
    {
        Spektrogramm s((std::size_t) E, std::vector<Komplex>(B));
        for (long j = 0; j < E; ++j)
        {
            const double t = j * a;
            const long u = std::min(F - 1, (long) t);
            const double lam = t - (double) u;
            const long u2 = std::min(F - 1, u + 1);
            for (int k = 0; k < B; ++k)
            {
                const Komplex A = ana[ref][(std::size_t) u][(std::size_t) k], Bv = ana[ref][(std::size_t) u2][(std::size_t) k];
                const Komplex P = ana[c][(std::size_t) u][(std::size_t) k], Q = ana[c][(std::size_t) u2][(std::size_t) k];
                // Phase offset of this channel to the reference at both frames; for the reference
                // itself it is 0.
                const double b0 = std::arg(P * std::conj(A)), b1 = std::arg(Q * std::conj(Bv));
                // Goes the short way round the circle: from 3 to -3 the step is about 0.283, not
                // -6.
                const double d = std::atan2(std::sin(b1 - b0), std::cos(b1 - b0));
                const double m = (1.0 - lam) * std::abs(P) + lam * std::abs(Q);
                s[(std::size_t) j][(std::size_t) k] = std::isfinite(m) ? polar(m, b0 + lam * d + theta[(std::size_t) j][(std::size_t) k]) : null;
            }
        }
        aus.push_back(stft.synthetisieren(s, laenge));
    }
    return aus;
}

KanalListe transponieren(const KanalListe& ein, double halbtoene)
{
    if (std::fabs(halbtoene) < 0.001 || ein.empty()) return ein;
    // For 12 semitones a is 0.5: the stretch doubles the length, and resampling by 0.5 halves it
    // again and raises the pitch an octave.
    const double a = std::pow(2.0, -halbtoene / 12.0);
    const KanalListe s = zeitStrecken(ein, a);
    KanalListe aus;
    for (const auto& k : s)
    {
        auto r = neuAbtasten(k, a);
        // Both steps round their lengths, so the result is cut or padded with zeros to the input's
        // length.
        r.resize(ein[0].size(), 0.0);
        aus.push_back(std::move(r));
    }
    return aus;
}

} // namespace yorvald
