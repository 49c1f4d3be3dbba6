// Scramble, snap and trace stones.
#include "Steine.h"
#include <algorithm>
#include <cmath>
#include <cstring>

namespace lucenth
{

// Rearranges, pulls or thins the bins of a frame: one stone permutes segments or sorts octaves,
// one draws components toward scale frequencies, one keeps or removes the strongest peaks. The
// first two collect their output in ablage, between nullen and ausgeben, and read the untouched
// frame meanwhile; the third scales magnitudes in place and uses ablage's vectors as scratch
// space. The permutation is shared by both channels and advances once per frame number, while the
// offsets in versatz are kept per channel. vorbereiten sizes the buffers that rechne indexes, so
// it has to run first.
void SteinScramble::vorbereiten()
{
    ablage.vorbereiten();
    auswahl.assign(maxBins, 0);
    paare.assign(maxBins, 0);
    aktuell.ziel.assign(maxBins, 0);
    vorher.ziel.assign(maxBins, 0);
    leeren();
}

void SteinScramble::leeren()
{
    ueberblendung = 1.0f;
    aktuell.breite = aktuell.bins = vorher.breite = vorher.bins = 0;
    gesaet = blendet = false;
    zaehler = 0;
    letzterRahmen = -1;
    letzteStufe = -1;
}

// The top 24 bits of the hash give a fraction in [0, 1), so anteil 0 selects no segment and anteil
// 1 selects all. The answer depends only on saat and j, which lets bauen ask twice and get the
// same set.
bool SteinScramble::gewaehlt(int j, float anteil) const
{
    const uint32_t h = mischHash(saat ^ ((uint32_t) j * 0x9E3779B1u));
    return (float) (h >> 8) * (1.0f / 16777216.0f) < anteil;
}

// Builds a permutation of whole segments: the selected indices are gathered, shuffled, and dealt
// back to the selected places in order. Unselected segments map to themselves, so each target is
// used exactly once. With n = 10 and S = 4 there are two segments, and bins 8 and 9 are left to
// anwenden.
void SteinScramble::bauen(int S, int n, float anteil)
{
    aktuell.breite = S;
    aktuell.bins = n;
    aktuell.anzahl = n / S;
    int m = 0;
    for (int j = 0; j < aktuell.anzahl; ++j)
    {
        aktuell.ziel[(size_t) j] = j;
        if (gewaehlt(j, anteil)) auswahl[(size_t) m++] = j;
    }
    uint32_t st = saat * 0x9E3779B1u + 12345u;
    // The xorshift steps below would stay at zero for ever if started from zero.
    if (st == 0) st = 1;
    for (int i = m - 1; i >= 1; --i)
    {
        st ^= st << 13;
        st ^= st >> 17;
        st ^= st << 5;
        const int r = (int) (st % (uint32_t) (i + 1));
        std::swap(auswahl[(size_t) i], auswahl[(size_t) r]);
    }
    int naechste = 0;
    for (int j = 0; j < aktuell.anzahl; ++j)
        if (gewaehlt(j, anteil)) aktuell.ziel[(size_t) j] = auswahl[(size_t) naechste++];
}

void SteinScramble::anwenden(const Vertauschung& v, const Spektrum& s, float w)
{
    const int n = s.binZahl;
    auto lege = [&](int quelle, int zielBin) {
        const float m = w * s.betrag[quelle];
        // Frequencies are counted in bins, so the distance from the bin's own index travels along:
        // a component at 10.3 in bin 10 that goes to bin 42 is stored as 42.3.
        if (m > 0.0f) ablage.ablegen(zielBin, m, s.frequenz[quelle] - (float) quelle + (float) zielBin, n);
    };
    for (int j = 0; j < v.anzahl; ++j)
        for (int i = 0; i < v.breite; ++i) lege(j * v.breite + i, v.ziel[(size_t) j] * v.breite + i);
    // Bins beyond the last whole segment stay where they are, otherwise the top of the spectrum
    // would vanish.
    for (int q = v.anzahl * v.breite; q < n; ++q) lege(q, q);
}

// Sorts within the octaves [1, 2), [2, 4), [4, 8) and so on, the last one cut at n. The quietest
// bin lands at the bottom of its octave and the loudest at the top; bin 0 has no octave and is
// copied.
void SteinScramble::oktavenSortieren(const Spektrum& s, float w)
{
    const int n = s.binZahl;
    if (w * s.betrag[0] > 0.0f) ablage.ablegen(0, w * s.betrag[0], s.frequenz[0], n);
    for (int lo = 1; lo < n; lo *= 2)
    {
        const int hi = std::min(2 * lo, n);
        for (int k = lo; k < hi; ++k)
        {
            const float m = std::max(s.betrag[k], 0.0f);
            uint32_t bits;
            std::memcpy(&bits, &m, 4);
            // The bit pattern of a non-negative float orders like the number itself, so magnitude
            // in the upper half and bin index in the lower half sort as one integer. Equal
            // magnitudes keep their bin order.
            paare[(size_t) (k - lo)] = ((uint64_t) bits << 32) | (uint32_t) k;
        }
        std::sort(paare.begin(), paare.begin() + (hi - lo));
        for (int i = 0; i < hi - lo; ++i)
        {
            const int q = (int) (paare[(size_t) i] & 0xffffffffu);
            const float m = w * s.betrag[q];
            if (m > 0.0f) ablage.ablegen(lo + i, m, s.frequenz[q] - (float) q + (float) (lo + i), n);
        }
    }
}

void SteinScramble::rechne(Spektrum& s, float a, float b, float c)
{
    if (!ablage.bereit(s.binZahl) || !s.betrag || !s.frequenz || !s.umfeld || s.binZahl < 1) return;
    a = klemme01(a); b = klemme01(b); c = klemme01(c);
    const int n = s.binZahl;
    const int S = std::clamp((int) std::nearbyint(std::exp2(6.0f * a)), 1, 64);
    const int stufe = (int) std::nearbyint(std::clamp(c / 0.8f, 0.0f, 1.0f) * 16.0f);
    // P is the number of frames between new seeds: b = 0.5 gives 8, b = 1 gives 1, and below 0.02
    // the seed stays.
    const int P = b < 0.02f ? 0 : std::clamp((int) std::nearbyint(std::pow(64.0f, 1.0f - b)), 1, 64);
    const auto nr = (int64_t) s.umfeld->rahmenNummer;
    // Only the first call with a given frame number may reseed, rebuild or advance the fade. A
    // second channel with the same number then gets the same permutation and weights.
    if (nr != letzterRahmen)
    {
        letzterRahmen = nr;
        bool neu = false;
        if (!gesaet)
        {
            saat = s.umfeld->zufall | 1u;
            zaehler = 0;
            gesaet = true;
            neu = true;
        }
        else if (P > 0 && ++zaehler >= P)
        {
            saat = s.umfeld->zufall | 1u;
            zaehler = 0;
            neu = true;
        }
        if (aktuell.breite != S || aktuell.bins != n || stufe != letzteStufe || neu)
        {
            // Without an earlier permutation, or after a change of bin count, there is nothing
            // valid to fade from, so the new one applies at once.
            const bool frisch = aktuell.breite == 0 || aktuell.bins != n;
            vorher.breite = aktuell.breite;
            vorher.bins = aktuell.bins;
            vorher.anzahl = aktuell.anzahl;
            std::copy(aktuell.ziel.begin(), aktuell.ziel.end(), vorher.ziel.begin());
            bauen(S, n, (float) stufe / 16.0f);
            letzteStufe = stufe;
            ueberblendung = frisch ? 1.0f : 0.0f;
            blendet = !frisch;
        }
        // Runs in the frame of the change too, so that frame already blends at 1/3, the next at
        // 2/3, and the third uses the new permutation alone.
        if (ueberblendung < 1.0f) ueberblendung = std::min(ueberblendung + 1.0f / 3.0f, 1.0f);
    }
    const float x = c > 0.8f ? std::clamp((c - 0.8f) / 0.2f, 0.0f, 1.0f) : 0.0f;
    // Square-root weights keep the summed power constant. Up to c = 0.8 only the shuffle sounds;
    // at c = 0.9 both parts weigh about 0.707.
    const float gS = std::sqrt(1.0f - x), gA = std::sqrt(x);
    ablage.nullen(n);
    if (gS > 1e-4f)
    {
        if (ueberblendung < 1.0f && blendet)
        {
            anwenden(vorher, s, std::sqrt(1.0f - ueberblendung) * gS);
            anwenden(aktuell, s, std::sqrt(ueberblendung) * gS);
        }
        else anwenden(aktuell, s, gS);
    }
    if (gA > 1e-4f) oktavenSortieren(s, gA);
    ablage.ausgeben(s);
}

void SteinSnap::vorbereiten()
{
    ablage.vorbereiten();
    versatz[0].assign(maxBins, 0.0f);
    versatz[1].assign(maxBins, 0.0f);
}

void SteinSnap::leeren()
{
    for (auto& v : versatz) std::fill(v.begin(), v.end(), 0.0f);
}

namespace
{
// Nearest scale index of x on a logarithmic axis and the weight of its nearness.
struct Raster
{
    const float* T;
    int L;
    bool fokus;
    float e;
    int j = 0;

