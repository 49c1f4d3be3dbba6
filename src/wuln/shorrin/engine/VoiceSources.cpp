// The feedback oscillators, the vocal tract and the sample player of a voice.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <immintrin.h>
#include "EngineLayout.h"
#include "LaneMath.h"
#include "Voice.h"
#include "modul/Naeherung.h"

namespace wuln
{
namespace
{
// The kernel's table, fetched once at start rather than through its builder at every sample.
const float* const kernTafel = sincTableData();
} // namespace

namespace
{

// k sub-samples of N halves of eight feedback pairs side by side, one voice per lane, of the
// lanes marked in an[h] (the others keep their state): each lane's steps are the scalar ones in
// their order, its phases float sums of float steps and its sines sinDrehungKurz's of the
// arguments' rests in turns (its terms in pairs: the chain through the sine four steps
// shorter). m and z: the smoothing and DC coefficients. out[h][sub-sample].
// Each sub-sample hangs on the one before through a long chain of dependent steps (the sine,
// the division), so two halves run in one loop, their chains overlapping.
template <int N>
VYX_INLINE void recoilSchritte(RecoilLanes* const* b, const Mask8* an, const float* p, float m, float z, int k,
                               Lanes8 (*out)[16])
{
    const float D = 3.0f * p[L::recoilDrive] + 1.0f;
    const float s11 = p[L::recoilSelf1], s22 = p[L::recoilSelf2], c12 = p[L::recoilCross12], c21 = p[L::recoilCross21];
    const float ph = p[L::recoilPhase];
    const double ratio = p[L::recoilRatio];
    using namespace lanes;
    Lanes8 st1[N], st2[N], dci[N], dco[N], c[N], c2[N], f1[N], f2[N];
    for (int h = 0; h < N; ++h)
    {
        const RecoilLanes& r = *b[h];
        st1[h] = r.state1;
        st2[h] = r.state2;
        dci[h] = r.dcIn;
        dco[h] = r.dcOut;
        // The phases hold float values; their steps are taken in float too, so the phases stay
        // in float lanes (the steps' rounding moves a pitch by parts in 10^8).
        c[h] = schmaler(r.step[0], r.step[1]);
        c2[h] = schmaler(r.step[0] * ratio, r.step[1] * ratio);
        f1[h] = schmaler(r.phase1[0], r.phase1[1]);
        f2[h] = schmaler(r.phase2[0], r.phase2[1]);
    }
    for (int i = 0; i < k; ++i)
        for (int h = 0; h < N; ++h)
        {
            // The sines' arguments in turns: the states stay below 2.5 in magnitude and the
            // phases below 1, so they lie within a few turns.
            const Lanes8 x1 = 0.37f * (st1[h] * s11 + st2[h] * c21) + f1[h];
            const Lanes8 x2 = 0.37f * (st1[h] * c12 + st2[h] * s22) + ph + f2[h];
            const Lanes8 r1 = x1 - boden(x1) - 0.5f, r2 = x2 - boden(x2) - 0.5f;
            const Lanes8 d1 = sinDrehungKurz(r1, betrag(r1), konstanten()) * D,
                         d2 = sinDrehungKurz(r2, betrag(r2), konstanten()) * D;
            const Lanes8 u1 = d1 / (0.4f * betrag(d1) + 1.0f), u2 = d2 / (0.4f * betrag(d2) + 1.0f);
            st1[h] = u1 + (st1[h] - u1) * m;
            st2[h] = u2 + (st2[h] - u2) * m;
            const Lanes8 mid = (st1[h] + st2[h]) * 0.5f;
            const Lanes8 o = mid - dci[h] + z * dco[h];
            dci[h] = mid;
            dco[h] = o;
            out[h][i] = o;
            f1[h] += c[h];
            f1[h] -= boden(f1[h]);
            f2[h] += c2[h];
            f2[h] -= boden(f2[h]);
        }
    for (int h = 0; h < N; ++h)
    {
        RecoilLanes& r = *b[h];
        const Lanes4d ph1[2] = {breiter(f1[h], 0), breiter(f1[h], 1)}, ph2[2] = {breiter(f2[h], 0), breiter(f2[h], 1)};
        r.state1 = an[h] ? st1[h] : r.state1;
        r.state2 = an[h] ? st2[h] : r.state2;
        r.dcIn = an[h] ? dci[h] : r.dcIn;
        r.dcOut = an[h] ? dco[h] : r.dcOut;
        for (int g = 0; g < 2; ++g)
        {
            const Mask4d w = breiter(an[h], g);
            r.phase1[g] = w ? ph1[g] : r.phase1[g];
            r.phase2[g] = w ? ph2[g] : r.phase2[g];
        }
    }
}

VYX_INLINE int recoilFaktor(double sr)
{
    return sr < 30000 ? 16 : sr < 60000 ? 8 : sr < 120000 ? 4 : 2;
}

// The smoothing and DC coefficients, worked out again only when the damping or the rate changed.
VYX_INLINE void recoilKoeffizienten(const float* p, double sr, float& dampSeen, double& rateSeen, float& smoothing,
                                    float& dc)
{
    if (!(p[L::recoilDamp] == dampSeen) || sr != rateSeen)
    {
        const int k = recoilFaktor(sr);
        dampSeen = p[L::recoilDamp];
        rateSeen = sr;
        smoothing = (float) std::pow(0.72 * p[L::recoilDamp] + 0.12, 96000.0 / (k * sr));
        dc = (float) std::exp(-238.76105 / (k * sr));
    }
}
} // namespace

void Voice::writeRecoilParameters(RecoilLanes& r, int j) const
{
    r.step[j >> 2][j & 3] = frequency / (recoilFaktor(outputRate) * outputRate);
}

void Voice::writeRecoilState(RecoilLanes& r, int j) const
{
    r.state1[j] = state1;
    r.state2[j] = state2;
    r.dcIn[j] = dcIn;
    r.dcOut[j] = dcOut;
    r.phase1[j >> 2][j & 3] = phase1;
    r.phase2[j >> 2][j & 3] = phase2;
}

void Voice::readRecoilState(const RecoilLanes& r, int j)
{
    state1 = r.state1[j];
    state2 = r.state2[j];
    dcIn = r.dcIn[j];
    dcOut = r.dcOut[j];
    phase1 = r.phase1[j >> 2][j & 3];
    phase2 = r.phase2[j >> 2][j & 3];
}

// Built for several instruction sets, like the oscillator.
VYX_KLONE void Voice::recoilLanes(Voice* const* v, int n, const float* p, float* y)
{
    const double sr = v[0]->outputRate;
    const int k = recoilFaktor(sr);
    LayerSources* quellen = v[0]->laneSources;
    LayerDecimators* d = v[0]->laneDecimators;
    if (quellen == nullptr || d == nullptr)
    {
        // Voices of their own: their states and steps in lanes for this call, and back, eight
        // at a time.
        for (; n > 8; n -= 8, v += 8, y += 8)
            recoilLanes(v, 8, p, y);
        RecoilLanes r;
        Mask8 an = {};
        for (int j = 0; j < n; ++j)
        {
            Voice& w = *v[j];
            recoilKoeffizienten(p, sr, w.recoilDampSeen, w.recoilRateSeen, w.recoilSmoothing, w.recoilDc);
            w.writeRecoilParameters(r, j);
            w.writeRecoilState(r, j);
            an[j] = -1;
        }
        Lanes8 out[1][16];
        RecoilLanes* const rs = &r;
        recoilSchritte<1>(&rs, &an, p, v[0]->recoilSmoothing, v[0]->recoilDc, k, out);
        for (int j = 0; j < n; ++j)
        {
            v[j]->readRecoilState(r, j);
            float eigene[16];
            for (int i = 0; i < k; ++i)
                eigene[i] = out[0][i][j];
            y[j] = v[j]->recoilDecimate(eigene, k);
        }
        return;
    }
    LayerSources& q = *quellen;
    recoilKoeffizienten(p, sr, q.recoilDampSeen, q.recoilRateSeen, q.recoilSmoothing, q.recoilDc);
    // The layer's lanes: each half of its slots that holds some of these voices runs and
    // decimates side by side, the other slots of the half keeping their states and history.
    uint32_t belegt[2];
    lanes::haelften(v, n, belegt);
    int halb[2], halbe = 0;
    RecoilLanes* paare[2];
    Mask8 ein[2];
    for (int h = 0; h < 2; ++h)
        if (belegt[h] != 0)
        {
            halb[halbe] = h;
            paare[halbe] = &q.recoil[h];
            ein[halbe++] = lanes::bahnenAus(belegt[h]);
        }
    Lanes8 aus[2][16];
    if (halbe == 2)
        recoilSchritte<2>(paare, ein, p, q.recoilSmoothing, q.recoilDc, k, aus);
    else if (halbe == 1)
        recoilSchritte<1>(paare, ein, p, q.recoilSmoothing, q.recoilDc, k, aus);
    for (int g = 0; g < halbe; ++g)
    {
        const int h = halb[g];
        const Mask8 an = ein[g];
        const Lanes8* const x = aus[g];
        LayerDecimators::Recoil& r = d->recoil[h];
        const uint32_t t = d->clock;
        Lanes8 e;
        const Lanes8* s = x;
        int m = k;
        Lanes8 puffer[8];
        if (m == 16)
        {
            for (int i = 0; i < 8; ++i)
                puffer[i] = 0.5f * (x[2 * i] + x[2 * i + 1]);
            s = puffer;
            m = 8;
        }
        if (m == 8)
        {
            Lanes8 m4[4];
            for (int i = 0; i < 4; ++i)
                r.a.process(4 * t + (uint32_t) i, s[2 * i], s[2 * i + 1], an, m4[i]);
            Lanes8 a, b2;
            r.b.process(2 * t, m4[0], m4[1], an, a);
            r.b.process(2 * t + 1, m4[2], m4[3], an, b2);
            r.lang.process(t, a, b2, an, e);
        }
        else if (m == 4)
        {
            Lanes8 a, b2;
            r.b.process(2 * t, s[0], s[1], an, a);
            r.b.process(2 * t + 1, s[2], s[3], an, b2);
            r.lang.process(t, a, b2, an, e);
        }
        else
            r.lang.process(t, s[0], s[1], an, e);
        for (int j = 0; j < n; ++j)
            if ((v[j]->slot >> 3) == h)
            {
                const float w = e[v[j]->slot & 7];
                y[j] = 0.68f * (m == 4 ? v[j]->alignDelay(0, w, 16) : w);
            }
    }
}

float Voice::recoilDecimate(float* out, int k)
{
    float y;
    int n = k;
    float* x = out;
    float puffer[8];
    if (n == 16)
    {
        for (int i = 0; i < 8; ++i)
            puffer[i] = 0.5f * (out[2 * i] + out[2 * i + 1]);
        x = puffer;
        n = 8;
    }
    if (n == 8)
    {
        float m4[4];
        for (int i = 0; i < 4; ++i)
            m4[i] = decShortA[0].process(x[2 * i], x[2 * i + 1]);
        const float a = decShortB[0].process(m4[0], m4[1]);
        const float b2 = decShortB[0].process(m4[2], m4[3]);
        y = decLong[0].process(a, b2);
    }
    else if (n == 4)
    {
        const float a = decShortB[0].process(x[0], x[1]);
        const float b2 = decShortB[0].process(x[2], x[3]);
        y = alignDelay(0, decLong[0].process(a, b2), 16);
    }
    else
        y = decLong[0].process(x[0], x[1]);
    return 0.68f * y;
}

namespace
{
// Step and slope residuals of eight phases p at increments d, each branch's value worked out
// and the one that applies taken. Only one branch's quotient is ever taken, so its numerator
// is chosen first and one division serves both.
VYX_INLINE Lanes8 stufe(Lanes8 p, Lanes8 d)
{
    const Mask8 unten = p < d;
    const Lanes8 r = (unten ? p : p - 1.0f) / d;
    const Lanes8 u = 2.0f * r - r * r - 1.0f, o = r * r + 2.0f * r + 1.0f;
    return unten ? u : (p > 1.0f - d ? o : 0.0f);
}
VYX_INLINE Lanes8 rampe(Lanes8 p, Lanes8 d)
{
    const Mask8 unten = p < d;
    const Lanes8 r = (unten ? p : p - 1.0f) / d;
    const Lanes8 s = unten ? 1.0f - r : r + 1.0f;
    const Lanes8 wert = s * s * s / 6.0f;
    return (unten | (p > 1.0f - d)) ? wert : 0.0f;
}

// Eight phases, lanes 0..3 in a and 4..7 in b, wrapped to 0..1 (x - floor(x)) and rounded to
// float.
VYX_INLINE Lanes8 wrapLanes(Lanes4d a, Lanes4d b)
{
    return lanes::schmaler(a - lanes::boden(a), b - lanes::boden(b));
}

// The phases q + 1 - k of eight float phases q, wrapped.
VYX_INLINE Lanes8 wrapLanes(Lanes8 q, double k)
{
    return wrapLanes(lanes::breiter(q, 0) + 1.0 - k, lanes::breiter(q, 1) + 1.0 - k);
}

constexpr int tractBahnen = 8;

// The glottal samples of eight lanes at phases q and increments b (exciters 0 and 2; 1 is
// noise alone), the sines the kit's single-precision ones: each lane's cosine (the opening) or
// sine (the closing) from one polynomial.
VYX_INLINE Lanes8 glottis(int exciter, Lanes8 x, Lanes8 b)
{
    if (exciter == 2)
    {
        const Lanes8 level = x < 0.28f ? lanes::breit(0.7f) : lanes::breit(-0.28f);
        return level + 0.49f * (stufe(x, b) - stufe(wrapLanes(x, 0.28), b));
    }
    using N = vyxquib::Naeherung;
    const Mask8 vorn = x < 0.62f;
    // The arguments in turns: the opening's 0..1, the closing's 0..0.5, whose sine needs no
    // reduction; the opening's cosine is the sine a quarter turn on.
    const Lanes8 u = (vorn ? x : x - 0.62f) / (vorn ? lanes::breit(0.62f) : lanes::breit(0.76f));
    const Lanes8 w = N::sinHalbeDrehungEinfach(vorn ? 0.25f - lanes::betrag(N::drehungsRestEinfach(u)) : u);
    const Lanes8 welle = vorn ? 0.5f - 0.5f * w : -0.35f * w;
    return welle - 2.893502f * b * (rampe(x, b) + rampe(wrapLanes(x, 0.62), b)) - 0.24f;
}

using Terme = DecimatorLong::Terme;

// The rows of an 8 x 8 block as its columns.
VYX_INLINE void transponiere(Terme* z)
{
    Terme t[8], u[8];
    for (int i = 0; i < 4; ++i)
    {
        t[2 * i] = __builtin_shufflevector(z[2 * i], z[2 * i + 1], 0, 8, 1, 9, 4, 12, 5, 13);
        t[2 * i + 1] = __builtin_shufflevector(z[2 * i], z[2 * i + 1], 2, 10, 3, 11, 6, 14, 7, 15);
    }
    for (int i = 0; i < 2; ++i)
    {
        u[4 * i] = __builtin_shufflevector(t[4 * i], t[4 * i + 2], 0, 1, 8, 9, 4, 5, 12, 13);
        u[4 * i + 1] = __builtin_shufflevector(t[4 * i], t[4 * i + 2], 2, 3, 10, 11, 6, 7, 14, 15);
        u[4 * i + 2] = __builtin_shufflevector(t[4 * i + 1], t[4 * i + 3], 0, 1, 8, 9, 4, 5, 12, 13);
        u[4 * i + 3] = __builtin_shufflevector(t[4 * i + 1], t[4 * i + 3], 2, 3, 10, 11, 6, 7, 14, 15);
    }
    for (int i = 0; i < 4; ++i)
    {
        z[i] = __builtin_shufflevector(u[i], u[i + 4], 0, 1, 2, 3, 8, 9, 10, 11);
        z[i + 4] = __builtin_shufflevector(u[i], u[i + 4], 4, 5, 6, 7, 12, 13, 14, 15);
    }
}

// The layer's inputs of the tube's steps.
struct RohrWerte
{
    float breath, voiced, lippen;
    explicit RohrWerte(const float* p)
        : breath(p[L::mouthBreath]), voiced(p[L::mouthVoiced]), lippen(-(0.52f + 0.28f * (1.0f - p[L::mouthLips])))
    {
    }
};

// One step of a voice's tube from its glottal sample g and noise n. Its junctions take the
// waves of the step before, so all 21 run side by side, eight at a time.
VYX_INLINE void tractRohr(Voice& v, const RohrWerte& e, float g, float n)
{
    const float breath = e.breath, voiced = e.voiced;
    float* const fwd = v.fwd;
    float* const bwd = v.bwd;
    const float out = fwd[21];
    const float ein = (0.5f * n * breath + g * voiced) * 0.34f + 0.64f * bwd[0];
    using Frei8 = float __attribute__((vector_size(32), aligned(4)));
    Lanes8 f[3], z[3];
    for (int k = 0; k < 3; ++k)
    {
        const Lanes8 o = *(const Frei8*) (fwd + 8 * k), t = *(const Frei8*) (bwd + 8 * k + 1);
        const Lanes8 w = *(const Frei8*) (v.reflection + 8 * k) * (o + t);
        f[k] = 0.989f * (o - w);
        z[k] = 0.989f * (w + t);
    }
    for (int k = 0; k < 3; ++k)
    {
        *(Frei8*) (fwd + 8 * k + 1) = f[k];
        *(Frei8*) (bwd + 8 * k) = z[k];
    }
    fwd[0] = ein;
    bwd[21] = e.lippen * out;
    v.tractRing[v.tractCount & 31] = v.tractRing[(v.tractCount & 31) + 32] = out;
    ++v.tractCount;
    v.lastTract = out;
    v.tractClock -= 1.0;
}

// The tube steps of up to eight voices up to this output sample, side by side where a step
// does the same for every voice: the noise, the glottal samples, the glottis's decimator (each
// voice's own history, the sums of its terms as lanes) and the phases; the tube itself steps
// voice by voice. Each voice's values are those it gives alone.
VYX_INLINE void tractSchritte(Voice* const* v, int n, const float* p)
{
    constexpr int B = tractBahnen;
    const int exciter = (int) p[L::mouthExciter];
    const RohrWerte rohr(p);
    // The voices whose clock reached a step, in order; after each step those of them that
    // still have one to go.
    // A clock below 1 that moves on by less than 1 reaches a step at most once, so above the
    // tube's own rate no voice looks for a second.
    int wer[B], m = 0;
    bool einmal = true;
    for (int l = 0; l < n; ++l)
    {
        v[l]->tractClock += v[l]->tractStep;
        einmal &= v[l]->tractStep < 1.0;
        if (v[l]->tractClock >= 1.0)
            wer[m++] = l;
    }
    for (; m > 0; m = einmal ? 0 : std::remove_if(wer, wer + m, [&](int l) { return !(v[l]->tractClock >= 1.0); }) - wer)
    {
        float b[B], rauschen[B], s[2][B], weiter[B];
        // The increments and the noise as lanes: the clamp's choices and the xorshift steps of
        // uniform, each lane the values its voice gives alone. The lanes, and the phases', are
        // made in registers from the voices' own values: a vector loaded over single values
        // just stored would wait for them, as stores cannot forward to a wider load.
        using Wort8 = uint32_t __attribute__((vector_size(32)));
        const auto von = [&](int i) -> const Voice& { return *v[wer[i < m ? i : 0]]; };
        const Lanes8 hoehe = {von(0).frequency, von(1).frequency, von(2).frequency, von(3).frequency,
                              von(4).frequency, von(5).frequency, von(6).frequency, von(7).frequency};
        Wort8 zufall = {von(0).rng, von(1).rng, von(2).rng, von(3).rng, von(4).rng, von(5).rng, von(6).rng, von(7).rng};
        const Lanes4d ph[2] = {{von(0).glottisPhase, von(1).glottisPhase, von(2).glottisPhase, von(3).glottisPhase},
                               {von(4).glottisPhase, von(5).glottisPhase, von(6).glottisPhase, von(7).glottisPhase}};
        {
            const Lanes8 d = hoehe / 88000.0f, unten = lanes::breit(1e-6f), oben = lanes::breit(0.45f);
            const Lanes8 k = d < unten ? unten : (oben < d ? oben : d);
            std::memcpy(b, &k, sizeof b);
            zufall ^= zufall << 13;
            zufall ^= zufall >> 17;
            zufall ^= zufall << 5;
            const Lanes8 r = 2.0f * (__builtin_convertvector((Mask8) (zufall >> 8), Lanes8) * (1.0f / 16777216.0f)) - 1.0f;
            std::memcpy(rauschen, &r, sizeof rauschen);
        }
        for (int i = 0; i < m; ++i)
            v[wer[i]]->rng = zufall[i];
        // The phases as two halves of double lanes: the step's two samples' and the next
        // step's, each wrapped as the voice alone wraps it.
        Lanes4d bd[2];
        for (int h = 0; h < 2; ++h)
            bd[h] = lanes::breiter(lanes::laden(b), h);
        {
            const Lanes8 w = wrapLanes(ph[0] + 2.0 * bd[0], ph[1] + 2.0 * bd[1]);
            std::memcpy(weiter, &w, sizeof weiter);
        }
        if (exciter == 1)
        {
            for (int j = 0; j < 2; ++j)
                for (int i = 0; i < B; ++i)
                    s[j][i] = 0.43f * rauschen[i < m ? i : 0];
        }
        else
        {
            const Lanes8 k = lanes::laden(b);
            const Lanes8 s0 = glottis(exciter, wrapLanes(ph[0], ph[1]), k);
            const Lanes8 s1 = glottis(exciter, wrapLanes(ph[0] + bd[0], ph[1] + bd[1]), k);
            std::memcpy(s[0], &s0, sizeof s[0]);
            std::memcpy(s[1], &s1, sizeof s[1]);
        }
        Terme t0[B], t1[B];
        for (int i = 0; i < m; ++i)
        {
            Voice& stimme = *v[wer[i]];
            stimme.glottisPhase = weiter[i];
            float erster;
            stimme.tractDecimator.terme(s[0][i], s[1][i], erster, t0[i], t1[i]);
        }
        for (int i = m; i < B; ++i)
            t0[i] = t1[i] = Terme{};
        transponiere(t0);
        transponiere(t1);
        // The first terms as lanes made in registers likewise, each from its voice's decimator.
        const auto erster = [&](int i) { return i < m ? v[wer[i]]->tractDecimator.ersterTerm() : 0.0f; };
        Terme g = {erster(0), erster(1), erster(2), erster(3), erster(4), erster(5), erster(6), erster(7)};
        for (int j = 0; j < 8; ++j)
            g += t0[j];
        for (int j = 2; j < 8; ++j)
            g += t1[j];
        for (int i = 0; i < m; ++i)
            tractRohr(*v[wer[i]], rohr, g[i], rauschen[i]);
    }
}

// The kernel's entries at i[0..3] and the ones after them (t0, t1) with a load of both a lane
// rather than two gathers, which take this machine longer.
__attribute__((target("avx2"))) VYX_INLINE void kernPaare(const int32_t* i, __m128& t0, __m128& t1)
{
    const float* tab = kernTafel;
    const __m128 a = _mm_loadh_pi(_mm_loadl_pi(_mm_setzero_ps(), (const __m64*) (tab + i[0])), (const __m64*) (tab + i[1]));
    const __m128 b = _mm_loadh_pi(_mm_loadl_pi(_mm_setzero_ps(), (const __m64*) (tab + i[2])), (const __m64*) (tab + i[3]));
    t0 = _mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0));
    t1 = _mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1));
}

