// pyrrel post chain: grit, drive, formants, filter, focus, pocket, stem capture, tame,
// exciter, key-tracked high-pass, the aligned sub line and the output stage, with the
// display data of each block.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "PyrrelMotor.h"
#include "PyrrelNaeherung.h"
#include "PyrrelVektor.h"
#include "modul/VektorKlone.h"
#include "modul/Naeherung.h"

// The channels' pair type stays inside this file; its ABI does not cross it.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace vyxpyrrel
{
namespace
{
// Turns the voices' sums of each sample into the finished stereo output. rechne cuts a call at the
// block grid; blockAufbauen takes the parameters once per block and works out the coefficients,
// and stueckRechnen sends up to four samples at a time through ketteEingang, the drive and
// ketteRechnen. From there the samples pass filterStufe, ketteMitte and ketteAusgang in that
// order. Filter states, rings and phases live in the motor's members and carry on from call to
// call, so samples must pass in time order. The stages leave their readings in anzeigeArbeit,
// which blockEnde publishes at the end of a call.
constexpr double zweiPi = 2.0 * M_PI;
const float vokalT1[5] = {730, 530, 270, 570, 300};
const float vokalT2[5] = {1090, 1840, 2290, 840, 870};
const float vokalT3[5] = {2440, 2480, 3010, 2410, 2240};

// The floor makes negative phases wrap upwards too: 1.25 gives 0.25 and -0.25 gives 0.75, which
// downward frequency shifts rely on.
double wrap1(double x) { return x - std::floor(x); }

// tan(pi x) for 0 < x <= 0.45 (a filter's warped gain) to single precision: the kit's
// single-precision sine over its cosine of half the turn.
VYX_INLINE float tanPiEinfach(float x)
{
    using N = vyxquib::Naeherung;
    // The kit's forms take the angle in turns, so pi x radians are x / 2 turns. At x = 0.45 that
    // is 0.225, still short of the quarter turn where the cosine reaches zero.
    const float u = 0.5f * x;
    return N::sinHalbeDrehungEinfach(u) / N::cosHalbeDrehungEinfach(u);
}

// tanh of both lanes, in double, to single precision.
VYX_INLINE F2 tanhPaar(F2 x)
{
    typedef double D2 __attribute__((vector_size(16)));
    return __builtin_convertvector(tanhKurz(__builtin_convertvector(x, D2)), F2);
}

// A filter's coefficients for the two lanes.
struct KoeffPaar
{
    // The vector form of SvfKoeffPaar, lane 0 left and lane 1 right, loaded from its float arrays
    // when a stage starts.
    F2 a1, a2, a3, k;
};
VYX_INLINE KoeffPaar koeffPaar(const SvfKoeffPaar& p) { return {paar(p.a1), paar(p.a2), paar(p.a3), paar(p.k)}; }

// The filter steps of PyrrelFilter.h on both lanes: the raw band, the low-pass in tief.
VYX_INLINE F2 schrittPaar(SvfPaar& z, F2 x, const KoeffPaar& c, F2& tief)
{
    // Both states are read before either is written, since the band and the low-pass are each
    // worked out from the two old values.
    const F2 s1 = paar(z.s1), s2 = paar(z.s2);
    const F2 e = x - s2;
    const F2 b = c.a1 * s1 + c.a2 * e;
    const F2 l = s2 + c.a2 * s1 + c.a3 * e;
    // The trapezoidal rule's update: the new state is twice the output minus the old state. The
    // arithmetic follows svf::schrittK term for term, so a change to one belongs in the other.
    paarAblegen(z.s1, 2.0f * b - s1);
    paarAblegen(z.s2, 2.0f * l - s2);
    tief = l;
    return b;
}
VYX_INLINE F2 hochPaar(SvfPaar& z, F2 x, const KoeffPaar& c)
{
    F2 l;
    const F2 b = schrittPaar(z, x, c, l);
    // Low-pass, k times band and high-pass add up to the input, so the high-pass is what remains
    // after the other two are taken away.
    return x - c.k * b - l;
}
VYX_INLINE F2 bandPaar(SvfPaar& z, F2 x, const KoeffPaar& c)
{
    F2 l;
    return c.k * schrittPaar(z, x, c, l);
}
VYX_INLINE F2 tiefPaar(SvfPaar& z, F2 x, const KoeffPaar& c)
{
    F2 l;
    schrittPaar(z, x, c, l);
    return l;
}
VYX_INLINE F2 kerbePaar(SvfPaar& z, F2 x, const KoeffPaar& c)
{
    F2 l;
    return x - c.k * schrittPaar(z, x, c, l);
}
// paare must be built from r.c, as blockAufbauen does, because the gains come from r and the
// filter from paare. At 20 dB A is 3.162 and AA is 10: the highs rise tenfold, the band by A and
// the lows stay. A shelf that is off leaves its state untouched.
VYX_INLINE F2 regalPaar(SvfPaar& z, F2 x, const RegalKoeff& r, const SvfKoeffPaar& paare)
{
    if (r.aus) return x;
    const KoeffPaar c = koeffPaar(paare);
    F2 l;
    const F2 b = schrittPaar(z, x, c, l);
    return r.AA * (x - c.k * b - l) + r.A * c.k * b + l;
}
} // namespace

// Works in place on proben samples, at most four because the local arrays hold no more. x and fc
// are interleaved left, right; leit has one value per sample and is read by mode 7. Modes 1 to 4
// finish in the first branch, the others run sample by sample below.
VYX_KLONE void PyrrelMotor::filterStufe(float* x, int proben, int modus, const float* fc, float b, const float* leit)
{
    // The single-cutoff modes take each channel's warped gain once for its steps (the
    // channels share it when their cutoffs meet) and each step's coefficients for both
    // channels in one pass; their samples go through the stages one stage after the other,
    // so that a stage waits only on its own state and the shaper between takes all at once.
    if (modus >= 1 && modus <= 4)
    {
        // Remembers the last clamped cutoff and its gain in members, so a steady cutoff costs one
        // comparison per sample and no tangent, across calls as well.
        const auto gewinn = [this](float f) __attribute__((always_inline)) {
            // The clamps leave at most 20000 / 48000 = 0.417, inside the range that tanPiEinfach
            // accepts.
            const float fk = svf::fcKlemmen(std::clamp(f, 24.0f, 20000.0f), 20.0f);
            if (fk != filterFcMerk)
            {
                filterFcMerk = fk;
                filterGMerk = tanPiEinfach(fk / fs);
            }
            return filterGMerk;
        };
        F2 g[4];
        for (int j = 0; j < proben; ++j)
        {
            g[j][0] = gewinn(fc[2 * j]);
            // Equal cutoffs share one gain. When they differ, the two channels take turns in the
            // single remembered value and each works out its tangent anew.
            g[j][1] = fc[2 * j + 1] == fc[2 * j] ? g[j][0] : gewinn(fc[2 * j + 1]);
        }
        // Stage j of all samples with damping 1 / q: the low-passes into tief, the raw bands into band.
        const auto stufe = [&](int stufe, const F2* ein, float q, F2* tief, F2* band) __attribute__((always_inline)) {
            // The floor of 0.25 on q limits the damping to 4; the modes that use k again outside
            // must apply the same floor.
            const float k = 1.0f / std::max(q, 0.25f);
            Svf& zl = filterZustand[0][stufe];
            Svf& zr = filterZustand[1][stufe];
            // The states stay in local vectors for the whole group and go back to the members
            // once, after the last sample.
            F2 s1 = {zl.s1, zr.s1}, s2 = {zl.s2, zr.s2};
            for (int j = 0; j < proben; ++j)
            {
                // The cutoff may move with every sample, so the coefficients are made per sample,
                // while the damping holds for the group.
                const F2 a1 = 1.0f / (1.0f + g[j] * (g[j] + k)), a2 = g[j] * a1, a3 = g[j] * a2;
                const F2 e = ein[j] - s2;
                band[j] = a1 * s1 + a2 * e;
                tief[j] = s2 + a2 * s1 + a3 * e;
                s1 = 2.0f * band[j] - s1;
                s2 = 2.0f * tief[j] - s2;
            }
            zl = {s1[0], s2[0]};
            zr = {s1[1], s2[1]};
        };
        F2 ein[4], tief[4], band[4];
        switch (modus)
        {
            case 1:
            {
                // The two poles' shaper of all samples' channels in one pass.
                for (int j = 0; j < proben; ++j) ein[j] = paar(x + 2 * j) * (1.0f + 0.3f * b);
                // Resonance is split over the two stages: at b = 0 both have q 0.71, at b = 1 the
                // first has 3.11 and the second 5.51.
                stufe(0, ein, 2.4f * b + 0.71f, tief, band);
                double t[8];
                // Index j runs through samples and channels together: j / 2 is the sample, j % 2
                // the channel, so four samples fill all eight places.
                for (int j = 0; j < 2 * proben; ++j) t[j] = tanhKurz((double) (1.12f * tief[j / 2][j % 2]));
                // Dividing by the 1.12 that went in keeps quiet signals at unity gain and sets the
                // ceiling near 1 / 1.12 = 0.893.
                for (int j = 0; j < proben; ++j) ein[j] = F2{(float) t[2 * j], (float) t[2 * j + 1]} / 1.12f;
                stufe(1, ein, 4.8f * b * b + 0.71f, tief, band);
                for (int j = 0; j < proben; ++j) paarAblegen(x + 2 * j, tief[j]);
                return;
            }
            case 2:
                for (int j = 0; j < proben; ++j) ein[j] = paar(x + 2 * j) * (1.0f + 0.22f * b);
                stufe(0, ein, 6.2f * b * b + 0.71f, tief, band);
                for (int j = 0; j < proben; ++j) paarAblegen(x + 2 * j, tief[j]);
                return;
            case 3:
            {
                const float q = 6.4f * b * b + 0.85f;
                for (int j = 0; j < proben; ++j) ein[j] = paar(x + 2 * j);
                stufe(0, ein, q, tief, band);
                // stufe hands back the raw band, so it is scaled by the damping to unity at the
                // centre first. The make-up gain then runs from 1.5 at b = 0 to 2.55 at b = 1.
                for (int j = 0; j < proben; ++j) paarAblegen(x + 2 * j, 1.0f / std::max(q, 0.25f) * band[j] * (1.05f * b + 1.5f));
                return;
            }
            default:
            {
                // The high-pass clamps its cutoff to 16 Hz, which the chain's 24 Hz already keeps.
                const float q = 5.5f * b * b + 0.71f;
                for (int j = 0; j < proben; ++j) ein[j] = paar(x + 2 * j);
                stufe(0, ein, q, tief, band);
                // ein still holds the unfiltered input here, which the high-pass needs as the
                // minuend.
                for (int j = 0; j < proben; ++j) paarAblegen(x + 2 * j, ein[j] - 1.0f / std::max(q, 0.25f) * band[j] - tief[j]);
                return;
            }
        }
    }
    for (int j = 0; j < proben; ++j)
    {
        filterProbe(x + 2 * j, modus, fc + 2 * j, b, leit[j]);
        // The comb's position moves after the sample has been written and wraps at 2048. It also
        // moves in modes 5 and 6; that does no harm, as blockAufbauen empties the ring when the
        // mode changes.
        kammPos = (kammPos + 1) & 2047;
    }
}

VYX_KLONE void PyrrelMotor::filterProbe(float* x, int modus, const float* fc, float b, float leit)
{
    switch (modus)
    {
        case 5:
            for (int c = 0; c < 2; ++c)
            {
                const float f = std::clamp(fc[c], 24.0f, 20000.0f);
                // Two notches in series sit a factor h below and above the cutoff: with f = 1000
                // and b = 0 they lie at about 820 and 1220 Hz. More resonance spreads them and
                // narrows each.
                const float h = 0.36f * b + 1.22f, q = 4.2f * b + 0.9f;
                const float n = svfKerbe(filterZustand[c][0], x[c], std::clamp(f / h, 28.0f, 19500.0f), q);
                x[c] = svfKerbe(filterZustand[c][1], n, std::clamp(f * h, 36.0f, 20000.0f), q);
            }
            return;
        case 6:
            for (int c = 0; c < 2; ++c)
            {
                Svf* s = filterZustand[c];
                const float f = std::clamp(fc[c], 24.0f, 20000.0f);
                // Maps 80 to 8000 Hz evenly in octaves onto the vowel positions 0 to 4. A cutoff
                // of 800 Hz is halfway, so P = 2 picks the third vowel with formants 270, 2290 and
                // 3010 Hz.
                const float P = 4.0f * std::clamp(std::log(f / 80.0f) / std::log(100.0f), 0.0f, 1.0f);
                // At the top P is 4, i and j are both 4 and t is 0, so the tables are never read
                // past their last entry.
                const int i = std::clamp((int) std::floor(P), 0, 4), j = std::min(i + 1, 4);
                const float t = P - i;
                const float F1 = (1 - t) * vokalT1[i] + t * vokalT1[j];
                // In this scope F2 is a formant frequency and hides the pair type of the same
                // name.
                const float F2 = (1 - t) * vokalT2[i] + t * vokalT2[j];
                const float F3 = (1 - t) * vokalT3[i] + t * vokalT3[j];
                const float q = 6.5f * b + 3.0f;
                // The three band-passes run in parallel on the same input, since x[c] is assigned
                // after the whole sum is known. This is the mode that needs the third filter
                // state. A fifth of the input stays in the mix.
                x[c] = (svfBandpass(s[0], x[c], F1, 0.85f * q) * 1.15f + svfBandpass(s[1], x[c], F2, q) * 0.95f
                        + svfBandpass(s[2], x[c], F3, 1.1f * q) * 0.65f) * (0.45f * b + 1.15f) + 0.2f * x[c];
            }
            return;
        case 7:
        {
            // The comb follows the lead note less than fully: a note at 110 Hz gives 1, an octave
            // higher gives 2^0.68, about 1.6.
            const float k = std::pow(std::clamp(leit / 110.0f, 0.25f, 8.0f), 0.68f);
            F2 arg;
            for (int c = 0; c < 2; ++c)
            {
                const float fk = std::clamp(0.35f * k * std::clamp(fc[c], 24.0f, 20000.0f), 26.0f, 6200.0f);
                // The delay is one period of fk, here between about 7.7 and 1846 samples. The
                // lower end keeps the four-point read behind the write position, the upper end
                // keeps it inside the 2048-sample ring.
                const float D = std::clamp(48000.0f / fk, 7.5f, 2043.0f);
                const float pos = (float) kammPos - D;
                const int i = (int) std::floor(pos);
                const float t = pos - i;
                const auto& ring = kammRing[c];
                // The read position goes negative while kammPos is smaller than the delay; the
                // mask maps it to the ring's end, as -3 & 2047 is 2045.
                const float r = hermite(ring[(size_t) ((i - 1) & 2047)], ring[(size_t) (i & 2047)], ring[(size_t) ((i + 1) & 2047)],
                                        ring[(size_t) ((i + 2) & 2047)], t);
                // A one-pole low-pass in the feedback path, so each round trip loses some highs.
                // The loop's feedback grows with b, up to 0.88 at b = 1 before the tanh.
                kammTief[c] = 0.72f * r + 0.28f * kammTief[c];
                arg[c] = (0.88f * b * kammTief[c] + 0.82f * x[c]) * 0.95f;
            }
            const F2 wv = tanhPaar(arg) / 0.95f;
            for (int c = 0; c < 2; ++c)
            {
                // The limited sum is what goes back into the ring, so the tanh bounds the feedback
                // as well as the output, to about 1 / 0.95.
                kammRing[c][(size_t) kammPos] = wv[c];
                x[c] = 0.28f * x[c] + 0.86f * wv[c];
            }
            return;
        }
        default: return;
    }
}

// Single-sideband shift: two chains of four all-pass sections give A and B, and A cos - B sin
// moves the partials by hz, downwards when hz is negative. It rests on the two outputs lying about
// a quarter turn apart, which the coefficients in glied must provide.
float PyrrelMotor::frequenzSchieben(Schieber& s, float x, float hz)
{
    auto kette = [&s](int von, float u) {
        for (int k = von; k < von + 4; ++k)
        {
            auto& g = s.glied[k];
            // A first-order all-pass section: it turns the phase and leaves the level alone. Its
            // previous input and output are both needed, so they are replaced after y is known.
            const float y = g.a * (u - g.y1) + g.x1;
            g.x1 = u;
            g.y1 = y;
            u = y;
        }
        return u;
    };
    const float A = kette(0, x);
    // The second chain runs on the previous sample, so xVorher is read here before the next line
    // replaces it.
    const float B = kette(4, s.xVorher);
    s.xVorher = x;
    // Close to zero the phase stands still and the first chain's output is returned. Both chains
    // have already run, so their states are current when the shift comes back. The result is
    // phase-turned and not identical to x.
    if (std::abs(hz) < 0.15f) return A;
    s.phase = wrap1(s.phase + hz / 48000.0);
    return A * (float) std::cos(zweiPi * s.phase) - B * (float) std::sin(zweiPi * s.phase);
}

float PyrrelMotor::stemLesen(const std::vector<float>& ring, double pos, int L) const
{
    const int d = (int) std::floor(pos);
    const float t = (float) (pos - d);
    auto schleife = [&](int k) {
        // The second remainder makes a negative index positive: at pos = 0 the neighbour k = -1
        // becomes L - 1, so the interpolation reads across the loop's seam. L must be positive.
        const int i = ((d + k) % L + L) % L;
        return ring[(size_t) ((stemStart + i) % stemRing)];
    };
    float y = hermite(schleife(-1), schleife(0), schleife(1), schleife(2), t);
    // The loop's last 128 samples fade into the 128 samples recorded just before its start. At the
    // seam the output has arrived at the sample before stemStart, so the jump back to position 0
    // continues without a step.
    if (pos > L - 128)
    {
        // Counted from the loop's end, q runs from -128 up to 0 and is used as an offset from
        // stemStart.
        const double q = pos - L;
        const int e = (int) std::floor(q);
        const float te = (float) (q - e);
        auto davor = [&](int k) { return ring[(size_t) ((((stemStart + e + k) % stemRing) + stemRing) % stemRing)]; };
        const float v = hermite(davor(-1), davor(0), davor(1), davor(2), te);
        // The fade's weight: 0 at L - 128, 0.5 at L - 64 and close to 1 at the end.
        const float B = (float) ((pos - (L - 128)) / 128.0);
        y = B * v + (1.0f - B) * y;
    }
    return y;
}

void PyrrelMotor::rechne(float* links, float* rechts, int anzahl)
{
    if (anzahl < 1 || !links || !rechts) return;
    // A call that starts between two grid points goes on with the running block unless
    // something came in before it; an event lies on its own sample, so it starts a block
    // there at every call length.
    bool aufbauen = eingabeNeu || eingabeWartet();
    bool kaputt = false;
    Probe letzte;
    for (int i = 0; i < anzahl;)
    {
        // A block started by an event does not move the grid: rasterPos goes on, so that block is
        // shorter and the next starts at the usual point. This keeps the result independent of how
        // the host cuts its calls.
        if (aufbauen || rasterPos == 0) blockAufbauen();
        aufbauen = false;
        const int n = std::min(anzahl - i, blockRaster - rasterPos);
        stueckRechnen(links + i, rechts + i, n, i, kaputt, letzte);
        rasterPos = (rasterPos + n) % blockRaster;
        i += n;
    }
    // A non-finite value that got in anyway never stays: silence and a fresh render state.
    if (kaputt)
    {
        // The whole call is silenced, including the samples before the bad one, and the voices and
        // tails are replaced so that no state carries the value on.
        std::fill(links, links + anzahl, 0.0f);
        std::fill(rechts, rechts + anzahl, 0.0f);
        for (auto& s : stimmen) s = PyrrelStimme();
        for (auto& a : auslaeufe) a = PyrrelAuslauf();
        renderZuruecksetzen();
    }
    anzeigeArbeit.f0 = letzte.leit;
    anzeigeArbeit.note = block.leitNote;
    anzeigeArbeit.vox = letzte.zahl;
    stemUebersicht.proben += anzahl;
    // Comes last because it copies anzeigeArbeit out, with the fields just set.
    blockEnde(block);
}

bool PyrrelMotor::eingabeWartet() const
{
    if (neueQuelleDa.load(std::memory_order_relaxed) || tameZuruecksetzen.load(std::memory_order_relaxed)) return true;
    if (schreibZaehler.load(std::memory_order_acquire) != leseZaehler.load(std::memory_order_relaxed)) return true;
    // Compares with the values the running block was built from, so a parameter moved and put back
    // in between starts no new block.
    for (int k = 0; k < paramZahl; ++k)
        if (werte[k].load(std::memory_order_relaxed) != blockWerte[k]) return true;
    return false;
}

void PyrrelMotor::blockAufbauen()
{
    // Commands come first, then one copy of the parameters, so that the whole block works with one
    // set while the atomics may go on changing.
    befehleAbarbeiten();
    for (int k = 0; k < paramZahl; ++k) blockWerte[k] = werte[k].load(std::memory_order_relaxed);
    // Block starts from its defaults each time; whatever must outlive a block belongs in the
    // motor's members.
    block = Block();
    Block& b = block;
    const float* w = blockWerte;

    // Block preparation of the post chain.
    b.filterModus = std::clamp((int) std::lround(w[p::flt_mode]), 0, 7);
    if (b.filterModus != filterModus)
    {
        // The modes share the same states and use them differently, so a new mode starts from
        // empty filters and an empty comb ring.
        for (auto& k : filterZustand) k[0] = k[1] = k[2] = Svf();
        for (auto& k : kammRing) std::fill(k.begin(), k.end(), 0.0f);
        kammTief[0] = kammTief[1] = 0;
        filterModus = b.filterModus;
    }
    const bool halten = w[p::hold] >= 0.5f;
    if (halten != stemHalten)
    {
        if (halten)
        {
            // 40800 samples are 0.85 s at 48 kHz. Setting this on the rising edge of hold freezes
            // the recording: ketteMitte stops writing while stemHalten is set.
            stemLaenge = 40800;
            stemLesePos = 0;
            glitchPhase = 0;
            // Going 55200 places forward lands 40800 samples back when the ring holds 96000
            // places, so the length, this offset and stemRing must change together.
            stemStart = (stemSchreibPos + 55200) % stemRing;
            stemBlitz = 0.85f;
            // The captured pitch is taken from the last published display data; ketteMitte divides
            // by it to transpose the loop. The floor of 27.5 Hz keeps that quotient bounded.
            stemTonhoehe = std::max(anzeige[anzeigeIndex.load() & 1].f0, 27.5f);
        }
        stemHalten = halten;
    }
    b.fokusAn = w[p::focus_mix] > 0.002f || w[p::sweep_depth] > 0.002f || w[p::sweep_blur] > 0.002f;
    // The focus window setting counts while focus is mixed in, giving 1024 to 8192 samples; the
    // sweep alone runs at 2048.
    const int fokusN = w[p::focus_mix] > 0.002f ? 1024 << std::clamp((int) std::lround(w[p::focus_win]), 0, 3) : 2048;
    // A new window size empties the path's rings, so its share drops to 0 and ketteMitte fades it
    // in again from the unprocessed signal.
    if (fokusN != fokus.ringe.groesse)
    {
        fokus.zuruecksetzen(fokusN);
        fokusMisch = 0;
    }
    b.tameAn = w[p::tame_amt] > 0.002f || w[p::tame_hold] >= 0.5f;
    b.tameModus = std::lround(w[p::tame_mode]);
    const int tameN = 512 << std::clamp((int) std::lround(w[p::tame_win]), 0, 2);
    if (tameN != tame.ringe.groesse)
    {
        tame.zuruecksetzen(tameN);
        tameMisch = 0;
    }
    // The exchange takes the request and clears it in one step, so one request deletes the profile
    // once.
    if (tameZuruecksetzen.exchange(false)) tame.profilLoeschen();
    if (!b.tameAn)
    {
        tame.freigeben();
        anzeigeArbeit.tameDb = 0;
        std::fill(std::begin(anzeigeArbeit.tame), std::end(anzeigeArbeit.tame), 0.0f);
    }
    if (!b.fokusAn) std::fill(std::begin(anzeigeArbeit.sweep), std::end(anzeigeArbeit.sweep), 1.0f);
    // The delay the sub line has to match: a focus window of 2048 and a tame window of 1024 give
    // 3072 samples.
    b.lat = (b.tameAn ? tameN : 0) + (b.fokusAn ? fokusN : 0);
    anzeigeArbeit.lat = b.lat;
    anzeigeArbeit.focusZ = w[p::focus_mix] > 0.002f ? w[p::focus_amt] * 4.0f + 1.0f : 0.0f;
    latenzJetzt.store(ausgangVerzug + (b.fokusAn ? fokusN - 1 : 0) + (b.tameAn ? tameN - 1 : 0), std::memory_order_relaxed);

    // Has to run before the lines below, which read formant1, formant2 and the single-channel
    // coefficients from the freshly reset block.
    blockVorbereiten(b);
    b.fokusStimmung = std::exp2(w[p::focus_tune] / 12.0f);
    {
        const float q = 2.4f * w[p::formant] + 2.0f, br = w[p::width];
        b.formant[0] = SvfKoeff::band(b.formant1, q);
        b.formant[1] = SvfKoeff::band(b.formant2, q);
        for (int c = 0; c < 2; ++c)
        {
            // Width moves the channels apart in opposite ways: at 1 the band-pass goes to 4947 Hz
            // left and 5253 Hz right, the high-pass to 6592 left and 6208 right.
            const float sg = c == 0 ? -1.0f : 1.0f;
            b.erregerBp[c] = SvfKoeff::band(5100.0f * (1.0f + 0.03f * sg * br), 1.35f);
            b.erregerHp2[c] = SvfKoeff::hoch(6400.0f * (1.0f - 0.03f * sg * br), 0.62f);
        }
        b.fokusRegal = RegalKoeff(1000.0f, 0.65f, w[p::focus_amt] * 10.0f * w[p::focus_mix]);
        // The pairs are copies, so they are made after their single coefficients are final; a
        // later change to one of those would not reach the chain.
        b.paarGrit = SvfKoeffPaar(b.grit[0], b.grit[1]);
        b.paarHauptHp = SvfKoeffPaar(b.hauptHp);
        b.paarKoerperHp = SvfKoeffPaar(b.koerperHp);
        b.paarFormant[0] = SvfKoeffPaar(b.formant[0]);
        b.paarFormant[1] = SvfKoeffPaar(b.formant[1]);
        b.paarFokusTief = SvfKoeffPaar(b.fokusTief);
        b.paarTasche = SvfKoeffPaar(b.tasche);
        b.paarRegal = SvfKoeffPaar(b.fokusRegal.c);
        b.paarErregerHp = SvfKoeffPaar(b.erregerHp);
        b.paarErregerBp = SvfKoeffPaar(b.erregerBp[0], b.erregerBp[1]);
        b.paarErregerHp2 = SvfKoeffPaar(b.erregerHp2[0], b.erregerHp2[1]);
        b.paarErregerHp3 = SvfKoeffPaar(b.erregerHp3);
    }
    eingabeNeu = false;
}

void PyrrelMotor::stueckRechnen(float* links, float* rechts, int anzahl, int basis, bool& kaputt, Probe& letzte)
{
    Block& b = block;
    // Up to four samples at a time go through the drive together, where the steps of one
    // sample's shaper wait on each other: the voices and the chain up to the drive of each,
    // the drive of all, then the rest of the chain of each. A sample at which the focus
    // processes a frame ends its group: its noise draws come before the next sample's grit.
    constexpr int gruppeMax = 4;
    Probe gruppe[gruppeMax];   // each sample's, set whole by stimmenRechnen
    int zuletzt = 0;
    for (int i = 0; i < anzahl;)
    {
        int n = std::min(gruppeMax, anzahl - i);
        // A focus frame falls due every quarter window. With 2048 samples and hop at 510, two
        // samples remain, so the group ends on the frame. The lower bound of 1 keeps the loop
        // moving.
        if (b.fokusAn) n = std::min(n, std::max(fokus.ringe.groesse / 4 - fokus.ringe.hop, 1));
        alignas(8) float x[2 * gruppeMax];
        float menge[gruppeMax], tiefste[gruppeMax];
        for (int j = 0; j < n; ++j)
        {
            // Counts the samples left in this piece, the current one included, and must be set
            // before the voices run.
            blockRest = anzahl - i - j;
            stimmenRechnen(b, gruppe[j]);
            menge[j] = ketteEingang(b, gruppe[j], x + 2 * j);
            tiefste[j] = gruppe[j].tiefste;
        }
        antriebStufe(x, menge, tiefste, n);
        ketteRechnen(b, gruppe, n, basis + i, x, links + i, rechts + i);
        // Once set, kaputt stays set, and rechne clears up after the whole call is done.
        for (int j = 0; j < n; ++j) kaputt = kaputt || !std::isfinite(links[i + j]) || !std::isfinite(rechts[i + j]);
        zuletzt = n - 1;
        i += n;
    }
    letzte = gruppe[zuletzt];
    bahnenZurueck(0);
}

VYX_KLONE float PyrrelMotor::ketteEingang(Block& b, const Probe& pr, float* x)
{
    const float* w = blockWerte;
    const float d = pr.dichte, env = pr.envNow;
    // The channels run side by side where their steps are alike: x holds them as a pair.
    F2 m = {pr.mL, pr.mR};

    // Grit.
    if (w[p::noise] > 0.005f && env > 0.002f)
    {
        // Two draws per sample, left first. The generator is shared with the focus path, so the
        // number and order of draws decide the sound.
        const float n1 = rauschen(rauschZustand), n2 = rauschen(rauschZustand);
        const F2 n = bandPaar(gritBp, F2{n1, n2}, koeffPaar(b.paarGrit));
        // Noise enters in two ways: q adds it and is full from a setting of 0.5, r multiplies the
        // signal with it and starts above 0.35. At 0.675 r is 0.475 and q is 0.16 times the
        // envelope.
        const float r = std::max((w[p::noise] - 0.35f) / 0.65f, 0.0f) * 0.95f;
        const float q = std::min(2.0f * w[p::noise], 1.0f) * 0.16f * env;
        m += m * n * r + q * n;
    }
    paarAblegen(x, hochPaar(hauptHp, m, koeffPaar(b.paarHauptHp)));
    // The drive amount for antriebStufe, lowered as the voices get denser: at a density of 1, 18
    // percent of the setting remains.
    return (1.0f - 0.82f * d) * w[p::drive];
}

VYX_KLONE void PyrrelMotor::ketteRechnen(Block& b, const Probe* gruppe, int proben, int i0, float* x, float* ausL, float* ausR)
{
    // Stage by stage where the stages' steps wait on their own states alone (the formants,
    // the filter, the exciter), so that one sample's stage runs beside the next one's stage
    // before it; the paths between (focus, pocket, stem, tame) sample by sample.
    const float* w = blockWerte;
    for (int j = 0; j < proben; ++j)
    {
        const Probe& pr = gruppe[j];
        F2 v = paar(x + 2 * j) * 0.82f
               + hochPaar(koerperHp, F2{pr.bL, pr.bR}, koeffPaar(b.paarKoerperHp)) * (0.2f * pr.dichte + 0.25f * w[p::formant] + 0.32f);
        // Both band-passes read the same v and are added to a slightly lowered direct signal, 76
        // percent of it at full setting.
        if (w[p::formant] > 0.04f)
            v = (bandPaar(formantBp[1], v, koeffPaar(b.paarFormant[1])) * 0.54f + bandPaar(formantBp[0], v, koeffPaar(b.paarFormant[0])) * 0.64f)
                    * w[p::formant]
                + (1.0f - 0.24f * w[p::formant]) * v;
        paarAblegen(x + 2 * j, v);
    }

    // Filter.
    if (b.filterModus >= 1)
    {
        // The octaves start at zero because the power-of-two loop reads four lanes at a time: with
        // three samples, the second pass also reads places 6 and 7.
        float fc[2 * 4], leit[4], oktaven[2 * 4] = {};
        for (int j = 0; j < proben; ++j)
        {
            const Probe& pr = gruppe[j];
            // The logarithm is taken again when the lead frequency changes. Its clamp allows -2 to
            // 3 octaves around 130 Hz, of which 0.3 reach the cutoff.
            if (pr.leit != filterLeitMerk)
            {
                filterLeitMerk = pr.leit;
                filterLeitOktaven = std::log2(std::clamp(pr.leit / 130.0f, 0.25f, 8.0f));
            }
            const float o = 0.3f * filterLeitOktaven
                            + (0.72f * pr.leitImpuls + 0.28f * pr.envNow + 0.25f * b.druck) * w[p::flt_env] * 4.4f;
            float off[2] = {0, 0};
            const float mv = w[p::flt_move];
            // A negative move is a fixed spread, left down and right up by as much as 1.15 octaves
            // at -1. A positive one swings both channels, the right ahead by up to 0.08 of a turn
            // with width.
            if (mv < -0.01f)
            {
                off[0] = -1.15f * std::abs(mv);
                off[1] = 1.15f * std::abs(mv);
            }
            else if (mv > 0.01f)
            {
                off[0] = 1.15f * mv * (float) std::sin(zweiPi * pr.filterModPhase);
                off[1] = 1.15f * mv * (float) std::sin(zweiPi * (pr.filterModPhase + 0.08 * w[p::width]));
            }
            oktaven[2 * j] = o + off[0];
            oktaven[2 * j + 1] = o + off[1];
            leit[j] = pr.leit;
        }
        // The cutoffs' powers of two of all samples' channels on the kit's lanes.
        using D4 = double __attribute__((vector_size(32)));
        for (int k = 0; k < 2 * proben; k += 4)
        {
            D4 o;
            for (int l = 0; l < 4; ++l) o[l] = oktaven[k + l];
            const D4 e = vyxquib::Naeherung::exp2Bahnen(o);
            // The offset is in octaves, so a setting of 1000 Hz with an offset of 1 gives 2000 Hz.
            // The inner bound drops the unused lanes.
            for (int l = 0; l < 4 && k + l < 2 * proben; ++l) fc[k + l] = std::clamp((float) e[l] * w[p::flt_cut], 24.0f, 20000.0f);
        }
        filterStufe(x, proben, b.filterModus, fc, w[p::flt_reso], leit);
        anzeigeArbeit.fltCut = (fc[2 * proben - 2] + fc[2 * proben - 1]) * 0.5f;
    }
    else
        anzeigeArbeit.fltCut = w[p::flt_cut];

    for (int j = 0; j < proben; ++j) ketteMitte(b, gruppe[j], x + 2 * j);

    // Exciter: its input high-pass of every sample, the shapers of all, then its filters.
    const float ge = std::clamp(w[p::sparkle] * (1.0f + 0.22f * w[p::halo]), 0.0f, 1.25f);
    if (ge > 0.01f || w[p::halo] > 0.02f)
    {
        const F2 sg = {-1.0f, 1.0f};
        const float br = w[p::width];
        F2 z[4];
        for (int j = 0; j < proben; ++j)
        {
            // Besides the chain's signal the exciter hears the aL and aR sums, reduced to 0.35
            // while focus is on, with width weighting the right channel up and the left down by as
            // much as 18 percent.
            const F2 ein = (1.0f + 0.18f * sg * br) * (F2{gruppe[j].aL, gruppe[j].aR} * (b.fokusAn ? 0.35f : 1.0f)) + paar(x + 2 * j);
            z[j] = hochPaar(erregerHp, ein, koeffPaar(b.paarErregerHp));
        }
        // The kit's single-precision sine (the clamped angle lies within half a turn) and the
        // short tanh of every sample's channels.
        using N = vyxquib::Naeherung;
        const float kt = w[p::sparkle] * 1.35f + 1.25f + w[p::halo] * 0.35f;
        F2 k[4];
        double th[8];
        for (int j = 0; j < 2 * proben; ++j) th[j] = tanhKurz((double) (kt * z[j / 2][j % 2]));
        for (int j = 0; j < proben; ++j)
        {
            const F2 winkel = 2.4f * z[j];
            // The angle is held within 3 radians, 0.477 of a turn after the division. F2{} plus or
            // minus a number spreads that number over both lanes for the selection.
            const F2 u = (winkel < -3.0f ? F2{} - 3.0f : (winkel > 3.0f ? F2{} + 3.0f : winkel)) * (float) (1.0 / (2.0 * M_PI));
            k[j] = N::sinHalbeDrehungEinfach(u) * w[p::sparkle] * 0.16f + F2{(float) th[2 * j], (float) th[2 * j + 1]};
        }
        for (int j = 0; j < proben; ++j)
        {
            const F2 bp = bandPaar(erregerBp, k[j], koeffPaar(b.paarErregerBp));
            const F2 hh1 = hochPaar(erregerHp2, k[j], koeffPaar(b.paarErregerHp2));
            const F2 hh2 = hochPaar(erregerHp3, k[j], koeffPaar(b.paarErregerHp3));
            // The three filters work side by side on the shaped signal and their sum is added to
            // x. Halo brings in the two high-passes once more, independent of ge.
            paarAblegen(x + 2 * j, paar(x + 2 * j) + ((0.38f * bp + 0.34f * k[j] + 0.68f * hh1 + 0.58f * hh2) * ge + (0.18f * hh2 + 0.2f * hh1) * w[p::halo]));
        }
    }

    for (int j = 0; j < proben; ++j) ketteAusgang(b, gruppe[j], i0 + j, x + 2 * j, ausL[j], ausR[j]);
}

VYX_KLONE void PyrrelMotor::ketteMitte(Block& b, const Probe& pr, float* x)
{
    const float* w = blockWerte;
    const float d = pr.dichte, env = pr.envNow;
    // Focus path.
    if (b.fokusAn)
    {
        const float ff = std::clamp(pr.leit * b.fokusStimmung, 18.0f, 8000.0f);
        const double dt = ff / 48000.0;
        fokusPhase = wrap1(fokusPhase + dt);
        // The second reference trails the first by up to half a period with width of focus; it is
        // derived from the first phase each time, so the two cannot drift apart.
        fokusPhase2 = wrap1(fokusPhase + 0.5 * w[p::focus_wide]);
        auto referenz = [&](double u) {
            // The square jumps up at 0 and down at half a period, so one residual is added and the
            // other subtracted. The saw below has one downward jump, hence one subtraction.
            if (w[p::focus_wave] >= 0.5f) return (u < 0.5 ? 1.0f : -1.0f) + polyBlep(u, dt) - polyBlep(wrap1(u + 0.5), dt);
            return (float) (2.0 * u - 1.0) - polyBlep(u, dt);
        };
        const F2 e = regalPaar(fokusRegal, paar(x), b.fokusRegal, b.paarRegal);
        const FokusWerte fw{fokus.ringe.groesse, w[p::focus_mix], w[p::focus_amt], ff, w[p::sweep_depth], w[p::sweep_bands],
                            w[p::sweep_phase], w[p::sweep_scale], w[p::sweep_blur], w[p::width]};
        float wetL, wetR;
        fokus.schritt(fft, e[0], e[1], referenz(fokusPhase), referenz(fokusPhase2), fw, rauschZustand, pr.sweepPhase, anzeigeArbeit, wetL, wetR);
        const F2 dry = tiefPaar(fokusTief, F2{fokus.ringe.verzoegert(0), fokus.ringe.verzoegert(1)}, koeffPaar(b.paarFokusTief)) * 0.45f * w[p::focus_mix];
        // A linear fade over 576 samples, 12 ms, after blockAufbauen has set the share to 0.
        fokusMisch = std::min(fokusMisch + 1.0f / 576.0f, 1.0f);
        paarAblegen(x, (F2{wetL, wetR} + dry) * fokusMisch + (1.0f - fokusMisch) * paar(x));
    }

    // Pocket notch.
    if (w[p::pocket] >= 0.5f)
    {
        // Density makes the notch shallower: its share is 0.45 at density 0 and 0.126 at 1.
        const float g = (1.0f - 0.72f * d) * 0.45f;
        paarAblegen(x, kerbePaar(tasche, paar(x), koeffPaar(b.paarTasche)) * g + (1.0f - g) * paar(x));
    }

    // Stem capture and loop.
    float ziel = 1.0f;
    if (!stemHalten)
    {
        stemL[(size_t) stemSchreibPos] = x[0];
        stemR[(size_t) stemSchreibPos] = x[1];
        stemSchreibPos = (stemSchreibPos + 1) % stemRing;
        ziel = 0.0f;
    }
    // The change between live signal and loop glides with a time constant of 288 samples, 6 ms.
    // After release the loop therefore sounds on until its share falls to 0.001, while recording
    // has already resumed.
    stemMisch += (ziel - stemMisch) * (1.0f - std::exp(-1.0f / 288.0f));
    stemBlitz *= std::exp(-1.0f / 10560.0f);
    if (stemBlitz < 1e-4f) stemBlitz = 0;
    if (stemMisch > 0.001f && stemLaenge > 511)
    {
        // The loop follows the notes: a lead at twice the captured pitch reads at double speed,
        // within two octaves either way.
        float rate = std::clamp(pr.leit / std::max(stemTonhoehe, 27.5f), 0.25f, 4.0f);
        const float gl = w[p::glitch];
        glitchPhase += (gl * 6.0f + 2.5f) / 48000.0;
        if (glitchPhase >= 1.0) glitchPhase -= 1.0;
        if (gl > 0.02f)
        {
            rate *= 1.0f + 0.22f * gl * (float) std::sin(zweiPi * glitchPhase);
            // Strong glitch settings play backwards during the last 28 percent of each glitch
            // cycle.
            if (gl > 0.45f && glitchPhase > 0.72) rate = -rate;
        }
        int L = stemLaenge;
        // In the middle of the cycle the loop is cut short: at gl = 1, 40800 samples become 11424.
        // The floor of 1024 leaves room for the 128-sample fade in stemLesen.
        if (gl > 0.55f && glitchPhase > 0.38 && glitchPhase < 0.68) L = std::max((int) std::floor((1.0f - 0.72f * gl) * stemLaenge), 1024);
        // Repeated wrapping is needed because L can shrink under the position: 40000 with L =
        // 11424 takes three steps down to 5728. Reverse play wraps at the lower end.
        stemLesePos += rate;
        while (stemLesePos >= L) stemLesePos -= L;
        while (stemLesePos < 0) stemLesePos += L;
        // The right channel is shifted the opposite way and slightly less, which spreads the
        // image. Shifter and high-pass states are the same ones the live signal uses when no loop
        // plays.
        const float yL = svfHochpass(schieberHp[0], frequenzSchieben(schieber[0], stemLesen(stemL, stemLesePos, L), w[p::freq_shift]), b.schieberHp);
        const float yR = svfHochpass(schieberHp[1], frequenzSchieben(schieber[1], stemLesen(stemR, stemLesePos, L), -0.92f * w[p::freq_shift]), b.schieberHp);
        anzeigeArbeit.capHead = (float) (stemLesePos / (L < 2 ? 1 : L));
        // After a capture the decaying flash holds the loop's level up even when the envelope is
        // low; otherwise the envelope shapes it.
        const float g = std::max(stemBlitz, env);
        x[0] = yL * g * stemMisch + (1.0f - stemMisch) * x[0];
        x[1] = yR * g * stemMisch + (1.0f - stemMisch) * x[1];
    }
    else if (std::abs(w[p::freq_shift]) > 0.25f)
        for (int c = 0; c < 2; ++c) x[c] = svfHochpass(schieberHp[c], frequenzSchieben(schieber[c], x[c], w[p::freq_shift]), b.schieberHp);

    // Tame path.
    if (b.tameAn)
    {
        const TameWerte tw{tame.ringe.groesse, w[p::tame_amt], std::clamp((int) b.tameModus, 0, 2), w[p::tame_hold] >= 0.5f,
                           w[p::tame_gate], w[p::tame_atk], w[p::tame_rel], w[p::tame_low], w[p::tame_high]};
        float wetL, wetR;
        tame.schritt(fft, x[0], x[1], tw, anzeigeArbeit, wetL, wetR);
        // The same kind of fade as for focus, here over 480 samples or 10 ms.
        tameMisch = std::min(tameMisch + 1.0f / 480.0f, 1.0f);
        x[0] = tameMisch * wetL + (1.0f - tameMisch) * x[0];
        x[1] = tameMisch * wetR + (1.0f - tameMisch) * x[1];
    }

}

VYX_KLONE void PyrrelMotor::ketteAusgang(Block& b, const Probe& pr, int i, float* x, float& ausL, float& ausR)
{
    const float env = pr.envNow;
    // The high-pass stays below the lowest sounding note: 200 Hz gives 124 Hz, and under about 110
    // Hz the floor of 68 holds.
    const float endFc = std::clamp(0.62f * pr.tiefste, 68.0f, 640.0f);
    if (endFc != endFcMerk)
    {
        endFcMerk = endFc;
        // Its clamps (68..640 Hz) keep those of svfHochpass; the warped gain from the kit's forms.
        endKoeff = SvfKoeff(tanPiEinfach(endFc / fs), 1.0f / 0.707f);
        endPaar = SvfKoeffPaar(endKoeff);
    }
    paarAblegen(x, hochPaar(endHp, paar(x), koeffPaar(endPaar)));

    // Sub line, delayed like the spectral paths.
    subRing[(size_t) (subPos & (ringLaenge - 1))] = pr.sub;
    const int verzugZiel = std::min(b.lat, 16379);
    // The delay glides to a new latency with a time constant of 384 samples, 8 ms; a jump would
    // click. The fraction it passes through is why two neighbours are interpolated below.
    subVerzug += ((float) verzugZiel - subVerzug) * (1.0f - std::exp(-1.0f / 384.0f));
    const int vi = (int) std::floor(subVerzug);
    const float vt = subVerzug - vi;
    const float s0 = subRing[(size_t) ((subPos - vi) & (ringLaenge - 1))];
    const float s1 = subRing[(size_t) ((subPos - vi - 1) & (ringLaenge - 1))];
    // The counter wraps at 2^30, a multiple of the power-of-two ring length that the masks need,
    // so the ring position runs on without a break.
    subPos = (subPos + 1) & 0x3fffffff;
    const float sub = s0 + (s1 - s0) * vt;
    const float subGewicht = b.tameAn && b.tameModus == 1 ? 0.42f : 1.0f;

    const F2 v = (subGewicht * sub + paar(x)) * b.lautstaerke;
    // A DC blocker with its corner near 12 Hz. Both stored values belong to the previous sample,
    // so they are replaced after this line.
    const F2 yDc = v - paar(dcEin) + 0.9984292f * paar(dcAus);
    paarAblegen(dcEin, v);
    paarAblegen(dcAus, yDc);
    for (int c = 0; c < 2; ++c)
    {
        float y = yDc[c];
        const float a = std::abs(y) / 0.855f;
        // Below 0.9 of the 0.855 ceiling the signal passes unchanged; above it a tanh bends it so
        // that the ceiling is not exceeded. An input of 0.855 comes out as about 0.835.
        if (a > 0.9f) y = (y < 0 ? -1.0f : 1.0f) * 0.855f * (0.9f + 0.1f * std::tanh((a - 0.9f) / 0.1f));
        ausgangRing[c][ausgangPos] = y;
    }
    ausgangPos = (ausgangPos + 1) & 63;
    // The place after the one just written was written 63 samples earlier.
    ausL = ausgangRing[0][ausgangPos];
    ausR = ausgangRing[1][ausgangPos];

    if (i % 16 == 0)
    {
        anzeigeArbeit.lissL[lissPos] = ausL;
        anzeigeArbeit.lissR[lissPos] = ausR;
        lissPos = (lissPos + 1) & 31;
    }
    const float e2 = ausL * ausL + ausR * ausR;
    // Gives 1 for equal channels and -1 for opposite ones. Near silence the last value is kept, as
    // the quotient would say nothing there.
    if (i % 16 == 0 && e2 > 1e-5f) korrelation += (2.0f * ausL * ausR / (e2 + 1e-6f) - korrelation) * 0.08f;
    spektrumRing[(size_t) spektrumSchreib] = (ausL + ausR) * 0.5f;
    spektrumSchreib = (spektrumSchreib + 1) & 1023;
    // A new spectrum every 512 samples over the last 1024, so successive frames overlap by half.
    if (++spektrumZaehler >= 512)
    {
        spektrumZaehler = 0;
        spektrumAnalysieren();
    }
    anzeigeArbeit.envNow = env;
}

void PyrrelMotor::spektrumAnalysieren()
{
    const float* fenster = fft.hann(1024);
    // The write position already points to the oldest sample, so the frame is laid out from oldest
    // to newest before windowing.
    for (int k = 0; k < 1024; ++k) spektrumRahmen[(size_t) k] = spektrumRing[(size_t) ((spektrumSchreib + k) & 1023)] * fenster[k];
    fft.reell(spektrumRahmen.data(), 1024, spektrumBetrag.data(), nullptr);
    for (int k = 0; k < 64; ++k)
    {
        const float bpos = std::clamp(anzeigeBand(k) * 1024.0f / 48000.0f, 0.5f, 510.0f);
        // Each band takes the peak over about 8 percent either side: 1000 Hz is bin 21.3, so bins
        // 19 to 24 are searched. The limits keep bin 0 and bin 512 out.
        const int von = std::max((int) std::floor(0.92f * bpos), 1), bis = std::min((int) std::ceil(1.08f * bpos), 511);
        float e = 0;
        // A full-scale sine under a Hann window of 1024 points peaks at 1024 / 4 = 256, so it
        // reads as 0 dB.
        for (int j = von; j <= bis; ++j) e = std::max(e, spektrumBetrag[(size_t) j] / 256.0f);
        const float pegel = std::clamp(20.0f * std::log10(e + 1e-5f), -60.0f, 0.0f);
        float& g = spektrumGlatt[k];
        // The smoothing works in decibels and rises faster than it falls.
        g = pegel > g ? 0.58f * pegel + 0.42f * g : 0.18f * pegel + 0.82f * g;
        anzeigeArbeit.spec[k] = g;
    }
}

void PyrrelMotor::blockEnde(Block&)
{
    anzeigeArbeit.corr = std::clamp(korrelation, -1.0f, 1.0f);
    anzeigeArbeit.capOn = stemHalten ? 1 : 0;
    // While recording runs, the overview shows the latest stemLaenge samples; adding stemRing
    // keeps the difference from going negative.
    const int start = stemHalten ? stemStart : (stemSchreibPos - stemLaenge + stemRing) % stemRing;
    auto& u = stemUebersicht;
    // The running ring's start moves with every block; a held capture's only when it changes.
    const bool gleich = u.halten == stemHalten && u.laenge == stemLaenge && (!stemHalten || u.start == start);
    if (!gleich || u.erneuern || u.proben >= stemUebersichtTakt)
    {
        // Clears the renewal request and keeps the remainder of the sample count, so the refresh
        // interval does not stretch with the call length.
        u = {stemHalten, false, start, stemLaenge, u.proben % stemUebersichtTakt};
        stemUebersichtNehmen(start);
    }
    // Two copies take turns: the one not published is filled, then the index is stored with
    // release order, so a reader that loads it with acquire order sees the finished copy.
    const int neu = (anzeigeIndex.load(std::memory_order_relaxed) + 1) & 1;
    anzeige[neu] = anzeigeArbeit;
    anzeigeIndex.store(neu, std::memory_order_release);
}

void PyrrelMotor::stemUebersichtNehmen(int start)
{
    // A length of 40800 gives steps of 637.5 samples. Each column samples 16 places 8 apart from
    // its start, so it shows a sampled peak and not the full maximum of its span.
    const float schritt = std::max(stemLaenge, 64) / 64.0f;
    const float *sl = stemL.data(), *sr = stemR.data();
    for (int q = 0; q < 64; ++q)
    {
        const int F = start + (int) std::floor(q * schritt);
        // The place of the first read in the ring; the 16 reads from it wrap at most once,
        // and only near the ring's end need a test each.
        const int basis = (F % stemRing + stemRing) % stemRing;
        float m = 0;
        const auto lesen = [&](int k) { m = std::max(m, 0.5f * (std::abs(sl[k]) + std::abs(sr[k]))); };
        if (basis + 8 * 15 < stemRing)
            for (int j = 0; j < 16; ++j) lesen(basis + 8 * j);
        else
            for (int j = 0; j < 16; ++j)
            {
                const int i = basis + 8 * j;
                lesen(i >= stemRing ? i - stemRing : i);
            }
        anzeigeArbeit.stem[q] = std::clamp(1.6f * m, 0.0f, 1.0f);
    }
}

} // namespace vyxpyrrel