    // Needs T ascending with at least one entry. It returns the weight, writes the chosen scale
    // frequency to t, and leaves its index in j.
    float einrasten(float x, float& t)
    {
        if (x < T[0]) j = 0;
        else
        {
            int lo = 0, hi = L;   // last index with T[j] <= x
            while (hi - lo > 1)
            {
                const int mid = (lo + hi) / 2;
                if (T[mid] <= x) lo = mid;
                else hi = mid;
            }
            j = lo;
        }
        // The border between two scale steps is their geometric mean. Between 440 and 466.16 Hz it
        // lies near 452.9, so 450 stays at 440 and 460 moves up.
        if (x >= T[0] && j + 1 < L && x * x >= T[j] * T[j + 1]) ++j;
        t = T[j];
        if (!fokus) return 1.0f;
        float d;
        if (x >= t) d = j + 1 < L ? T[j + 1] - t : 0.1f * t;
        else d = j >= 1 ? t - T[j - 1] : 0.1f * t;
        // The weight reaches zero halfway to the neighbour on x's side. For x = 450 and t = 440, u
        // is 10 / 13.08 = 0.76; with e = 2 the weight is about 0.055.
        const float u = std::min(std::abs(x - t) / (std::max(0.001f, d) * 0.5f), 1.0f);
        return u >= 1.0f ? 0.0f : std::exp2(std::log2(1.0f - u) * e);
    }
};
} // namespace

void SteinSnap::rechne(Spektrum& s, float a, float b, float c)
{
    if (!ablage.bereit(s.binZahl) || !s.betrag || !s.frequenz || !s.umfeld || !s.umfeld->skalaHz
        || s.umfeld->skalaHzZahl <= 0 || s.binZahl < 1)
        return;
    a = klemme01(a); b = klemme01(b); c = klemme01(c);
    const int ch = s.kanal & 1, n = s.binZahl;
    float* V = versatz[ch].data();
    Raster raster{s.umfeld->skalaHz, s.umfeld->skalaHzZahl, c > 0.001f, 8.0f * c};
    float spitze = 0.0f;
    for (int k = 0; k < n; ++k) spitze = std::max(spitze, s.betrag[k]);
    if (a >= 0.001f)
    {
        // The offset glides with a time constant of 2b seconds, one second at b = 0.5; near b = 0
        // it jumps at once.
        const float g = b >= 0.001f ? 1.0f - std::exp(-s.hopSekunden / (2.0f * b)) : 1.0f;
        ablage.nullen(n);
        for (int k = 0; k < n; ++k)
        {
            const float m = s.betrag[k];
            float f = s.frequenz[k];
            if (k == 0 || m <= spitze * 1e-4f || f <= 0.0f || !std::isfinite(f))
            {
                // Bin 0, weak bins and unusable frequencies pass unmoved and lose their offset, so
                // a later component starts its glide from its own pitch.
                V[k] = 0.0f;
                if (!std::isfinite(f)) f = (float) k;
                if (m > 0.0f) ablage.ablegen(k, m, f, n);
                continue;
            }
            const float x = f * s.binHz;
            float t;
            const float gewicht = raster.einrasten(x, t);
            V[k] = V[k] + ((t - x) * a / s.binHz - V[k]) * g;
            const float ziel = std::nearbyint((float) k + V[k]);
            if (ziel >= 0.0f && ziel <= (float) (n - 1) && gewicht * m > 0.0f)
                ablage.ablegen((int) ziel, gewicht * m, f + V[k], n);
        }
        ablage.ausgeben(s);
        return;
    }
    // With no pull the offsets are cleared, so a later rise of a glides from zero. Only the
    // nearness weight remains, applied in place.
    std::fill(V, V + n, 0.0f);
    if (raster.fokus && n > 1)
        for (int k = 1; k < n; ++k)
        {
            const float f = s.frequenz[k];
            if (s.betrag[k] > spitze * 1e-4f && std::isfinite(f) && f > 0.0f)
            {
                float t;
                s.betrag[k] *= raster.einrasten(f * s.binHz, t);
            }
        }
}

// Thresholds the bins, ranks the survivors, and fades each bin by a smoothed mask. H lives in
// versatz and carries the mask from frame to frame, per channel.
void SteinTrace::rechne(Spektrum& s, float a, float b, float c)
{
    float* maske = ablage.leistung.data();
    float* kandidat = ablage.maxBetrag.data();
    float* auslese = ablage.zielFrequenz.data();
    if (!ablage.bereit(s.binZahl) || !s.betrag || s.binZahl < 1) return;
    a = klemme01(a); b = klemme01(b); c = klemme01(c);
    const int ch = s.kanal & 1, n = s.binZahl;
    float* H = versatz[ch].data();
    const int K = std::clamp((int) std::nearbyint(std::exp2(9.0f * a)), 1, 512);
    // The threshold is relative to the frame's peak: -90 dB at b = 0, -45 dB at 0.5, 0 dB at 1.
    const float schwelle = std::pow(10.0f, (90.0f * b - 90.0f) / 20.0f);
    const float* kurve = s.umfeld ? s.umfeld->kurve[3] : nullptr;
    float spitze = 0.0f;
    for (int k = 0; k < n; ++k) spitze = std::max(spitze, s.betrag[k]);
    const float basis = spitze * schwelle;
    for (int k = 0; k < n; ++k)
    {
        float grenze = basis;
        if (kurve)
        {
            const float v = klemme01(kurve[k]);
            // The curve shifts the threshold by up to 30 dB either way; 0.11512925 is ln(10) / 20,
            // and the middle value skips the exponential.
            if (v != 0.5f) grenze = basis * std::exp((v - 0.5f) * 60.0f * 0.11512925f);
        }
        const float m = s.betrag[k];
        if (!(m > 0.0f) || m < grenze) kandidat[k] = 0.0f;
        else
        {
            const float unten = k > 0 ? s.betrag[k - 1] : 0.0f, oben = k + 1 < n ? s.betrag[k + 1] : 0.0f;
            // Flanks of a peak rank at 0.3 of their magnitude, so true local maxima win the
            // limited places first.
            kandidat[k] = (m >= unten && m >= oben) ? m : 0.3f * m;
        }
    }
    float kth = 0.0f;
    if (K < n)
    {
        std::copy(kandidat, kandidat + n, auslese);
        // Puts the K-th largest candidate at index K - 1 without a full sort. Ties with it all
        // pass, so more than K bins can remain; with too few candidates kth is 0 and the test for
        // > 0 still rejects the empty ones.
        std::nth_element(auslese, auslese + (K - 1), auslese + n, [](float x, float y) { return x > y; });
        kth = auslese[K - 1];
    }
    for (int k = 0; k < n; ++k) maske[k] = (kandidat[k] > 0.0f && kandidat[k] >= kth) ? 1.0f : 0.0f;
    // c moves from peaks to rest: at 0 the peaks have gain 1 and the rest 0, at 0.5 they have 1
    // and 0.25, at 1 it is 0 and 1.
    const float tief = c * c, hoch = std::min(2.0f * (1.0f - c), 1.0f);
    for (int k = 0; k < n; ++k)
    {
        float ziel = maske[k];
        if (k > 0) ziel = std::max(ziel, 0.6f * maske[k - 1]);
        if (k + 1 < n) ziel = std::max(ziel, 0.6f * maske[k + 1]);
        // Opens faster than it closes: from 0 the mask goes 0.7, 0.91, and from 1 it falls 0.65,
        // 0.42 per call.
        H[k] += (ziel - H[k]) * (ziel > H[k] ? 0.7f : 0.35f);
        s.betrag[k] *= (1.0f - H[k]) * tief + H[k] * hoch;
    }
}

} // namespace lucenth
