// A voice sounding alone, rendered stage by stage over a piece: each stage runs over all the
// piece's samples before the next, so a sample's long chain (body, decimator, shelf, comb,
// ring and fold, formants) no longer waits step by step inside one loop, and the stages that
// feed nothing back (the envelope, the sub sines and carriers, ring and fold) take eight
// values at a time. Every value is computed as the voices' lanes compute it, in the same
// order and precision, so a voice sounds the same to the bit alone and beside another.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "ColvaneMotor.h"
#include "ColvaneVektoren.h"

namespace colvane
{
using namespace vektor;

VYX_KLONE int ColvaneMotor::alleinRechnen(ColvaneStimme& v, float* l, float* r, int n)
{
    constexpr int M = steuerPeriode;   // samples in a piece at the most
    n = std::clamp(n, 0, M);
    StimmTakt& tk = v.t;

    // 1. the envelope of every sample; a released voice that fades ends before the first
    // sample below the threshold
    alignas(32) float zeiten[M] {}, huelle[M] {};
    int ende = n;
    {
        const bool gehalten = v.gehalten;
        float zeit = gehalten ? v.zeit : v.loslassZeit;
        for (int i = 0; i < n; ++i) zeiten[i] = zeit = zeit + 1.0f / abtastRate;
        const float attackS = tk.attackS, attackMin = std::max(tk.attackS, 0.0001f);
        const float decayMin = std::max(tk.decayS, 0.015f), sus = tk.sus, tau = tk.loslassTau;
        const float pegel = v.loslassPegel;
        for (int j = 0; j < n; j += 8)
        {
            F z;
            std::memcpy(&z, &zeiten[j], sizeof z);
            F h;
            if (gehalten)
            {
                const I anstieg = z < attackS;
                const F abfall = -(z - attackS) / decayMin;
                const F e = expNegativ(anstieg != 0 ? F {} : abfall);
                h = anstieg != 0 ? z / attackMin : e * (1.0f - sus) + sus;
            }
            else
                h = pegel * expNegativ(-z / tau);
            std::memcpy(&huelle[j], &h, sizeof h);
        }
        if (!gehalten)
            for (int i = 0; i < n; ++i)
                if (huelle[i] < 0.00001f)
                {
                    ende = i;
                    v.aktiv = false;
                    break;
                }
        // the times and level the voice stops at: those of its last sample, or of the
        // sample it ended before
        const int letzte = std::min(ende, n - 1);
        if (letzte >= 0)
        {
            (gehalten ? v.zeit : v.loslassZeit) = zeiten[letzte];
            v.huelle = huelle[letzte];
        }
    }
    n = ende;

    // 2. the body's fed-back sines, sample by sample, beside the partials and the noise,
    // which wait for nothing of it
    alignas(32) float subArg[2 * M] {}, traegerArg[2 * M] {}, grundA[2 * M] {}, zweitB[2 * M] {};
    alignas(32) float teilL[M], teilR[M], rausch[M];
    {
        D4 koerper = {v.koerper[0], v.koerper[1], v.koerper[2], v.koerper[3]};
        const D4 ink = {tk.ink[0], tk.ink[1], tk.ink[2], tk.ink[3]};
        float rF0 = v.rueckF[0], rF1 = v.rueckF[1], r20 = v.rueck2[0], r21 = v.rueck2[1];
        const float K = tk.K, Q = tk.Q, S = tk.S;

        const int gruppen = (tk.zahl + 7) / 8;
        const bool pm = tk.partnerMisch;
        F sn[3] {}, cs[3] {}, psn[3] {}, pcs[3] {}, dr[3] {}, di[3] {}, pdr[3] {}, pdi[3] {}, aL[3] {}, aR[3] {};
        for (int z = 0; z < tk.zahl; ++z)
        {
            const int h = z / 8, j = z % 8;
            sn[h][j] = tk.sn[z];
            cs[h][j] = tk.cs[z];
            dr[h][j] = tk.dr[z];
            di[h][j] = tk.di[z];
            aL[h][j] = tk.aL[z];
            aR[h][j] = tk.aR[z];
            if (pm)
            {
                psn[h][j] = tk.psn[z];
                pcs[h][j] = tk.pcs[z];
                pdr[h][j] = tk.pdr[z];
                pdi[h][j] = tk.pdi[z];
            }
        }
        const F J = F {} + tk.J, Kp = F {} + tk.Kp;

        uint32_t zustand = v.rausch;
        float stoss = v.stoss;
        const float wut = tk.N;

        for (int i = 0; i < n; ++i)
        {
            for (int s = 0; s < 2; ++s)
            {
                const D4 k = koerper + ink;
                koerper = k >= zweiPiD ? k - zweiPiD : k;
                const float k0 = (float) koerper[0], k1 = (float) koerper[1], k2 = (float) koerper[2];
                traegerArg[2 * i + s] = (float) koerper[3];
                const float m = 0.5f * (rF0 + rF1);
                const float m2 = 0.5f * (r20 + r21);
                const F2 sn2 = sinusEinfach(F2 {m * K + k1 + (m * m - 0.5f) * Q, m2 * 0.65f * K + k2});
                rF1 = rF0;
                rF0 = sn2[0];
                r21 = r20;
                r20 = sn2[1];
                grundA[2 * i + s] = sn2[0];
                zweitB[2 * i + s] = sn2[1];
                subArg[2 * i + s] = S * sn2[0] + k0;
            }

            // the partials turn and are weighed eight at a time
            F tl {}, tr {};
            for (int h = 0; h < gruppen; ++h)
            {
                const F a = drehen(sn[h], cs[h], dr[h], di[h]);
                F w = a;
                if (pm) w = J * drehen(psn[h], pcs[h], pdr[h], pdi[h]) + Kp * a;
                tl += aL[h] * w;
                tr += aR[h] * w;
            }
            float zl = teilSumme(tl), zr = teilSumme(tr);
            if (unisonZahl > 1) unisonKopien(v, zl, zr);
            teilL[i] = zl;
            teilR[i] = zr;

            // noise
            const bool rauscht = stoss > 0.005f || wut > 0.01f;
            uint32_t x = zustand;
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            if (rauscht) zustand = x;
            rausch[i] = rauscht ? (0.16f * wut + 0.1f * stoss) * ((float) (int32_t) x * 4.656612873e-10f) : 0.0f;
            stoss *= 0.9953704f;
        }

        for (int p = 0; p < 4; ++p) v.koerper[p] = koerper[p];
        v.rueckF[0] = rF0;
        v.rueckF[1] = rF1;
        v.rueck2[0] = r20;
        v.rueck2[1] = r21;
        for (int z = 0; z < tk.zahl; ++z)
        {
            tk.sn[z] = sn[z / 8][z % 8];
            tk.cs[z] = cs[z / 8][z % 8];
            if (pm)
            {
                tk.psn[z] = psn[z / 8][z % 8];
                tk.pcs[z] = pcs[z / 8][z % 8];
            }
        }
        v.rausch = zustand;
        v.stoss = stoss;
    }

    // 3. the sub sines and ring carriers of both sub-steps, eight at a time, and the body's
    // mix of each sub-step
    const bool traeger = tk.ringFalt && tk.ring > 0.005f;
    alignas(32) float koerperY[2 * M] {}, traegerW[2 * M] {};
    for (int j = 0; j < 2 * n; j += 8)
    {
        F x, a, bo;
        std::memcpy(&x, &subArg[j], sizeof x);
        std::memcpy(&a, &grundA[j], sizeof a);
        std::memcpy(&bo, &zweitB[j], sizeof bo);
        const F su = weich(1.48f * sinusEinfach(x));
        const F y = tk.subMisch * su + tk.grundMisch * a + tk.zweitMisch * bo;
        std::memcpy(&koerperY[j], &y, sizeof y);
        if (traeger)
        {
            F t;
            std::memcpy(&t, &traegerArg[j], sizeof t);
            t = sinusEinfach(t);
            std::memcpy(&traegerW[j], &t, sizeof t);
        }
    }

    // 4. sample by sample, each in a loop of its own, so that a sample's chain through them
    // does not hold up the next sample: the body decimator (chain a takes the second sub-step)
    // and shelf; the channels and the comb lines (both channels as two lanes); the ring/fold
    // stage's up-sampling chains
    const bool kamm = tk.comb > 0.005f, ringFalt = tk.ringFalt, parallel = tk.parallel;
    const float cw = tk.comb;
    alignas(32) float koerperB[M], regalY[M], kanalL[M], kanalR[M], kammL[M] {}, kammR[M] {}, ringL[M], ringR[M];
    alignas(32) F4 hochAus[M + 1];   // one past the end for a pair's second half
    {
        F4 kr[6];
        for (int k = 0; k < 6; ++k) kr[k] = F4 {v.koerperRunter.a[k], v.koerperRunter.b[k], 0.0f, 0.0f};
        float regal0 = v.regal.ic1, regal1 = v.regal.ic2;
        const float ra0 = tk.regal[0], ra1 = tk.regal[1], ra2 = tk.regal[2];
        const float H1 = tk.H - 1.0f, wH1 = wurzel2 * (tk.wH - 1.0f);
        for (int i = 0; i < n; ++i)
        {
            F4 x = {koerperY[2 * i + 1], koerperY[2 * i], 0.0f, 0.0f};
            for (int k = 0; k < 6; ++k)
            {
                const F4 ko = {kettenA[k], kettenB[k], 0.0f, 0.0f};
                const F4 y = ko * x + kr[k];
                kr[k] = x - ko * y;
                x = y;
            }
            const float yb = 0.5f * (x[0] + x[1]);
            const float v3 = yb - regal1;
            const float v1 = ra0 * regal0 + ra1 * v3;
            const float v2 = regal1 + ra1 * regal0 + ra2 * v3;
            regal0 = 2.0f * v1 - regal0;
            regal1 = 2.0f * v2 - regal1;
            koerperB[i] = yb;
            regalY[i] = yb + H1 * v2 + wH1 * v1;
        }
        for (int k = 0; k < 6; ++k)
        {
            v.koerperRunter.a[k] = kr[k][0];
            v.koerperRunter.b[k] = kr[k][1];
        }
        v.regal.ic1 = regal0;
        v.regal.ic2 = regal1;
    }
    {
        // the tap positions as the comb line computes them from the delay
        float* linie[2] = {v.kammL.puffer, v.kammR.puffer};
        int verz[2], schreib[2] = {v.kammL.schreib, v.kammR.schreib};
        F4 bruch {}, daempf = {v.kammL.daempf, v.kammR.daempf, 0.0f, 0.0f};
        for (int c = 0; c < 2; ++c)
        {
            const float d = std::clamp(c == 0 ? tk.kammVerz : tk.kammVerz * 1.007f, 4.0f, 2044.0f);
            verz[c] = (int) d;
            bruch[c] = d - (float) verz[c];
        }
        const F4 einsBruch = 1.0f - bruch;
        const float dmp = parallel ? 0.35f : 0.45f * tk.D + 0.32f, rueck = tk.kammRueck;
        for (int i = 0; i < n; ++i)
        {
            const float yb = koerperB[i];
            const float L = 0.42f * yb + teilL[i] + rausch[i];
            const float R = 0.42f * yb + teilR[i] - 0.5f * rausch[i];
            kanalL[i] = L;
            kanalR[i] = R;
            float mL = L, mR = R;
            if (kamm)
            {
                F4 p0 {}, p1 {};
                for (int c = 0; c < 2; ++c)
                {
                    const int i0 = (schreib[c] - verz[c]) & 2047, i1 = (i0 - 1) & 2047;
                    p0[c] = linie[c][i0];
                    p1[c] = linie[c][i1];
                }
                const F4 xk = p0 * einsBruch + p1 * bruch;
                daempf = xk + (daempf - xk) * dmp;
                const F4 neu = weich(F4 {L, R, 0.0f, 0.0f} + rueck * daempf);
                for (int c = 0; c < 2; ++c)
                {
                    linie[c][schreib[c]] = neu[c];
                    schreib[c] = (schreib[c] + 1) & 2047;
                }
                kammL[i] = xk[0];
                kammR[i] = xk[1];
                mL = 0.8f * cw * xk[0] + (1.0f - 0.65f * cw) * L;
                mR = 0.8f * cw * xk[1] + (1.0f - 0.65f * cw) * R;
            }
            ringL[i] = parallel ? L : mL;
            ringR[i] = parallel ? R : mR;
        }
        if (kamm)
        {
            v.kammL.daempf = daempf[0];
            v.kammR.daempf = daempf[1];
            v.kammL.schreib = schreib[0];
            v.kammR.schreib = schreib[1];
        }
    }
    if (ringFalt)
    {
        F4 hoch[6];
        for (int k = 0; k < 6; ++k) hoch[k] = F4 {v.hoch.z[k][0], v.hoch.z[k][1], v.hoch.z[k][2], v.hoch.z[k][3]};
        for (int i = 0; i < n; ++i)
        {
            F4 s = {ringL[i], ringL[i], ringR[i], ringR[i]};
            ketten4(hoch, s);
            hochAus[i] = s;
        }
        for (int k = 0; k < 6; ++k)
            for (int c = 0; c < 4; ++c) v.hoch.z[k][c] = hoch[k][c];
    }

    // 5. ring and fold of the up-sampled sub-samples, two samples (eight sub-samples of both
    // channels) at a time
    if (ringFalt && (tk.ring > 0.005f || tk.faltMenge > 0.005f))
    {
        const float rg = tk.ring, fd = tk.faltMenge, fo = 0.35f * tk.c, ft = tk.faltTrieb;
        const F off = {fo, fo, -fo, -fo, fo, fo, -fo, -fo};
        hochAus[n] = F4 {};
        for (int i = 0; i < n; i += 2)
        {
            F s;
            std::memcpy(&s, &hochAus[i], sizeof s);
            if (traeger)
            {
                const float* t = &traegerW[2 * i];
                const F tr = {t[0], t[1], t[0], t[1], t[2], t[3], t[2], t[3]};
                s = 1.85f * rg * tr * s + (1.0f - rg) * s;
            }
            if (fd > 0.005f) s = 0.68f * fd * (sinusEinfach(ft * s + off) + 0.35f * weich(2.2f * ft * s)) + (1.0f - fd) * s;
            std::memcpy(&hochAus[i], &s, i + 1 < n ? sizeof s : sizeof(F4));
        }
    }

    // 6. sample by sample, each in a loop of its own: the ring/fold stage's down-sampling
    // chains (chain a takes the second sub-sample); the formants (the six band-passes as
    // lanes) and the output
    if (ringFalt)
    {
        F4 runter[6];
        for (int k = 0; k < 6; ++k) runter[k] = F4 {v.runter.z[k][0], v.runter.z[k][1], v.runter.z[k][2], v.runter.z[k][3]};
        for (int i = 0; i < n; ++i)
        {
            F4 w = __builtin_shufflevector(hochAus[i], hochAus[i], 1, 0, 3, 2);
            ketten4(runter, w);
            ringL[i] = 0.5f * (w[0] + w[1]);
            ringR[i] = 0.5f * (w[2] + w[3]);
        }
        for (int k = 0; k < 6; ++k)
            for (int c = 0; c < 4; ++c) v.runter.z[k][c] = runter[k][c];
    }
    {
        const bool vokal = tk.V > 0.005f;
        F form[2] {}, fa[3] {};
        for (int f = 0; f < 3; ++f)
        {
            form[0][f] = v.formL[f].ic1;
            form[1][f] = v.formL[f].ic2;
            form[0][3 + f] = v.formR[f].ic1;
            form[1][3 + f] = v.formR[f].ic2;
            for (int j = 0; j < 3; ++j) fa[j][f] = fa[j][3 + f] = tk.f3[f][j];
        }
        const float V = tk.V, vt = tk.vokalTrieb, pegel = tk.pegelBasis;
        const float b0 = tk.chord < tk.bronze ? tk.bronze : tk.chord, b1 = b0 < 0.25f ? 0.25f : b0;
        const float nf = tk.faltMenge < tk.ring ? tk.ring : tk.faltMenge;

        for (int i = 0; i < n; ++i)
        {
            const float L = kanalL[i], R = kanalR[i];
            const float fL = ringL[i], fR = ringR[i];
            const float vL = parallel ? L : fL, vR = parallel ? R : fR;
            float f0[3] {}, f1[3] {};
            if (vokal)
            {
                const F bp = bandpass(form, fa, F {vL, vL, vL, vR, vR, vR, 0.0f, 0.0f});
                for (int k = 0; k < 3; ++k)
                {
                    f0[k] = bp[k];
                    f1[k] = bp[3 + k];
                }
            }
            const float sL = vokal ? (0.95f * f0[0] + 0.85f * f0[1] + 0.65f * f0[2]) * vt * V + (1.0f - 0.72f * V) * vL : vL;
            const float sR = vokal ? (0.95f * f1[0] + 0.78f * f1[1] + 0.72f * f1[2]) * vt * V + (1.0f - 0.72f * V) * vR : vR;
            float oL = sL, oR = sR;
            if (parallel)
            {
                float pl = b1 * L, pr = b1 * R, e = b1 * b1;
                if (kamm)
                {
                    pl = pl + cw * kammL[i];
                    pr = pr + cw * kammR[i];
                    e = e + cw * cw;
                }
                if (ringFalt)
                {
                    pl = pl + nf * fL;
                    pr = pr + nf * fR;
                    e = e + nf * nf;
                }
                if (vokal)
                {
                    pl = pl + V * ((0.95f * f0[0] + 0.85f * f0[1] + 0.65f * f0[2]) * vt + 0.28f * L);
                    pr = pr + V * ((0.95f * f1[0] + 0.78f * f1[1] + 0.72f * f1[2]) * vt + 0.28f * R);
                    e = e + V * V;
                }
                const float s = 1.0f / std::sqrt(e < 0.25f ? 0.25f : e);
                oL = pl * s;
                oR = pr * s;
            }
            const float g = pegel * huelle[i];
            l[i] = l[i] + (oL + 0.58f * regalY[i]) * g;
            r[i] = r[i] + (oR + 0.58f * regalY[i]) * g;
        }

        if (vokal)
            for (int f = 0; f < 3; ++f)
            {
                v.formL[f].ic1 = form[0][f];
                v.formL[f].ic2 = form[1][f];
                v.formR[f].ic1 = form[0][3 + f];
                v.formR[f].ic2 = form[1][3 + f];
            }
    }
    return n;
}

} // namespace colvane
