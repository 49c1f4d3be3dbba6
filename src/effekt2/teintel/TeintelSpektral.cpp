// Snap: peak tracking in overlapping frames, the pull toward the voices' harmonics and the
// phase-continuous resynthesis by rotating oscillators.
#include "TeintelSpektral.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include "modul/VektorKlone.h"

namespace teintel
{

namespace
{
constexpr double pi = 3.14159265358979323846;
constexpr float zweiPiF = 6.2831853f;

// Wraps a phase into -pi to pi, with non-finite input becoming 0 so that it cannot persist in a
// track's running phase.
float wickeln(float x)
{
    if (!std::isfinite(x)) return 0.0f;
    x = std::fmod(x + (float) pi, zweiPiF);
    if (x < 0.0f) x += zweiPiF;
    return x - (float) pi;
}

// Replaces non-finite or huge samples by silence. One such value in the ring would otherwise spoil
// each frame that contains it.
float sauber(float x) { return (std::isfinite(x) && std::fabs(x) < 10000.0f) ? x : 0.0f; }

using Acht = float __attribute__((vector_size(32)));
using AchtFrei = float __attribute__((vector_size(32), aligned(4), may_alias));
using Vier = float __attribute__((vector_size(16)));
using VierFrei = float __attribute__((vector_size(16), aligned(4), may_alias));
// Values pass by reference, so the vector calling convention never matters.
VYX_INLINE const AchtFrei& laden(const float* p) { return *reinterpret_cast<const AchtFrei*>(p); }
// AchtFrei needs only float alignment and may alias, so p can point anywhere in a float array with
// eight values left.
VYX_INLINE void speichern(float* p, const Acht& x) { *reinterpret_cast<AchtFrei*>(p) = x; }

// The butterflies of one stage whose half length is a multiple of 8, eight at a time in the
// order of the plain loop's arithmetic.
VYX_KLONE void stufeRechnen(float* re, float* im, const float* cw, const float* sw, int halb, int n)
{
    for (int start = 0; start < n; start += 2 * halb)
        for (int k = 0; k < halb; k += 8)
        {
            float* ra = re + start + k;
            float* ia = im + start + k;
            float* rb = ra + halb;
            float* ib = ia + halb;
            const Acht c = laden(cw + k), s = laden(sw + k), xr = laden(rb), xi = laden(ib);
            const Acht tr = xr * c - xi * s, ti = xr * s + xi * c;
            const Acht ar = laden(ra), ai = laden(ia);
            speichern(rb, ar - tr);
            speichern(ib, ai - ti);
            speichern(ra, ar + tr);
            speichern(ia, ai + ti);
        }
}

// Two or four tracks' four phasors each side by side (tracks A and B in the first vector's
// lanes 0..3 and 4..7, C and D in the second's), summed into the frame in track order and
// rotated by their own 4 omega, over the whole frame.
template <bool vier>
VYX_INLINE void spurenSummieren(float* summe, const float* zr0, const float* zi0, const float* d, int laenge)
{
    // The second pair is loaded even for two tracks, so the arrays must hold 16 phasor values and
    // 32 rotation values in either case. The rotation layout is real then imaginary, eight lanes
    // each.
    Acht zr = laden(zr0), zi = laden(zi0), zr2 = laden(zr0 + 8), zi2 = laden(zi0 + 8);
    const Acht dr = laden(d), di = laden(d + 8), dr2 = laden(d + 16), di2 = laden(d + 24);
    for (int j = 0; j < laenge; j += 4)
    {
        Vier s = *reinterpret_cast<const VierFrei*>(summe + j);
        s += Vier{zr[0], zr[1], zr[2], zr[3]};
        s += Vier{zr[4], zr[5], zr[6], zr[7]};
        if constexpr (vier)
        {
            s += Vier{zr2[0], zr2[1], zr2[2], zr2[3]};
            s += Vier{zr2[4], zr2[5], zr2[6], zr2[7]};
        }
        *reinterpret_cast<VierFrei*>(summe + j) = s;
        // The new real part goes into a temporary because the imaginary update still needs the old
        // one.
        const Acht nr = zr * dr - zi * di;
        zi = zr * di + zi * dr;
        zr = nr;
        if constexpr (vier)
        {
            const Acht nr2 = zr2 * dr2 - zi2 * di2;
            zi2 = zr2 * di2 + zi2 * dr2;
            zr2 = nr2;
        }
    }
}

VYX_KLONE void spurenSummieren(float* summe, const float* zr, const float* zi, const float* d, int laenge, bool vier)
{
    if (vier) spurenSummieren<true>(summe, zr, zi, d, laenge);
    else spurenSummieren<false>(summe, zr, zi, d, laenge);
}
} // namespace

TeintelSpektral::TeintelSpektral()
{
    for (int i = 0; i < N / 2; ++i)
    {
        cosT[i] = (float) std::cos(2.0 * pi * i / N);
        sinT[i] = (float) std::sin(2.0 * pi * i / N);
    }
    for (int i = 0; i < N; ++i)
    {
        int r = 0;
        // Reverses the 12 index bits for the reordering in fft: 1 becomes 2048, 3 becomes 3072.
        for (int b = 0; b < 12; ++b)
            if (i & (1 << b)) r |= 1 << (11 - b);
        umkehr[i] = (uint16_t) r;
    }
    // Packs the factors of all stages end to end. The stages before one of half length halb fill 1
    // + 2 + 4 + ... = halb - 1 entries, which is the offset fft uses. The sine is negated for the
    // forward transform.
    for (int laenge = 2, zeile = 0; laenge <= N; laenge <<= 1)
    {
        const int halb = laenge >> 1, schritt = N / laenge;
        for (int k = 0; k < halb; ++k, ++zeile)
        {
            stufeCos[zeile] = cosT[k * schritt];
            stufeSin[zeile] = -sinT[k * schritt];
        }
    }
    for (int j = 0; j < rahmenLaenge; ++j)
    {
        // Frames of 1920 samples follow every 480, so four Hann windows overlap and add up to 2.
        // The factor of one half brings the sum to 1.
        analyse[j] = (float) (0.5 - 0.5 * std::cos(2.0 * pi * j / rahmenLaenge));
        synthese[j] = analyse[j] * 0.5f;
    }
    leeren();
}

void TeintelSpektral::leeren()
{
    std::memset(ein, 0, sizeof ein);
    std::memset(aus, 0, sizeof aus);
    zaehler = 0;
    for (auto& k : spuren)
        for (auto& s : k) s = TeintelSpur{};
    // Jumps to the target amount so that a restart does not fade in from the old setting. The dry
    // buffer is left alone; trockenLeeren handles it.
    mengeAktuell = mengeZiel;
}

void TeintelSpektral::trockenLeeren()
{
    std::memset(trocken, 0, sizeof trocken);
    trockenPos = 0;
}

int TeintelSpektral::aktiveSpuren(int kanal) const
{
    int n = 0;
    for (const auto& s : spuren[kanal]) n += s.aktiv ? 1 : 0;
    return n;
}

float TeintelSpektral::zufallsWert()
{
    zufall = zufall * 1664525u + 1013904223u;
    // The upper 24 bits, scaled by 2 to the power -23 and shifted, give a value from -1 up to but
    // not including 1.
    return (float) (zufall >> 8) * (1.0f / 8388608.0f) - 1.0f;
}

void TeintelSpektral::schritt(float l, float r, float& ausL, float& ausR, const SnapUmfeld& u)
{
    const int w = (int) (zaehler & (N - 1));
    ein[0][w] = sauber(l);
    ein[1][w] = sauber(r);
    ++zaehler;
    // The frame must run before the read below, because the sample due in this call is the first
    // one of the frame just added.
    if (zaehler > (uint64_t) snapLatenz && zaehler % hop == 0) rahmen(u);
    if (zaehler >= (uint64_t) rahmenLaenge)
    {
        // Output lags the input by 1919 samples. Each place is cleared once read, since later
        // frames add into the ring and would otherwise pile onto old output.
        const int q = (int) ((zaehler - rahmenLaenge) & (N - 1));
        ausL = aus[0][q];
        ausR = aus[1][q];
        aus[0][q] = aus[1][q] = 0.0f;
    }
    else ausL = ausR = 0.0f;
}

void TeintelSpektral::fft()
{
    for (int i = 0; i < N; ++i)
    {
        const int j = umkehr[i];
        // Swapping only when j > i exchanges each pair once; doing it for both indices would undo
        // the reordering.
        if (j > i) { std::swap(re[i], re[j]); std::swap(im[i], im[j]); }
    }
    for (int laenge = 2; laenge <= N; laenge <<= 1)
    {
        const int halb = laenge >> 1, schritt = N / laenge;
        // Stages with half lengths 1, 2 and 4 are too short for vectors of eight and use the plain
        // loop below.
        if (halb >= 8)
        {
            stufeRechnen(re, im, stufeCos + halb - 1, stufeSin + halb - 1, halb, N);
            continue;
        }
        for (int start = 0; start < N; start += laenge)
            for (int k = 0; k < halb; ++k)
            {
                const float c = cosT[k * schritt], s = -sinT[k * schritt];
                const int a = start + k, b = a + halb;
                const float tr = re[b] * c - im[b] * s, ti = re[b] * s + im[b] * c;
                re[b] = re[a] - tr; im[b] = im[a] - ti;
                re[a] += tr; im[a] += ti;
            }
    }
}

void TeintelSpektral::rahmen(const SnapUmfeld& u)
{
    mengeAktuell += (mengeZiel - mengeAktuell) * 0.35f;
    const float a = std::clamp(mengeAktuell, 0.0f, 1.0f);
    // The share of the measured phase deviation that kanal passes on: all of it at amount 0, 0.3
    // at full amount, where the tracks run more on their own frequency.
    const float k = 1.0f - 0.7f * a;
    // Decay factor per frame of 480 samples. A decay of 1000 ms gives exp(-1/30), about 0.967,
    // which falls by roughly 29 dB over that second. The floor of 20 ms keeps the division valid.
    const float h = std::exp(-480.0f / (std::max(u.decay / 1000.0f, 0.02f) * 14400.0f));

    const uint64_t anfang = zaehler - rahmenLaenge;
    for (int j = 0; j < N; ++j)
    {
        if (j < rahmenLaenge)
        {
            const int q = (int) ((anfang + (uint64_t) j) & (N - 1));
            // Left goes in as the real and right as the imaginary part, so one transform serves
            // both channels. The rest of the block is zero, which makes the bins finer.
            re[j] = ein[0][q] * analyse[j];
            im[j] = ein[1][q] * analyse[j];
        }
        else re[j] = im[j] = 0.0f;
    }
    fft();
    for (int b = 0; b < bins; ++b)
    {
        // The mirrored bin separates the two real signals: the conjugate-even part of the spectrum
        // is left, the odd part right. The mask maps bin 0 onto itself.
        const int g = (N - b) & (N - 1);
        spekRe[0][b] = (re[b] + re[g]) * 0.5f;
        spekIm[0][b] = (im[b] - im[g]) * 0.5f;
        spekRe[1][b] = (im[b] + im[g]) * 0.5f;
        spekIm[1][b] = (re[g] - re[b]) * 0.5f;
        for (int c = 0; c < 2; ++c) leistung[c][b] = spekRe[c][b] * spekRe[c][b] + spekIm[c][b] * spekIm[c][b];
    }

    for (int c = 0; c < 2; ++c)
    {
        Ziel ziele[64];
        int n = 0;
        for (int v = 0; v < std::min(u.stimmen, 8); ++v)
        {
            // Voices that are faint or fading attract nothing. Eight voices with eight partials
            // fill the 64 places at most.
            if (!u.aktiv[v] || u.gain[v] < 0.25f) continue;
            const float f = u.frequenz[c][v];
            for (int m = 1; m <= std::clamp(u.partials, 1, 8) && m * f <= 16000.0f && n < 64; ++m)
                ziele[n++] = {1200.0f * std::log2((float) m * f), (float) m * f,
                              (float) (m - 1) * 10.0f + (m % 2 == 0 ? 4.0f * u.odd : 0.0f), v, m};
        }
        kanal(c, ziele, n, a, k, h, u);
    }

    // Resynthesis into the overlap-add rings: the tracks summed first, windowed once. Four
    // phasors a quarter apart rotate by 4 omega, so the rotations do not wait on each other.
    const uint64_t ziel = zaehler - rahmenLaenge;
    for (int c = 0; c < 2; ++c)
    {
        std::memset(summe, 0, sizeof summe);
        // Tracks are taken four at a time as vector lanes; each keeps its own phasors and the
        // frame sums them in track order, as one track at a time would.
        alignas(32) float zr[16] = {}, zi[16] = {}, d[32] = {};
        int belegt = 0;
        for (const auto& s : spuren[c])
        {
            if (!s.aktiv || s.amplitude < 1e-7f) continue;
            // Track phases refer to the frame's centre, so the start lies 960 samples earlier.
            // Starting afresh from double precision each frame keeps the rounding of the rotation
            // from building up.
            const double theta = (double) s.phase - (double) s.omega * 960.0;
            const float b = s.amplitude * s.gain;
            // Track t of the group: lanes 4 (t % 2) of vector t / 2.
            const int o = 8 * (belegt / 2) + 4 * (belegt % 2), od = 16 * (belegt / 2) + 4 * (belegt % 2);
            for (int q = 0; q < 4; ++q)
            {
                zr[o + q] = b * (float) std::cos(theta + (double) s.omega * q);
                zi[o + q] = b * (float) std::sin(theta + (double) s.omega * q);
            }
            const float dr = (float) std::cos(4.0 * (double) s.omega), di = (float) std::sin(4.0 * (double) s.omega);
            for (int q = 0; q < 4; ++q) d[od + q] = dr, d[od + 8 + q] = di;
            if (++belegt == 4)
            {
                spurenSummieren(summe, zr, zi, d, rahmenLaenge, true);
                belegt = 0;
            }
        }
        // Handles the two or three tracks left over. The copy below also runs when no third track
        // exists, which does no harm because belegt is then 0.
        if (belegt >= 2)
        {
            spurenSummieren(summe, zr, zi, d, rahmenLaenge, false);
            belegt -= 2;
            // A third track moves to the first place.
            for (int q = 0; q < 4; ++q) zr[q] = zr[8 + q], zi[q] = zi[8 + q], d[q] = d[16 + q], d[8 + q] = d[24 + q];
        }
        if (belegt == 1)
        {
            const float dr = d[0], di = d[8];
            for (int j = 0; j < rahmenLaenge; j += 4)
                for (int q = 0; q < 4; ++q)
                {
                    summe[j + q] += zr[q];
                    const float nr = zr[q] * dr - zi[q] * di;
                    zi[q] = zr[q] * di + zi[q] * dr;
                    zr[q] = nr;
                }
        }
        float* ring = aus[c];
        // Adds instead of assigning, since up to four frames share each output place.
        for (int j = 0; j < rahmenLaenge; ++j) ring[(ziel + (uint64_t) j) & (N - 1)] += summe[j] * synthese[j];
    }
}

void TeintelSpektral::kanal(int c, const Ziel* ziele, int zielZahl, float a, float k, float h, const SnapUmfeld& u)
{
    const float* P = leistung[c];
    float pmax = 0.0f;
    for (int b = 5; b < bins; ++b) pmax = std::max(pmax, P[b]);
    // A peak must pass an absolute floor and lie no more than about 54 dB below the loudest bin.
    const float schwelle = std::max(9.216e-5f, 3.98e-6f * pmax);
    int spitzen[bins];
    int zahl = 0;
    for (int b = 5; b <= 1365; ++b)
        if (P[b] > schwelle && P[b] > P[b - 1] && P[b] >= P[b + 1]) spitzen[zahl++] = b;
    // Loudest first, so each peak is tested against stronger ones and the limit of 64 drops the
    // weakest.
    std::sort(spitzen, spitzen + zahl, [P](int x, int y) { return P[x] > P[y]; });
    int gewaehlt[64];
    int g = 0;
    for (int i = 0; i < zahl && g < 64; ++i)
    {
        bool weg = false;
        for (int j = 0; j < g && !weg; ++j)
        {
            // The distance is expressed in bins of the unpadded frame, 25 Hz each. Ten padded bins
            // make 4.7, where a peak below 6 percent of its neighbour's amplitude is dropped, so
            // window side lobes do not become tracks.
            const float abstand = (float) std::abs(spitzen[i] - gewaehlt[j]) * 1920.0f / 4096.0f;
            // Only near peaks can be masked; the level ratio is taken for those alone.
            if (abstand >= 24.0f) continue;
            const float verh = std::sqrt(P[spitzen[i]] / P[gewaehlt[j]]);
            weg = (abstand < 6.0f && verh < 0.06f) || (abstand < 12.0f && verh < 0.015f) || verh < 0.004f;
        }
        if (!weg) gewaehlt[g++] = spitzen[i];
    }

    auto& sp = spuren[c];
    for (auto& s : sp) s.erneuert = 0;
    const float omegaHop = 0.5f * 480.0f;
    for (int i = 0; i < g; ++i)
    {
        const int b = gewaehlt[i];
        const float al = 0.5f * std::log(P[b - 1] + 1e-30f), be = 0.5f * std::log(P[b] + 1e-30f), ga = 0.5f * std::log(P[b + 1] + 1e-30f);
        const float nenner = al - 2.0f * be + ga;
        // A parabola through three log levels places the peak between bins, at most half a bin
        // away. A flat top has no usable curvature and keeps the bin itself.
        const float delta = std::fabs(nenner) > 1e-12f ? std::clamp(0.5f * (al - ga) / nenner, -0.5f, 0.5f) : 0.0f;
        const float f = ((float) b + delta) * 11.71875f;
        // A sine of amplitude 1 peaks at 480 under this window, half the window's sum of 960; the
        // factor 4 / 1920 undoes that.
        const float A = std::exp(be - 0.25f * (al - ga) * delta) * 4.0f / 1920.0f;
        // Moves the phase reference from the frame's start to its centre, matching the step back
        // of 960 samples in rahmen.
        const double mitte = std::fmod((double) b * pi * 1920.0 / 4096.0, 2.0 * pi);
        const float phi = wickeln((float) (std::atan2(spekIm[c][b], spekRe[c][b]) + mitte));
        const float omega = zweiPiF * f / 48000.0f;

        TeintelSpur* s = nullptr;
        // The widest allowed jump in Hz, 34 at 1000 Hz. It shrinks to the best match so far, so
        // the nearest track not yet renewed in this frame wins.
        float naechst = 19.0f + 0.015f * f;
        for (auto& t : sp)
            if (t.aktiv && !t.erneuert && std::fabs(t.frequenz - f) < naechst) { naechst = std::fabs(t.frequenz - f); s = &t; }
        bool neu = false;
        if (!s)
        {
            for (auto& t : sp)
                if (!t.aktiv) { s = &t; break; }
            if (!s)
            {
                // With no free slot, the quietest track not yet renewed gives way if it is weaker
                // than the peak; otherwise the peak is dropped.
                float kleinste = A;
                for (auto& t : sp)
                    if (!t.erneuert && t.amplitude < kleinste) { kleinste = t.amplitude; s = &t; }
            }
            if (!s) continue;
            neu = true;
            *s = TeintelSpur{};
            s->aktiv = 1;
            s->phaseMess = s->phase = phi;
            s->amplitude = A;
            s->omega = omega;
            s->zufall = zufallsWert();
        }

        // Target: the cheapest harmonic within 700 cents, the previous one kept within 30.
        const float cent = 1200.0f * std::log2(f);
        int beste = -1;
        float besteKosten = 1e30f;
        int vorige = -1;
        for (int z = 0; z < zielZahl; ++z)
        {
            const float abstand = std::fabs(cent - ziele[z].cent);
            if (abstand > 700.0f) continue;
            const float kosten = abstand + ziele[z].bias;
            if (kosten < besteKosten) { besteKosten = kosten; beste = z; }
            if (!neu && ziele[z].stimme == s->zielStimme && ziele[z].harmonische == s->zielHarmonische) vorige = z;
        }
        if (vorige >= 0 && std::fabs(cent - ziele[vorige].cent) + ziele[vorige].bias <= besteKosten + 30.0f) beste = vorige;
        float f2 = f;
        if (beste >= 0)
        {
            // Moves the frequency toward the target on a logarithmic scale: 430 Hz aimed at 440
            // with a = 0.5 gives about 435, and a = 1 lands on the harmonic.
            f2 = std::exp2(std::log2(f) + (std::log2(ziele[beste].frequenz) - std::log2(f)) * a);
            s->zielStimme = ziele[beste].stimme;
            s->zielHarmonische = ziele[beste].harmonische;
        }
        else s->zielStimme = -1;
        // Each track keeps its own random offset for life, up to 30 cents at full detune, scaled
        // by the amount so that an unsnapped signal is not detuned.
        f2 *= std::exp2(s->zufall * u.detune * 30.0f / 1200.0f * a);
        f2 = std::clamp(f2, 20.0f, 18000.0f);
        const float omega2 = zweiPiF * f2 / 48000.0f;
        // Tilts the spectrum around 300 Hz: a tone of 100 raises 3000 Hz by a factor of about 6.3.
        s->gain = std::clamp(std::pow(f2 / 300.0f, 0.8f * u.tone / 100.0f), 0.05f, 20.0f);
        if (!neu)
        {
            // d is how far the measured phase strays from the advance predicted by the mean of the
            // old and new frequency. It needs the previous measurement, so the fields are
            // overwritten only afterwards. At amount 0 the output phase follows the input exactly.
            const float d = wickeln(phi - s->phaseMess - (s->omegaMess + omega) * omegaHop);
            s->phase = wickeln(d * k + (omega2 + s->omega) * omegaHop + s->phase);
            // Level rises at once but falls no faster than the decay allows.
            s->amplitude = std::max(h * s->amplitude, A);
        }
        s->phaseMess = phi;
        s->omega = omega2;
        s->frequenz = f;
        s->omegaMess = omega;
        s->erneuert = 1;
    }

    float e = 0.0f;
    for (const auto& s : sp)
        if (s.aktiv) e = std::max(e, s.amplitude);
    // Tracks without a peak coast on at their last frequency and fade, which makes the tail. They
    // end below a fixed floor or 0.3 percent of the loudest track, freeing their slots.
    for (auto& s : sp)
    {
        if (!s.aktiv || s.erneuert) continue;
        s.phaseMess = wickeln(s.phaseMess + s.omegaMess * 480.0f);
        s.phase = wickeln(s.phase + s.omega * 480.0f);
        s.amplitude *= h;
        if (s.amplitude < 0.00001f || s.amplitude < 0.003f * e) s.aktiv = 0;
    }
}

} // namespace teintel