// The same for eight lanes: pairs 0, 1, 4, 5 in one vector and 2, 3, 6, 7 in the other, so one
// shuffle of each 128-bit half puts the entries in their lanes' order.
__attribute__((target("avx2"))) VYX_INLINE void kernPaare(const int32_t* i, __m256& t0, __m256& t1)
{
    const float* tab = kernTafel;
    const auto paar = [tab](int32_t j, int32_t k) {
        return _mm_loadh_pi(_mm_loadl_pi(_mm_setzero_ps(), (const __m64*) (tab + j)), (const __m64*) (tab + k));
    };
    const __m256 a = _mm256_set_m128(paar(i[4], i[5]), paar(i[0], i[1]));
    const __m256 b = _mm256_set_m128(paar(i[6], i[7]), paar(i[2], i[3]));
    t0 = _mm256_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0));
    t1 = _mm256_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1));
}

// The kernel's weights K(r - j) of four lanes, interpolated in its table as the eight lanes'
// below take theirs.
__attribute__((target("avx2"))) VYX_INLINE __m128 kernGewichte(__m256d r, __m256d j)
{
    const __m256d betrag = _mm256_castsi256_pd(_mm256_set1_epi64x(INT64_MAX));
    const __m256d u = _mm256_mul_pd(_mm256_and_pd(_mm256_sub_pd(r, j), betrag), _mm256_set1_pd(256.0));
    const __m128i ui = _mm256_cvttpd_epi32(u);
    const __m128 f = _mm256_cvtpd_ps(_mm256_sub_pd(u, _mm256_cvtepi32_pd(ui)));
    alignas(16) int32_t i[4];
    _mm_store_si128((__m128i*) i, ui);
    __m128 t0, t1;
    kernPaare(i, t0, t1);
    return _mm_add_ps(t0, _mm_mul_ps(_mm_sub_ps(t1, t0), f));
}

