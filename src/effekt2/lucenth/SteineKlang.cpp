// Chord, spread and formant stones.
#include "Steine.h"
#include <algorithm>
#include <cmath>

namespace lucenth
{

namespace
{
struct Ton
{
    // Steps count on a seven-step scale and are used when the chord walks along the scale; cent is
    // the fixed interval used otherwise.
    int stufe;
    float cent;
};
struct Form
{
    int zahl;
    Ton toene[3];
};
constexpr Form akkordFormen[7] = {
    {1, {{-7, -1200.0f}}},
    {1, {{4, 702.0f}}},
    {2, {{2, 386.0f}, {4, 702.0f}}},
    {3, {{2, 386.0f}, {4, 702.0f}, {7, 1200.0f}}},
    {3, {{3, 498.0f}, {4, 702.0f}, {-7, -1200.0f}}},
    {3, {{3, 498.0f}, {6, 996.0f}, {9, 1494.0f}}},
    {3, {{-7, -1200.0f}, {7, 1200.0f}, {14, 2400.0f}}},
};
constexpr float panLage[3] = {-1.0f, 1.0f, -0.5f};

// Nearest index of f in the sorted list on a logarithmic axis (ties go up); -1 without a list.
int naechsteStufe(const float* hz, int zahl, float f)
{
    if (!hz || zahl <= 0) return -1;
    if (f <= hz[0]) return 0;
    if (f >= hz[zahl - 1]) return zahl - 1;
    int lo = 0, hi = zahl - 1;
    while (hi - lo > 1)
    {
        const int mid = (lo + hi) / 2;
        if (f < hz[mid]) hi = mid;
        else lo = mid;
    }
    // Comparing ratios equals comparing log distances. Between 100 and 200 Hz the border is 141.4
    // Hz, so 150 Hz goes to 200.
    return hz[hi] / f > f / hz[lo] ? lo : hi;
}
} // namespace

// Adds up to three transposed copies of every audible bin to the original. The voices' intervals,
// detune and pan gains are worked out first; each bin is then moved by its own frequency and
// collected in ablage, which replaces the spectrum at the end.
void SteinChord::rechne(Spektrum& s, float a, float b, float c)
{
    if (!ablage.bereit(s.binZahl) || !s.betrag || !s.frequenz || !s.umfeld || s.binZahl < 1) return;
    a = klemme01(a); b = klemme01(b); c = klemme01(c);
    const Umfeld& u = *s.umfeld;
    const int n = s.binZahl;
    // Eight equal ranges of a: 0 to 6 pick a row of akkordFormen, 7 takes the intervals from the
    // surrounding chord. a = 1 would give 8 and is held at 7.
    const int form = std::min(7, (int) (a * 8.0f));
    Ton toene[3];
    int zahl = 0;
    bool skalaModus = false;
    if (form < 7)
    {
        zahl = akkordFormen[form].zahl;
        std::copy(akkordFormen[form].toene, akkordFormen[form].toene + zahl, toene);
        skalaModus = u.skalaGesetzt && u.stufenZahl >= 5 && u.stufenZahl <= 9 && u.skalaHz && u.skalaHzZahl >= 1;
    }
    else
    {
        for (int k = 1; k < u.akkordZahl && k < 8 && zahl < 3; ++k)
        {
            float iv = 1200.0f * std::log2(u.akkordHz[k] / u.akkordHz[0]);
            // An infinite interval would never leave the loop below.
            if (!std::isfinite(iv)) continue;
            while (iv >= 2400.0f) iv -= 1200.0f;
            // Notes at or under the first one go up an octave, so a unison of 0 becomes 1200 cents
            // and does not double the original. Notes two octaves or more above come down: 2800
            // becomes 1600.
            if (iv < 1.0f) iv += 1200.0f;
            toene[zahl++] = {0, iv};
        }
        // With no usable second note the chord becomes a single octave above.
        if (u.akkordZahl < 2 || zahl == 0)
        {
            toene[0] = {0, 1200.0f};
            zahl = 1;
        }
    }
    float verh[3], verstimmung[3], gain[3];
    int schritt[3];
    // Keeps the summed power of original and voices about constant: three voices at b = 1 give 1 /
    // sqrt(4) = 0.5 for each part.
    const float norm = 1.0f / std::sqrt(1.0f + b * b * (float) zahl);
    // The phase of a 0.3 Hz modulation, taken from the frame number, so both channels get the same
    // detune in a frame.
    const float t = (float) u.rahmenNummer * s.hopSekunden * 1.8849557f;
    for (int v = 0; v < zahl; ++v)
    {
        verh[v] = std::exp2(toene[v].cent / 1200.0f);
        // Rescales the step to the scale's real size: step 4 in a five-step scale is 2.86, rounded
        // to 3.
        schritt[v] = (int) std::round((float) toene[v].stufe * (float) u.stufenZahl / 7.0f);
        const float vz = (v % 2 == 0) ? 1.0f : -1.0f;
        const float lfo = 1.0f + 0.4f * std::sin(2.1f * (float) v + t);
        const float tiefe = v == 2 ? 0.6f : 1.0f;
        verstimmung[v] = std::exp2(vz * c * 12.0f * lfo * tiefe / 1200.0f);
        // Equal-power pan; the factor sqrt(2) makes a centred voice 1.0 per channel. With c = 1
        // and lage -1 the left gets 1.41 and the right 0.
        const float winkel = (c * panLage[v] + 1.0f) * 3.1415927f * 0.25f;
        gain[v] = (s.kanal == 0 ? std::cos(winkel) : std::sin(winkel)) * 1.4142136f * norm * b;
    }
    float spitze = 0.0f;
    for (int k = 0; k < n; ++k) spitze = std::max(spitze, s.betrag[k]);
    ablage.nullen(n);
    auto lege = [&](int j, float m, float f) {
        // Drops whatever would land on the lowest bin, the highest one or outside the spectrum.
        if (j >= 1 && j <= n - 2) ablage.ablegen(j, m, f, n);
    };
    const float untenBin = 20.0f / s.binHz, obenBin = 23520.0f / s.binHz;
    for (int i = 0; i < n; ++i)
    {
        // Skips bins 120 dB under the peak; written as a negation so that NaN and an all-zero
        // spectrum are skipped too.
        if (!(s.betrag[i] > spitze * 1e-6f)) continue;
        float f = s.frequenz[i];
        // Frequencies are counted in bins, so the bin's own index is the neutral replacement.
        if (!std::isfinite(f) || f < 0.0f) f = (float) i;
        lege(i, s.betrag[i] * norm, f);
        if (zahl == 0 || b < 0.0001f || f * s.binHz < 20.0f) continue;
        const int j = naechsteStufe(u.skalaHz, u.skalaHzZahl, f * s.binHz);
        for (int v = 0; v < zahl; ++v)
        {
            float r;
            if (j < 0) r = verh[v];
            else if (skalaModus)
            {
                // Walks along the scale list; a voice that leaves either end is left out for this
                // bin.
                const int z = j + schritt[v];
                if (z < 0 || z >= u.skalaHzZahl) continue;
                r = u.skalaHz[z] / u.skalaHz[j];
            }
            else
            {
                // Snaps the fixed interval to the nearest scale tone. The ratio is taken between
                // scale tones, so the partial keeps its own offset from the scale.
                const int z = naechsteStufe(u.skalaHz, u.skalaHzZahl, u.skalaHz[j] * verh[v]);
                r = u.skalaHz[z] / u.skalaHz[j];
            }
            const float g = r * f * verstimmung[v];
            if (!(g > untenBin && g < obenBin)) continue;
            // Moves the bin by the frequency difference instead of scaling its index. Bin 10 with
            // f = 10.2 and ratio 1.5 gives g = 15.3 and p = 15.1.
            const float p = (float) i + (g - f);
            const float k0 = std::floor(p), fr = p - k0;
            // Square-root weights split the power over two bins: at p = 15.1, bin 15 gets 0.949
            // and bin 16 gets 0.316, whose squares add to 1.
            const float w0 = std::sqrt(1.0f - fr), w1 = std::sqrt(fr);
            if (w0 > 0.0f) lege((int) k0, w0 * s.betrag[i] * gain[v], g);
            if (w1 > 0.0f) lege((int) k0 + 1, w1 * s.betrag[i] * gain[v], g);
        }
    }
    ablage.ausgeben(s);
}

void SteinSpread::vorbereiten()
{
    zufallBin.assign(maxBins, 0.0f);
    zufallBand.assign(32, 0.0f);
    // The fixed, nonzero seed gives the same random positions on every preparation; a zero would
    // keep this generator at zero.
    uint32_t x = 1592594996u;
    auto naechste = [&] {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        return (float) (x >> 8) * (1.0f / 16777216.0f);
    };
    for (auto& v : zufallBin) v = naechste();
    for (auto& v : zufallBand) v = naechste();
    zone.assign(maxBins, 0);
    lage.assign(maxBins, 0.0f);
    verstaerkung[0].assign(maxBins, 1.0f);
    verstaerkung[1].assign(maxBins, 1.0f);
    leeren();
}

void SteinSpread::leeren()
{
    rahmenAlt = -1;
    binZahlAlt = 0;
    phi = 0.0;
    positionAlt = 0.0;
    positionGueltig = false;
}

// Fills the gain pair of each bin from two neighbouring patterns blended by b. b = 0.5 gives s =
// 1.5, so patterns 1 and 2 mix half and half; b = 1 reaches pattern 3 in full.
void SteinSpread::verstaerkungen(float a, float b)
{
    const float s = 3.0f * b;
    const int muster = std::min(2, (int) s);
    const float t = s - (float) muster;
    const float w = (3.0f - 2.0f * t) * t * t;
    // Reaches 2 at a = 1, where the clamp below pushes much of the pattern to the outer edges.
    const float menge = a * (a + 1.0f);
    const float q = (float) phi;
    constexpr float zweiPi = 6.2831855f;
    auto wert = [&](int m, int k) -> float {
        switch (m)
        {
            case 0: return std::sin(zweiPi * (q + zufallBin[(size_t) k]));
            case 1: return std::sin(zweiPi * (q + zufallBand[(size_t) zone[(size_t) k]]));
            case 2: return -std::cos(3.1415927f * lage[(size_t) k] + zweiPi * q);
            default: return std::clamp(2.0f * std::sin(zweiPi * ((float) k * 0.125f + q)), -1.0f, 1.0f);
        }
    };
    for (int k = 0; k < binZahlAlt; ++k)
    {
        float v = wert(muster, k);
        if (w > 0.0001f) v += (wert(muster + 1, k) - v) * w;
        const float p = std::clamp(v * menge, -1.0f, 1.0f);
        // Equal-power law: the squares of both gains add to 2, and the centre gives 1.0 on each
        // side.
        const float winkel = (p + 1.0f) * 0.7853982f;
        verstaerkung[0][(size_t) k] = std::cos(winkel) * 1.4142135f;
        verstaerkung[1][(size_t) k] = std::sin(winkel) * 1.4142135f;
    }
}

// Recomputes the gains at most once per frame number and bin count, so the second channel of a
// frame reuses the pair made for the first.
void SteinSpread::rechne(Spektrum& s, float a, float b, float c)
{
    if (verstaerkung[0].empty() || s.binZahl < 2 || s.binZahl > maxBins || !s.betrag) return;
    a = klemme01(a); b = klemme01(b); c = klemme01(c);
    if (a <= 0.0001f) return;
    const int n = s.binZahl;
    const int64_t nr = s.umfeld ? (int64_t) s.umfeld->rahmenNummer : 0;
    bool neu = false;
    if (n != binZahlAlt)
    {
        for (int k = 0; k < n; ++k)
        {
            // Log position from 20 Hz (0) to 20 kHz (1); 632 Hz is 0.5 and falls into zone 16.
            const float x = klemme01(std::log(std::max(20.0f, (float) k * s.binHz) / 20.0f) / std::log(1000.0f));
            lage[(size_t) k] = x;
            zone[(size_t) k] = std::min(31, (int) (x * 32.0f));
        }
        neu = true;
    }
    if (nr != rahmenAlt || neu)
    {
        if (nr != rahmenAlt)
        {
            const double pos = s.umfeld ? s.umfeld->position : 0.0;
            if (positionGueltig)
            {
                double d = pos - positionAlt;
                // A jump of one unit or more counts as a relocation and leaves the phase where it
                // is.
                if (std::abs(d) >= 1.0) d = 0.0;
                phi += (double) c * d;
                phi -= std::floor(phi);
            }
            positionAlt = pos;
            positionGueltig = true;
        }
        // Must be set before verstaerkungen, which uses it as its loop bound.
        binZahlAlt = n;
        rahmenAlt = nr;
        verstaerkungen(a, b);
    }
    const float* g = verstaerkung[s.kanal == 0 ? 0 : 1].data();
    for (int k = 0; k < n; ++k) s.betrag[k] *= g[k];
}

void SteinFormant::vorbereiten()
{
    huelle.assign(maxBins, 0.0f);
    verschoben.assign(maxBins, 0.0f);
    summen.assign(maxBins + 1, 0.0);
}

void SteinFormant::leeren() { ausgleich[0] = ausgleich[1] = 1.0f; }

// Splits the magnitudes into a smooth envelope and the fine structure, moves the envelope by up to
// an octave either way, sharpens it by c, and puts both together again at a matched level.
void SteinFormant::rechne(Spektrum& s, float a, float b, float c)
{
    if ((int) huelle.size() < s.binZahl || s.binZahl < 1 || !s.betrag) return;
    a = klemme01(a); b = klemme01(b); c = klemme01(c);
    const int n = s.binZahl, ch = s.kanal & 1;
    const float sh = 2.0f * (a - 0.5f);
    if (std::abs(sh) < 0.001f && c < 0.001f) return;
    const float ratio = std::exp2(sh);
    const float breite = std::pow(12.0f, b) / 6.0f;
    glatteHuelle(s.betrag, n, breite, huelle.data(), summen.data());
    const float b120 = 120.0f / s.binHz;
    float M = 0.0f;
    for (int i = 0; i < n; ++i)
    {
        // On upward shifts the envelope stays in place below 120 Hz. One octave up, bins from 120
        // to 240 Hz read the value at 120 Hz and higher ones read at half their index.
        const float src = std::max(std::min((float) i, b120), (float) i / ratio);
        float e = 0.0f;
        if (src <= (float) (n - 1))
        {
            const int k = (int) src;
            const float naechster = k + 1 < n ? huelle[(size_t) k + 1] : 0.0f;
            e = huelle[(size_t) k] + (src - (float) k) * (naechster - huelle[(size_t) k]);
        }
        verschoben[(size_t) i] = e;
        M = std::max(M, e);
    }
    if (!(M > 0.0f)) return;
    if (c > 0.001f)
        for (int i = 0; i < n; ++i) verschoben[(size_t) i] = M * std::pow(verschoben[(size_t) i] / M, 1.0f + 2.0f * c);
    double ein = 0.0, aus = 0.0;
    for (int i = 0; i < n; ++i)
    {
        const float r = huelle[(size_t) i] > 1e-20f ? s.betrag[i] / huelle[(size_t) i] : 0.0f;
        const float o = r * verschoben[(size_t) i];
        verschoben[(size_t) i] = o;
        ein += (double) s.betrag[i] * s.betrag[i];
        aus += (double) o * o;
    }
    float g = aus > 1e-30 ? (float) std::sqrt(ein / aus) : 0.0f;
    // Limits the level match to a factor of 4; a quarter of the remaining difference is taken per
    // frame and channel, so the level does not jump.
    g = std::min(g, 4.0f);
    ausgleich[ch] += (g - ausgleich[ch]) * 0.25f;
    for (int i = 0; i < n; ++i) s.betrag[i] = verschoben[(size_t) i] * ausgleich[ch];
}

} // namespace lucenth
