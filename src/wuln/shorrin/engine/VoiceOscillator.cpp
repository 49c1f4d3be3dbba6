// The oscillator source of up to eight voices side by side, one voice per lane.
#include <algorithm>
#include <cmath>
#include <cstring>
#include "EngineLayout.h"
#include "Voice.h"
#include "modul/BibliothekSinus.h"

namespace wuln
{
namespace
{
constexpr int B = 8;
constexpr float zweiPi = 6.283185307179586f;

// morphWave for eight lanes, each with its own phase, step and morph. Every operation is the
// scalar one's in its order and the sine is the library's, so each lane gives morphWave's value
// to the bit; the four shapes are made and the two the lane's morph blends are picked, the sine
// only when some lane needs it. Paar 0..2: every lane blends that pair (the others' terms are not
// made); 3: the lanes differ.
template <bool Fma, int Paar>
VYX_INLINE void wellen(const float* ph, const float* st, const float* mo, float symmetry, bool sinus, float* out)
{
    const float breite = 0.8f * symmetry + 0.1f;
    float g[B], s[B];
    for (int i = 0; i < B; ++i)
    {
        const float phase = ph[i];
        const float d = klemme(st[i], 1e-6f, 0.45f);
        const float w = klemme(breite, maxWert(1.05f * d, 0.1f), minWert(1 - 1.05f * d, 0.9f));
        const float gUnten = phase * 0.5f / w, gOben = 0.5f + (phase - w) * 0.5f / (1 - w);
        g[i] = phase < w ? gUnten : gOben;
        s[i] = 2.0f * (float) M_PI * g[i];
    }
    if (sinus)
        vyxquib::BibliothekSinus::lanesNah<Fma, false, B>(s, s);   // 2 pi g, g in 0..1
    for (int i = 0; i < B; ++i)
    {
        const float phase = ph[i];
        const float d = klemme(st[i], 1e-6f, 0.45f);
        const float w = klemme(breite, maxWert(1.05f * d, 0.1f), minWert(1 - 1.05f * d, 0.9f));
        float e = phase + 1 - w;
        e -= e >= 1.0f ? 1.0f : 0.0f;   // floor of a value in 0..2
        const float grenze = 1 - d;
        // step and ramp residuals at the wrap (0) and at the edge (1)
        // Each side's ratio and cube are taken once, of the value the side in force picks.
        const bool a0 = phase < d, b0 = phase > grenze, a1 = e < d, b1 = e > grenze;
        const float r0 = (a0 ? phase : phase - 1) / d, r1 = (a1 ? e : e - 1) / d;
        const float z0 = a0 ? 1 - r0 : r0 + 1, z1 = a1 ? 1 - r1 : r1 + 1;
        const float S0 = a0 ? 2 * r0 - r0 * r0 - 1 : (b0 ? r0 * r0 + 2 * r0 + 1 : 0.0f);
        const float R0 = a0 || b0 ? z0 * z0 * z0 / 6.0f : 0.0f;
        const float S1 = a1 ? 2 * r1 - r1 * r1 - 1 : (b1 ? r1 * r1 + 2 * r1 + 1 : 0.0f);
        const float R1 = a1 || b1 ? z1 * z1 * z1 / 6.0f : 0.0f;
        const float k = (1 / w - 1 / (1 - w)) * d;
        const float f0 = s[i] + (float) M_PI * k * (R0 + R1);
        const float f1 = 1 - 4 * std::fabs(g[i] - 0.5f) + 2 * d * (R0 - R1) / ((1 - w) * w);
        const float f2 = 2 * g[i] - 1 - S0 + k * (R0 - R1);
        const float f3 = (phase < w ? 1.0f : -1.0f) + S0 - S1;
        // m lies in 0..3: its whole part, at most 2, picks the pair
        const float m = 3.0f * klemme(mo[i], 0.0f, 1.0f);
        const bool j0 = Paar == 3 ? m < 1.0f : Paar == 0, j1 = Paar == 3 ? m < 2.0f : Paar <= 1;
        const float x = j0 ? f0 : (j1 ? f1 : f2);
        const float y = j0 ? f1 : (j1 ? f2 : f3);
        const float j = j0 ? 0.0f : (j1 ? 1.0f : 2.0f);
        out[i] = x + (y - x) * (m - j);
    }
}

// The wave's lanes out of line, each built for the instruction sets: inlined into the sub-sample
// loop the compiler leaves the second lane loop scalar.
template <bool Fma>
VYX_INLINE void wellenPaar(const float* ph, const float* st, const float* mo, float symmetry, bool sinus, int paar,
                           float* out)
{
    switch (paar)
    {
        case 0: wellen<Fma, 0>(ph, st, mo, symmetry, sinus, out); break;
        case 1: wellen<Fma, 1>(ph, st, mo, symmetry, sinus, out); break;
        case 2: wellen<Fma, 2>(ph, st, mo, symmetry, sinus, out); break;
        default: wellen<Fma, 3>(ph, st, mo, symmetry, sinus, out); break;
    }
}
// The main wave's eight lanes, or (drei) those and then the two ensemble waves' in one call.
template <bool Fma>
VYX_INLINE void wellenAlle(const float* ph, const float* st, const float* mo, float symmetry, bool sinus, int paar,
                           bool drei, float* out)
{
    for (int t = 0; t < (drei ? 3 : 1); ++t)
        wellenPaar<Fma>(ph + B * t, st + B * t, mo + B * t, symmetry, sinus, paar, out + B * t);
}
VYX_KLONE __attribute__((noinline)) void wellenMitFma(const float* ph, const float* st, const float* mo, float symmetry,
                                                      bool sinus, int paar, bool drei, float* out)
{
    wellenAlle<true>(ph, st, mo, symmetry, sinus, paar, drei, out);
}
VYX_KLONE __attribute__((noinline)) void wellenOhneFma(const float* ph, const float* st, const float* mo, float symmetry,
                                                       bool sinus, int paar, bool drei, float* out)
{
    wellenAlle<false>(ph, st, mo, symmetry, sinus, paar, drei, out);
}
template <bool Fma>
VYX_INLINE void welle(const float* ph, const float* st, const float* mo, float symmetry, bool sinus, int paar, bool drei,
                      float* out)
{
    if constexpr (Fma)
        wellenMitFma(ph, st, mo, symmetry, sinus, paar, drei, out);
    else
        wellenOhneFma(ph, st, mo, symmetry, sinus, paar, drei, out);
}

VYX_INLINE float frac(double x)
{
    return (float) (x - std::floor(x));
}

struct Bahnen
{
    float modPhase[B], feedback[B], foldPrev[B], foldPrevIntegral[B], primed[B];
    double carrier[B], ens1[B], ens2[B];
    float c[B], c1[B], c2[B], morph[B], fmIndex[B], fold[B], foldGain[B];
};

// The anti-aliased fold of each lane whose fold is on; the integral at the previous input is kept
// from its own sample.
VYX_INLINE void falte(Bahnen& b, float* w)
{
    for (int j = 0; j < B; ++j)
    {
        const float s = b.foldGain[j] * w[j];
        const float mitte = (s + b.foldPrev[j]) * 0.5f;
        const float F = foldIntegralNah(s);
        const float T0 = foldTriangleNah(s);
        const float Tm = foldTriangleNah(mitte);
        const float q = (F - b.foldPrevIntegral[j]) / (s - b.foldPrev[j]);
        const float y = b.primed[j] == 0.0f ? T0 : (std::fabs(s - b.foldPrev[j]) > 0.0001f ? q : Tm);
        const bool an = b.fold[j] > 0.0f;
        w[j] = an ? y : w[j];
        b.primed[j] = an ? 1.0f : b.primed[j];
        b.foldPrev[j] = an ? s : b.foldPrev[j];
        b.foldPrevIntegral[j] = an ? F : b.foldPrevIntegral[j];
    }
}

// K sub-samples of every lane; lanes past n run on copies of lane 0. out[channel][sub-sample][lane].
template <bool Fma>
VYX_INLINE void oszillatorSchritte(Voice* const* v, int n, const float* p, int K, float (*out)[8][B])
{
    const double sr = v[0]->outputRate;
    const float e = p[L::toneEnsemble];
    const float a = (float) std::min(48000.0 / (K * sr), 1.0);
    const float ratio = p[L::toneRatio], sym = p[L::toneSymmetry], fb = p[L::toneFeedback];
    const bool ensemble = e > 0.0f;
    Bahnen b;
    bool fm = false, sinus = false, falten = false;
    for (int j = 0; j < B; ++j)
    {
        const Voice& w = *v[j < n ? j : 0];
        b.modPhase[j] = w.modPhase;
        b.feedback[j] = w.feedback;
        b.foldPrev[j] = w.foldPrev;
        b.foldPrevIntegral[j] = w.foldPrevIntegral;
        b.primed[j] = w.foldPrimed ? 1.0f : 0.0f;
        b.carrier[j] = w.carrierPhase;
        b.ens1[j] = w.ensemblePhase1;
        b.ens2[j] = w.ensemblePhase2;
        b.c[j] = (float) (w.frequency / (sr * K));
        b.c1[j] = (1.0f - 0.005f * e) * b.c[j];
        b.c2[j] = (1.0f + 0.006f * e) * b.c[j];
        b.morph[j] = w.morph;
        b.fmIndex[j] = w.fmIndex;
        b.fold[j] = w.fold;
        b.foldGain[j] = 4.0f * w.fold + 1.0f;
        fm |= w.fmIndex != 0.0f;
        sinus |= (int) (3.0f * std::clamp(w.morph, 0.0f, 1.0f)) == 0;
        falten |= w.fold > 0.0f;
    }
    // The pair of shapes each lane's morph blends (as the wave picks it): one for all, or 3.
    int paar = -1;
    for (int j = 0; j < B; ++j)
    {
        const float m = 3.0f * klemme(b.morph[j], 0.0f, 1.0f);
        const int q = m < 1.0f ? 0 : (m < 2.0f ? 1 : 2);
        paar = paar < 0 || paar == q ? q : 3;
    }
    // The three waves' lanes side by side: the main wave's phases and steps first, then the two
    // ensemble waves' (their steps stay), each with the lane's morph.
    alignas(32) float ph3[3 * B], st3[3 * B], mo3[3 * B], w3[3 * B];
    for (int j = 0; j < B; ++j)
    {
        st3[B + j] = b.c1[j];
        st3[2 * B + j] = b.c2[j];
        mo3[j] = mo3[B + j] = mo3[2 * B + j] = b.morph[j];
    }
    for (int i = 0; i < K; ++i)
    {
        float u[B], cu[B], su[B];
        float* ph = ph3;
        float* dt = st3;
        for (int j = 0; j < B; ++j)
        {
            b.modPhase[j] += b.c[j] * ratio;
            b.modPhase[j] -= std::floor(b.modPhase[j]);
            u[j] = zweiPi * b.modPhase[j];
        }
        // With no index anywhere the modulator's terms are zeros, which change no sum.
        if (fm)
        {
            vyxquib::BibliothekSinus::lanesNahBeide<Fma, B>(u, su, cu);   // 2 pi times a phase in 0..1
        }
        else
            for (int j = 0; j < B; ++j)
                cu[j] = su[j] = 0.0f;
        // One type per loop, so that each runs as vector steps: the float products, then the
        // phase sums in double, each term widened as the mixed expression widens it.
        float zuFm[B], zuFb[B];
        for (int j = 0; j < B; ++j)
            dt[j] = b.c[j] + cu[j] * 0.9424779f * b.fmIndex[j] * b.c[j] * ratio;
        {
            // klemme's choices on the vector type: the loop's own version keeps a branch per lane.
            Lanes8 d;
            std::memcpy(&d, dt, sizeof d);
            const Lanes8 unten = Lanes8{} + 1e-6f, oben = Lanes8{} + 0.45f;
            d = d < unten ? unten : (oben < d ? oben : d);
            std::memcpy(dt, &d, sizeof d);
        }
        for (int j = 0; j < B; ++j)
        {
            zuFm[j] = 0.15f * b.fmIndex[j] * su[j];
            zuFb[j] = 0.12f * fb * b.feedback[j];
        }
        for (int j = 0; j < B; ++j)
        {
            ph[j] = frac(b.carrier[j] + (double) zuFm[j] + (double) zuFb[j]);
            b.carrier[j] += (double) b.c[j];
            b.carrier[j] -= std::floor(b.carrier[j]);
        }
        if (ensemble)
            for (int j = 0; j < B; ++j)
            {
                ph3[B + j] = (float) b.ens1[j];
                ph3[2 * B + j] = (float) b.ens2[j];
                b.ens1[j] += b.c1[j];
                b.ens1[j] -= std::floor(b.ens1[j]);
                b.ens2[j] += b.c2[j];
                b.ens2[j] -= std::floor(b.ens2[j]);
            }
        welle<Fma>(ph3, st3, mo3, sym, sinus, paar, ensemble, w3);
        float* w = w3;
        // The wave stays within a few units (its corrections are bounded by the clamped step)
        // and the fold gain is at most 5: rest4's fallback for inputs beyond 2^23 is never needed.
        if (falten)
            falte(b, w);
        for (int j = 0; j < B; ++j)
            b.feedback[j] += (w[j] - b.feedback[j]) * a;
        if (ensemble)
        {
            const float* w1 = w3 + B;
            const float* w2 = w3 + 2 * B;
            for (int j = 0; j < B; ++j)
            {
                out[0][i][j] = w[j] + 0.42f * e * (w1[j] - w[j]);
                out[1][i][j] = w[j] + 0.42f * e * (w2[j] - w[j]);
            }
        }
        else
            for (int j = 0; j < B; ++j)
                out[0][i][j] = out[1][i][j] = w[j];
    }
    for (int j = 0; j < n; ++j)
    {
        Voice& w = *v[j];
        w.modPhase = b.modPhase[j];
        w.feedback = b.feedback[j];
        w.foldPrev = b.foldPrev[j];
        w.foldPrevIntegral = b.foldPrevIntegral[j];
        w.foldPrimed = b.primed[j] != 0.0f ? 1 : 0;
        w.carrierPhase = b.carrier[j];
        w.ensemblePhase1 = b.ens1[j];
        w.ensemblePhase2 = b.ens2[j];
    }
}
} // namespace

// Built for several instruction sets: the lane loops run as vector steps where the machine
// has them.
VYX_KLONE void Voice::oscillatorLanes(Voice* const* v, int n, const float* p, float* outL, float* outR)
{
    const double sr = v[0]->outputRate;
    const int K = sr < 30000 ? 8 : sr < 60000 ? 4 : sr < 120000 ? 2 : 1;
    alignas(32) float x[2][8][B];
    if (vyxquib::BibliothekSinus::mitFma())
        oszillatorSchritte<true>(v, n, p, K, x);
    else
        oszillatorSchritte<false>(v, n, p, K, x);
    LayerDecimators* d = v[0]->laneDecimators;
    if (d == nullptr)
    {
        for (int j = 0; j < n; ++j)
        {
            float y[2][8];
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < K; ++i)
                    y[ch][i] = x[ch][i][j];
            v[j]->oscillatorDecimate(y, K, outL[j], outR[j]);
        }
        return;
    }
    // The layer's lanes, as for the feedback pairs: each half of the slots holding some of these
    // voices decimates side by side.
    for (int h = 0; h < 2; ++h)
    {
        Mask8 an = {};
        bool dabei = false, geordnet = n == B;
        for (int j = 0; j < n; ++j)
        {
            if ((v[j]->slot >> 3) == h)
            {
                an[v[j]->slot & 7] = -1;
                dabei = true;
            }
            geordnet = geordnet && v[j]->slot == B * h + j;
        }
        if (!dabei)
            continue;
        LayerDecimators::Oscillator& o = d->oscillator[h];
        const uint32_t t = d->clock;
        Lanes8 e[2];
        for (int ch = 0; ch < 2; ++ch)
        {
            // Eight voices in the half's slot order are its lanes as they stand.
            Lanes8 s[8] = {};
            if (geordnet)
                std::memcpy(s, x[ch], sizeof(Lanes8) * (size_t) K);
            else
                for (int j = 0; j < n; ++j)
                    if ((v[j]->slot >> 3) == h)
                        for (int i = 0; i < K; ++i)
                            s[i][v[j]->slot & 7] = x[ch][i][j];
            if (K == 8)
            {
                Lanes8 m[4], q[2];
                for (int i = 0; i < 4; ++i)
                    o.a[ch].process(4 * t + (uint32_t) i, s[2 * i], s[2 * i + 1], an, m[i]);
                for (int i = 0; i < 2; ++i)
                    o.b[ch].process(2 * t + (uint32_t) i, m[2 * i], m[2 * i + 1], an, q[i]);
                o.lang[ch].process(t, q[0], q[1], an, e[ch]);
            }
            else if (K == 4)
            {
                Lanes8 m[2];
                for (int i = 0; i < 2; ++i)
                    o.a[ch].process(2 * t + (uint32_t) i, s[2 * i], s[2 * i + 1], an, m[i]);
                o.lang[ch].process(t, m[0], m[1], an, e[ch]);
            }
            else if (K == 2)
                o.lang[ch].process(t, s[0], s[1], an, e[ch]);
            else
                e[ch] = s[0];
        }
        for (int j = 0; j < n; ++j)
            if ((v[j]->slot >> 3) == h)
            {
                const int l = v[j]->slot & 7;
                outL[j] = K == 2 ? v[j]->alignDelay(0, e[0][l], 16) : e[0][l];
                outR[j] = K == 2 ? v[j]->alignDelay(1, e[1][l], 16) : e[1][l];
            }
    }
}

void Voice::oscillatorDecimate(float (*x)[8], int K, float& outL, float& outR)
{
    float aus[2];
    for (int ch = 0; ch < 2; ++ch)
    {
        const float* s = x[ch];
        if (K == 8)
        {
            float m[4], n[2];
            for (int i = 0; i < 4; ++i)
                m[i] = decShortA[ch].process(s[2 * i], s[2 * i + 1]);
            for (int i = 0; i < 2; ++i)
                n[i] = decShortB[ch].process(m[2 * i], m[2 * i + 1]);
            aus[ch] = decLong[ch].process(n[0], n[1]);
        }
        else if (K == 4)
        {
            float m[2];
            for (int i = 0; i < 2; ++i)
                m[i] = decShortA[ch].process(s[2 * i], s[2 * i + 1]);
            aus[ch] = decLong[ch].process(m[0], m[1]);
        }
        else if (K == 2)
            aus[ch] = alignDelay(ch, decLong[ch].process(s[0], s[1]), 16);
        else
            aus[ch] = s[0];
    }
    outL = aus[0];
    outR = aus[1];
}

} // namespace wuln