// Whether the eight lanes' clocks r take at most four values: then werte holds them (the
// first repeated where fewer) and welche each lane's among them.
VYX_INLINE bool verschiedeneTakte(const double* r, int* welche, double* werte)
{
    int d = 0;
    for (int q = 0; q < 8; ++q)
    {
        int j = 0;
        while (j < d && !(werte[j] == r[q]))
            ++j;
        if (j == d)
        {
            if (d == 4)
                return false;
            werte[d++] = r[q];
        }
        welche[q] = j;
    }
    for (int j = d; j < 4; ++j)
        werte[j] = werte[0];
    return true;
}

// The output of the voices' tracts side by side, one voice a lane, with the machine's AVX2
// instructions: each lane's kernel weights, products and sums are those of tractAusgabe, its
// two sums taking their terms in the taps' order.
__attribute__((target("avx2"))) void tractAusgabeLanesAvx2(Voice* const* v, int n, float* links, float* rechts)
{
    alignas(32) double r[8];
    // The voices' 16 newest values as rows, then turned into the taps' columns (a lane a voice);
    // their clocks as lanes filled in registers (a load of the whole over the single values
    // just stored would wait for them).
    Terme xs[16];
    __m256d r0 = _mm256_setzero_pd(), r1 = r0;
#pragma GCC unroll 8
    for (int q = 0; q < 8; ++q)
    {
        const Voice& w = *v[q < n ? q : 0];
        r[q] = w.tractClock;
        (q < 4 ? r0 : r1)[q & 3] = w.tractClock;
        const float* x = w.tractRing + ((w.tractCount - 16u) & 31);
        xs[q] = (Terme) _mm256_loadu_ps(x);
        xs[8 + q] = (Terme) _mm256_loadu_ps(x + 8);
    }
    transponiere(xs);
    transponiere(xs + 8);
    const __m256d skala = _mm256_set1_pd(256.0);
    const __m256d betrag = _mm256_castsi256_pd(_mm256_set1_epi64x(INT64_MAX));
    __m256 s = _mm256_setzero_ps(), g = s;
    // Voices that started in the same sample keep the same clock and so take the same 16
    // weights: those once, as one lane's, then only the products and their sums as lanes.
    const __m256d gleich = _mm256_and_pd(_mm256_cmp_pd(r0, _mm256_set1_pd(r[0]), _CMP_EQ_OQ),
                                         _mm256_cmp_pd(r1, _mm256_set1_pd(r[0]), _CMP_EQ_OQ));
    int welche[8];
    double werte[4];
    if (_mm256_movemask_pd(gleich) == 15)
    {
        alignas(32) float w[16];
        float summe = 0;
        for (int k = 0; k < 16; k += 4)
        {
            _mm_store_ps(w + k, kernGewichte(r0, _mm256_setr_pd(-7.0 + k, -6.0 + k, -5.0 + k, -4.0 + k)));
        }
#pragma GCC unroll 16
        for (int k = 0; k < 16; ++k)
        {
            summe += w[k];
            s = _mm256_add_ps(s, _mm256_mul_ps(_mm256_set1_ps(w[k]), (__m256) xs[k]));
        }
        g = _mm256_set1_ps(summe);
    }
    else if (verschiedeneTakte(r, welche, werte))
    {
        // Up to four clocks among the lanes: the weights of each once, as a lane of four,
        // then each voice's lane takes its clock's.
        const __m256d rw = _mm256_loadu_pd(werte);
        const __m256i wahl = _mm256_loadu_si256((const __m256i*) welche);
        __m128 g4 = _mm_setzero_ps();
#pragma GCC unroll 16
        for (int k = 0; k < 16; ++k)
        {
            const __m128 w4 = kernGewichte(rw, _mm256_set1_pd(-7.0 + k));
            g4 = _mm_add_ps(g4, w4);
            const __m256 w = _mm256_permutevar8x32_ps(_mm256_castps128_ps256(w4), wahl);
            s = _mm256_add_ps(s, _mm256_mul_ps(w, (__m256) xs[k]));
        }
        g = _mm256_permutevar8x32_ps(_mm256_castps128_ps256(g4), wahl);
    }
    else
    {
#pragma GCC unroll 16
        for (int k = 0; k < 16; ++k)
        {
            const __m256d j = _mm256_set1_pd(-7.0 + k);
            const __m256d u0 = _mm256_mul_pd(_mm256_and_pd(_mm256_sub_pd(r0, j), betrag), skala);
            const __m256d u1 = _mm256_mul_pd(_mm256_and_pd(_mm256_sub_pd(r1, j), betrag), skala);
            const __m128i ui0 = _mm256_cvttpd_epi32(u0), ui1 = _mm256_cvttpd_epi32(u1);
            const __m128 f0 = _mm256_cvtpd_ps(_mm256_sub_pd(u0, _mm256_cvtepi32_pd(ui0)));
            const __m128 f1 = _mm256_cvtpd_ps(_mm256_sub_pd(u1, _mm256_cvtepi32_pd(ui1)));
            alignas(16) int32_t i[8];
            _mm_store_si128((__m128i*) i, ui0);
            _mm_store_si128((__m128i*) (i + 4), ui1);
            const __m256 f = _mm256_set_m128(f1, f0);
            __m256 t0, t1;
            kernPaare(i, t0, t1);
            const __m256 w = _mm256_add_ps(t0, _mm256_mul_ps(_mm256_sub_ps(t1, t0), f));
            s = _mm256_add_ps(s, _mm256_mul_ps(w, (__m256) xs[k]));
            g = _mm256_add_ps(g, w);
        }
    }
    // Each lane's 2.4 * sum / weights as tractAusgabe gives it, in double, the eight quotients
    // in two vector divisions; a lane whose weights are too small takes its last value instead.
    const __m256d s0 = _mm256_cvtps_pd(_mm256_castps256_ps128(s)), s1 = _mm256_cvtps_pd(_mm256_extractf128_ps(s, 1));
    const __m256d g0 = _mm256_cvtps_pd(_mm256_castps256_ps128(g)), g1 = _mm256_cvtps_pd(_mm256_extractf128_ps(g, 1));
    const __m256d k = _mm256_set1_pd(2.4), grenze = _mm256_set1_pd(1e-8);
    const __m256 quotient = _mm256_set_m128(_mm256_cvtpd_ps(_mm256_div_pd(_mm256_mul_pd(k, s1), g1)),
                                            _mm256_cvtpd_ps(_mm256_div_pd(_mm256_mul_pd(k, s0), g0)));
    const int gross = _mm256_movemask_pd(_mm256_cmp_pd(g0, grenze, _CMP_GT_OQ))
                      | _mm256_movemask_pd(_mm256_cmp_pd(g1, grenze, _CMP_GT_OQ)) << 4;
    // A run of eight stores its outputs as whole vectors, which the output stage's loads of
    // them take straight from the stores (single values they would wait for).
    if (n == 8 && gross == 0xff)
    {
        _mm256_storeu_ps(links, quotient);
        _mm256_storeu_ps(rechts, quotient);
        return;
    }
    alignas(32) float q8[8];
    _mm256_store_ps(q8, quotient);
    for (int q = 0; q < n; ++q)
        links[q] = rechts[q] = gross >> q & 1 ? q8[q] : 2.4f * v[q]->lastTract;
}

