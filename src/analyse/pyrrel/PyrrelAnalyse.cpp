// A sample becomes a source: resampled, normalised, its onset and attack cut out, its
// fundamental found, a smoothed envelope taken from the cepstrum and eight snapshots of
// the partials measured across the sound.
#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <vector>

#include "PyrrelFft.h"
#include "PyrrelFilter.h"
#include "PyrrelQuelle.h"

namespace vyxpyrrel
{

// Harmonic numbers run without gaps from 2 to 42, then spread out up to 162. The fundamental
// itself has no entry.
const int obertonNummern[partialZahl] = {
    2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23,
    24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 44, 46, 48,
    50, 53, 56, 59, 62, 66, 70, 74, 78, 83, 88, 94, 100, 107, 114, 122, 130, 140, 150, 162};

// Equal ratios from 60 Hz at b = 0 to 14000 Hz at b = 31.
double bandFrequenz(int b) { return 60.0 * std::pow(233.33333, b / 31.0); }

void PyrrelQuelle::setzeName(const std::string& n)
{
    // A longer name is cut at nameMax bytes; name needs one more byte for the closing zero.
    const size_t l = std::min(n.size(), (size_t) nameMax);
    std::memcpy(name, n.data(), l);
    name[l] = 0;
}

// Keeps printable ASCII except quote, semicolon, equals sign and backslash, in upper case. The
// limit counts kept characters, not read ones: "a=b;c" with a limit of 3 gives "ABC".
std::string nameFiltern(const std::string& roh, size_t laenge)
{
    std::string aus;
    for (unsigned char c : roh)
    {
        if (aus.size() >= laenge) break;
        if (c < 32 || c > 126 || c == '"' || c == ';' || c == '=' || c == '\\') continue;
        aus += (char) std::toupper(c);
    }
    return aus;
}

namespace
{
constexpr int N = 2048;
// One bin is 23.4375 Hz wide.
constexpr double binBreite = 48000.0 / N;
using C = std::complex<float>;

// One Hann-weighted frame of 2048 samples from a, magnitudes of bins 0..1023.
void rahmenSpektrum(const PyrrelFft& fft, const std::vector<float>& s, long a, std::vector<C>& arbeit,
                    const std::vector<float>& fenster, float* m)
{
    const long L = (long) s.size();
    // Positions past the end repeat the last sample, so a frame may overrun s; a itself must not
    // be negative.
    for (int i = 0; i < N; ++i) arbeit[(size_t) i] = C(s[(size_t) std::min(a + i, L - 1)] * fenster[(size_t) i], 0.0f);
    fft.komplex(arbeit.data(), N, false);
    for (int k = 0; k < N / 2; ++k) m[k] = std::abs(arbeit[(size_t) k]);
}
} // namespace

// Returns false only when stopped through abbruch; q is then partly filled and must not be used.
// Input that is missing, too short or of too low a rate returns true with a valid source holding a
// flat envelope.
bool quelleAnalysieren(PyrrelQuelle& q, const float* x, long anzahl, double rate, const std::string& name,
                       const std::atomic<bool>* abbruch)
{
    auto abgebrochen = [abbruch] { return abbruch && abbruch->load(std::memory_order_relaxed); };
    q = PyrrelQuelle();
    q.gueltig = true;
    q.setzeName(name.empty() ? "USER" : name);
    for (float& b : q.huelle) b = 0.85f;
    // The negated comparison also catches a rate that is not a number.
    if (!x || anzahl < 64 || !(rate > 1000.0)) return true;

    // At most the first three seconds are used. The resampled length is at least one frame: 100
    // samples at 48000 Hz still give 2048, the rest holding the last input sample.
    const long n = std::min((long) std::floor(3.0 * rate), anzahl);
    const long L = std::max<long>(N, (long) std::floor(n * 48000.0 / rate));
    // A non-finite input sample counts as silence.
    auto wert = [x](long i) { return std::isfinite(x[i]) ? x[i] : 0.0f; };
    std::vector<float> s((size_t) L);
    for (long i = 0; i < L; ++i)
    {
        const double p = i * rate / 48000.0;
        const long k = std::min((long) std::floor(p), n - 1);
        const double frac = std::clamp(p - (double) k, 0.0, 1.0);
        s[(size_t) i] = (float) (wert(k) + (wert(std::min(k + 1, n - 1)) - wert(k)) * frac);
    }
    float spitze = 0;
    for (float v : s) spitze = std::max(spitze, std::abs(v));
    // Brings the peak to 0.9; the floor avoids a division by zero for silence and limits the gain
    // to 90000.
    const float norm = 0.9f / std::max(1e-5f, spitze);
    for (float& v : s) v *= norm;

    // The onset is the first sample above 0.08 within the first half second, moved back 24 samples
    // to keep its rise. It stays 0 when none is found.
    long einsatz = 0;
    for (long i = 0; i < std::min(L - 1024, 24000L); ++i)
        if (std::abs(s[(size_t) i]) > 0.08f)
        {
            einsatz = std::max(i - 24, 0L);
            break;
        }

    Svf hp;
    for (int i = 0; i < anschlagLaenge; ++i)
    {
        const float y = svfHochpass(hp, s[(size_t) std::min(L - 1, einsatz + i)], 125.0f, 0.707f);
        // The cut fades in over 12 samples and out from sample 768, reaching half at 896, so it
        // starts and ends without a click.
        double w = 1.0;
        if (i < 12) w = (1.0 - std::cos(M_PI * i / 12.0)) * 0.5;
        else if (i > 768) w = (1.0 + std::cos(M_PI * (i - 768) / 256.0)) * 0.5;
        q.anschlag[i] = (float) (y * w);
    }

    PyrrelFft fft;
    std::vector<C> arbeit(N);
    std::vector<float> fenster(N);
    for (int i = 0; i < N; ++i) fenster[(size_t) i] = (float) ((1.0 - std::cos(2.0 * M_PI * i / (N - 1))) * 0.5);
    std::vector<float> m(N / 2);

    // Fundamental: the bin whose second and third harmonics agree best.
    const long a = std::min(std::max(L - N, 0L), einsatz + 512);
    rahmenSpektrum(fft, s, a, arbeit, fenster, m.data());
    // Kept as a copy because arbeit is overwritten by the cepstrum below.
    std::vector<C> spektrum = arbeit;
    int best = 4;
    double bestWert = 0;
    // Candidates span 46.875 to 656.25 Hz. The added 0.4 lets a fundamental with weak harmonics
    // still score; in silence bin 4 remains.
    for (int k = 2; k <= 28; ++k)
    {
        const double w = m[(size_t) k] * (m[(size_t) (2 * k)] + 0.4) * (m[(size_t) (3 * k)] + 0.4);
        if (w > bestWert)
        {
            bestWert = w;
            best = k;
        }
    }
    double kf = best;
    if (best > 1 && best < 1023)
    {
        // A parabola through the peak and its neighbours refines the bin: magnitudes 2, 4, 3
        // around bin 10 give d = -3 and a shift of 0.167, so about 238.3 Hz. A nearly flat top
        // gets no shift.
        const double d = m[(size_t) best - 1] - 2.0 * m[(size_t) best] + m[(size_t) best + 1];
        if (std::abs(d) > 1e-6) kf += std::clamp(0.5 * (m[(size_t) best - 1] - m[(size_t) best + 1]) / d, -0.45, 0.45);
    }
    q.f0Hz = (float) std::clamp(kf * binBreite, 45.0, 600.0);
    if (abgebrochen()) return false;

    // Envelope: the log spectrum smoothed through a short lifter of its cepstrum.
    for (int k = 0; k < N; ++k) arbeit[(size_t) k] = C(std::log(std::abs(spektrum[(size_t) k]) + 1e-4f), 0.0f);
    fft.komplex(arbeit.data(), N, true);
    for (int k = 1; k < N / 2; ++k)
    {
        // Coefficients fade to zero at 26, with 0.5 at 13, which removes fine harmonic ripple. The
        // mirrored half takes the same weight so that the transform back stays real; coefficient 0
        // keeps the mean level.
        const float w = k < 26 ? (float) ((1.0 + std::cos(M_PI * k / 26.0)) * 0.5) : 0.0f;
        arbeit[(size_t) k] *= w;
        arbeit[(size_t) (N - k)] *= w;
    }
    arbeit[N / 2] = 0;
    fft.komplex(arbeit.data(), N, false);
    double v[baenderZahl], mittel = 0;
    for (int b = 0; b < baenderZahl; ++b)
    {
        // The upper limit keeps bin i + 1 inside the lower half of the spectrum.
        const double p = std::clamp(bandFrequenz(b) / binBreite, 1.0, 1022.0);
        const int i = (int) std::floor(p);
        v[b] = arbeit[(size_t) i].real() + (p - i) * (arbeit[(size_t) i + 1].real() - arbeit[(size_t) i].real());
        mittel += v[b];
    }
    mittel /= baenderZahl;
    // Taking off the mean makes the envelope independent of loudness: a band at the mean gets 1.0,
    // and one about 1.15 above it reaches the 1.95 limit.
    for (int b = 0; b < baenderZahl; ++b)
        q.huelle[b] = (float) std::clamp(std::exp(std::clamp(0.58 * (v[b] - mittel), -1.6, 1.5)), 0.18, 1.95);

    // Snapshots: the partials' peaks near their expected bins, energy-normalised.
    const long schritt = std::max(1L, L - einsatz - N);
    double versatz[partialZahl] = {};
    for (int r = 0; r < rahmenZahl; ++r)
    {
        if (abgebrochen()) return false;
        // Frames spread evenly from the onset; r = 7 begins at L - N when the sound is long
        // enough. In a shorter one they nearly coincide.
        rahmenSpektrum(fft, s, einsatz + (r * schritt) / 7, arbeit, fenster, m.data());
        double E = 0;
        float amp[partialZahl];
        for (int j = 0; j < partialZahl; ++j)
        {
            const int h = obertonNummern[j];
            const double e = h * (double) q.f0Hz / binBreite;
            // A partial above the usable bins gets a fixed falloff by its number and adds nothing
            // to the energy or the offset.
            if (e >= 1021)
            {
                amp[j] = (float) (0.22 / std::pow((double) h, 0.78));
                continue;
            }
            // The peak is sought within 8 percent of the expected bin: e = 10 searches bins 9 to
            // 11.
            const int von = std::max(1, (int) std::floor(0.92 * e)), bis = std::min(1022, (int) std::ceil(1.08 * e));
            int fund = (int) std::lround(e);
            float groesst = 0;
            for (int k = von; k <= bis; ++k)
                if (m[(size_t) k] > groesst)
                {
                    groesst = m[(size_t) k];
                    fund = k;
                }
            amp[j] = groesst;
            E += (double) groesst * groesst;
            // The offset is relative to the expected bin: a peak at 41 for e = 40 adds 0.025.
            versatz[j] += std::clamp((fund - e) / std::max(e, 1.0), -0.05, 0.05);
        }
        const double skala = 1.0 / std::sqrt(1e-5 + E);
        for (int j = 0; j < partialZahl; ++j) q.rahmen[r][j] = (float) std::clamp(amp[j] * skala, 0.002, 1.0);
    }
    // The mean over the eight frames; a partial that was not measured keeps 0.
    for (int j = 0; j < partialZahl; ++j) q.partialVersatz[j] = (float) (versatz[j] / 8.0);
    return true;
}

} // namespace vyxpyrrel
