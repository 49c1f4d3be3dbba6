// Smear, bin delay and shift stones.
#include "Steine.h"
#include <algorithm>
#include <cmath>
#include "modul/VektorKlone.h"

namespace lucenth
{

// Changes a frame with the help of earlier ones or by moving its components: one stone smooths,
// freezes and blurs, one replays each bin from a ring of past frames, one places components at new
// frequencies. The first two keep state per channel, write into the frame directly and set
// frequenzGeaendert, and they leave the frame untouched until vorbereiten has sized their buffers.
// The third carries nothing from frame to frame and collects its result in ablage, from nullen
// through verschieben to ausgeben. Clearing resets flags and counters rather than the large
// buffers, so those flags decide what may be read.
void SteinSmear::vorbereiten()
{
    for (int c = 0; c < 2; ++c)
    {
        glattBetrag[c].assign(maxBins, 0.0f);
        glattFrequenz[c].assign(maxBins, 0.0f);
    }
    leistungA.assign(maxBins, 0.0f);
    leistungB.assign(maxBins, 0.0f);
    summe.assign(maxBins + 1, 0.0);
    kehrwert.assign(maxBins + 2, 0.0f);
    // Reciprocals of every possible window length, so the blur multiplies instead of dividing per
    // bin.
    for (int i = 1; i < maxBins + 2; ++i) kehrwert[(size_t) i] = 1.0f / (float) i;
    leeren();
}

void SteinSmear::leeren()
{
    for (int c = 0; c < 2; ++c)
    {
        // The smoothed values are not zeroed; with begonnen false the next frame overwrites them
        // before they are read.
        begonnen[c] = false;
        fangbereit[c] = true;
        fangZeit[c] = 0.0f;
    }
}

// Moving average from running sums: the window of radius r around k is a difference of two sums,
// whatever its length. A fractional width mixes radius i and i + 1, so 2.5 is halfway between the
// 5-bin and the 7-bin mean. The sums are double because small differences of large totals would
// drown in float.
VYX_INLINE void SteinSmear::verwischen(const float* quelle, float* ziel, int n, float breite)
{
    summe[0] = 0.0;
    for (int k = 0; k < n; ++k) summe[(size_t) k + 1] = summe[(size_t) k] + (double) quelle[k];
    const int i = (int) breite;
    const float fr = breite - (float) i;
    auto mittel = [&](int k, int r) {
        // Near the edges the window is cut and divided by the bins really inside, so the ends do
        // not fade.
        const int lo = std::max(k - r, 0), hi = std::min(k + r + 1, n);
        return (float) (summe[(size_t) hi] - summe[(size_t) lo]) * kehrwert[(size_t) (hi - lo)];
    };
    auto rand = [&](int k) {
        const float m0 = mittel(k, i);
        ziel[k] = fr > 0.0f ? m0 + (mittel(k, i + 1) - m0) * fr : m0;
    };
    // Inside [von, bis) both windows lie whole in the frame: no clamps, one vector loop.
    const int von = std::min(i + 1, n), bis = std::max(von, n - i - 1);
    // In a frame too short for any whole window, bis equals von and the two edge loops cover all
    // bins.
    for (int k = 0; k < von; ++k) rand(k);
    const double* __restrict su = summe.data();
    float* __restrict zi = ziel;
    const float kehr0 = kehrwert[(size_t) (2 * i + 1)], kehr1 = kehrwert[(size_t) (2 * i + 3)];
    if (fr > 0.0f)
        for (int k = von; k < bis; ++k)
        {
            const float m0 = (float) (su[k + i + 1] - su[k - i]) * kehr0;
            const float m1 = (float) (su[k + i + 2] - su[k - i - 1]) * kehr1;
            zi[k] = m0 + (m1 - m0) * fr;
        }
    else
        for (int k = von; k < bis; ++k) zi[k] = (float) (su[k + i + 1] - su[k - i]) * kehr0;
    for (int k = bis; k < n; ++k) rand(k);
}

void SteinSmear::rechne(Spektrum& s, float a, float b, float c) { rechneStufen(s, a, b, c); }

// Built per vector unit (AVX-512, AVX2, plain) for its bin loops; the same operations in
// the same order at any width.
VYX_KLONE void SteinSmear::rechneStufen(Spektrum& s, float a, float b, float c)
{
    if (glattBetrag[0].empty() || s.binZahl < 2 || s.binZahl > maxBins || !s.betrag || !s.frequenz) return;
    a = klemme01(a); b = klemme01(b); c = klemme01(c);
    const int ch = s.kanal & 1, n = s.binZahl;
    float* A = glattBetrag[ch].data();
    float* B = glattFrequenz[ch].data();
    // Starting from the first frame instead of zeros avoids a fade-in and a glide up from
    // frequency 0.
    if (!begonnen[ch])
    {
        for (int k = 0; k < n; ++k)
        {
            A[k] = sauber(s.betrag[k]);
            B[k] = s.frequenz[k];
        }
        begonnen[ch] = true;
    }
    float w;
    if (a < 0.98f)
    {
        fangbereit[ch] = false;
        // Time constant from 10 ms at a = 0 to 10 s just below 0.98; a = 0.49 gives about 0.32 s.
        const float t = std::pow(1000.0f, a / 0.98f) * 0.01f;
        const float p = 2.0f * (b - 0.5f);
        float tauAuf = t, tauAb = t;
        // b = 0.5 treats rise and fall alike. Above it the fall gets shorter, below it the rise,
        // down to 3 percent: 1 s becomes 0.03 s.
        if (p >= 0.0f) tauAb = t * std::pow(0.03f, p);
        else tauAuf = t * std::pow(0.03f, -p);
        const float h = std::max(s.hopSekunden, 1e-6f);
        const float gAuf = 1.0f - std::exp(-h / tauAuf), gAb = 1.0f - std::exp(-h / tauAb);
        for (int k = 0; k < n; ++k)
        {
            const float m = sauber(s.betrag[k]);
            const float alt = A[k];
            const float g = m > alt ? gAuf : gAb;
            A[k] = alt + (m - alt) * g;
            if (A[k] < 1e-20f) A[k] = 0.0f;
            // Uses the magnitude from before the update. A frame much quieter than the held one
            // hardly moves the frequency: at a tenth of the level and g = 0.5 it moves 5 percent
            // of the way, so noise in a pause does not detune the tail.
            const float r = std::min(m / (alt + 1e-20f), 1.0f);
            B[k] = B[k] + (s.frequenz[k] - B[k]) * r * g;
        }
        w = std::min(25.0f * a, 1.0f);
    }
    else
    {
        // The limit is an energy, and magnitudes grow with the transform size, hence the square of
        // a value scaled by fftGroesse.
        const float schwelle = ((float) s.fftGroesse * 2.5e-5f) * ((float) s.fftGroesse * 2.5e-5f);
        float ein = 0.0f, halt = 0.0f;
        for (int k = 0; k < n; ++k)
        {
            const float m = sauber(s.betrag[k]);
            ein += m * m;
            halt += A[k] * A[k];
        }
        // A freeze that holds next to nothing is armed again, so it can catch the next sound
        // instead of holding silence.
        if (!fangbereit[ch] && halt < schwelle)
        {
            fangbereit[ch] = true;
            fangZeit[ch] = 0.0f;
        }
        if (fangbereit[ch] && ein > schwelle)
        {
            // While armed, a frame replaces the held one only if it has more energy. After 0.25 s
            // of frames above the limit the catch closes and the loudest of them stays.
            if (halt < ein)
                for (int k = 0; k < n; ++k)
                {
                    A[k] = sauber(s.betrag[k]);
                    B[k] = s.frequenz[k];
                }
            fangZeit[ch] += s.hopSekunden;
            if (fangZeit[ch] >= 0.25f) fangbereit[ch] = false;
        }
        w = 1.0f;
    }
    if (w > 0.001f)
        for (int k = 0; k < n; ++k)
        {
            const float m = sauber(s.betrag[k]);
            s.betrag[k] = m + (A[k] - m) * w;
            s.frequenz[k] = s.frequenz[k] + (B[k] - s.frequenz[k]) * w;
        }
    if (c > 0.001f)
    {
        const float cw = std::min(10.0f * c, 1.0f);
        // Radius from 0.25 bins to 16, with 2 at c = 0.5; cw fades the blur in until c = 0.1.
        const float breite = std::pow(64.0f, c) / 4.0f;
        for (int k = 0; k < n; ++k)
        {
            const float m = sauber(s.betrag[k]);
            leistungA[(size_t) k] = m * m;
        }
        // Blurs power rather than magnitude. The second pass turns the box shape into a triangle
        // and brings the result back into leistungA.
        verwischen(leistungA.data(), leistungB.data(), n, breite);
        verwischen(leistungB.data(), leistungA.data(), n, breite);
        for (int k = 0; k < n; ++k)
        {
            const float m = sauber(s.betrag[k]);
            const float sm = std::sqrt(std::max(leistungA[(size_t) k], 0.0f));
            // Where most of the energy came from neighbours, the bin's own frequency means little
            // and is drawn to the bin centre: m = 0.2 against sm = 0.8 keeps a quarter of the
            // offset at cw = 1.
            const float r = std::min(m / (sm + 1e-20f), 1.0f);
            s.betrag[k] = m + (sm - m) * cw;
            s.frequenz[k] = (float) k + (s.frequenz[k] - (float) k) * (r * cw + 1.0f - cw);
        }
    }
    if (w > 0.001f || c > 0.001f) s.frequenzGeaendert = true;
}

void SteinBinDelay::vorbereiten()
{
    for (int c = 0; c < 2; ++c)
    {
        ringBetrag[c].assign((size_t) zeilen * maxBins, 0.0f);
        ringFrequenz[c].assign((size_t) zeilen * maxBins, 0.0f);
        zitter[c].assign(maxBins, 0.0f);
    }
    schreibBetrag.assign(maxBins, 0.0f);
    schreibFrequenz.assign(maxBins, 0.0f);
    leeren();
}

void SteinBinDelay::leeren()
{
    for (int c = 0; c < 2; ++c)
    {
        schreibPos[c] = 0;
        // The ring keeps its old contents; a fill of 0 makes rechne treat those rows as silent.
        fuellung[c] = 0;
        std::fill(zitter[c].begin(), zitter[c].end(), 0.0f);
    }
}

// Reads each bin from the ring at its own delay, mixes it into the frame, and writes input plus
// feedback as the new row w. Row w is written only after all reads.
void SteinBinDelay::rechne(Spektrum& s, float a, float b, float c)
{
    if (ringBetrag[0].empty() || s.binZahl < 2 || s.binZahl > maxBins || !s.betrag || !s.frequenz) return;
    a = klemme01(a); b = klemme01(b); c = klemme01(c);
    const int ch = s.kanal & 1, n = s.binZahl;
    float* R = ringBetrag[ch].data();
    float* F = ringFrequenz[ch].data();
    float* J = zitter[ch].data();
    const int w = schreibPos[ch], fill = fuellung[ch];
    const float* zeit = s.umfeld ? s.umfeld->kurve[0] : nullptr;
    const float* rueck = s.umfeld ? s.umfeld->kurve[1] : nullptr;
    const uint32_t z = zufallVon(s);
    const float h = std::max(s.hopSekunden, 1e-6f);
    const float grenze = 0.15f * (float) s.fftGroesse;
    double E = 0.0;
    for (int k = 0; k < n; ++k)
    {
        J[k] = std::clamp(J[k] + (5.0f * binRauschen(z, k) - J[k]) * 0.02f, -1.0f, 1.0f);
        const float zk = zeit ? zeit[k] : 0.5f, rk = rueck ? rueck[k] : 0.5f;
        // Delay in frames: a = 0.5, a curve value of 0.5 and a hop of 10 ms give 50 frames without
        // jitter.
        float d = (1.0f + 0.5f * c * J[k]) * zk * 2.0f * a / h;
        float g = 1.0f;
        // The current row is not written yet, so one frame is the shortest delay. Smaller values
        // fade the echo out instead, down to silence at 0.
        if (d < 1.0f)
        {
            g = std::max(d, 0.0f);
            d = 1.0f;
        }
        // Interpolation also reads row i + 1; the cap keeps that at 383, the oldest row in a ring
        // of 384.
        d = std::min(d, 382.0f);
        const int i = (int) d;
        const float fr = d - (float) i;
        const int p0 = (w - i + zeilen) % zeilen, p1 = (p0 + zeilen - 1) % zeilen;
        const size_t o0 = (size_t) p0 * maxBins + (size_t) k, o1 = (size_t) p1 * maxBins + (size_t) k;
        const float m0 = i <= fill ? R[o0] : 0.0f, m1 = i + 1 <= fill ? R[o1] : 0.0f;
        const float f0 = i <= fill ? F[o0] : (float) k, f1 = i + 1 <= fill ? F[o1] : (float) k;
        const float md = sauber(m0 + (m1 - m0) * fr) * g;
        // Magnitudes are interpolated, but the frequency is taken from the nearer row, since a
        // mean of two could match neither component.
        const float fd = fr >= 0.5f ? f1 : f0;
        const float m = sauber(s.betrag[k]);
        const float fb = std::min(rk, 1.0f) * 0.97f * b * md;
        float x = m + fb;
        // Soft limit: the excess over grenze is bent so that the result stays below twice grenze.
        // An input of 3 times grenze comes out at about 1.67 times.
        if (x > grenze) x = grenze + (x - grenze) / ((x - grenze) / grenze + 1.0f);
        schreibBetrag[(size_t) k] = x;
        schreibFrequenz[(size_t) k] = fb > m ? fd : s.frequenz[k];
        E += (double) x * (double) x;
        s.betrag[k] = m + md;
        if (md > m) s.frequenz[k] = fd;
    }
    const double emax = 0.08 * (double) s.fftGroesse * (double) s.fftGroesse;
    // The energy of the whole row is known only after the loop, so the row waits in the two write
    // buffers and is scaled as one, which keeps the balance between bins.
    const float skal = E > emax ? (float) std::sqrt(emax / E) : 1.0f;
    for (int k = 0; k < n; ++k)
    {
        R[(size_t) w * maxBins + (size_t) k] = schreibBetrag[(size_t) k] * skal;
        F[(size_t) w * maxBins + (size_t) k] = schreibFrequenz[(size_t) k];
    }
    schreibPos[ch] = (w + 1) % zeilen;
    fuellung[ch] = std::min(fill + 1, zeilen - 1);
    s.frequenzGeaendert = true;
}

// Chooses the target bin by the movement of the frequency, not its value, so the offset from the
// bin survives: k = 20 with f = 20.4 and a target of 35.1 bins gives 34.7, hence bin 35. Targets
// off the spectrum are dropped, not folded back.
void SteinShift::verschieben(int k, float f, float m, float t, float inv, int n)
{
    if (!(t > 0.0f) || !std::isfinite(t)) return;
    const float ziel = std::nearbyint(t * inv - f + (float) k);
    if (!(ziel >= 0.0f && ziel <= (float) (n - 1))) return;
    ablage.ablegen((int) ziel, m, t * inv, n);
}

void SteinShift::rechne(Spektrum& s, float a, float b, float c)
{
    if (!ablage.bereit(s.binZahl) || !s.betrag || !s.frequenz || s.binZahl < 1) return;
    a = klemme01(a); b = klemme01(b); c = klemme01(c);
    const int n = s.binZahl;
    const float p = 2.0f * (a - 0.5f);
    // The squared control is fine around the middle and reaches 2000 Hz either way; a = 0.75 gives
    // +500 Hz.
    const float verschiebung = (p < 0.0f ? -1.0f : 1.0f) * p * p * 2000.0f;
    const float dehnung = 0.5f * std::pow(4.0f, b);
    const bool dehnt = std::abs(dehnung - 1.0f) > 0.001f;
    const float P = 100.0f * std::pow(80.0f, (c - 0.05f) / 0.95f);
    // The mirror fades in between c = 0.05 and 0.1, with square-root weights that keep the power
    // even.
    const float x = std::clamp((c - 0.05f) / 0.05f, 0.0f, 1.0f);
    const float sm = x * x * (3.0f - 2.0f * x);
    const float wGerade = std::sqrt(1.0f - sm), wSpiegel = std::sqrt(sm);
    const float inv = 1.0f / s.binHz;
    float spitze = 0.0f;
    for (int k = 0; k < n; ++k) spitze = std::max(spitze, s.betrag[k]);
    ablage.nullen(n);
    for (int k = 0; k < n; ++k)
    {
        if (!(s.betrag[k] > spitze * 1e-6f)) continue;
        float f = s.frequenz[k];
        if (!std::isfinite(f) || f < 0.0f) f = (float) k;
        if (k == 0)
        {
            // A tiny positive frequency gets past the check for t > 0 and keeps bin 0 in place,
            // whatever the shift.
            verschieben(0, 0.0f, s.betrag[0], 0.001f, inv, n);
            continue;
        }
        float fHz = f * s.binHz;
        // Stretches the distance from 100 Hz in octaves: with a factor of 2, 200 Hz becomes 400
        // and 50 becomes 25.
        if (dehnt && fHz > 0.0f) fHz = 100.0f * std::exp2(std::log2(fHz / 100.0f) * dehnung);
        fHz += verschiebung;
        if (wGerade > 1e-4f) verschieben(k, f, s.betrag[k] * wGerade, fHz, inv, n);
        // Mirrors around P on a logarithmic axis: with P = 1000, 500 Hz goes to 2000. The lower
        // bound keeps zero and negative frequencies out of the division.
        if (wSpiegel > 1e-4f && fHz > 1.0f) verschieben(k, f, s.betrag[k] * wSpiegel, P * P / fHz, inv, n);
    }
    ablage.ausgeben(s);
}

} // namespace lucenth