// K(r - j) for j = -7..8 against the ring's 16 newest values x, oldest first. With r in 0..1
// every |r - j| is at most 8, so the table's index is at most 2048, where the zeros past its
// end give the weight 0 the kernel has there. The 16 kernel weights and products are vectors;
// the two sums take their terms one by one in the taps' order, in float as the tube's values
// are (their rounding stays below -110 dB re the output's RMS), and the quotient in double.
VYX_INLINE float tractAusgabe(double r, const float* x, float lastTract)
{
    using D4 = double __attribute__((vector_size(32)));
    using L4 = int64_t __attribute__((vector_size(32)));
    using F4 = float __attribute__((vector_size(16)));
    using I4 = int32_t __attribute__((vector_size(16)));
    const float* tab = kernTafel;
    const L4 betrag = {INT64_MAX, INT64_MAX, INT64_MAX, INT64_MAX};
    float summe = 0, gewichte = 0;
    for (int k = 0; k < 4; ++k)
    {
        const D4 j = D4{-7.0, -6.0, -5.0, -4.0} + 4.0 * k;
        const D4 u = (D4) ((L4) (r - j) & betrag) * 256.0;
        const I4 ui = __builtin_convertvector(u, I4);
        // u is not negative: its whole part is the truncated index.
        const F4 f = __builtin_convertvector(u - __builtin_convertvector(ui, D4), F4);
        F4 t0, t1;
        for (int q = 0; q < 4; ++q)
        {
            t0[q] = tab[ui[q]];
            t1[q] = tab[ui[q] + 1];
        }
        const F4 w = t0 + (t1 - t0) * f;
        F4 xs;
        std::memcpy(&xs, x + 4 * k, sizeof xs);
        const F4 pw = w * xs;
        for (int q = 0; q < 4; ++q)
        {
            summe += pw[q];
            gewichte += w[q];
        }
    }
    return (double) gewichte > 1e-8 ? (float) (2.4 * (double) summe / (double) gewichte) : 2.4f * lastTract;
}

} // namespace

