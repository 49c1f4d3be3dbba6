/*
 * Runs two stereo effects, focus and tame, on overlapping spectral frames. Their schritt methods
 * take one sample at a time into a SpektralRinge; each quarter window verarbeiten transforms the
 * last n samples, changes the bins and adds the result to the output ring, from which the same
 * schritt then reads. Focus mixes phases with noise and a reference, then smears and combs the
 * magnitudes; tame scales the bins by a gain from a smoothed detector. Both leave 64 display bands
 * in PyrrelAnzeige, and zuruecksetzen sets the window size and clears what carries over between
 * frames.
 */
#include "PyrrelSpektral.h"

#include <algorithm>
#include <cmath>

#include "PyrrelAnzeige.h"
#include "PyrrelFilter.h"
#include "modul/VektorKlone.h"

// The sweep's vectors and the kit's lane functions on them stay inside this file; their ABI
// does not cross it.
#pragma GCC diagnostic ignored "-Wpsabi"

#include "modul/Naeherung.h"

namespace vyxpyrrel
{
namespace
{
// The mask replaces a modulo as long as ringLaenge is a power of two. It also brings a negative
// position such as pos - n back into the ring.
constexpr int maske = ringLaenge - 1;
constexpr int binsMax = PyrrelFft::reellMax / 2 + 1;

VYX_INLINE float W(float x)
{
    // fmod of x + pi by 2 pi, less pi: x less its nearest whole number of turns, in single
    // precision (the phases met here lie within a few turns, where that keeps their digits).
    constexpr float zwei = (float) (2.0 * M_PI), proUmlauf = (float) (1.0 / (2.0 * M_PI)), rundung = 12582912.0f;
    // Adding the large constant pushes the fraction out of the float's digits, so taking it off
    // again leaves the nearest whole number: 4.0 is 0.64 turns, rounds to 1 and gives about -2.28.
    // Letting the compiler reassociate floats would cancel the constant and lose the rounding.
    return x - zwei * ((x * proUmlauf + rundung) - rundung);
}

// The focus's new phases of bins 1..h-1 of one side: the input's, the noise's and the
// reference's phases mixed, then moved from the old phase by mix of the way there.
VYX_KLONE void fokusPhasen(float* __restrict phase, const float* __restrict ref, const float* __restrict rauschen, int h, float cI, float cZ, float cR, float mix)
{
    if (mix >= 0.99f)
        for (int i = 1; i < h; ++i) phase[i] = W(cI * phase[i] + cZ * rauschen[i] + cR * ref[i]);
    else
        for (int i = 1; i < h; ++i)
        {
            const float q = W(cI * phase[i] + cZ * rauschen[i] + cR * ref[i]);
            // The inner wrap takes the shorter way round the circle. From 3.0 to -3.0 the plain
            // difference is -6, wrapped about 0.28, so the phase moves on through pi instead of
            // back through zero.
            phase[i] = W(phase[i] + mix * W(q - phase[i]));
        }
}
} // namespace

namespace
{
// The display bands' frequencies, worked out once.
struct AnzeigeBaender
{
    float f[64];
    AnzeigeBaender()
    {
        // Equal ratios from 32 Hz at k = 0 to 32 x 562.5 = 18000 Hz at k = 63.
        for (int k = 0; k < 64; ++k) f[k] = (float) (32.0 * std::pow(562.5, k / 63.0));
    }
};
const AnzeigeBaender anzeigeBaender;
} // namespace

float anzeigeBand(int k) { return anzeigeBaender.f[std::clamp(k, 0, 63)]; }

namespace
{
// Where the sweep's log scale puts bin i of n: log2(max(fi, 24) / 24) / log2(916.67) within
// 0..1, for the window sizes the focus takes, so that a frame does not take a logarithm per bin.
struct SweepLagen
{
    std::vector<float> lage[4];   // n = 1024, 2048, 4096, 8192; bins 0..n/2
    SweepLagen()
    {
        // 24 Hz x 916.6667 is 22 kHz, so the scale runs from 0 at 24 Hz to 1 at 22 kHz; bins
        // outside clip to the ends.
        const float Lambda = std::log2(916.6667f);
        for (int s = 0; s < 4; ++s)
        {
            const int n = 1024 << s;
            lage[s].resize((size_t) (n / 2 + 1));
            for (int i = 0; i <= n / 2; ++i)
            {
                const float fi = 48000.0f * i / n;
                lage[s][(size_t) i] = std::clamp(std::log2(std::max(fi, 24.0f) / 24.0f) / Lambda, 0.0f, 1.0f);
            }
        }
    }
    // The row for n, or null for a size it does not hold.
    const float* fuer(int n) const
    {
        // The sizes have to match those the constructor filled. On null, sweepKamm works the same
        // position out bin by bin.
        for (int s = 0; s < 4; ++s)
            if ((1024 << s) == n) return lage[s].data();
        return nullptr;
    }
};
const SweepLagen sweepLagen;

// The sweep's comb on both channels' magnitudes of bins 1..n/2, eight bins at a time: their
// cosines in single precision from the kit's forms, the turns taken off in float.
VYX_INLINE void sweepKamm(float* mL, float* mR, int n, const FokusWerte& w, float N, float o, float e)
{
    using N8 = vyxquib::Naeherung;
    typedef float F8 __attribute__((vector_size(32)));
    constexpr int B = 8;
    const int h = n / 2;
    const float Lambda = std::log2(916.6667f);
    const float* lagen = sweepLagen.fuer(n);
    for (int i0 = 1; i0 <= h; i0 += B)
    {
        F8 g, tL, tR;
        for (int j = 0; j < B; ++j)
        {
            // Lanes beyond the last bin repeat bin h, so the table is not read past its end; the
            // writing loop below leaves them out.
            const int i = std::min(i0 + j, h);
            const float fi = 48000.0f * i / n;
            // The depth fades in between 170 and 310 Hz and keeps the bass out of the comb: at 240
            // Hz half of tiefe applies.
            g[j] = w.tiefe * std::clamp((fi - 170.0f) / 140.0f, 0.0f, 1.0f);
            const float lage = lagen ? lagen[i] : std::clamp(std::log2(std::max(fi, 24.0f) / 24.0f) / Lambda, 0.0f, 1.0f);
            // The position in turns of the comb: skala blends the linear place of the bin with its
            // logarithmic one, N stretches that to the number of teeth, and o slides them. The
            // channels then sit e to either side, which spreads the teeth in stereo.
            const float P = N * (w.skala * lage + (1.0f - w.skala) * (float) i / h) - o;
            tL[j] = P - e;
            tR[j] = P + e;
        }
        const F8 cL = 0.5f + 0.5f * N8::cosHalbeDrehungEinfach(N8::drehungsRestEinfach(tL));
        const F8 cR = 0.5f + 0.5f * N8::cosHalbeDrehungEinfach(N8::drehungsRestEinfach(tR));
        for (int j = 0; j < B && i0 + j <= h; ++j)
        {
            if (g[j] <= 0.001f) continue;
            // The cube narrows the teeth while their tops stay at 1. With g = 0.8 and a cosine
            // value of 0.5 the factor is 0.2 + 0.8 x 0.125 = 0.3.
            mL[i0 + j] *= (1.0f - g[j]) + g[j] * cL[j] * cL[j] * cL[j];
            mR[i0 + j] *= (1.0f - g[j]) + g[j] * cR[j] * cR[j] * cR[j];
        }
    }
}
} // namespace

SpektralRinge::SpektralRinge()
{
    for (int c = 0; c < 2; ++c)
    {
        ein[c].assign(ringLaenge, 0.0f);
        aus[c].assign(ringLaenge, 0.0f);
    }
}

// Both rings have to hold at least n samples. The hop count starts at zero, so the first frame
// comes after n / 4 samples and is mostly silence.
void SpektralRinge::zuruecksetzen(int n)
{
    groesse = n;
    schreibPos = 0;
    hop = 0;
    for (int c = 0; c < 2; ++c)
    {
        std::fill(ein[c].begin(), ein[c].end(), 0.0f);
        std::fill(aus[c].begin(), aus[c].end(), 0.0f);
    }
}

bool SpektralRinge::schreiben(float l, float r)
{
    ein[0][(size_t) (schreibPos & maske)] = l;
    ein[1][(size_t) (schreibPos & maske)] = r;
    // The position wraps at 2^30, a whole number of ring lengths, so the masked index runs on
    // without a jump and the counter cannot overflow.
    schreibPos = (schreibPos + 1) & 0x3fffffff;
    // True once per quarter window, every 512 samples at 2048. The caller has to process the frame
    // before lesen, because the frame's output begins at the very position lesen reads next.
    if (++hop >= groesse / 4)
    {
        hop = 0;
        return true;
    }
    return false;
}

void SpektralRinge::lesen(float& l, float& r)
{
    const size_t i = (size_t) (schreibPos & maske);
    l = aus[0][i];
    r = aus[1][i];
    // Frames add into this ring, so a slot has to be emptied once read; otherwise its old sample
    // would sound again one ring length later.
    aus[0][i] = aus[1][i] = 0.0f;
}

// After schreiben this is the input sample that lines up with the one lesen returns, n - 1 samples
// behind the newest. It suits a dry signal mixed with the processed one.
float SpektralRinge::verzoegert(int kanal) const { return ein[kanal][(size_t) ((schreibPos - groesse) & maske)]; }

// A frame lies in the ring as at most two runs, each without a wrap, so both loops run as
// vector steps.
VYX_KLONE void rahmenLesen(const std::vector<float>& ring, int pos, int n, const float* fenster, float* ziel)
{
    // The first run ends at the ring's end. With 100 slots left and n = 1024, erst is 100 and the
    // second loop goes on from the ring's start.
    const int anfang = (pos - n) & maske, erst = std::min(n, ringLaenge - anfang);
    const float* r = ring.data();
    for (int k = 0; k < erst; ++k) ziel[k] = r[anfang + k] * fenster[k];
    for (int k = erst; k < n; ++k) ziel[k] = r[k - erst] * fenster[k];
}

VYX_KLONE void rahmenAddieren(std::vector<float>& ring, int pos, int n, const float* fenster, const float* rahmen)
{
    // The Hann window is applied on reading and again on adding. Its squares, overlapped at a
    // quarter window, sum to 1.5, and 2/3 brings an unchanged signal back to its level.
    constexpr float zweiDrittel = 2.0f / 3.0f;
    const int anfang = pos & maske, erst = std::min(n, ringLaenge - anfang);
    float* r = ring.data();
    for (int k = 0; k < erst; ++k) r[anfang + k] += rahmen[k] * fenster[k] * zweiDrittel;
    for (int k = erst; k < n; ++k) r[k - erst] += rahmen[k] * fenster[k] * zweiDrittel;
}

namespace
{
// Both channels' last frames of the input rings to magnitude and phase.
void eingangAnalysieren(PyrrelFft& fft, const SpektralRinge& ringe, std::vector<float>& rahmen, std::vector<float> (&betrag)[2],
                        std::vector<float> (&phase)[2])
{
    const int n = ringe.groesse;
    for (int c = 0; c < 2; ++c)
    {
        rahmenLesen(ringe.ein[c], ringe.schreibPos, n, fft.hann(n), rahmen.data());
        fft.reell(rahmen.data(), n, betrag[c].data(), phase[c].data());
    }
}
} // namespace

// ---- focus ----

PyrrelFokus::PyrrelFokus()
{
    // The buffers take the largest transform's size here, so that zuruecksetzen can change the
    // window without allocating.
    for (int c = 0; c < 2; ++c)
    {
        refRing[c].assign(ringLaenge, 0.0f);
        betrag[c].assign(binsMax, 0.0f);
        phase[c].assign(binsMax, 0.0f);
        refPhase[c].assign(binsMax, 0.0f);
        glatt[c].assign(binsMax, 0.0f);
        rauschen[c].assign(binsMax, 0.0f);
    }
    rahmen.assign(PyrrelFft::reellMax, 0.0f);
    mittel.assign(binsMax, 0.0f);
}

// Only the rings and glatt carry over from frame to frame. The other buffers are written anew
// before a frame reads them.
void PyrrelFokus::zuruecksetzen(int n)
{
    ringe.zuruecksetzen(n);
    for (int c = 0; c < 2; ++c)
    {
        std::fill(refRing[c].begin(), refRing[c].end(), 0.0f);
        std::fill(glatt[c].begin(), glatt[c].end(), 0.0f);
    }
}

void PyrrelFokus::schritt(PyrrelFft& fft, float l, float r, float refL, float refR, const FokusWerte& w, uint32_t& rausch,
                          double sweepPhase, PyrrelAnzeige& anzeige, float& wetL, float& wetR)
{
    // The reference goes in before ringe.schreiben, which advances the position both rings share;
    // afterwards it would lie one sample late against the input.
    refRing[0][(size_t) (ringe.schreibPos & maske)] = refL;
    refRing[1][(size_t) (ringe.schreibPos & maske)] = refR;
    if (ringe.schreiben(l, r)) verarbeiten(fft, w, rausch, sweepPhase, anzeige);
    ringe.lesen(wetL, wetR);
}

VYX_KLONE void PyrrelFokus::verarbeiten(PyrrelFft& fft, const FokusWerte& w, uint32_t& rausch, double sweepPhase, PyrrelAnzeige& anzeige)
{
    const int n = ringe.groesse, h = n / 2;
    const float* fenster = fft.hann(n);
    const int pos = ringe.schreibPos;
    eingangAnalysieren(fft, ringe, rahmen, betrag, phase);
    // Below this mix the input phases stay as they are, and the two reference transforms and the
    // noise draws are saved.
    if (w.mix > 0.002f)
    {
        for (int c = 0; c < 2; ++c)
        {
            rahmenLesen(refRing[c], pos, n, fenster, rahmen.data());
            fft.reell(rahmen.data(), n, nullptr, refPhase[c].data());
        }
        // As menge goes from 0 to 1, A goes from 1 to 5 and crosses between sources: input phase
        // alone at 1, noise alone at 2, reference alone from 3 on. The three weights add up to 1
        // throughout. Above 3 K rises to 1 and brings in the bands below.
        const float A = 1.0f + 4.0f * w.menge;
        const float cI = std::clamp(2.0f - A, 0.0f, 1.0f);
        const float cZ = A < 2.0f ? std::clamp(A - 1.0f, 0.0f, 1.0f) : std::clamp(3.0f - A, 0.0f, 1.0f);
        const float cR = std::clamp(A - 2.0f, 0.0f, 1.0f);
        const float K = std::clamp((A - 3.0f) / 2.0f, 0.0f, 1.0f);
        // The number of band pairs across the spectrum, 2 to 48 before the pitch scales it: K =
        // 0.5 at ff = 110 gives 2 + 46 x 0.25 = 13.5.
        const float T = (2.0f + 46.0f * K * K) * std::clamp(w.ff / 110.0f, 0.35f, 4.0f);
        // The noise draws first, in the order of the bins, then the bins' phases as lanes.
        for (int i = 1; i < h; ++i)
        {
            // The member array rauschen hides the function of that name here, hence the qualified
            // call.
            rauschen[0][(size_t) i] = vyxpyrrel::rauschen(rausch) * (float) M_PI;
            rauschen[1][(size_t) i] = vyxpyrrel::rauschen(rausch) * (float) M_PI;
        }
        for (int c = 0; c < 2; ++c) fokusPhasen(phase[c].data(), refPhase[c].data(), rauschen[c].data(), h, cI, cZ, cR, w.mix);
        if (K > 0.005f)
            for (int i = 1; i < h; ++i)
            {
                float& pL = phase[0][(size_t) i];
                float& pR = phase[1][(size_t) i];
                // Every other band, where the sine is negative, is lowered and turned in phase; at
                // full mix and K it falls to a tenth and turns by half a circle.
                if (std::sin(2.0f * (float) M_PI * T * i / h) < 0.0f)
                {
                    const float g = 1.0f - w.mix * K * 0.9f;
                    betrag[0][(size_t) i] *= g;
                    betrag[1][(size_t) i] *= g;
                    pL = W(pL + w.mix * K * (float) M_PI);
                    pR = W(pR + w.mix * K * (float) M_PI);
                }
            }
    }
    // The power gives fine control over few teeth: baender 0 gives 0.5, 0.42 about 6 and 1 gives
    // 42.5.
    const float N = 42.0f * std::pow(w.baender, 2.35f) + 0.5f;
    const float o = w.versatz + (float) sweepPhase;
    const float e = 0.09f * w.breite;
    const float Lambda = std::log2(916.6667f);
    if (w.tiefe > 0.002f || w.schmier > 0.002f)
    {
        if (w.schmier > 0.005f)
        {
            const int b = 1 + (int) std::floor(8.0f * w.schmier);
            // The smear starts at the bin near 220 Hz, bin 9 at 2048, so the magnitudes below keep
            // their definition.
            const int s0 = std::max(n * 220 / 48000, 1);
            const float kt = 0.74f * w.schmier + 0.18f, d = 0.8f * w.schmier;
            for (int c = 0; c < 2; ++c)
            {
                float* m = betrag[c].data();
                // The means are finished for all bins before m changes; in a single loop the bins
                // already smeared would leak into their neighbours' means.
                for (int j = s0; j <= h; ++j)
                {
                    const int von = std::max(j - b, 1), bis = std::min(j + b, h);
                    float s = 0;
                    for (int k = von; k <= bis; ++k) s += m[k];
                    mittel[(size_t) j] = s / (float) (bis - von + 1);
                }
                for (int j = s0; j <= h; ++j)
                {
                    // A smoother over frames, with kt from about 0.18 up to 0.92. It counts
                    // frames, not seconds, so a longer window also smears for longer.
                    glatt[c][(size_t) j] = kt * glatt[c][(size_t) j] + (1.0f - kt) * mittel[(size_t) j];
                    m[j] = (1.0f - d) * m[j] + d * glatt[c][(size_t) j];
                }
            }
        }
        if (w.tiefe > 0.002f)
        {
            sweepKamm(betrag[0].data(), betrag[1].data(), n, w, N, o, e);
        }
    }
    for (int k = 0; k < 64; ++k)
    {
        if (w.tiefe <= 0.002f)
        {
            anzeige.sweep[k] = 1.0f;
            continue;
        }
        const float fk = anzeigeBand(k);
        const float g = w.tiefe * std::clamp((fk - 170.0f) / 140.0f, 0.0f, 1.0f);
        // The same curve as in sweepKamm, taken at the band's frequency and without the stereo
        // offset e. A change to one has to be made in the other for the display to follow the
        // sound.
        const float c = 0.5f + 0.5f * std::cos(2.0f * (float) M_PI
                                              * (N * ((1.0f - w.skala) * std::clamp(fk / 24000.0f, 0.0f, 1.0f)
                                                      + w.skala * std::clamp(std::log2(std::max(fk, 24.0f) / 24.0f) / Lambda, 0.0f, 1.0f))
                                                 - o));
        anzeige.sweep[k] = 1.0f - g + g * c * c * c;
    }
    for (int c = 0; c < 2; ++c)
    {
        fft.reellInvers(betrag[c].data(), phase[c].data(), n, rahmen.data());
        rahmenAddieren(ringe.aus[c], pos, n, fenster, rahmen.data());
    }
}

// ---- tame ----

PyrrelTame::PyrrelTame()
{
    for (int c = 0; c < 2; ++c)
    {
        betrag[c].assign(binsMax, 0.0f);
        bins[c].assign(binsMax, {});
    }
    rahmen.assign(PyrrelFft::reellMax, 0.0f);
    gewichtet.assign(binsMax, 0.0f);
    lautGewicht.assign(binsMax, 0.0f);
    bandGewicht.assign(binsMax, 0.0f);
    // 1025 values are the bins 0..1024 of a 2048 window, the largest that tame can take, while the
    // other buffers reach up to binsMax.
    detektor.assign(1025, 0.0f);
    gehalten.assign(1025, 0.0f);
}

void PyrrelTame::zuruecksetzen(int n)
{
    ringe.zuruecksetzen(n);
    profilLoeschen();
}

// Clears the detector and whatever a hold has learned. The weight tables stay, since they depend
// only on the window size and the cut-offs.
void PyrrelTame::profilLoeschen()
{
    std::fill(detektor.begin(), detektor.end(), 0.0f);
    std::fill(gehalten.begin(), gehalten.end(), 0.0f);
    gehaltenLeer = true;
    gefroren = false;
    lernZahl = 0;
    lernMax = 0.0f;
}

void PyrrelTame::schritt(PyrrelFft& fft, float l, float r, const TameWerte& w, PyrrelAnzeige& anzeige, float& wetL, float& wetR)
{
    if (ringe.schreiben(l, r)) verarbeiten(fft, w, anzeige);
    ringe.lesen(wetL, wetR);
}

VYX_KLONE void PyrrelTame::verarbeiten(PyrrelFft& fft, const TameWerte& w, PyrrelAnzeige& anzeige)
{
    const int n = ringe.groesse, h = n / 2;
    const float* fenster = fft.hann(n);
    const int pos = ringe.schreibPos;
    // The gains scale the bins and leave their phases: the complex values are scaled as they are.
    for (int c = 0; c < 2; ++c)
    {
        rahmenLesen(ringe.ein[c], pos, n, fenster, rahmen.data());
        fft.reellBins(rahmen.data(), n, betrag[c].data(), bins[c].data());
    }
    // The detector moves once per frame, so its coefficients come from the hop time: 512 samples
    // are 10.7 ms, and an attack of 5 ms covers 88 % of the way in one frame. The lower bounds
    // keep the divisor above zero.
    const float tau = (float) (n / 4) / 48000.0f;
    const float ca = 1.0f - std::exp(-tau / std::max(w.atkMs / 1000.0f, 0.0004f));
    const float cr = 1.0f - std::exp(-tau / std::max(w.relMs / 1000.0f, 0.0015f));
    // The upper cut-off is held at 1.25 times the lower one or more, so crossed settings still
    // leave a band: 8000 and 500 Hz give 8000 and 10000.
    const float J = std::max(w.tiefHz, 20.0f), I = std::max(w.hochHz, 1.25f * w.tiefHz);
    auto beta = [J, I](float f) {
        const float a = (f / J) * (f / J), b = (f / I) * (f / I);
        return (a / (a + 1.0f)) * (1.0f / (b + 1.0f));
    };
    // The bins' loudness weights and band gains follow from the size and the cut-offs
    // alone: taken again only when one of them moved.
    if (n != tafelN || J != tafelJ || I != tafelI)
    {
        for (int j = 0; j <= h; ++j)
        {
            const float f = 48000.0f * j / n, G = f / 1000.0f;
            lautGewicht[(size_t) j] = 1.0f + 1.51f * G * G / (G * G + 1.0f);
            bandGewicht[(size_t) j] = beta(f);
        }
        tafelN = n;
        tafelJ = J;
        tafelI = I;
    }
    for (int j = 0; j <= h; ++j)
    {
        const float mL = betrag[0][(size_t) j], mR = betrag[1][(size_t) j];
        // Both channels share one level and hence one gain per bin, which keeps their balance.
        gewichtet[(size_t) j] = std::sqrt(mL * mL + mR * mR) / (float) n * lautGewicht[(size_t) j];
    }
    const float r = (28.0f * w.menge + 8.0f) * w.menge;
    // n / 48 bins are about 1 kHz to either side at 48 kHz, whatever the window: 42 bins at 2048.
    const int Gb = n / 48;
    const float kappa = w.modus == 1 ? 0.72f : 0.56f;
    float pMax = 0, eMax = 0;
    // Running window sum for the neighbourhood mean.
    double summe = 0;
    // The window starts out empty. Its two ends only move up with j, so each bin is added once and
    // taken off at most once, and the means cost no more for a wide window.
    int von = 0, bis = -1;
    for (int j = 0; j <= h; ++j)
    {
        const int a = std::max(j - Gb, 0), b = std::min(j + Gb, h);
        while (bis < b) summe += gewichtet[(size_t) ++bis];
        while (von < a) summe -= gewichtet[(size_t) von++];
        const float mu = (float) (summe / (b - a + 1));
        const float f = 48000.0f * j / n;
        const float be = bandGewicht[(size_t) j];
        // What rises above a share kappa of the neighbourhood's mean counts as a resonance,
        // weighted by the band. The gate then takes off a threshold, about 0.0015 at 0.14.
        const float e = std::clamp(std::max(gewichtet[(size_t) j] - mu * kappa, 0.0f) * be - 0.075f * w.gate * w.gate, 0.0f, 1.0f);
        float& d = detektor[(size_t) j];
        d += (e - d) * (e > d ? ca : cr);
        eMax = std::max(eMax, d);
        float wert = d;
        if (w.halten)
        {
            gehaltenLeer = false;
            // Until it freezes, the held profile follows peaks at once and sinks by 8 % a frame;
            // afterwards it stays put and the gains no longer follow the signal.
            if (!gefroren) gehalten[(size_t) j] = std::max(d, 0.92f * gehalten[(size_t) j]);
            wert = gehalten[(size_t) j];
        }
        const float P = be * std::clamp(r * wert, 0.0f, 1.0f);
        pMax = std::max(pMax, P);
        float gain;
        if (w.modus == 0) gain = 1.0f - 0.92f * P;
        else if (w.modus == 1) gain = P * std::sqrt(P) * (2.8f * w.menge + 2.4f);   // P^1.5 without a library power
        else
        {
            // Balance changes its manner between 3 and 4.8 kHz: below, a full P lowers the bin to
            // 0.18; above, it raises it to about 2.1.
            const float s = std::clamp((f - 3000.0f) / 1800.0f, 0.0f, 1.0f);
            gain = (1.0f - (1.0f - 0.68f * s) * 0.82f * P) * (1.0f + 1.85f * s * P);
        }
        bins[0][(size_t) j] *= gain;
        bins[1][(size_t) j] *= gain;
    }
    if (!w.halten)
    {
        gefroren = false;
        lernZahl = 0;
        lernMax = 0;
        // Cleared once when the hold ends, not at every frame after.
        if (!gehaltenLeer) std::fill(gehalten.begin(), gehalten.end(), 0.0f);
        gehaltenLeer = true;
    }
    else if (!gefroren && eMax > 0.012f)
    {
        ++lernZahl;
        // Freezes once the peak has stopped rising after at least three counted frames, or at the
        // tenth regardless. Frames with a peak of 0.012 or less do not count, so holding in
        // silence waits for sound.
        if ((lernZahl > 2 && eMax <= lernMax && eMax > 0.022f) || lernZahl > 9) gefroren = true;
        lernMax = eMax;
    }
    // Mode 1 shows -12 dB with nothing found and +6 dB at full effect; the others show 0 down to
    // about -18 dB.
    anzeige.tameDb = w.modus == 1 ? 20.0f * std::log10(1.75f * pMax + 0.25f) : 20.0f * std::log10(std::max(1.0f - 0.88f * pMax, 0.12f));
    for (int k = 0; k < 64; ++k)
    {
        const float fk = anzeigeBand(k);
        // The nearest bin to the band: 32 Hz at 2048 is 1.37 and gives bin 1.
        const int m = std::clamp((int) std::lround(fk * n / 48000.0f), 0, h);
        anzeige.tame[k] = std::clamp(beta(fk) * r * (w.halten ? gehalten[(size_t) m] : detektor[(size_t) m]), 0.0f, 1.0f);
    }
    for (int c = 0; c < 2; ++c)
    {
        fft.reellInversBins(bins[c].data(), n, rahmen.data());
        rahmenAddieren(ringe.aus[c], pos, n, fenster, rahmen.data());
    }
}

} // namespace vyxpyrrel
