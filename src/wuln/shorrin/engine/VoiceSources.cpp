// The feedback oscillators, the vocal tract and the sample player of a voice.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <immintrin.h>
#include "EngineLayout.h"
#include "Voice.h"
#include "modul/BibliothekSinus.h"

namespace wuln
{
namespace
{
// The kernel's table, fetched once at start rather than through its builder at every sample.
const float* const kernTafel = sincTableData();

inline float wrap(double x)
{
    return (float) (x - std::floor(x));
}
} // namespace

namespace
{
constexpr int recoilBahnen = 8;

// The sub-samples of up to eight feedback pairs side by side, one voice per lane: each lane's
// steps are the scalar ones in their order, and its sines the library's (BibliothekSinus), so
// every voice gives the values it gives alone. Lanes past n run on copies of lane 0.
// out[sub-sample][lane].
template <bool Fma>
VYX_INLINE void recoilSchritte(Voice* const* v, int n, const float* p, int k, float (*out)[recoilBahnen])
{
    constexpr int B = recoilBahnen;
    const double sr = v[0]->outputRate;
    const float D = 3.0f * p[L::recoilDrive] + 1.0f;
    const float s11 = p[L::recoilSelf1], s22 = p[L::recoilSelf2], c12 = p[L::recoilCross12], c21 = p[L::recoilCross21];
    const float ph = p[L::recoilPhase];
    const double ratio = p[L::recoilRatio];
    constexpr float zweiPi = 6.283185307179586f;
    float st1[B], st2[B], dci[B], dco[B], m[B], z[B], f1[B], f2[B];
    double ph1[B], ph2[B], c[B];
    for (int j = 0; j < B; ++j)
    {
        const Voice& w = *v[j < n ? j : 0];
        st1[j] = w.state1;
        st2[j] = w.state2;
        dci[j] = w.dcIn;
        dco[j] = w.dcOut;
        m[j] = w.recoilSmoothing;
        z[j] = w.recoilDc;
        ph1[j] = w.phase1;
        ph2[j] = w.phase2;
        // the phases hold float values (each step rounds them)
        f1[j] = (float) w.phase1;
        f2[j] = (float) w.phase2;
        c[j] = w.frequency / (k * sr);
    }
    // The sines' arguments for the first sub-sample; each step makes those of the next.
    float a1[B], a2[B];
    for (int j = 0; j < B; ++j)
    {
        a1[j] = zweiPi * (0.37f * (st1[j] * s11 + st2[j] * c21) + f1[j]);
        a2[j] = zweiPi * (0.37f * (st1[j] * c12 + st2[j] * s22) + ph + f2[j]);
    }
    for (int i = 0; i < k; ++i)
    {
        float s1[B], s2[B];
        // The states stay below 2.5 in magnitude and the phases below 1: the arguments below 24.
        vyxquib::BibliothekSinus::lanesNah<Fma, false, B>(a1, s1);
        vyxquib::BibliothekSinus::lanesNah<Fma, false, B>(a2, s2);
        for (int j = 0; j < B; ++j)
        {
            const float u1 = s1[j] * D / (0.4f * std::fabs(s1[j] * D) + 1.0f);
            const float u2 = s2[j] * D / (0.4f * std::fabs(s2[j] * D) + 1.0f);
            st1[j] = u1 + (st1[j] - u1) * m[j];
            st2[j] = u2 + (st2[j] - u2) * m[j];
            const float mid = (st1[j] + st2[j]) * 0.5f;
            const float o = mid - dci[j] + z[j] * dco[j];
            dci[j] = mid;
            dco[j] = o;
            out[i][j] = o;
            const double q1 = ph1[j] + c[j], q2 = ph2[j] + c[j] * ratio;
            f1[j] = (float) (q1 - std::floor(q1));
            f2[j] = (float) (q2 - std::floor(q2));
            ph1[j] = f1[j];
            ph2[j] = f2[j];
            a1[j] = zweiPi * (0.37f * (st1[j] * s11 + st2[j] * c21) + f1[j]);
            a2[j] = zweiPi * (0.37f * (st1[j] * c12 + st2[j] * s22) + ph + f2[j]);
        }
    }
    for (int j = 0; j < n; ++j)
    {
        Voice& w = *v[j];
        w.state1 = st1[j];
        w.state2 = st2[j];
        w.dcIn = dci[j];
        w.dcOut = dco[j];
        w.phase1 = ph1[j];
        w.phase2 = ph2[j];
    }
}
} // namespace

// Built for several instruction sets, like the oscillator.
VYX_KLONE void Voice::recoilLanes(Voice* const* v, int n, const float* p, float* y)
{
    const double sr = v[0]->outputRate;
    const int k = sr < 30000 ? 16 : sr < 60000 ? 8 : sr < 120000 ? 4 : 2;
    // Smoothing and DC coefficients change only with the damping and the rate.
    for (int j = 0; j < n; ++j)
    {
        Voice& w = *v[j];
        if (!(p[L::recoilDamp] == w.recoilDampSeen) || sr != w.recoilRateSeen)
        {
            w.recoilDampSeen = p[L::recoilDamp];
            w.recoilRateSeen = sr;
            w.recoilSmoothing = (float) std::pow(0.72 * p[L::recoilDamp] + 0.12, 96000.0 / (k * sr));
            w.recoilDc = (float) std::exp(-238.76105 / (k * sr));
        }
    }
    float out[16][recoilBahnen];
    if (vyxquib::BibliothekSinus::mitFma())
        recoilSchritte<true>(v, n, p, k, out);
    else
        recoilSchritte<false>(v, n, p, k, out);
    LayerDecimators* d = v[0]->laneDecimators;
    if (d == nullptr)
    {
        for (int j = 0; j < n; ++j)
        {
            float eigene[16];
            for (int i = 0; i < k; ++i)
                eigene[i] = out[i][j];
            y[j] = v[j]->recoilDecimate(eigene, k);
        }
        return;
    }
    // The layer's lanes: each half of its slots that holds some of these voices decimates
    // side by side, the other slots of the half keeping their history.
    for (int h = 0; h < 2; ++h)
    {
        Lanes8 x[16] = {};
        Mask8 an = {};
        bool dabei = false;
        for (int j = 0; j < n; ++j)
            if ((v[j]->slot >> 3) == h)
            {
                const int l = v[j]->slot & 7;
                for (int i = 0; i < k; ++i)
                    x[i][l] = out[i][j];
                an[l] = -1;
                dabei = true;
            }
        if (!dabei)
            continue;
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
// Step and slope residuals of a phase p at increment d.
inline float stufe(float p, float d)
{
    if (p < d)
    {
        const float r = p / d;
        return 2 * r - r * r - 1;
    }
    if (p > 1 - d)
    {
        const float r = (p - 1) / d;
        return r * r + 2 * r + 1;
    }
    return 0;
}
inline float rampe(float p, float d)
{
    if (p < d)
    {
        const float r = 1 - p / d;
        return r * r * r / 6.0f;
    }
    if (p > 1 - d)
    {
        const float r = (p - 1) / d + 1;
        return r * r * r / 6.0f;
    }
    return 0;
}

// One glottal sample at phase q (exciters 0 and 2; 1 is noise alone), its sines the library's.
template <bool Fma>
VYX_INLINE float glottis(int exciter, float q, float b)
{
    if (exciter == 2)
    {
        const float level = q < 0.28f ? 0.7f : -0.28f;
        return level + 0.49f * (stufe(q, b) - stufe(wrap(q + 1.0 - 0.28), b));
    }
    using Sinus = vyxquib::BibliothekSinus;
    const float g = q < 0.62f ? 0.5f - 0.5f * Sinus::eins<Fma, true>(2.0f * (float) M_PI * q / 0.62f)
                              : -0.35f * Sinus::eins<Fma, false>((float) M_PI * (q - 0.62f) / 0.38f);
    return g - 2.893502f * b * (rampe(q, b) + rampe(wrap(q + 1.0 - 0.62), b)) - 0.24f;
}

// The tract's output (below) with the machine's AVX2 instructions: the table gathered, the
// conversions one instruction each, the same values.
__attribute__((target("avx2"))) float tractAusgabeAvx2(double r, const float* x, float lastTract)
{
    const __m256d rv = _mm256_set1_pd(r), skala = _mm256_set1_pd(256.0);
    const __m256d betrag = _mm256_castsi256_pd(_mm256_set1_epi64x(INT64_MAX));
    __m128d summen = _mm_setzero_pd();
    for (int k = 0; k < 4; ++k)
    {
        const __m256d j = _mm256_set_pd(-4.0 + 4 * k, -5.0 + 4 * k, -6.0 + 4 * k, -7.0 + 4 * k);
        const __m256d u = _mm256_mul_pd(_mm256_and_pd(_mm256_sub_pd(rv, j), betrag), skala);
        const __m128i ui = _mm256_cvttpd_epi32(u);
        const __m128 f = _mm256_cvtpd_ps(_mm256_sub_pd(u, _mm256_cvtepi32_pd(ui)));
        const __m128 t0 = _mm_i32gather_ps(kernTafel, ui, 4), t1 = _mm_i32gather_ps(kernTafel + 1, ui, 4);
        const __m128 w = _mm_add_ps(t0, _mm_mul_ps(_mm_sub_ps(t1, t0), f));
        const __m256d pw = _mm256_cvtps_pd(_mm_mul_ps(w, _mm_loadu_ps(x + 4 * k))), ww = _mm256_cvtps_pd(w);
        const __m256d lo = _mm256_unpacklo_pd(pw, ww), hi = _mm256_unpackhi_pd(pw, ww);
        summen = _mm_add_pd(summen, _mm256_castpd256_pd128(lo));
        summen = _mm_add_pd(summen, _mm256_castpd256_pd128(hi));
        summen = _mm_add_pd(summen, _mm256_extractf128_pd(lo, 1));
        summen = _mm_add_pd(summen, _mm256_extractf128_pd(hi, 1));
    }
    const double summe = _mm_cvtsd_f64(summen), gewichte = _mm_cvtsd_f64(_mm_unpackhi_pd(summen, summen));
    return gewichte > 1e-8 ? (float) (2.4 * summe / gewichte) : 2.4f * lastTract;
}
} // namespace

// The tube's junctions take the waves of the step before, so all 21 run side by side, eight
// at a time; the output's 16 kernel weights and products are vectors too, and its two sums
// take their terms one by one in the taps' order.
VYX_KLONE float Voice::tract(const float* p)
{
    const double sr = outputRate;
    tractClock += 44000.0 / sr;
    const float lips = p[L::mouthLips], breath = p[L::mouthBreath], voiced = p[L::mouthVoiced];
    const int exciter = (int) p[L::mouthExciter];
    const bool fma = vyxquib::BibliothekSinus::mitFma();
    while (tractClock >= 1.0)
    {
        const float b = std::clamp(frequency / 88000.0f, 1e-6f, 0.45f);
        const float n = 2.0f * uniform(rng) - 1.0f;
        float s[2];
        for (int j = 0; j < 2; ++j)
        {
            const float q = wrap(glottisPhase + j * b);
            s[j] = exciter == 1 ? 0.43f * n : fma ? glottis<true>(exciter, q, b) : glottis<false>(exciter, q, b);
        }
        glottisPhase = wrap(glottisPhase + 2.0 * b);
        const float g = tractDecimator.process(s[0], s[1]);
        const float out = fwd[21];
        const float ein = (0.5f * n * breath + g * voiced) * 0.34f + 0.64f * bwd[0];
        using Frei8 = float __attribute__((vector_size(32), aligned(4)));
        Lanes8 f[3], z[3];
        for (int k = 0; k < 3; ++k)
        {
            const Lanes8 o = *(const Frei8*) (fwd + 8 * k), t = *(const Frei8*) (bwd + 8 * k + 1);
            const Lanes8 w = *(const Frei8*) (reflection + 8 * k) * (o + t);
            f[k] = 0.989f * (o - w);
            z[k] = 0.989f * (w + t);
        }
        for (int k = 0; k < 3; ++k)
        {
            *(Frei8*) (fwd + 8 * k + 1) = f[k];
            *(Frei8*) (bwd + 8 * k) = z[k];
        }
        fwd[0] = ein;
        bwd[21] = -(0.52f + 0.28f * (1.0f - lips)) * out;
        tractRing[tractCount & 31] = tractRing[(tractCount & 31) + 32] = out;
        ++tractCount;
        lastTract = out;
        tractClock -= 1.0;
    }
    // K(r - j) for j = -7..8 against the ring's 16 newest values, oldest first. With r in 0..1
    // every |r - j| is at most 8, so the table's index is at most 2048, where the zeros past
    // its end give the weight 0 the kernel has there.
    const float* x = tractRing + ((tractCount - 16u) & 31);
    if (mitAvx2)
        return tractAusgabeAvx2(tractClock, x, lastTract);
    using D2 = double __attribute__((vector_size(16)));
    using D4 = double __attribute__((vector_size(32)));
    using L4 = int64_t __attribute__((vector_size(32)));
    using F4 = float __attribute__((vector_size(16)));
    using I4 = int32_t __attribute__((vector_size(16)));
    const double r = tractClock;
    const float* tab = kernTafel;
    const L4 betrag = {INT64_MAX, INT64_MAX, INT64_MAX, INT64_MAX};
    D2 summen = {};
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
        const D4 pw = __builtin_convertvector(w * xs, D4), ww = __builtin_convertvector(w, D4);
        const D4 lo = __builtin_shuffle(pw, ww, L4{0, 4, 2, 6}), hi = __builtin_shuffle(pw, ww, L4{1, 5, 3, 7});
        summen += __builtin_shufflevector(lo, lo, 0, 1);
        summen += __builtin_shufflevector(hi, hi, 0, 1);
        summen += __builtin_shufflevector(lo, lo, 2, 3);
        summen += __builtin_shufflevector(hi, hi, 2, 3);
    }
    const double summe = summen[0], gewichte = summen[1];
    return gewichte > 1e-8 ? (float) (2.4 * summe / gewichte) : 2.4f * lastTract;
}

VYX_KLONE void Voice::sampler(const float* p, const SampleData* sd, float& l, float& r)
{
    l = r = 0;
    if (sd == nullptr || sd->left == nullptr || sd->frames < 2)
    {
        release(0.5f, true);
        return;
    }
    const double last = sd->frames - 1;
    const double s = last * std::min(sampleStart, sampleEnd);
    const double e = last * std::max(sampleStart, sampleEnd);
    const double len = e - s;
    const double x = std::min(0.45 * len, (double) p[L::sampleCrossfade] * sd->fileRate);
    const bool rueck = p[L::sampleReverse] > 0.5f;
    if (samplesRendered == 0)
    {
        position = rueck ? e : s;
        if (timed && p[L::sampleGrain] > 0.5f)
            position = std::clamp(s + len * objectCopy.x + (2.0 * noteRandom[0] - 1.0) * p[L::sampleSpray] * sd->fileRate, s, e);
    }
    if (len < 1)
    {
        release(0.5f, true);
        return;
    }
    const int modus = (int) p[L::sampleMode];
    if (position < s || position > e)
    {
        if (modus == 2)
        {
            const double m = std::max(len - x, 1.0);
            position = rueck ? e - x - std::fmod(s - position, m) : s + x + std::fmod(position - e, m);
        }
        else
        {
            release(0.5f, true);
            return;
        }
    }
    // The step changes only with the pitch, the rates and the sample; held notes keep it.
    const float hoehe = pitchNow - p[L::sampleRoot];
    if (!(hoehe == speedPitchSeen && playbackRate == speedRateSeen && sd->fileRate == speedFileRateSeen
          && outputRate == speedOutputRateSeen && sd->frames - 1 == reader.last))
    {
        speedPitchSeen = hoehe;
        speedRateSeen = playbackRate;
        speedFileRateSeen = sd->fileRate;
        speedOutputRateSeen = outputRate;
        speed = std::exp2(hoehe / 12.0) * playbackRate * sd->fileRate / outputRate;
        reader = sincReaderFor(speed, sd->frames - 1);
    }
    const double v = rueck ? -speed : speed;
    const float* rechts = sd->right ? sd->right : sd->left;
    const SincReader& k = reader;
    sincRead(k, sd->left, rechts, position, l, r);
    const double o = rueck ? position - s : e - position;
    if (x > 1 && o < x)
    {
        const float fade = 1.0f - (float) std::clamp(o / x, 0.0, 1.0);
        if (modus == 2)
        {
            float l2, r2;
            sincRead(k, sd->left, rechts, rueck ? e - (x - o) : s + x - o, l2, r2);
            l += (l2 - l) * fade;
            r += (r2 - r) * fade;
        }
        else
        {
            l *= 1.0f - fade;
            r *= 1.0f - fade;
        }
    }
    position += v;
}

} // namespace wuln
