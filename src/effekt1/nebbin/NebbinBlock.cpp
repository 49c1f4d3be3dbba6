/*
 * Resynthesises the input from sine partials: samples enter a ring, a window of 4096 is
 * transformed and reduced to at most 64 peaks, and the peaks start or update partials that an
 * oscillator bank plays. The work is spread over time, so one call of schritt does a slice of the
 * analysis, a slice of the frame update, the control of two partials and one sample of the bank.
 * Counters and the kontrolle array carry results from slice to slice, so the slices depend on
 * their order. Time constants assume 48 kHz.
 */
#include "NebbinBlock.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>
#include "modul/Naeherung.h"
#include "modul/VektorKlone.h"

namespace vyxquib
{
namespace
{
constexpr double pi = 3.14159265358979323846;
constexpr double zweiPi = 2.0 * pi;
constexpr double c4Hz = 261.6256;

// Counters are doubles; every array access goes through these so that no value a counter
// may hold can leave its array.
template <class T, int N>
inline T lies(const T (&a)[N], double index)
{
    // Written as a negation so that a NaN index is caught too; a test for index < 0 would let it
    // through.
    if (!(index >= 0.0) || index >= (double) N) return T{};
    return a[(int) index];
}

template <class T, int N>
inline void schreib(T (&a)[N], double index, T wert)
{
    if (!(index >= 0.0) || index >= (double) N) return;
    a[(int) index] = wert;
}

inline double frac(double x) { return x - std::floor(x); }

// Counter plus one, wrapped at n: the same as fmod for every value, without its call when in range.
inline double weiter(double x, double n)
{
    const double v = x + 1;
    return (v >= n || v <= -n) ? std::fmod(v, n) : v;
}

const double oktaveK = 1.0 - std::exp(-1.0 / 240.0);   // 5 ms
// Applied once per control tick of 32 samples, so 60 ticks make a time constant of 40 ms. spitzeK
// below works per sample: 12000 samples, 0.25 s.
const double kontrollK = std::exp(-1.0 / 60.0);
const double spitzeK = std::exp(-1.0 / 12000.0);
constexpr double kontrollTick = 32.0 / 48000.0;
const double ampK = 1 - std::exp(-kontrollTick / 0.03);
const double tonK = 1 - std::exp(-kontrollTick / 0.015);
inline bool gesetzt(double x) { return x > 0.5; }
} // namespace

void NebbinBlock::anfangswerte()
{
    static_assert(std::is_trivially_copyable_v<NebbinBlock>);
    // Clearing the raw bytes is allowed because the type is trivially copyable. It also wipes tab
    // and the settings, so everything that must not be zero has to be set after it.
    std::memset((void*) this, 0, sizeof(NebbinBlock));
    tab = &NebbinTabellen::gemeinsam();
    glide = 300;
    mix = 100;
    dichte = 100;
    lock = 1;
    skalaVersion = 1;
    fest = 25;
    // mixWert is 0 now and schritt recomputes the mix gains just when the mix changes, so the dry
    // gain must already suit a mix of 0.
    trockenGain = 1;
    // NaN differs from every number, so the first comparison with these always leads to computing
    // the cached values.
    merkPegel = merkGleit = std::numeric_limits<double>::quiet_NaN();
    kontrolle[13] = 1;
}

const NebbinTabellen& NebbinTabellen::gemeinsam()
{
    static const NebbinTabellen t = [] {
        NebbinTabellen n {};
        // Place z of the transform takes input sample n = bitreverse(z) of the half-turned window.
        for (int z = 0; z < fftGroesse; ++z)
        {
            // Reverses 12 bits: z = 1 gives b = 2048 and v = 0, the oldest sample. The half turn
            // puts the window's middle at time zero, so measured phases refer to that middle.
            int b = 0;
            for (int bit = 0; bit < 12; ++bit)
                if (z & (1 << bit)) b |= 1 << (11 - bit);
            const int v = (b + 2048) & (fftGroesse - 1);
            n.platzFenster[z] = 0.5 - 0.5 * std::cos(zweiPi * v / fftGroesse);
            n.platzVersatz[z] = v;
        }
        // Each stage's twiddles side by side: stage s (half span h = 2^s) from place h - 1.
        for (int st = 0; st < 12; ++st)
            for (int rest = 0; rest < (1 << st); ++rest)
            {
                // Stage 1 with rest 1 gives k = 1024 of 4096, a quarter turn: place 2 holds cosine
                // 0 and minus sine -1.
                const int k = rest << (11 - st);
                n.stufeKos[(1 << st) - 1 + rest] = std::cos(zweiPi * k / fftGroesse);
                n.stufeMinusSin[(1 << st) - 1 + rest] = -std::sin(zweiPi * k / fftGroesse);
            }
        // Edges of 96 bands over seven octaves, 55 to 7040 Hz, each 87.5 cents wide before
        // rounding down to a bin.
        for (int bb = 0; bb <= 96; ++bb) n.bandBin[bb] = (int) std::floor(55.0 * std::pow(128.0, bb / 96.0) / NebbinBlock::binHz);
        n.maskGewicht[0] = 0;
        // The share of a louder peak that hides a weaker one d bins away: held at 0.5 for d = 1,
        // about 0.154 for d = 2, below 0.001 for d = 14.
        for (int d = 1; d <= 14; ++d) n.maskGewicht[d] = std::min(0.5, 0.07 * std::pow(2.6 / (double) d, 3));
        return n;
    }();
    return t;
}

namespace
{
// Four partials as one value (one AVX2 vector, two SSE2 ones), element by element.
using Vier = double __attribute__((vector_size(32)));
using VierMaske = long long __attribute__((vector_size(32)));
VYX_INLINE Vier lade(const double* p)
{
    Vier v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
VYX_INLINE void lege(double* p, Vier v) { std::memcpy(p, &v, sizeof v); }
// a where the mask is set, else b, bit for bit
VYX_INLINE Vier wahl(VierMaske m, Vier a, Vier b) { return (Vier) (((VierMaske) a & m) | ((VierMaske) b & ~m)); }

// One sample of the four partials from erster on; a partial that does not sound keeps its
// state and adds nothing. Each partial's share is added in partial order, as one by one.
template <bool paar>
VYX_INLINE void bankVier(NebbinBank& b, int erster, double k12, double breite, double& l, double& r)
{
    const VierMaske an = lade(b.klingt + erster) > 0.5;
    const Vier null = {};
    const Vier amp = lade(b.amp + erster), c1 = lade(b.p1c + erster), s1 = lade(b.p1s + erster);
    const Vier pc = lade(b.panC + erster), ps = lade(b.panS + erster);
    const Vier rc1 = lade(b.r1c + erster), rs1 = lade(b.r1s + erster);
    // ampSchritt is a 32nd of the gap to the target, so the amplitude runs in a straight line from
    // one control visit to the next.
    const Vier a = amp + lade(b.ampSchritt + erster);
    const Vier y = k12 * a;
    const Vier tl = wahl(an, c1 * y * pc, null), tr = wahl(an, c1 * y * ps, null);
    lege(b.amp + erster, wahl(an, a, amp));
    // Turns the phasor by angle addition, which needs no sine per sample. Rounding slowly changes
    // its length; teiltonKontrolle sets that right.
    lege(b.p1c + erster, wahl(an, c1 * rc1 - s1 * rs1, c1));
    lege(b.p1s + erster, wahl(an, c1 * rs1 + s1 * rc1, s1));
    if constexpr (paar)
    {
        const Vier y2 = breite * y;
        const Vier c2 = lade(b.p2c + erster), s2 = lade(b.p2s + erster), c3 = lade(b.p3c + erster),
                   s3 = lade(b.p3s + erster);
        const Vier rc2 = lade(b.r2c + erster), rs2 = lade(b.r2s + erster), rc3 = lade(b.r3c + erster),
                   rs3 = lade(b.r3s + erster);
        // The second voice uses the pan gains swapped, the third uses them like the main voice, so
        // the pair spreads across both channels.
        const Vier pl = wahl(an, c2 * y2 * ps + c3 * y2 * pc, null), pr = wahl(an, c2 * y2 * pc + c3 * y2 * ps, null);
        lege(b.p2c + erster, wahl(an, c2 * rc2 - s2 * rs2, c2));
        lege(b.p2s + erster, wahl(an, c2 * rs2 + s2 * rc2, s2));
        lege(b.p3c + erster, wahl(an, c3 * rc3 - s3 * rs3, c3));
        lege(b.p3s + erster, wahl(an, c3 * rs3 + s3 * rc3, s3));
        // A silent partial adds +0, which leaves any sum that started at +0 as it is.
        for (int k = 0; k < 4; ++k)
        {
            l += tl[k];
            l += pl[k];
            r += tr[k];
            r += pr[k];
        }
    }
    else
        for (int k = 0; k < 4; ++k)
        {
            l += tl[k];
            r += tr[k];
        }
}

// The bank's sample: only the groups of eight with a sounding partial.
VYX_KLONE void bankSchritt(NebbinBank& b, double k12, double breite, bool paar, double& links, double& rechts)
{
    double l = links, r = rechts;   // in registers: the bank's stores cannot reach them
    for (int g = 0; g < NebbinBank::n; g += 8)
    {
        if (((b.klingtBits >> g) & 0xffu) == 0) continue;
        if (paar)
        {
            bankVier<true>(b, g, k12, breite, l, r);
            bankVier<true>(b, g + 4, k12, breite, l, r);
        }
        else
        {
            bankVier<false>(b, g, k12, breite, l, r);
            bankVier<false>(b, g + 4, k12, breite, l, r);
        }
    }
    links = l;
    rechts = r;
}
} // namespace

void NebbinBlock::schritt(float& links, float& rechts)
{
    const double inL = links, inR = rechts;

    // smoothed octave, about 5 ms
    glattOktave += (std::clamp(oktave, -3.0, 3.0) - glattOktave) * oktaveK;

    const double mono = (inL + inR) * 0.5;
    schreib(ring, schreibPos, mono);
    // Slightly more than the window's 4096 samples, so analysis goes on until the last audible
    // sample has left the window.
    if (std::abs(mono) > 3e-6) signalZaehler = 4100;
    else signalZaehler = std::max(0.0, signalZaehler - 1);

    analyse();

    // hand-over to the resynthesis
    if (frameBereit > 0.5)
    {
        // frameBereit is the peak count plus one: 0 means nothing is waiting, 1 a frame without
        // peaks. A frame that arrives while the last one is still in progress is dropped.
        if (frameStufe < 0.5)
        {
            framePeaks = frameBereit - 1;
            seitFrame = gesetzt(analyseLaeuft) ? analyseSchritt : hopPos;
            frameStufe = 1;
        }
        frameBereit = 0;
    }
    if (frameStufe > 0.5)
    {
        const int x = (int) frameStufe - 1;
        frameSchritt(x);
        // One step per sample, x from 0 to 292, so a frame update takes 293 samples.
        frameStufe = (x >= 292) ? 0 : frameStufe + 1;
    }

    // The tick must come before the partials that use its values. Two partials follow per sample,
    // phase 5 taking 10 and 11, so all 64 are visited once in 32 samples.
    if (kontrollPhase < 0.5) kontrollTakt();
    if (teiltonZahl > 0.5)
    {
        teiltonKontrolle(2 * (int) kontrollPhase);
        statusGeleert = 0;
    }
    else if (!gesetzt(statusGeleert))
    {
        // Without partials their control no longer runs, so the displayed amplitudes are zeroed
        // here, once.
        for (int i = 0; i < teiltoene; ++i) status[2 + 3 * i] = 0.0f;
        statusGeleert = 1;
    }
    kontrollPhase = weiter(kontrollPhase, 32.0);

    // oscillator bank
    double nassL = 0, nassR = 0;
    if (teiltonZahl > 0.5 && bank.klingtBits != 0)
    {
        const double breite = kontrolle[11];
        bankSchritt(bank, kontrolle[12], breite, breite > 5e-4, nassL, nassR);
    }

    if (pegel != merkPegel)
    {
        merkPegel = pegel;
        pegelGain = std::pow(10.0, pegel / 20.0);
    }
    const double g = pegelGain;
    // Leaves values up to 0.8 alone and bends larger ones towards 1: an input of 1 becomes about
    // 0.952.
    auto weich = [](double v) {
        const double a = std::abs(v);
        if (a <= 0.8) return v;
        return std::copysign(0.8 + 0.2 * Naeherung::tanh((a - 0.8) / 0.2), v);
    };
    nassL = weich(nassL * g);
    nassR = weich(nassR * g);

    // The wet path opens when raster, freeze or octave leaves zero, and 0.05 is enough to open it
    // fully (20 * 0.05 = 1). With all three at zero the mix sinks to 0 and the input passes.
    const double ziel = std::clamp(20.0 * std::max({kontrolle[5], kontrolle[6], std::abs(glattOktave)}), 0.0, 1.0);
    kontrolle[9] += (ziel - kontrolle[9]) * 0.0023;
    const double m = std::clamp(mix / 100.0, 0.0, 1.0) * kontrolle[9];
    // The gains are the cosine and sine of m quarter turns, both 0.707 at m = 0.5, which keeps the
    // power of unrelated signals level across the mix.
    if (m != mixWert)
    {
        mixWert = m;
        // The mix fades in over thousands of samples: no library trigonometry per sample.
        trockenGain = Naeherung::sinZweiPi(m * 0.25 + 0.25);
        nassGain = Naeherung::sinZweiPi(m * 0.25);
    }

    double ein = std::max(std::abs(inL), std::abs(inR));
    // An infinite value would never decay out of the peak hold below.
    if (!std::isfinite(ein)) ein = 0;
    kontrolle[14] = std::max(ein, kontrolle[14] * kontrolle[16]);
    double nassSpitze = nassGain * std::max(std::abs(nassL), std::abs(nassR));
    if (!std::isfinite(nassSpitze)) nassSpitze = 0;
    kontrolle[15] = std::max(nassSpitze, kontrolle[15] * kontrolle[16]);

    double outL = nassGain * nassL + trockenGain * inL;
    double outR = nassGain * nassR + trockenGain * inR;
    links = std::isfinite(outL) ? (float) outL : 0.0f;
    rechts = std::isfinite(outR) ? (float) outR : 0.0f;

    schreibPos = weiter(schreibPos, (double) ringGroesse);
    hopPos = weiter(hopPos, (double) hop);
    analyseSchritt = std::min(100000.0, analyseSchritt + 1);
    seitFrame = std::min(100000.0, seitFrame + 1);
}

void NebbinBlock::analyse()
{
    // Each hop starts the analysis afresh, or leaves it out when the freeze is nearly complete or
    // the window holds no signal.
    if (hopPos < 0.5)
    {
        stufeAnalyse = 0;
        stufenSchritt = 0;
        if (!(kontrolle[6] > 0.995))
        {
            if (signalZaehler > 0.5)
            {
                startPos = schreibPos;
                analyseSchritt = 0;
                analyseLaeuft = 1;
                baenderLeer = 0;
                analyseStufe();
            }
            else
            {
                analyseLaeuft = 0;
                if (!gesetzt(baenderLeer))
                {
                    for (int b = 0; b < 96; ++b) status[260 + b] = -180.0f;
                    baenderLeer = 1;
                }
            }
        }
        else analyseLaeuft = 0;
    }
    else if (gesetzt(analyseLaeuft)) analyseStufe();

    // Without an analysis an empty frame is still announced, so decay, scale changes and the
    // freeze state move on. The exact comparison works because hopPos holds whole numbers.
    if (!gesetzt(analyseLaeuft) && hopPos == 640.0) frameBereit = 1;
}

namespace
{
// n butterflies of one block of a stage, n a whole number of fours; the upper and lower
// halves never overlap.
VYX_INLINE void schmetterlinge(double* __restrict oRe, double* __restrict oIm, double* __restrict uRe,
                               double* __restrict uIm, const double* __restrict c, const double* __restrict m, int n)
{
    for (int v = 0; v < n; v += 4)
        for (int i = v; i < v + 4; ++i)
        {
            // The product is finished before anything is stored, as both outputs need the old
            // upper and lower values.
            const double pr = uRe[i] * c[i] - uIm[i] * m[i];
            const double pi_ = uRe[i] * m[i] + uIm[i] * c[i];
            uRe[i] = oRe[i] - pr;
            uIm[i] = oIm[i] - pi_;
            oRe[i] += pr;
            oIm[i] += pi_;
        }
}

// Butterflies b0 .. b0 + anzahl - 1 of stages 2 and up (b = stage * 2048 + index in the stage),
// in runs that share a stage and a block of it, so each run reads its places and twiddles
// in order; b is never negative, so shifts and masks do the divisions. With b0 and anzahl
// whole fours every run is too, as the blocks of these stages are at least four long.
VYX_KLONE void stufenLauf(double* re, double* im, const double* kos, const double* minusSin, int b0, int anzahl)
{
    for (int b = b0; b < b0 + anzahl;)
    {
        // For b = 4100: stage 2, index 4, halb 4, rest 0, so oben is 8 and places 8 to 11 pair
        // with 12 to 15. The run ends with its block, where the twiddles start over.
        const int s = b >> 11;
        const int j = b & 2047;
        const int halb = 1 << s;
        const int rest = j & (halb - 1);
        const int oben = rest + ((j >> s) << (s + 1));
        const int n = std::min(b0 + anzahl - b, halb - rest);
        schmetterlinge(re + oben, im + oben, re + oben + halb, im + oben + halb, kos + (halb - 1 + rest),
                       minusSin + (halb - 1 + rest), n);
        b += n;
    }
}
} // namespace

void NebbinBlock::analyseStufe()
{
    const double schritt = analyseSchritt;
    if (schritt < 128)
    {
        // 32 windowed input samples in transform order, each group of four through the first
        // two stages at once (the same butterflies as the stage runs, imaginary parts zero).
        const int start = (int) startPos + ringGroesse - 4095;
        const double c0 = tab->stufeKos[0], m0 = tab->stufeMinusSin[0];
        const double c1 = tab->stufeKos[1], m1 = tab->stufeMinusSin[1], c2 = tab->stufeKos[2], m2 = tab->stufeMinusSin[2];
        for (int z = 32 * (int) schritt; z < 32 * (int) schritt + 32; z += 4)
        {
            double r[4], i[4];
            for (int u = 0; u < 4; ++u)
            {
                r[u] = ring[(start + tab->platzVersatz[z + u]) & (ringGroesse - 1)] * tab->platzFenster[z + u];
                i[u] = 0.0;
            }
            auto schmetterling = [](double& oR, double& oI, double& uR, double& uI, double c, double m) {
                const double pr = uR * c - uI * m;
                const double pi_ = uR * m + uI * c;
                uR = oR - pr;
                uI = oI - pi_;
                oR += pr;
                oI += pi_;
            };
            schmetterling(r[0], i[0], r[1], i[1], c0, m0);
            schmetterling(r[2], i[2], r[3], i[3], c0, m0);
            schmetterling(r[0], i[0], r[2], i[2], c1, m1);
            schmetterling(r[1], i[1], r[3], i[3], c2, m2);
            for (int u = 0; u < 4; ++u)
            {
                re[z + u] = r[u];
                im[z + u] = i[u];
            }
        }
        return;
    }
    if (schritt < 640)
    {
        // stages 2 to 11: 10 * 2048 butterflies, 40 a step
        stufenLauf(re, im, tab->stufeKos, tab->stufeMinusSin, 4096 + 40 * ((int) schritt - 128), 40);
        return;
    }
    if (schritt == 640)
    {
        stufeAnalyse = 1;
        stufenSchritt = 0;
        maximum = 0;
    }
    // Counts slices within the current phase. The four phases need at most 65, 58, 125 and 64
    // steps, so the analysis ends by step 951.
    const int h = (int) std::min(stufenSchritt, 100000.0);
    switch ((int) stufeAnalyse)
    {
        case 1:
        {
            for (int k = 32 * h; k < 32 * h + 32 && k <= 2048; ++k)
            {
                betrag[k] = std::sqrt(re[k] * re[k] + im[k] * im[k]);
                maximum = std::max(maximum, betrag[k]);
            }
            stufenSchritt += 1;
            if (32.0 * (h + 1) > 2048.5)
            {
                // A sine of amplitude 1 has magnitude 1024, so the fixed floor stands for an
                // amplitude of 0.000015. The relative part lies about 70 dB below the strongest
                // bin.
                schwelle = std::max(0.01536, 3.2e-4 * maximum);
                kandZahl = 0;
                stufeAnalyse = 2;
                stufenSchritt = 0;
            }
            break;
        }
        case 2:
        {
            for (int u = 0; u < 32; ++u)
            {
                const int k = 32 * h + 3 + u;
                if (k >= 1843 || kandZahl >= 1000) break;
                const double b = betrag[k];
                // Strict on the left, not on the right: of two equal neighbouring bins just the
                // lower one can pass, so a flat top is not counted twice.
                if (b >= schwelle && b > betrag[k - 1] && b >= betrag[k + 1] && b > betrag[k - 2] && b >= betrag[k + 2])
                {
                    const int c = (int) kandZahl;
                    kandBin[c] = k;
                    kandBetrag[c] = b;
                    kandRe[c] = re[k];
                    kandIm[c] = im[k];
                    kandZahl += 1;
                }
            }
            for (int bb = 2 * h; bb < 2 * h + 2 && bb < 96; ++bb)
            {
                const int lo = tab->bandBin[bb];
                const int hi = tab->bandBin[bb + 1];
                // Reads at least one bin even where two band edges fall on the same bin. In the
                // level below, 0 dB is a sine of amplitude 1 and silence gives -180, the value
                // analyse writes for empty bands.
                const int ende = std::min(2048, std::max(lo + 1, hi));
                double wert = 0;
                for (int k = lo; k < ende; ++k) wert = std::max(wert, betrag[k]);
                status[260 + bb] = (float) (20.0 * std::log10(wert / 1024.0 + 1e-9));
            }
            stufenSchritt += 1;
            if (32 * (h + 1) + 3 >= 1843)
            {
                stufeAnalyse = 3;
                cursor = 0;
                gewaehlt = 0;
                stufenSchritt = 0;
            }
            break;
        }
        case 3:
        {
            const int zahl = (int) kandZahl;
            const int anfang = (int) cursor;
            for (int c = anfang; c < anfang + 8 && c < zahl; ++c)
            {
                const double bc = kandBetrag[c];
                bool maskiert = false;
                // Candidates are in bin order, so these are the nearest eight on either side. Two
                // bins from a peak of 1.0, a candidate of 0.1 is hidden (0.154 > 0.1) while one of
                // 0.2 stays.
                for (int d = std::max(0, c - 8); d < std::min(zahl, c + 9) && !maskiert; ++d)
                {
                    if (d == c) continue;
                    const double D = std::abs(kandBin[d] - kandBin[c]);
                    if (D > 14 || D < 0.5) continue;
                    const double w = tab->maskGewicht[(int) D];
                    if (kandBetrag[d] > bc && w * kandBetrag[d] > bc) maskiert = true;
                }
                if (maskiert) continue;
                int platz;
                const int n = (int) gewaehlt;
                // Keeps the 64 strongest, sorted downwards: once full, a stronger candidate
                // replaces the last and moves up by swaps. The order lets frameSchritt serve loud
                // peaks first.
                if (n < 64)
                {
                    platz = n;
                    gewaehlt += 1;
                }
                else if (bc > auswahlBetrag[63]) platz = 63;
                else continue;
                auswahl[platz] = c;
                auswahlBetrag[platz] = bc;
                while (platz > 0 && auswahlBetrag[platz - 1] < bc)
                {
                    std::swap(auswahl[platz], auswahl[platz - 1]);
                    std::swap(auswahlBetrag[platz], auswahlBetrag[platz - 1]);
                    --platz;
                }
            }
            cursor += 8;
            if (cursor >= kandZahl)
            {
                stufeAnalyse = 4;
                stufenSchritt = 0;
            }
            break;
        }
        case 4:
        {
            const int n = (int) gewaehlt;
            if (h < n)
            {
                const double c = lies(auswahl, h);
                const int k = (int) lies(kandBin, c);
                const double l = std::log(lies(betrag, k - 1) + 1e-30);
                const double m = std::log(lies(betrag, k) + 1e-30);
                const double r = std::log(lies(betrag, k + 1) + 1e-30);
                const double q = l - 2 * m + r;
                // A parabola through three log magnitudes places the peak between bins. Unless the
                // curve bends downwards the offset is 0, which also avoids dividing by zero.
                const double versatz = q < -1e-12 ? std::clamp(0.5 * (l - r) / q, -0.5, 0.5) : 0.0;
                auto& s = spitzen[h];
                s.frequenz = (k + versatz) * binHz;
                // 2048 is the sum of the window, and a real sine puts half its amplitude into this
                // bin, hence the factor 2.
                s.amplitude = 2.0 * std::exp(m - 0.25 * (l - r) * versatz) / 2048.0;
                s.phase = std::atan2(lies(kandIm, c), lies(kandRe, c));
            }
            stufenSchritt += 1;
            if (h + 1 >= n)
            {
                stufeAnalyse = 0;
                frameBereit = n + 1;
            }
            break;
        }
        default: break;
    }
}

// Starts a partial in slot j, silent at first. Multiples of the birth count n scatter pan, wobble
// and, without lock, phase, repeatably after a reset.
void NebbinBlock::geburt(int j, const NebbinSpitze& s)
{
    auto& t = ton[j];
    const bool warInaktiv = !gesetzt(t.aktiv);
    const double n = kontrolle[4] + 1;
    kontrolle[4] = n;
    const double f = s.frequenz;
    const double w = zweiPi * f / 48000.0;
    t.aktiv = 1;
    t.getroffen = 1;
    t.alter = 0;
    t.frequenz = f;
    t.gehalten = t.gemessen = s.amplitude;
    t.dichteGain = dichte > 99.9 ? 1 : 0;
    t.letztePhase = s.phase;
    t.phaseGueltig = 1;
    t.tonhoehe = t.glattTon = 1200.0 * std::log2(std::max(f, 1e-9) / c4Hz);
    // Matches no scale version, so the partial is quantised later in this same frame; neu then
    // places the glide on its target at once.
    t.stempel = -1;
    t.neu = 1;
    t.verschmelz = t.glattVerschmelz = 1;
    t.glattAmp = 0;
    bank.amp[j] = bank.ampSchritt[j] = 0;
    setzeKlingt(j, false);
    double theta;
    if (gesetzt(lock))
    {
        // With lock, the measured phase is carried forward from near the window's middle to the
        // partial's next control visit, d samples away. Partial 10 at phase 7 waits (5 - 7 + 32)
        // mod 32 = 30 samples.
        const double d = std::fmod(std::floor(j / 2.0) - kontrollPhase + 32.0, 32.0);
        theta = (seitFrame + 2046.0 + d) * w + s.phase;
    }
    else theta = zweiPi * frac(0.3819660113 * n);
    bank.p1c[j] = std::cos(theta);
    bank.p1s[j] = std::sin(theta);
    bank.p2c[j] = std::cos(theta + 2.1);
    bank.p2s[j] = std::sin(theta + 2.1);
    bank.p3c[j] = std::cos(theta + 4.2);
    bank.p3s[j] = std::sin(theta + 4.2);
    bank.r1c[j] = bank.r2c[j] = bank.r3c[j] = std::cos(w);
    bank.r1s[j] = bank.r2s[j] = bank.r3s[j] = std::sin(w);
    // Between 0.2 and 1.8 times 45 degrees, so 9 to 81: no partial sits wholly on one side, and
    // cosine and sine keep its power the same everywhere.
    const double winkel = (1.6 * frac(0.6180339887 * n) + 0.2) * 0.7853981634;
    bank.panC[j] = std::cos(winkel);
    bank.panS[j] = std::sin(winkel);
    t.wobbelRate = 1.15 * frac(0.7548776662 * n) + 0.15;
    t.wobbelPhase = frac(0.5698402909 * n);
    // A slot taken over from a sounding partial is already in the count.
    if (warInaktiv) teiltonZahl += 1;
}

void NebbinBlock::quantisiere(NebbinTeilton& t, int index)
{
    const double p = t.tonhoehe;
    const double R = grundVersatz;
    const int anzahl = (int) std::clamp(skalaAnzahl, 0.0, 128.0);
    const double periode = skalaPeriode;
    if (anzahl >= 1 && periode > 1)
    {
        // Rounding down also suits pitches below the root. With R = 0, 12 steps and period 1200, p
        // = -30 gives r = -1 and lage = 1170. Step 12 is nearest, so zielTon is 0 and stufe is -12
        // + 12 = 0, the same number the root gets from above.
        const double r = std::floor((p - R) / periode);
        const double lage = p - R - r * periode;
        int bester = 0;
        double abstand = std::abs(lage);
        for (int i = 1; i <= anzahl; ++i)
        {
            const double d = std::abs(lage - skalaStufen[i - 1]);
            if (d < abstand)
            {
                abstand = d;
                bester = i;
            }
        }
        t.zielTon = R + r * periode + (bester == 0 ? 0.0 : skalaStufen[bester - 1]);
        t.stufe = anzahl * r + bester;
    }
    else
    {
        t.zielTon = p;
        // Without a scale each partial has a step number of its own, so verschmelzGain finds no
        // partners for it.
        t.stufe = -1.0 - index;
    }
    t.abstand = std::abs(t.zielTon - p);
}

void NebbinBlock::verschmelzGain(int i)
{
    auto& t = ton[i];
    // Merging sets in along a smooth curve while the raster amount goes from 0.5 to 0.95: 0.725
    // gives s = 0.5 and a = 0.5.
    const double s = std::clamp((kontrolle[5] - 0.5) / 0.45, 0.0, 1.0);
    const double a = s * s * (3 - 2 * s);
    if (!(a > 0.001))
    {
        t.verschmelz = 1;
        return;
    }
    bool verliert = false;
    double E = 0;
    for (int j = 0; j < teiltoene; ++j)
    {
        const auto& o = ton[j];
        if (j == i || !gesetzt(o.aktiv) || o.stufe != t.stufe) continue;
        // Of the partials on one step the closest to it wins, and the lower index on a tie, so
        // exactly one is left without a better rival.
        if (o.abstand < t.abstand || (o.abstand == t.abstand && j < i)) verliert = true;
        E += o.gehalten * o.gehalten;
    }
    // The winner takes over the energy the others give up: two partials of 1.0 at a = 1 become 0
    // and sqrt(2). The cap of 8 bounds a weak winner among strong rivals.
    if (verliert) t.verschmelz = std::sqrt(1 - a);
    else if (E > 0) t.verschmelz = std::min(8.0, std::sqrt(E * a / std::max(t.gehalten * t.gehalten, 1e-20) + 1));
    else t.verschmelz = 1;
}

// Does step x of a frame update. The ranges build on each other: matching peaks, decay,
// quantising, merging, weights, density ranks and finally the gain, so they cannot trade places.
void NebbinBlock::frameSchritt(int x)
{
    if (x == 0)
    {
        const double z = kontrolle[6];
        frameFrost = z > 0.995 ? 1 : 0;
        // Decay time in seconds: 0.25 at z = 0, 1 at z = 0.5, where a frame multiplies by
        // exp(-1024 / 48000), about 0.979. The fixed value near z = 1 avoids a division by zero.
        const double T = z >= 0.995 ? 1e9 : 0.25 / ((1 - z) * (1 - z));
        frameDecay = std::exp(-1024.0 / (T * 48000.0));
        if (gesetzt(frameFrost)) framePeaks = 0;
        for (auto& t : ton) t.getroffen = 0;
    }
    else if (x == 1)
    {
        lautestes = 0;
        // kontrolle[10] still holds the previous frame's state, so this step and the next act on
        // the frame that enters the freeze. There, partials that are both young and below a
        // quarter of the loudest are dropped instead of being held.
        if (gesetzt(frameFrost) && !gesetzt(kontrolle[10]))
            for (auto& t : ton)
                if (gesetzt(t.aktiv)) lautestes = std::max(lautestes, t.gehalten);
    }
    else if (x == 2)
    {
        if (gesetzt(frameFrost) && !gesetzt(kontrolle[10]))
            for (auto& t : ton)
                if (gesetzt(t.aktiv) && t.alter < 12 && t.gehalten < 0.25 * lautestes) t.gehalten = t.gemessen = 0;
        kontrolle[10] = frameFrost;
    }
    else if (x <= 66)
    {
        const int p = x - 3;
        if (p >= std::clamp(framePeaks, 0.0, 64.0)) return;
        const NebbinSpitze s = spitzen[p];
        double f = s.frequenz;
        const double w = zweiPi * f / 48000.0;
        int treffer = -1;
        double naechst = 12.890625;
        for (int i = 0; i < teiltoene; ++i)
        {
            const auto& t = ton[i];
            // A partial accepts one peak per frame, so a second peak close by has to find or start
            // another.
            if (!gesetzt(t.aktiv) || gesetzt(t.getroffen)) continue;
            const double d = std::abs(t.frequenz - f);
            if (d < naechst)
            {
                naechst = d;
                treffer = i;
            }
        }
        if (treffer >= 0)
        {
            auto& t = ton[treffer];
            t.getroffen = 1;
            if (gesetzt(t.phaseGueltig))
            {
                // The phase advance beyond the expected 1024 * w, wrapped to half a turn either
                // way, refines the frequency: 0.2 rad adds about 1.49 Hz. Results too far from the
                // peak's own frequency are ignored. 1024 has to equal the spacing of the frames.
                double e = s.phase - t.letztePhase - 1024.0 * w;
                e -= zweiPi * std::floor(e / zweiPi + 0.5);
                const double f2 = (e / 1024.0 + w) * 48000.0 / zweiPi;
                if (std::abs(f2 - f) < 7.03125) f = f2;
            }
            t.frequenz = f;
            t.gemessen = s.amplitude;
            t.letztePhase = s.phase;
            t.phaseGueltig = 1;
            t.alter = std::min(t.alter + 1, 1000.0);
            t.tonhoehe = 1200.0 * std::log2(std::max(f, 1e-9) / c4Hz);
            t.stempel = -1;
            return;
        }
        int frei = -1;
        for (int i = 0; i < teiltoene && frei < 0; ++i)
            if (!gesetzt(ton[i].aktiv)) frei = i;
        if (frei < 0)
        {
            // With all slots taken, the quietest partial not matched in this frame gives way,
            // provided it is weaker than the peak. Otherwise the peak is dropped.
            double kleinste = s.amplitude;
            for (int i = 0; i < teiltoene; ++i)
            {
                const auto& t = ton[i];
                if (!gesetzt(t.getroffen) && t.gehalten < kleinste)
                {
                    kleinste = t.gehalten;
                    frei = i;
                }
            }
        }
        if (frei >= 0) geburt(frei, s);
    }
    else if (x <= 98)
    {
        for (int i = 2 * (x - 67); i <= 2 * (x - 67) + 1; ++i)
        {
            auto& t = ton[i];
            if (!gesetzt(t.aktiv)) continue;
            // A partial without a peak just decays. Its stored phase becomes invalid, as the next
            // difference would span more than one frame.
            if (gesetzt(frameFrost) || !gesetzt(t.getroffen))
            {
                t.gemessen = 0;
                t.phaseGueltig = 0;
            }
            // Rises at once with a louder measurement and falls no faster than the decay allows.
            t.gehalten = std::max(t.gehalten * frameDecay, t.gemessen);
            if (t.gehalten < 1e-5 && t.gemessen == 0)
            {
                t.aktiv = 0;
                t.glattAmp = 0;
                bank.amp[i] = bank.ampSchritt[i] = 0;
                setzeKlingt(i, false);
            }
        }
    }
    else if (x <= 162)
    {
        const int i = x - 99;
        auto& t = ton[i];
        if (gesetzt(t.aktiv) && t.stempel != skalaVersion)
        {
            quantisiere(t, i);
            t.stempel = skalaVersion;
            if (gesetzt(t.neu))
            {
                // A new partial starts on its target pitch and glides just for later changes.
                t.gleit1 = t.gleit2 = t.zielTon;
                t.neu = 0;
            }
        }
    }
    else if (x <= 226)
    {
        if (gesetzt(ton[x - 163].aktiv)) verschmelzGain(x - 163);
    }
    else if (x == 227)
    {
        int zahl = 0;
        for (auto& t : ton)
        {
            t.gewichtet = gesetzt(t.aktiv) ? t.gehalten * t.glattVerschmelz : 0.0;
            if (gesetzt(t.aktiv)) ++zahl;
        }
        teiltonZahl = zahl;
        // May be fractional: 37 percent of 20 partials gives 7.4, so ranks 0 to 6 sound fully,
        // rank 7 at 0.4 and the rest not at all. At least two are kept.
        behalte = std::max(2.0, std::clamp(dichte / 100.0, 0.05, 1.0) * zahl);
        summeA = summeB = 0;
    }
    else if (x <= 291)
    {
        const int i = x - 228;
        auto& t = ton[i];
        if (!gesetzt(t.aktiv))
        {
            t.dichteGain = 1;
            return;
        }
        int rang = 0;
        for (int j = 0; j < teiltoene; ++j)
        {
            const auto& o = ton[j];
            if (j == i || !gesetzt(o.aktiv)) continue;
            // Equal weights are ordered by index, so no two partials share a rank.
            if (o.gewichtet > t.gewichtet || (o.gewichtet == t.gewichtet && j < i)) ++rang;
        }
        t.dichteGain = std::clamp(behalte - rang, 0.0, 1.0);
        const double dg = t.dichteGain * t.gewichtet;
        summeA += dg * dg;
        summeB += t.gewichtet * t.gewichtet;
    }
    else
    {
        // Reads the sums as Nebbin::lautheitsSchritt left them after step 291. The lower bound of
        // 0.25 limits the gain to 2.
        kontrolle[13] = 1.0 / std::sqrt(std::max(0.25, summeA / std::max(summeB, 1e-30)));
    }
}

void NebbinBlock::kontrollTakt()
{
    const double k = kontrollK;
    const double tick = kontrollTick;
    // frost runs in percent and hold from 0 to 1; the larger counts, so hold = 1 freezes like
    // frost = 100.
    kontrolle[6] += (std::clamp(std::max(frost, 100.0 * hold) / 100.0, 0.0, 1.0) - kontrolle[6]) * (1 - k);
    kontrolle[5] += (std::clamp(raster / 100.0, 0.0, 1.0) - kontrolle[5]) * (1 - k);
    const double g = std::max(0.005, glide / 1000.0);
    if (g != merkGleit)
    {
        merkGleit = g;
        // At glide 300, merging uses 0.1 s and each of the two pitch stages about 0.064 s. The
        // lower bounds keep very short glides from stepping.
        kontrolle[17] = 1 - std::exp(-tick / std::max(0.03, g / 3));
        kontrolle[18] = 1 - std::exp(-tick / std::max(0.01, g / 4.7));
    }
    kontrolle[19] = ampK;
    kontrolle[20] = tonK;
    kontrolle[7] += tick;
    const double sp = std::clamp(nebel / 100.0, 0.0, 1.0);
    kontrolle[11] += (std::min(1.0, 1.5 * sp) - kontrolle[11]) * (1 - k);
    // Three voices with gains 1, b and b have power 1 + 2b^2, so this keeps the total steady: full
    // spread gives 0.577.
    kontrolle[12] = 1.0 / std::sqrt(2 * kontrolle[11] * kontrolle[11] + 1);
    kontrolle[21] = 38 * sp * sp;
    kontrolle[22] = 0.0032 * fest + 0.2 * sp;
    status[0] = (float) teiltonZahl;
    status[257] = (float) kontrolle[10];
    status[258] = (float) kontrolle[9];
    status[356] = (float) kontrolle[14];
    status[357] = (float) kontrolle[15];
    kontrolle[16] = spitzeK;
}

VYX_KLONE void NebbinBlock::teiltonKontrolle(int i0)
{
    // Two partials every sample, side by side: their pitch, wobble and phasor steps use the
    // kit's polynomials, worked out for both at once (a partial at rest gets zeros, unused).
    if (i0 < 0 || i0 + 1 >= teiltoene) return;
    bool aktiv[2];
    double cents[2], hoch[2] = {}, wobPhase[2] = {}, spreizPhase[2] = {};
    for (int q = 0; q < 2; ++q)
    {
        auto& t = ton[i0 + q];
        aktiv[q] = gesetzt(t.aktiv);
        if (!aktiv[q])
        {
            status[2 + 3 * (i0 + q)] = 0.0f;
            continue;
        }
        t.glattTon += (t.tonhoehe - t.glattTon) * kontrolle[20];
        // Two equal smoothers in a row make the glide start gently as well as end gently.
        t.gleit1 += (t.zielTon - t.gleit1) * kontrolle[18];
        t.gleit2 += (t.gleit1 - t.gleit2) * kontrolle[18];
        t.glattVerschmelz += (t.verschmelz - t.glattVerschmelz) * kontrolle[17];
        // The raster amount blends from the partial's own pitch to the gliding scale pitch. The
        // octave shift enters afterwards, so the displayed cents leave it out.
        cents[q] = t.glattTon + (t.gleit2 - t.glattTon) * kontrolle[5];
        hoch[q] = cents[q] / 1200.0 + glattOktave;
        wobPhase[q] = t.wobbelRate * kontrolle[7] + t.wobbelPhase;
        spreizPhase[q] = 0.7 * t.wobbelRate * kontrolle[7] + t.wobbelPhase + 0.25;
    }
    if (!aktiv[0] && !aktiv[1]) return;
    double f[2], w[2], wob[2], dreh[4];
    for (int q = 0; q < 2; ++q)
    {
        f[q] = c4Hz * Naeherung::exp2(hoch[q]);
        wob[q] = Naeherung::sinZweiPi(wobPhase[q]);
        w[q] = f[q] / 48000.0;   // in turns
    }
    // Sine a quarter turn ahead is cosine: entries 0 and 1 are the cosines of the two partials, 2
    // and 3 their sines.
    for (int q = 0; q < 4; ++q) dreh[q] = Naeherung::sinZweiPi(w[q & 1] + ((q & 2) ? 0.0 : 0.25));
    const bool spreiz = kontrolle[11] > 5e-4;
    double drehSpreiz[8];
    if (spreiz)
    {
        double D[4], faktor[4];
        for (int q = 0; q < 2; ++q)
        {
            // The detuning drifts between 0.1 and 1.0 of kontrolle[21] cents, given in octaves.
            // The second half mirrors it, one voice going up while the other goes down.
            D[q] = (0.45 * Naeherung::sinZweiPi(spreizPhase[q]) + 0.55) * kontrolle[21] / 1200.0;
            D[q + 2] = -D[q];
        }
        for (int q = 0; q < 4; ++q) faktor[q] = Naeherung::exp2(D[q]);
        for (int q = 0; q < 8; ++q)
            drehSpreiz[q] = Naeherung::sinZweiPi(faktor[q & 3] * w[q & 1] + ((q & 4) ? 0.0 : 0.25));
    }
    auto& b = bank;
    for (int q = 0; q < 2; ++q)
    {
        if (!aktiv[q]) continue;
        const int i = i0 + q;
        auto& t = ton[i];
        // Silences partials at or below 20 Hz and fades them out towards half the sample rate:
        // full up to 19200 Hz, half at 20400, nothing from 21600.
        double band;
        if (f[q] <= 20.0) band = 0;
        else if (f[q] <= 19200.0) band = 1;
        else if (f[q] < 21600.0) band = (1 + std::cos((f[q] / 48000.0 - 0.4) * pi / 0.05)) / 2;
        else band = 0;
        const double wobbel = 1 + kontrolle[22] * wob[q];
        const double ziel = t.gehalten * t.glattVerschmelz * band * wobbel * t.dichteGain * kontrolle[13];
        t.glattAmp += (ziel - t.glattAmp) * kontrolle[19];
        // The next visit is 32 samples away, and by then the bank has reached glattAmp.
        b.ampSchritt[i] = (t.glattAmp - b.amp[i]) / 32.0;
        b.r1c[i] = dreh[q];
        b.r1s[i] = dreh[q + 2];
        if (spreiz)
        {
            b.r2c[i] = drehSpreiz[q];
            b.r2s[i] = drehSpreiz[q + 4];
            b.r3c[i] = drehSpreiz[q + 2];
            b.r3s[i] = drehSpreiz[q + 6];
            // Brings the phasor back to length 1. The side voices need this just while the spread
            // is on, as the bank turns them under the same threshold.
            double n = std::sqrt(b.p2c[i] * b.p2c[i] + b.p2s[i] * b.p2s[i] + 1e-30);
            b.p2c[i] /= n;
            b.p2s[i] /= n;
            n = std::sqrt(b.p3c[i] * b.p3c[i] + b.p3s[i] * b.p3s[i] + 1e-30);
            b.p3c[i] /= n;
            b.p3s[i] /= n;
        }
        const double n = std::sqrt(b.p1c[i] * b.p1c[i] + b.p1s[i] * b.p1s[i] + 1e-30);
        b.p1c[i] /= n;
        b.p1s[i] /= n;
        status[1 + 3 * i] = (float) cents[q];
        status[2 + 3 * i] = (float) (kontrolle[13] * t.glattAmp);
        status[3 + 3 * i] = (float) t.zielTon;
        status[193 + i] = (float) t.glattTon;
        // The partial stays in the bank until both the running amplitude and its target are
        // negligible, so a fade is not cut off.
        setzeKlingt(i, b.amp[i] > 1e-9 || t.glattAmp > 1e-9);
    }
}

void NebbinBlock::setzeKlingt(int i, bool an)
{
    bank.klingt[i] = an ? 1 : 0;
    // The flag and the bit mask must agree: the bank skips groups by the mask and silences single
    // partials by the flag. i must lie within 0..63, and the 64-bit one keeps the shift valid
    // above 31.
    const uint64_t bit = uint64_t{1} << i;
    bank.klingtBits = an ? (bank.klingtBits | bit) : (bank.klingtBits & ~bit);
}

} // namespace vyxquib