// The voices' tube steps, then their outputs side by side.
VYX_KLONE void Voice::tractLanes(Voice* const* v, int n, const float* p, float* l, float* r)
{
    tractSchritte(v, n, p);
    if (mitAvx2)
    {
        tractAusgabeLanesAvx2(v, n, l, r);
        return;
    }
    for (int j = 0; j < n; ++j)
    {
        const Voice& w = *v[j];
        l[j] = r[j] = tractAusgabe(w.tractClock, w.tractRing + ((w.tractCount - 16u) & 31), w.lastTract);
    }
}

namespace
{
// The bits of the step's inputs: compared by them, the step is worked out again only when an
// input changed to other bits (a NaN keeps the step it gave, the one it would give again), and
// each compare is one of integers.
VYX_INLINE uint32_t bitsVon(float x)
{
    return std::bit_cast<uint32_t>(x);
}
VYX_INLINE uint64_t bitsVon(double x)
{
    return std::bit_cast<uint64_t>(x);
}
// The bits of a value read as an integer from where it lies, not through a float register.
template <class T>
VYX_INLINE auto bitsBei(const T& x)
{
    decltype(bitsVon(x)) b;
    std::memcpy(&b, &x, sizeof b);
    return b;
}

// What the layer and the sample set for every sample player of a call.
struct SamplerLage
{
    int32_t letzter;
    double last, fileRate, blende;
    uint64_t fileRateBits;
    int modus;
    float wurzel;
};

// The sample players' steps of n voices up to their reads, which go to lesungen in the voices'
// order (a voice that crossfades in the loop reads twice, there first its own read), for one
// direction. Returns the number of reads; stumm gets a bit for each voice that is silent, blend
// one for each that crossfades (and fade its fade).
template <bool Rueck>
VYX_INLINE int samplerSchritte(Voice* const* v, int n, const float* p, const SamplerLage& g, SincLesung* lesungen,
                               uint32_t& stumm, uint32_t& blend, float* fade)
{
    SincLesung* q = lesungen;
    for (int j = 0; j < n; ++j)
    {
        Voice& w = *v[j];
        const double s = g.last * std::min(w.sampleStart, w.sampleEnd);
        const double e = g.last * std::max(w.sampleStart, w.sampleEnd);
        const double len = e - s;
        const double x = std::min(0.45 * len, g.blende);
        if (__builtin_expect(w.samplesRendered == 0, 0))
        {
            w.position = Rueck ? e : s;
            if (w.timed && p[L::sampleGrain] > 0.5f)
                w.position = std::clamp(s + len * w.objectCopy.x + (2.0 * w.noteRandom[0] - 1.0) * p[L::sampleSpray] * g.fileRate,
                                        s, e);
        }
        if (__builtin_expect(len < 1, 0))
        {
            w.release(0.5f, true);
            stumm |= 1u << j;
            continue;
        }
        if (__builtin_expect(w.position < s || w.position > e, 0))
        {
            if (g.modus == 2)
            {
                const double m2 = std::max(len - x, 1.0);
                w.position = Rueck ? e - x - std::fmod(s - w.position, m2) : s + x + std::fmod(w.position - e, m2);
            }
            else
            {
                w.release(0.5f, true);
                stumm |= 1u << j;
                continue;
            }
        }
        // The step changes only with the pitch, the rates and the sample; held notes keep it.
        const float hoehe = w.pitchNow - g.wurzel;
        if (__builtin_expect(!(bitsVon(hoehe) == bitsBei(w.speedPitchSeen)
                               && bitsBei(w.playbackRate) == bitsBei(w.speedRateSeen)
                               && g.fileRateBits == bitsBei(w.speedFileRateSeen)
                               && bitsBei(w.outputRate) == bitsBei(w.speedOutputRateSeen) && g.letzter == w.reader.last),
                             0))
        {
            w.speedPitchSeen = hoehe;
            w.speedRateSeen = w.playbackRate;
            w.speedFileRateSeen = g.fileRate;
            w.speedOutputRateSeen = w.outputRate;
            w.speed = std::exp2(hoehe / 12.0) * w.playbackRate * g.fileRate / w.outputRate;
            w.reader = sincReaderFor(w.speed, g.letzter);
        }
        const double position = w.position;
        *q++ = SincLesung{&w.reader, position};
        const double o = Rueck ? position - s : e - position;
        if (__builtin_expect(x > 1 && o < x, 0))
        {
            blend |= 1u << j;
            fade[j] = 1.0f - (float) std::clamp(o / x, 0.0, 1.0);
            if (g.modus == 2)
                *q++ = SincLesung{&w.reader, Rueck ? e - (x - o) : s + x - o};
        }
        w.position = position + (Rueck ? -w.speed : w.speed);
    }
    return (int) (q - lesungen);
}
} // namespace

