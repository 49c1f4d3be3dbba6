/*
 * Renders the instrument one stereo sample at a time at 48 kHz. sample() latches notes, advances
 * the clock, envelopes and drift, then steps up to three waves per voice in four parallel voice
 * lanes. When a wave runs out of segments, periode() walks its breakpoints and sets their lengths;
 * segmentVorbereiten() loads the next segment into the lane rows that wellenSchritt() reads. The
 * sum is decimated, smoothed, saturated and filtered per voice and channel before mixing.
 * koeffizienten() must have run before the first sample, and again after a parameter changes,
 * because sample() relies on its derived values.
 */
#include "StoquinSynthese.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <iterator>
#include "modul/Naeherung.h"
#include "modul/VektorKlone.h"

namespace vyxquib
{
namespace
{
constexpr double pi = 3.14159265358979323846;
constexpr int64_t pmModul = 2147483647;

// Positions in the parameter array p, in the same order as the rows of the parameter table. The
// list ends at Anchor Pull, as the synthesis indexes no later row through p.
enum Idx
{
    iPoints, iAstep, iDstep, iAbar, iDbar, iDist, iSwalk, iInterp, iLock, iDrift, iDrate, iSnap,
    iRsmode, iRsfree, iSeed, iHub, iHubrate, iHubshape, iLayers, iSpread, iSmooth, iSat, iFtype,
    iCutoff, iReso, iKeytrk, iAttack, iDecay, iSustain, iRelease, iWidth, iGlide, iGain, iVoices,
    iOctave, iVelchaos, iAtchaos, iWhchaos, iPull
};

// Halves round upwards, also below zero: 2.5 becomes 3 and -0.5 becomes 0.
inline int rund(double v) { return (int) std::floor(v + 0.5); }

// Multiplicative generator modulo 2^31 - 1. A state of 0 would stay 0 for good, so seeds must be
// non-zero; from a state of 1 to 2^31 - 2 the result lies strictly between 0 and 1, which the
// logarithms in verteilung() need. The product stays far below the 64-bit limit.
inline double ziehe(int64_t& s)
{
    s = (s * 16807) % pmModul;
    return (double) s / (double) pmModul;
}

inline double verteilung(int art, double u)
{
    switch (art)
    {
        case 1: return 0.25 * Naeherung::tanPi(u - 0.5);
        case 2: return 0.2 * std::log(u / (1.0 - u));
        case 3: return 0.3 * std::log(Naeherung::tanPi(u / 2.0));
        case 4: return std::sin(pi * (u - 0.5));
        case 5: return u < 0.5 ? 0.3 * std::log(2.0 * u) : -0.3 * std::log(2.0 * (1.0 - u));
        default: return 2.0 * u - 1.0;
    }
}

inline double klemm1(double r) { return std::clamp(r, -1.0, 1.0); }

inline double spiegel01(double v)
{
    if (v > 1.0) v = 2.0 - v;
    if (v < 0.0) v = -v;
    return std::clamp(v, 0.0, 1.0);
}

// The same folding between -B and B: with B = 0.9 a value of 1.1 returns as 0.7. B must not be
// negative, and B = 0 forces the result to 0.
inline double spiegelB(double v, double B)
{
    if (v > B) v = 2.0 * B - v;
    if (v < -B) v = -2.0 * B - v;
    return std::clamp(v, -B, B);
}

// A period's work is built for AVX2 and plain x86-64, both without fused multiply-adds, so
// its vector loops give each value to the bit as a scalar loop would.
#define STOQUIN_PERIODE_KLONE VYX_KLONE_FUER("avx2", "default")

// Cauchy steps klemm1(verteilung(1, u)) of n draws in place, as one vector loop (clamp as
// selects).
STOQUIN_PERIODE_KLONE __attribute__((noinline)) void cauchySchritte(double* __restrict u, int n)
{
    for (int j = 0; j < n; ++j)
    {
        const double r = 0.25 * Naeherung::tanPi(u[j] - 0.5);
        u[j] = r < -1.0 ? -1.0 : (1.0 < r ? 1.0 : r);
    }
}

// Half-band taps at odd distances from the centre.
constexpr double hb1Mitte = 0.5000017527081115;
// Centre tap plus twice the sum of these taps is 1, so a constant signal passes with unchanged
// level. The same holds for the second stage; a change to one tap must keep that balance.
constexpr double hb1[6] = {0.3059738750915495, -0.07391238625248694, 0.022504438792349743,
                           -0.005212147899897243, 0.0006550407121215097, -9.696797692421006e-06};
constexpr double hb2Mitte = 0.4999997218513214;
constexpr double hb2[20] = {
    0.3173121015719297, -0.10314402964036971, 0.058839721383872765, -0.038944566435040524,
    0.0273385975064784, -0.019647492085135203, 0.014195925676803016, -0.01019826961712092,
    0.00722745889589848, -0.00502093849943873, 0.003399386260387857, -0.0022296968681797345,
    0.0014073338965897148, -0.0008477302142306804, 0.00048199750046627423, -0.00025460598215096405,
    0.00012184377953749362, -5.0468816904007464e-05, 1.6305744058290516e-05, -2.7349831122150293e-06};

// One row [channel][voice], read from any double array.
typedef double Acht __attribute__((vector_size(8 * sizeof(double)), aligned(8), may_alias));

// Symmetric FIR over a doubled ring of `len` rows (both channels of all voices) whose newest
// row sits before `pos`, into `ziel`; each lane gets exactly the operations of its own scalar sum.
template <int len, int paare>
VYX_INLINE void halbband(const double (*h)[8], int pos, double mitte, const double* taps, double* ziel)
{
    // Each row is stored twice, len rows apart, so the len rows starting at pos are always
    // contiguous and the loop needs no wrap. The length follows from the taps: 6 pairs reach
    // distance 11, giving 23 rows, and 20 pairs reach 39, giving 79.
    constexpr int c = (len - 1) / 2;
    const double(*x)[8] = h + pos;   // x[0] the oldest
    Acht y = mitte * *(const Acht*) x[c];
#pragma GCC unroll 32
    for (int q = 0; q < paare; ++q)
    {
        // Half-band filters have zero taps at even distances, so only 1, 3, 5 and so on are
        // summed.
        const int d = 2 * q + 1;
        y += taps[q] * (*(const Acht*) x[c - d] + *(const Acht*) x[c + d]);
    }
    *(Acht*) ziel = y;
}

// log2(x) for positive normal x to a few units in the last place, without branches or
// library calls (the voices' key tracking runs it in one vector step): x = 2^k m with
// sqrt(1/2) <= m < sqrt(2), ln m = 2 atanh(s), s = (m - 1) / (m + 1), |s| < 0.172.
VYX_INLINE double log2Lanes(double x)
{
    const uint64_t bits = std::bit_cast<uint64_t>(x);
    constexpr uint64_t wurzelHalb = 0x3fe6a09e667f3bcdull;   // sqrt(1/2)
    // Subtracting the bits of sqrt(1/2) before the shift makes the exponent step up at sqrt(2)
    // instead of at 2. For x = 1.5 that gives k = 1 and m = 0.75, while x = 1 gives k = 0 and m =
    // 1.
    const uint64_t kb = (bits - wurzelHalb + (1023ull << 52)) >> 52;   // k + 1023
    const double m = std::bit_cast<double>(bits - ((kb - 1023ull) << 52));
    // Placing the integer in the mantissa of 2^52 and subtracting 2^52 turns it into a double.
    // AVX2 has no vector conversion from 64-bit integers, so a plain cast would break up the
    // lanes.
    const double k = (std::bit_cast<double>(kb | 0x4330000000000000ull) - 4503599627370496.0) - 1023.0;
    const double sv = (m - 1.0) / (m + 1.0);
    const double z = sv * sv;
    // Horner form of the atanh series without its leading 1, which the return line adds as the
    // separate sv term.
    double q = 1.0 / 21.0;
    q = q * z + 1.0 / 19.0;
    q = q * z + 1.0 / 17.0;
    q = q * z + 1.0 / 15.0;
    q = q * z + 1.0 / 13.0;
    q = q * z + 1.0 / 11.0;
    q = q * z + 1.0 / 9.0;
    q = q * z + 1.0 / 7.0;
    q = q * z + 1.0 / 5.0;
    q = q * z + 1.0 / 3.0;
    constexpr double zweiDurchLn2 = 2.8853900817779268;   // 2 / ln 2
    return k + zweiDurchLn2 * (sv + sv * z * q);
}
// The filter's G = tan(pi fc / rate) of four voices at once, fc the cutoff lc (Hz) moved
// by key tracking kt (%) from middle C to the glided pitch glf; std::max and std::clamp are
// spelled out as selects, so the lanes run as one vector (a function of its own: inside the
// voice loop the compiler gives up on the vector form).
VYX_KLONE __attribute__((noinline)) void filterG(const double* __restrict glf, double kt, double lc, double* __restrict g)
{
    for (int v = 0; v < 4; ++v)
    {
        // The floor of 1 Hz keeps the argument of log2Lanes() positive, also for a lane whose
        // pitch is still 0. With 50 % tracking, a note one octave above middle C moves a 6000 Hz
        // cutoff up by half an octave, to about 8485 Hz.
        const double x = glf[v] < 1.0 ? 1.0 : glf[v];
        double fc = Naeherung::exp2(kt * 0.01 * log2Lanes(x / 261.6256)) * lc;
        // The upper limit of 21600 Hz keeps the tangent away from its pole at 24000 Hz, half the
        // sample rate.
        fc = fc < 20.0 ? 20.0 : (21600.0 < fc ? 21600.0 : fc);
        g[v] = Naeherung::tanPi(fc / 48000.0);
    }
}
} // namespace

// Clears the running state but not the parameters or the derived coefficients. Starting values
// other than zero are left to ersteInitialisierung(), which the flag set here makes the next
// sample() call run. The seen note counters become 0 as well, so a voice whose counter is not 0
// starts its note again on that call.
void StoquinSynthese::zuruecksetzen()
{
    std::memset(wellen, 0, sizeof wellen);
    std::memset(stimmen, 0, sizeof stimmen);
    std::memset(&spuren, 0, sizeof spuren);
    std::memset(&ws, 0, sizeof ws);
    erstesSample = true;
    ankerCountdown = 0;
    std::fill(std::begin(ankerKopieA), std::end(ankerKopieA), 0.0);
    std::fill(std::begin(ankerKopieD), std::end(ankerKopieD), 0.0);
    zug = 0.0; logCutoff = 0.0; resoGl = 0.0; hubMult = 0.0; freiePhase = 0.0; letzterSlot = 0.0;
    seedGesehen = 0; letzterBruch = 0.0; schlagZaehler = 0.0; ganzerGesehen = 0.0;
    anzeigeZaehler = 0; anzeigeIndex = 0; anzeigeStimme = 0; anzeigeWortWert = 0; anzeigeSumme = 0.0;
}

void StoquinSynthese::ersteInitialisierung()
{
    for (auto& w : wellen)
    {
        // Lengths of 1 keep the division by length valid in lanes that have not sounded yet, since
        // wellenSchritt() computes all four lanes.
        for (int i = 0; i < punkteMax; ++i) { w.aWalk[i] = 1.0; w.dWalk[i] = 1.0; w.laenge[i] = 1.0; }
        w.zufall = 1;
        // An index above the largest point count makes the next segmentVorbereiten() call build a
        // period first.
        w.index = 99;
    }
    for (auto& s : stimmen) { s.glf = 100.0; s.driftZufall = 1; }
    for (auto& zeile : ws.len) std::fill(std::begin(zeile), std::end(zeile), 1.0);
    for (auto& f : ws.faellig) f = (1u << stimmenZahl) - 1;
    wsN = N;
    wsK = K;
    logCutoff = std::log2(std::max(p[iCutoff], 20.0));
    resoGl = p[iReso] * 0.01;
    seedGesehen = rund(p[iSeed]);
}

// Wipes what the voice has left in the carry, DC blocker, smoothing, filter and both decimation
// rings, so its next note starts from silence. Lanes 0 to 3 are the left channel and 4 to 7 the
// right, hence 4 * c + v. Ring positions are shared by all voices and must stay untouched.
void StoquinSynthese::stimmeLeeren(int v)
{
    stimmen[v].chaosExp = 0.0;
    Spuren& sp = spuren;
    for (int c = 0; c < 2; ++c)
    {
        const int i = 4 * c + v;
        sp.traeger[i] = sp.dcX[i] = sp.dcY[i] = sp.gl1[i] = sp.gl2[i] = sp.sv1[i] = sp.sv2[i] = 0.0;
        for (auto& zeile : sp.hist1) zeile[i] = 0.0;
        for (auto& zeile : sp.hist2) zeile[i] = 0.0;
    }
}

void StoquinSynthese::koeffizienten()
{
    N = std::clamp(rund(p[iPoints]), 3, 24);
    L = std::clamp(rund(p[iLayers]), 1, 3);
    // Interpolation becomes a blend from 0 to 2: 0 holds each point as a step, 1 (50 %) draws
    // straight lines and 2 is full Catmull-Rom.
    b = std::clamp(p[iInterp] * 0.02, 0.0, 2.0);
    K = qualitaet >= 0.5 ? 4 : 1;
    korrektur = K == 4;
    // These weights add up in an exponent of base 2. A wheel at 1 with 100 % depth thus multiplies
    // the walk steps by 16, and full velocity with 100 % depth by 4.
    cv = p[iVelchaos] * 0.02; ca = p[iAtchaos] * 0.04; cw = p[iWhchaos] * 0.04;
    // A millisecond has 48 samples, so a time constant of 16 samples per millisecond leaves e^-3,
    // about 5 %, of the distance after the set time. Decay and release follow the same rule, while
    // the attack is a straight ramp: 10 ms rises by 1/480 per sample.
    g = std::exp(-1.0 / (std::max(p[iGlide], 1.0) * 16.0));
    rDecay = std::exp(-1.0 / (std::max(p[iDecay], 1.0) * 16.0));
    rRelease = std::exp(-1.0 / (std::max(p[iRelease], 1.0) * 16.0));
    attackSchritt = 1.0 / (std::max(p[iAttack], 1.0) * 48.0);
    // The drift glides with a time constant of half its draw interval, so it covers about 86 % of
    // the way before the next target is drawn. At 0.5 Hz the interval is 96000 samples.
    dd = std::exp(-2.0 * p[iDrate] / 48000.0);
    driftIntervall = (int64_t) std::floor(48000.0 / std::max(p[iDrate], 0.01));
    // Smooth moves the corner geometrically from 21600 Hz at 0 % down to 300 Hz at 100 %; the
    // default of 30 % lands near 5990 Hz.
    const double fs = 21600.0 * std::pow(1.0 / 72.0, p[iSmooth] / 100.0);
    const double tg = std::tan(pi * fs / 48000.0);
    glA = tg / (1.0 + tg);
    // The added 0.001 keeps the drive above 0 at 0 dB, where the normalisation would otherwise
    // divide by tanh(0). With it, 0 dB is practically linear, and an input of 1 leaves the stage
    // as 1 at every drive.
    satK = std::pow(10.0, p[iSat] / 20.0) - 1.0 + 0.001;
    satNorm = 1.0 / std::tanh(satK);
    logCutoffZiel = std::log2(std::max(p[iCutoff], 20.0));
    gainLin = std::pow(10.0, p[iGain] / 20.0);
    ftyp = std::clamp(rund(p[iFtype]), 0, 3);
    static constexpr double basis[4] = {0.0, 0.5, -0.5, 0.25};
    static constexpr double versatz[3] = {0.0, -0.9, 0.9};
    for (int v = 0; v < stimmenZahl; ++v)
        for (int l = 0; l < 3; ++l)
        {
            // Equal-power panning: the squares of both gains sum to 1 before the layer factor.
            // With 50 % width and two layers, voice 1 in layer 1 sits at (0.5 - 0.9) * 0.5 = -0.2,
            // giving about 0.57 left and 0.42 right. Wider sums are clamped to the hard sides.
            const double x = std::clamp((basis[v] + versatz[l]) * p[iWidth] * 0.01, -1.0, 1.0);
            const double w = (x + 1.0) * pi / 4.0;
            const double layerNorm = 1.0 / std::sqrt((double) L);
            pan[l][0][v] = std::cos(w) * layerNorm;
            pan[l][1][v] = std::sin(w) * layerNorm;
        }
}

// Starts the next period of one wave: either a reseed or one random step per point, then the
// length of each segment. The reseed flag is 2 at a note start, 1 for a reseed by clock or seed
// change, and 0 for an ordinary walk. The closing point is kept apart in amp0Neu, so each walked
// period begins exactly where the last one ended.
STOQUIN_PERIODE_KLONE void StoquinSynthese::periode(Welle& w, int v, int l, double chaosMult)
{
    const double abar = p[iAbar];
    w.index = 0;
    const int flag = w.reseed;
    w.reseed = 0;
    const int seed = rund(p[iSeed]);
    if (flag == 1 || flag == 2)
    {
        // With Reseed off, the voice and its note counter enter the seed, so notes differ. With a
        // reseed mode chosen both are left out, and each reseed of a layer repeats the same walk
        // for the same seed.
        const bool aus = rund(p[iRsmode]) == 0;
        const int64_t V = aus ? v : 0;
        const int64_t C = aus ? (int64_t) std::fmod(eingang[v].zaehler, 997.0) : 0;
        const int64_t s = ((int64_t) seed + 1) * 48271 + (int64_t) l * 7919 + V * 104729 + C * 3571 + 1;
        // The remainder plus 1 lies in 1 to 2^31 - 2, the range the generator needs. Seed 1, layer
        // 0 and a reseed mode switched on give 96543 + 1 = 96544.
        w.zufall = s % 2147483646 + 1;
        for (int i = 0; i < punkteMax; ++i)
        {
            w.amp[i] = 0.8 * abar * std::sin(2.399963 * i + 1.1 * l + 0.5);
            w.dauer[i] = 0.5;
            w.aWalk[i] = w.dWalk[i] = 1.0;
        }
        const double vorher = w.amp0Neu;
        w.amp0Neu = 0.8 * abar * std::sin(1.1 * l + 0.5);
        if (flag == 1) w.amp[0] = vorher;   // no jump at the period boundary
    }
    else
    {
        w.amp[0] = w.amp0Neu;
        const int art = std::clamp(rund(p[iDist]), 0, 5);
        // At 100 % the step sizes themselves may move by up to 0.3 per period; at 0 % they stay
        // where they are.
        const double sw = p[iSwalk] * 0.003;
        const double M = hubMult * chaosMult;
        // The draws in their order (four per point), then their distribution.
        double r[4 * punkteMax];
        for (int j = 0; j < 4 * N; ++j) r[j] = ziehe(w.zufall);
        if (art == 1) cauchySchritte(r, 4 * N);
        else
            for (int j = 0; j < 4 * N; ++j) r[j] = klemm1(verteilung(art, r[j]));
        for (int i = 0; i < N; ++i)
        {
            const double ra = r[4 * i], rd = r[4 * i + 1], rwa = r[4 * i + 2], rwd = r[4 * i + 3];
            w.aWalk[i] = spiegel01(w.aWalk[i] + rwa * sw);
            w.dWalk[i] = spiegel01(w.dWalk[i] + rwd * sw);
            // Point 0 of this period is already fixed as the end of the last one, so the walk
            // moves amp0Neu instead, the point where this period will end.
            double a = p[iAstep] * M * w.aWalk[i] * ra + (i == 0 ? w.amp0Neu : w.amp[i]);
            a = spiegelB(a, abar);
            // The pull closes a fraction of the remaining distance each period, and at 100 % the
            // point sits on its anchor. It runs after the barrier, which still holds because the
            // anchor is scaled by abar.
            if (zug > 0.0) a += (std::clamp(ankerKopieA[i], -1.0, 1.0) * abar - a) * zug;
            if (i == 0) w.amp0Neu = a; else w.amp[i] = a;
            double d = spiegel01(p[iDstep] * M * w.dWalk[i] * rd + w.dauer[i]);
            if (zug > 0.0) d += (std::clamp(ankerKopieD[i], 0.0, 1.0) - d) * zug;
            w.dauer[i] = d;
        }
    }

    double f = stimmen[v].glf * std::exp2(stimmen[v].driftJetzt / 1200.0);
    if (p[iSnap] >= 0.5)
    {
        // Cents above the scale's root, with kammerton as the pitch of note 69.
        const double x = (12.0 * std::log2(std::max(f, 1e-3) / kammerton) + 69.0 - skala.grundton) * 100.0;
        const double P = skala.periode > 0.0 ? skala.periode : 1200.0;
        const double o = std::floor(x / P);
        const double r = x - o * P;
        double best = 0.0, bestAbs = 1e300;
        const int n = std::min(skala.zahl, 32);
        for (int j = 0; j < n; ++j)
        {
            // Each degree is also tried one scale period lower and higher, so the search works
            // across the seam. With r = 1180 in a scale holding 0 and 1100 cents, the 0 of the
            // next period wins at +20. An empty scale leaves the pitch as it is.
            const double kand[3] = {skala.cent[j] - r, skala.cent[j] - P - r, skala.cent[j] + P - r};
            for (double k : kand)
                if (std::fabs(k) < bestAbs) { bestAbs = std::fabs(k); best = k; }
        }
        f *= std::exp2(best / 1200.0);
    }
    const double detune = l == 1 ? p[iSpread] : (l == 2 ? -p[iSpread] : 0.0);
    // Period length in oversampled steps: 480 Hz gives 100 in Eco and 400 in High. The lower limit
    // of 1 Hz bounds the length and avoids a division by 0.
    const double T = 48000.0 * K / std::max(f * std::exp2(detune / 1200.0), 1.0);
    double S = 0.0;
    for (int i = 0; i < N; ++i)
    {
        // A duration of 0.5 gives the even share T / N. At the full barrier the ends 1 and 0
        // stretch it by 8 and 1/8; at the default 0.4 by about 2.3 and 0.44.
        w.laenge[i] = Naeherung::exp2((2.0 * w.dauer[i] - 1.0) * 3.0 * p[iDbar]) * T / N;
        S += w.laenge[i];
    }
    // At 100 % lock the segments are scaled to sum to T and the pitch holds. At 0 % the factor is
    // 1 and the pitch wanders with the sum S.
    const double q = std::pow(T / S, std::clamp(p[iLock] * 0.01, 0.0, 1.0));
    // A segment of at least one step lets the position cross one breakpoint per step and leaves a
    // remainder below 1, which the correction terms take as a fraction. This floor takes
    // precedence over the lock.
    for (int i = 0; i < N; ++i) w.laenge[i] = std::max(q * w.laenge[i], 1.0);
}

// Scalar work of a wave before its next step: a new period once its points are used up,
// the rows of its new segment, and after a crossing the correction terms that bend the
// jump and kink there into the sample before and the one after.
void StoquinSynthese::segmentVorbereiten(int v, int l)
{
    Welle& w = wellen[3 * v + l];
    if (w.index >= N) periode(w, v, l, stimmen[v].chaosMult);
    const int m = w.index;
    const double a0 = w.amp[m];
    // The last segment ends on amp0Neu, and the neighbour beyond it is point 1 of the coming
    // period. With N = 12 and m = 11, a1 is amp0Neu and an is amp[1].
    const double a1 = m == N - 1 ? w.amp0Neu : w.amp[m + 1];
    const double ap = m == 0 ? w.amp[N - 1] : w.amp[m - 1];
    const double an = m + 2 <= N - 1 ? w.amp[m + 2] : (m + 2 == N ? w.amp0Neu : w.amp[1]);
    const double len = w.laenge[m];
    ws.a0[l][v] = a0;
    ws.a1[l][v] = a1;
    ws.ap[l][v] = ap;
    ws.an[l][v] = an;
    ws.len[l][v] = len;
    double korrJetzt = 0.0, korrVorher = 0.0;
    if (korrektur && w.kreuzung)
    {
        // The segment's start slope, as its curve below has it.
        const double z = b <= 1.0 ? b * (a1 - a0) / len : (0.5 * (a1 - ap) * (b - 1.0) + (2.0 - b) * (a1 - a0)) / len;
        const double d = w.bruch;
        const double sprung = a0 - w.endWert;
        const double knick = z - w.endSteigung;
        // d is how far past the breakpoint the current step lies. A jump of 0.4 with d = 0.25 adds
        // 0.0125 to the step before and takes 0.1125 from this one, spreading the edge over both
        // and lowering its aliasing. Straight lines meet in a point, so there the kink term alone
        // remains.
        korrVorher = sprung * d * d / 2.0 + knick * d * d * d / 6.0;
        const double e = 1.0 - d;
        korrJetzt = -sprung * e * e / 2.0 + knick * e * e * e / 6.0;
        w.kreuzung = false;
    }
    ws.korrJetzt[l][v] = korrJetzt;
    ws.korrVorher[l][v] = korrVorher;
}

// One step of layer l's waves in all voice lanes: the segment's value (linear blend, or
// blended towards Catmull-Rom above 100 %), plus a crossing's correction, panned into
// `jetzt` and `vorher` ([channel] rows of voice lanes); a lane whose `schritt` is 0 (voice
// at rest) stands still. Gives the lanes that reached their segment's end as bits.
template <bool kubisch>
__attribute__((always_inline)) inline unsigned StoquinSynthese::wellenSchritt(int l, Vier* jetzt, Vier* vorher, Vier schritt)
{
    const Vier pos = *(const Vier*) ws.pos[l], len = *(const Vier*) ws.len[l];
    const Vier a0 = *(const Vier*) ws.a0[l], a1 = *(const Vier*) ws.a1[l];
    const Vier eins = {1.0, 1.0, 1.0, 1.0};
    // The value is taken at the position before the advance, and the ratio is capped at 1 so that
    // a position beyond the segment holds its end value.
    const Vier q = pos / len;
    const Vier t = eins < q ? eins : q;   // std::min(q, 1.0)
    const Vier lin = a0 + (a1 - a0) * t;
    Vier val;
    if (!kubisch) val = (1.0 - b) * a0 + b * lin;
    else
    {
        const Vier ap = *(const Vier*) ws.ap[l], an = *(const Vier*) ws.an[l];
        const Vier cr = a0 + 0.5 * (a1 - ap) * t + 0.5 * (2 * ap - 5 * a0 + 4 * a1 - an) * t * t
                        + 0.5 * (3 * a0 - 3 * a1 + an - ap) * t * t * t;
        val = (b - 1.0) * cr + (2.0 - b) * lin;
    }
    val += *(const Vier*) ws.korrJetzt[l];
    const Vier kv = *(const Vier*) ws.korrVorher[l];
    const Vier panL = *(const Vier*) pan[l][0], panR = *(const Vier*) pan[l][1];
    jetzt[0] += val * panL;
    jetzt[1] += val * panR;
    vorher[0] += kv * panL;
    vorher[1] += kv * panR;
    const Vier neuPos = pos + schritt;
    *(Vier*) ws.pos[l] = neuPos;
    // Most steps cross nowhere: one test of all lanes before the bits are taken.
    typedef long long VierGanz __attribute__((vector_size(stimmenZahl * sizeof(long long))));
    // True lanes hold all ones. A resting lane can report a crossing here too, so the caller masks
    // the bits with the active voices.
    const VierGanz am = neuPos >= len;
    if ((am[0] | am[1] | am[2] | am[3]) == 0) return 0;
    unsigned bits = 0;
    for (int v = 0; v < stimmenZahl; ++v) bits |= (unsigned) (am[v] != 0) << v;
    return bits;
}

VYX_KLONE void StoquinSynthese::sample(double& links, double& rechts)
{
    if (erstesSample)
    {
        erstesSample = false;
        ersteInitialisierung();
    }
    for (int v = 0; v < stimmenZahl; ++v) { stimmen[v].ziel = eingang[v].frequenz; stimmen[v].gate = eingang[v].gate; }

    // Silences all voices at once and restarts the free clock. The seen note counters are kept, so
    // a held note stays silent until its counter changes. The impossible slot number makes a
    // chosen reseed mode fire in this same call.
    if (hartReset)
    {
        hartReset = false;
        freiePhase = 0.0;
        letzterSlot = -1e9;
        hubMult = 1.0;
        seedGesehen = rund(p[iSeed]);
        logCutoff = std::log2(std::max(p[iCutoff], 20.0));
        resoGl = p[iReso] * 0.01;
        for (int v = 0; v < stimmenZahl; ++v) { stimmen[v].stufe = 0; stimmen[v].pegel = 0.0; stimmeLeeren(v); }
        for (auto& w : wellen) w.kreuzung = false;
        for (auto& f : ws.faellig) f = (1u << stimmenZahl) - 1;
    }

    zug = std::clamp(p[iPull] * 0.01, 0.0, 1.0);
    if (zug > 0.0)
    {
        // Anchors are copied on every 33rd sample while the pull is on, and periode() reads just
        // these copies.
        if (ankerCountdown <= 0)
        {
            std::copy(std::begin(ankerA), std::end(ankerA), ankerKopieA);
            std::copy(std::begin(ankerD), std::end(ankerD), ankerKopieD);
            ankerCountdown = 32;
        }
        else --ankerCountdown;
    }

    for (int v = 0; v < stimmenZahl; ++v)
    {
        Stimme& s = stimmen[v];
        // A note start is recognised by its counter and not by gate or pitch, so a repeated key is
        // noticed even if both stay the same.
        if (eingang[v].zaehler == s.zaehlerGesehen) continue;
        s.zaehlerGesehen = eingang[v].zaehler;
        // Only a silent voice jumps to the new pitch; a sounding one glides there. Its envelope
        // level is kept as well, so the attack rises from the current level.
        if (s.stufe == 0) s.glf = s.ziel;
        s.stufe = 1;
        s.velLatch = s.gate;
        anzeigeStimme = v;
        // The exponent 2/3 turns the gate into a scale of 0 to 127. From 88 to 102 the term is 0;
        // above, it rises to 1 at 127, and below, it falls to -1 at 0. A gate of 1 gives 32, less
        // the dead zone 25, divided by 25.
        const double vel = std::pow(std::max(s.gate, 0.0), 2.0 / 3.0) * 127.0 - 95.0;
        const double tt = (vel - std::clamp(vel, -7.0, 7.0)) / (vel > 0 ? 25.0 : 88.0);
        s.velTerm = std::clamp(tt, -1.0, 1.0);
        s.chaosExp = cv * s.velTerm + ca * eingang[v].druck + cw * modRad;
        for (int l = 0; l < 3; ++l)
        {
            Welle& w = wellen[3 * v + l];
            // The value 2 takes precedence over a clock reseed, which is set only where the flag
            // is 0. The high index forces a fresh period, and clearing the crossing avoids a
            // correction against the old note's last value.
            w.reseed = 2; w.index = 99; w.kreuzung = false;
            ws.pos[l][v] = 0.0;
            ws.faellig[l] |= 1u << v;
        }
        s.driftZufall = ((int64_t) rund(p[iSeed]) + 1) * 69069 + (int64_t) v * 104729 + 18;
        s.driftZiel = s.driftJetzt = 0.0;
        s.driftZaehler = 0;
    }

    // Cutoff and resonance follow their targets with a time constant of 5 ms, the cutoff on a
    // logarithmic scale so that sweeps move evenly in pitch.
    const double c = 1.0 - std::exp(-1.0 / 240.0);
    logCutoff += c * (logCutoffZiel - logCutoff);
    resoGl += c * (p[iReso] * 0.01 - resoGl);

    // A fall of more than half a beat is read as a wrap to the next beat. The host's whole beat is
    // taken over only between 0.2 and 0.8, away from the wrap, where count and fraction could
    // briefly disagree.
    if (schlagBruch < letzterBruch - 0.5) schlagZaehler += 1.0;
    letzterBruch = schlagBruch;
    if (ganzerSchlag != ganzerGesehen && schlagBruch > 0.2 && schlagBruch < 0.8)
        schlagZaehler = ganzerGesehen = ganzerSchlag;
    freiePhase += std::max(tempo, 1.0) / 60.0 / 48000.0;
    if (!(freiePhase < 64.0)) freiePhase = std::fmod(freiePhase, 64.0);   // below 64 the remainder is the phase itself
    const double uhr = laeuft ? schlagZaehler + schlagBruch : freiePhase;

    double intervall = 0.0;
    switch (rund(p[iRsmode]))
    {
        case 1: intervall = 0.25; break;
        case 2: intervall = 0.5; break;
        case 3: intervall = 1.0; break;
        case 4: intervall = 2.0; break;
        case 5: intervall = viertelProTakt; break;
        case 6: intervall = 2.0 * viertelProTakt; break;
        case 7: intervall = 4.0 * viertelProTakt; break;
        case 8: intervall = std::max(p[iRsfree], 0.25); break;
        default: break;
    }
    if (intervall > 0.0)
    {
        // A new slot only marks the waves. Each one reseeds when its current period is used up, so
        // the change falls on a period boundary. Turning the mode off resets the slot, and turning
        // it on again fires at once.
        const double slot = std::floor(uhr / intervall);
        if (slot != letzterSlot)
        {
            letzterSlot = slot;
            for (auto& w : wellen) if (w.reseed == 0) w.reseed = 1;
        }
    }
    else letzterSlot = -1e9;

    if (rund(p[iSeed]) != seedGesehen)
    {
        seedGesehen = rund(p[iSeed]);
        for (auto& w : wellen) if (w.reseed == 0) w.reseed = 1;
    }

    int hr = rund(p[iHubrate]);
    if (hr < 0) hr = 0;
    if (hr > 4) hr = 4;
    // Without depth the lift is 2^0 whatever its phase.
    if (p[iHub] == 0.0) hubMult = 1.0;
    else
    {
        // Periods in quarter notes, so one bar of four quarters gives 4. The clock is shared with
        // the reseed slots.
        const double hubPeriode[5] = {1.0, 2.0, viertelProTakt, 2.0 * viertelProTakt, 4.0 * viertelProTakt};
        const double hp = uhr / hubPeriode[hr];
        const double ph = hp - std::floor(hp);
        double h = 0.0;
        switch (std::clamp(rund(p[iHubshape]), 0, 3))
        {
            case 0: h = Naeherung::sinZweiPi(ph); break;
            case 1: h = std::fabs(ph - 0.5) * 4.0 - 1.0; break;
            case 2: h = 2.0 * ph - 1.0; break;
            default: h = ph < 0.5 ? 1.0 : -1.0; break;
        }
        // Full depth swings the walk steps between 8 times and 1/8. periode() reads this factor,
        // so it must be set before the waves step.
        hubMult = std::exp2(p[iHub] * 0.03 * h);
    }

    const double chaosKoef = 1.0 - std::exp(-1.0 / 960.0);
    const double S = p[iSustain] * 0.01;
    const double drift = p[iDrift];
    // Divides by the barrier so that the level does not follow it: a point on the barrier comes
    // out at 0.5.
    const double skalierung = 0.5 / std::max(p[iAbar], 0.1);
    // Per lane [channel][voice]: the K oversampled inputs of the half-band stages (High) or
    // the voice signal itself (Eco), each row written whole below; a voice at rest gives zeros.
    alignas(64) double eingabe[4][8];
    double gewicht[stimmenZahl] = {};
    bool aktiv[stimmenZahl] = {};
    unsigned aktivMaske = 0;
    double schritt[stimmenZahl] = {};
    Spuren& sp = spuren;

    for (int v = 0; v < stimmenZahl; ++v)
    {
        Stimme& s = stimmen[v];
        // Release can begin in the middle of the attack. The level then falls from where it
        // stands.
        if (s.gate < 0.0001 && (s.stufe == 1 || s.stufe == 2)) s.stufe = 3;
        if (s.stufe == 1)
        {
            s.pegel += attackSchritt;
            if (s.pegel >= 1.0) { s.pegel = 1.0; s.stufe = 2; }
        }
        else if (s.stufe == 2) s.pegel = (s.pegel - S) * rDecay + S;
        else if (s.stufe == 3)
        {
            s.pegel *= rRelease;
            // At 0.0001, which is -80 dB, the voice counts as finished and its signal memory is
            // wiped.
            if (s.pegel < 0.0001) { s.stufe = 0; s.pegel = 0.0; stimmeLeeren(v); }
        }
        if (s.stufe == 0) continue;
        aktiv[v] = true;
        aktivMaske |= 1u << v;
        schritt[v] = 1.0;
        gewicht[v] = s.pegel * s.velLatch;

        if (s.ziel > 0.0) s.glf += (s.ziel - s.glf) * (1.0 - g);

        if (++s.driftZaehler >= driftIntervall)
        {
            const double u = ziehe(s.driftZufall);
            s.driftZiel = spiegelB(s.driftZiel + (2.0 * u - 1.0) * drift * 0.5, drift);
            s.driftZaehler = 0;
        }
        // Lowering the drift amount pulls an older target into the new range without waiting for
        // the next draw.
        s.driftZiel = std::clamp(s.driftZiel, -drift, drift);
        s.driftJetzt += (s.driftZiel - s.driftJetzt) * (1.0 - dd);

        s.chaosExp += (cv * s.velTerm + ca * eingang[v].druck + cw * modRad - s.chaosExp) * chaosKoef;
        // The exponential is recomputed only when the exponent has moved. The validity flag covers
        // the cleared state, where both values are 0 but no factor exists yet.
        if (!s.chaosGueltig || s.chaosExp != s.chaosGesehen)
        {
            s.chaosGueltig = true;
            s.chaosGesehen = s.chaosExp;
            s.chaosMult = std::exp2(s.chaosExp);
        }
    }

    // The waves of all voices step side by side, layer by layer; the rare scalar work (new
    // period, new segment, crossing) is done per wave as it falls due.
    if (N != wsN || K != wsK)
    {
        // The lane rows hold neighbours chosen for the old point count, so all waves must load
        // their segment again.
        wsN = N;
        wsK = K;
        for (auto& f : ws.faellig) f = (1u << stimmenZahl) - 1;
    }
    const bool kubisch = b > 1.0;
    Vier schrittV, aktivV;
    for (int v = 0; v < stimmenZahl; ++v)
    {
        schrittV[v] = schritt[v];
        aktivV[v] = aktiv[v] ? 1.0 : 0.0;
    }
    const Vier null = {0.0, 0.0, 0.0, 0.0};
    for (int k = 0; k < K; ++k)
    {
        Vier jetzt[2] = {null, null}, vorher[2] = {null, null};
        for (int l = 0; l < L; ++l)
        {
            // Due bits of silent voices stay set until those voices sound again. The bits handled
            // now are cleared first, so that a crossing in this step can set them anew.
            const unsigned f = ws.faellig[l] & aktivMaske;
            if (f)
            {
                ws.faellig[l] &= ~f;
                for (int v = 0; v < stimmenZahl; ++v)
                    if (f >> v & 1u) segmentVorbereiten(v, l);
            }
            const unsigned kreuzt = (kubisch ? wellenSchritt<true>(l, jetzt, vorher, schrittV)
                                             : wellenSchritt<false>(l, jetzt, vorher, schrittV)) & aktivMaske;
            if (f)
                for (int v = 0; v < stimmenZahl; ++v)
                    if (f >> v & 1u) ws.korrJetzt[l][v] = ws.korrVorher[l][v] = 0.0;
            if (kreuzt)
                for (int v = 0; v < stimmenZahl; ++v)
                {
                    if (!(kreuzt >> v & 1u)) continue;
                    Welle& w = wellen[3 * v + l];
                    const double len = ws.len[l][v];
                    if (korrektur)
                    {
                        const double a0 = ws.a0[l][v], a1 = ws.a1[l][v];
                        if (!kubisch)
                        {
                            // Value and slope at the segment's end are kept, so that the next
                            // segmentVorbereiten() can measure jump and kink against the new
                            // start.
                            w.endWert = (1.0 - b) * a0 + b * a1;
                            w.endSteigung = b * (a1 - a0) / len;
                        }
                        else
                        {
                            const double ap = ws.ap[l][v], an = ws.an[l][v];
                            const double T = 2 * ap - 5 * a0 + 4 * a1 - an;
                            const double Sx = 3 * (a0 - a1) + an - ap;
                            w.endWert = (b - 1.0) * (a0 + 0.5 * (Sx + T + a1 - ap)) + (2.0 - b) * a1;
                            w.endSteigung = ((b - 1.0) * (T + 0.5 * (a1 - ap) + 1.5 * Sx) + (2.0 - b) * (a1 - a0)) / len;
                        }
                    }
                    w.index += 1;
                    // Subtracting the length instead of zeroing the position carries the fraction
                    // over, so breakpoints may fall between samples and the period keeps its exact
                    // length.
                    ws.pos[l][v] -= len;
                    if (korrektur) { w.bruch = ws.pos[l][v]; w.kreuzung = true; }
                    ws.faellig[l] |= 1u << v;
                }
        }
        // A voice at rest feeds zeros and keeps its carry.
        for (int ch = 0; ch < 2; ++ch)
        {
            const Vier jetztSk = jetzt[ch] * skalierung;
            Vier* traeger = (Vier*) (sp.traeger + 4 * ch);
            Vier* ziel = (Vier*) (eingabe[k] + 4 * ch);
            if (K == 4)
            {
                // Output runs one oversampled step late: the step held in the carry goes out now,
                // after the share of a crossing found in this step has been added. Eco has no
                // corrections and passes the step straight on.
                const Vier x = *traeger + vorher[ch] * skalierung;
                *ziel = aktivV > 0.0 ? x : null;
                *traeger = aktivV > 0.0 ? jetztSk : *traeger;
            }
            else *ziel = aktivV > 0.0 ? jetztSk : null;
        }
    }

    // The back ends of all voices at once.
    alignas(64) double signal[8];
    if (K == 4)
    {
        // Four steps go into the 23-row ring. After each second one the first stage yields a row
        // for the 79-row ring, and from its two new rows the second stage makes the one output
        // sample.
        for (int k = 0; k < 4; ++k)
        {
            std::memcpy(sp.hist1[sp.pos1], eingabe[k], sizeof eingabe[k]);
            std::memcpy(sp.hist1[sp.pos1 + 23], eingabe[k], sizeof eingabe[k]);
            sp.pos1 = sp.pos1 == 22 ? 0 : sp.pos1 + 1;
            if (k == 1 || k == 3)
            {
                halbband<23, 6>(sp.hist1, sp.pos1, hb1Mitte, hb1, sp.hist2[sp.pos2]);
                std::memcpy(sp.hist2[sp.pos2 + 79], sp.hist2[sp.pos2], sizeof sp.hist2[0]);
                sp.pos2 = sp.pos2 == 78 ? 0 : sp.pos2 + 1;
            }
        }
        halbband<79, 20>(sp.hist2, sp.pos2, hb2Mitte, hb2, signal);
    }
    else std::memcpy(signal, eingabe[0], sizeof signal);

    // Damping falls from 1.5 without resonance to 0.06 at full, so it never reaches 0.
    const double R = 1.5 - 1.44 * resoGl;
    if (ftyp != 0)
    {
        const double kt = p[iKeytrk];
        bool neu[stimmenZahl];
        bool irgendeine = false;
        for (int v = 0; v < stimmenZahl; ++v)
        {
            const double glf = stimmen[v].glf;
            // The coefficient is recomputed only for an active voice whose pitch, cutoff or key
            // tracking has changed. filterG() works on all four lanes, but just the changed ones
            // are stored.
            neu[v] = aktiv[v] && (!sp.gGueltig[v] || glf != sp.gGlf[v] || logCutoff != sp.gLog[v] || kt != sp.gKt[v]);
            irgendeine |= neu[v];
        }
        if (irgendeine)
        {
            double glf[stimmenZahl], gNeu[stimmenZahl];
            for (int v = 0; v < stimmenZahl; ++v) glf[v] = stimmen[v].glf;
            filterG(glf, kt, Naeherung::exp2(logCutoff), gNeu);
            for (int v = 0; v < stimmenZahl; ++v)
                if (neu[v])
                {
                    sp.gGueltig[v] = true;
                    sp.gGlf[v] = stimmen[v].glf;
                    sp.gLog[v] = logCutoff;
                    sp.gKt[v] = kt;
                    sp.gWert[v] = gNeu[v];
                }
        }
    }
    alignas(64) double aus8[8];
    for (int i = 0; i < 8; ++i)
    {
        const double x = signal[i];
        // DC blocker with its corner near 5 Hz. Two one-pole low-passes in series follow for
        // Smooth, then the saturation.
        double y = sp.dcY[i] * 0.9993455015305022 + x - sp.dcX[i];
        sp.dcX[i] = x;
        sp.dcY[i] = y;
        double vv = (y - sp.gl1[i]) * glA;
        double o = vv + sp.gl1[i];
        sp.gl1[i] = o + vv;
        vv = (o - sp.gl2[i]) * glA;
        o = vv + sp.gl2[i];
        sp.gl2[i] = o + vv;
        aus8[i] = Naeherung::tanh(satK * o) * satNorm;
    }
    if (ftyp != 0)
        for (int ch = 0; ch < 2; ++ch)
            for (int v = 0; v < stimmenZahl; ++v)
            {
                const int i = 4 * ch + v;
                const double G = sp.gWert[v];
                const double y = aus8[i];
                const double hh = 1.0 / ((G + R) * G + 1.0);
                // State-variable filter solved for the current sample, so its feedback has no
                // delay. The band output is scaled by the damping R, which holds its peak at 1,
                // and the high-pass is what remains of the input after band and low.
                const double band = G * hh * (y - sp.sv2[i]) + hh * sp.sv1[i];
                const double low = sp.sv2[i] + G * hh * sp.sv1[i] + G * G * hh * (y - sp.sv2[i]);
                sp.sv1[i] = 2.0 * band - sp.sv1[i];
                sp.sv2[i] = 2.0 * low - sp.sv2[i];
                aus8[i] = ftyp == 1 ? low : (ftyp == 2 ? R * band : y - R * band - low);
            }
    double summe[2] = {0.0, 0.0};
    for (int v = 0; v < stimmenZahl; ++v)
        if (aktiv[v])
            for (int ch = 0; ch < 2; ++ch) summe[ch] += gewicht[v] * aus8[4 * ch + v];

    const double Gout = gainLin;
    double aus[2];
    for (int ch = 0; ch < 2; ++ch)
    {
        double x = Gout * summe[ch];
        const double a = std::fabs(x);
        // Up to 0.8 the signal passes unchanged; above, it bends towards a limit of 1, so 1.0
        // comes out as about 0.95.
        if (a > 0.8) x = std::copysign(0.8 + 0.2 * std::tanh((a - 0.8) / 0.2), x);
        aus[ch] = x;
    }
    // A state gone non-finite would never recover; start over rather than emit it.
    if (!std::isfinite(aus[0]) || !std::isfinite(aus[1]))
    {
        zuruecksetzen();
        aus[0] = aus[1] = 0.0;
    }
    links = aus[0];
    rechts = aus[1];

    if (++anzeigeZaehler >= 512)
    {
        anzeigeZaehler = 0;
        anzeige();
    }
}

// Publishes one breakpoint per call, from layer 0 of the voice that started last, and moves on to
// the next point each time. The length sum is refreshed at point 0, so one round shares a single
// scale.
void StoquinSynthese::anzeige()
{
    anzeigeIndex = (anzeigeIndex + 1) % N;
    if (anzeigeIndex >= N) anzeigeIndex = 0;
    const Welle& w = wellen[3 * anzeigeStimme];
    if (anzeigeIndex == 0)
    {
        anzeigeSumme = 0.0;
        for (int i = 0; i < N; ++i) anzeigeSumme += w.laenge[i];
    }
    const int i = anzeigeIndex;
    const int A = (int) std::floor(std::clamp(w.amp[i] / std::max(p[iAbar], 0.05) * 0.5 + 0.5, 0.0, 1.0) * 511.0);
    // A segment of average length gives 0.25 and thus 127; full scale is four times the average.
    const int D = (int) std::floor(std::clamp(N * w.laenge[i] / std::max(anzeigeSumme, 1.0) * 0.25, 0.0, 1.0) * 511.0);
    // The index takes the low 5 bits, the amplitude the next 9 and the duration the 9 above. D =
    // 127, A = 255 and i = 3 pack to 2088931.
    anzeigeWortWert = D * 16384 + A * 32 + i;
}

} // namespace vyxquib