// The sample players of n voices: each voice's steps up to its reads, then all their reads of
// the sample side by side, then the blends of the voices that need one. What the layer and the
// sample set is the same for every voice of a call and is taken once. A call whose voices each
// take the one read at their position (inside the region, outside the crossfade: the common
// case) has the reads write its outputs directly; the rare steps (the first sample, a position
// outside the region, the crossfade, a release, a new step) are taken voice by voice.
VYX_KLONE void Voice::samplerLanes(Voice* const* v, int n, const float* p, const SampleData* sd, float* l, float* r)
{
    if (sd == nullptr || sd->left == nullptr || sd->frames < 2)
    {
        for (int j = 0; j < n; ++j)
        {
            v[j]->release(0.5f, true);
            l[j] = r[j] = 0;
        }
        return;
    }
    SamplerLage g;
    g.letzter = sd->frames - 1;
    g.last = g.letzter;
    g.fileRate = sd->fileRate;
    g.fileRateBits = bitsVon(sd->fileRate);
    g.blende = (double) p[L::sampleCrossfade] * sd->fileRate;
    g.modus = (int) p[L::sampleMode];
    g.wurzel = p[L::sampleRoot];
    // The reads' room left unset (it would be cleared on every sample): each voice writes its
    // reads before they are read.
    union Lesungen
    {
        SincLesung x[16];
        Lesungen() {}
    } raum;
    SincLesung* const lesungen = raum.x;
    uint32_t stumm = 0, blend = 0;
    float fade[8];
    const int m = p[L::sampleReverse] > 0.5f ? samplerSchritte<true>(v, n, p, g, lesungen, stumm, blend, fade)
                                            : samplerSchritte<false>(v, n, p, g, lesungen, stumm, blend, fade);
    const float* const rechts = sd->right ? sd->right : sd->left;
    if ((stumm | blend) == 0)
    {
        // One read per voice, in the voices' order.
        sincReadLanes(lesungen, n, sd->left, rechts, l, r);
        return;
    }
    float ll[16], rr[16];
    if (m > 0)
        sincReadLanes(lesungen, m, sd->left, rechts, ll, rr);
    // A voice's read follows the reads of the voices before it: one each, none for a silent one,
    // two for one that blends in the loop's second read.
    const uint32_t zweite = g.modus == 2 ? blend : 0;
    for (int j = 0, k = 0; j < n; ++j)
    {
        if (stumm >> j & 1)
        {
            l[j] = r[j] = 0;
            continue;
        }
        float a = ll[k], b = rr[k];
        ++k;
        if (zweite >> j & 1)
        {
            a += (ll[k] - a) * fade[j];
            b += (rr[k] - b) * fade[j];
            ++k;
        }
        else if (blend >> j & 1)
        {
            a *= 1.0f - fade[j];
            b *= 1.0f - fade[j];
        }
        l[j] = a;
        r[j] = b;
    }
}

} // namespace wuln
