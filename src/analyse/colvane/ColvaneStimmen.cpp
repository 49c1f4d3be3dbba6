// The voices' per-sample rendering, the eight voices side by side: voice i is lane i of every
// step, each lane computing what that voice's own loop computes, in the same order and
// precision. Working copies of the voices' states are taken at the start of a piece and
// written back at its end (or when a voice ends inside it).
#include <algorithm>
#include <cmath>

#include "ColvaneMotor.h"
#include "modul/Naeherung.h"
#include "modul/VektorKlone.h"

namespace colvane
{
namespace
{
constexpr int B = stimmenZahl;
constexpr double zweiPiD = 6.283185307179586;
constexpr float wurzel2 = 1.41421356f;

constexpr float kettenA[6] = {0.0366815f, 0.27463177f, 0.5610987f, 0.76974183f, 0.89226085f, 0.96209455f};
constexpr float kettenB[6] = {0.13654763f, 0.42313862f, 0.67754006f, 0.83988965f, 0.931542f, 0.9878164f};
// the four chains of a direction's pair: left a, left b, right a, right b
constexpr const float* paarKette[4] = {kettenA, kettenB, kettenA, kettenB};

VYX_INLINE float sinus(float x) { return std::sin(x); }

// The polynomial sine of the unison copies: folded into [-pi/2, pi/2], odd terms to x^9.
float schnellSinus(double phase)
{
    float x = (float) phase;
    if (x > 3.14159265f) x -= 6.283185307179586f;
    if (x > 1.57079633f) x = 3.14159265f - x;
    else if (x < -1.57079633f) x = -3.14159265f - x;
    const float x2 = x * x;
    return x * (1.0f - x2 / 6.0f * (1.0f - x2 / 20.0f * (1.0f - x2 / 42.0f * (1.0f - x2 / 72.0f))));
}

VYX_INLINE float weich(float x)
{
    const float x2 = x * x;
    float y = x * (27.0f + x2) / (27.0f + 9.0f * x2);
    y = y > 1.0f ? 1.0f : (y < -1.0f ? -1.0f : y);
    return x < -4.5f ? -1.0f : (x > 4.5f ? 1.0f : y);
}

float kammZeile(KammLinie& z, float ein, float verz, float rueck, float daempfung)
{
    verz = std::clamp(verz, 4.0f, 2044.0f);
    const int d = (int) verz;
    const float b = verz - (float) d;
    const float x = z.puffer[(z.schreib - d) & 2047] * (1.0f - b) + z.puffer[(z.schreib - d - 1) & 2047] * b;
    z.daempf = x + (z.daempf - x) * daempfung;
    z.puffer[z.schreib] = weichBegrenzen(ein + rueck * z.daempf);
    z.schreib = (z.schreib + 1) & 2047;
    return x;
}

// One sample of a state-variable band-pass per lane: states s1, s2, coefficients a1..a3.
VYX_INLINE void bandpassBahnen(float* s1, float* s2, const float* a1, const float* a2, const float* a3, const float* x, float* aus)
{
    for (int l = 0; l < B; ++l)
    {
        const float v3 = x[l] - s2[l];
        const float v1 = a1[l] * s1[l] + a2[l] * v3;
        const float v2 = s2[l] + a2[l] * s1[l] + a3[l] * v3;
        s1[l] = 2.0f * v1 - s1[l];
        s2[l] = 2.0f * v2 - s2[l];
        aus[l] = v1;
    }
}

// A piece's working copy of every lane's state and values.
struct Bahnen
{
    alignas(64) double koerper[4][B], ink[4][B];
    alignas(64) float rueckF[2][B], rueck2[2][B], kr[2][6][B], regal[2][B];
    alignas(64) float hoch[6][4][B], runter[6][4][B];
    alignas(64) float form[2][3][2][B];   // channel, filter, state
    alignas(64) float sn[teiltonZahl][B], cs[teiltonZahl][B], psn[teiltonZahl][B], pcs[teiltonZahl][B];
    alignas(64) float dr[teiltonZahl][B], di[teiltonZahl][B], pdr[teiltonZahl][B], pdi[teiltonZahl][B];
    alignas(64) float aL[teiltonZahl][B], aR[teiltonZahl][B];
    alignas(64) float K[B], Q[B], S[B], J[B], Kp[B], H[B], wH[B], subMisch[B], grundMisch[B], zweitMisch[B];
    alignas(64) float ra1[B], ra2[B], ra3[B], fa[3][3][B];
    alignas(64) float ring[B], falt[B], faltTrieb[B], farbeO[B], vokal[B], vokalTrieb[B], pegelBasis[B];
    alignas(64) float combW[B], chord[B], bronze[B];
    alignas(64) int partner[B], ringFalt[B], ringAn[B], faltAn[B], vokalAn[B], parallel[B];
};
} // namespace

VYX_KLONE void ColvaneMotor::stimmenRechnen(float* l, float* r, int n)
{
    bool lebt[B];
    int zahl = 0;
    for (int q = 0; q < B; ++q)
    {
        auto& v = stimmen[(size_t) q];
        lebt[q] = v.aktiv;
        if (!v.aktiv) continue;
        if (v.t.neu) stimmeVorbereiten(v);
        zahl = std::max(zahl, v.t.zahl);
    }

    static_assert(stimmenZahl == 8, "one lane per voice");
    Bahnen b;
    for (int q = 0; q < B; ++q)
    {
        const auto& v = stimmen[(size_t) q];
        const StimmTakt& tk = v.t;
        for (int p = 0; p < 4; ++p)
        {
            b.koerper[p][q] = v.koerper[p];
            b.ink[p][q] = tk.ink[p];
        }
        for (int i = 0; i < 2; ++i)
        {
            b.rueckF[i][q] = v.rueckF[i];
            b.rueck2[i][q] = v.rueck2[i];
        }
        for (int i = 0; i < 6; ++i)
        {
            b.kr[0][i][q] = v.koerperRunter.a[i];
            b.kr[1][i][q] = v.koerperRunter.b[i];
            for (int c = 0; c < 4; ++c)
            {
                b.hoch[i][c][q] = v.hoch.z[i][c];
                b.runter[i][c][q] = v.runter.z[i][c];
            }
        }
        b.regal[0][q] = v.regal.ic1;
        b.regal[1][q] = v.regal.ic2;
        for (int f = 0; f < 3; ++f)
        {
            b.form[0][f][0][q] = v.formL[f].ic1;
            b.form[0][f][1][q] = v.formL[f].ic2;
            b.form[1][f][0][q] = v.formR[f].ic1;
            b.form[1][f][1][q] = v.formR[f].ic2;
            for (int k = 0; k < 3; ++k) b.fa[f][k][q] = tk.f3[f][k];
        }
        const bool pm = tk.partnerMisch;
        for (int z = 0; z < zahl; ++z)
        {
            const bool da = lebt[q] && z < tk.zahl;
            b.sn[z][q] = da ? tk.sn[z] : 0.0f;
            b.cs[z][q] = da ? tk.cs[z] : 0.0f;
            b.dr[z][q] = da ? tk.dr[z] : 0.0f;
            b.di[z][q] = da ? tk.di[z] : 0.0f;
            b.psn[z][q] = da && pm ? tk.psn[z] : 0.0f;
            b.pcs[z][q] = da && pm ? tk.pcs[z] : 0.0f;
            b.pdr[z][q] = da && pm ? tk.pdr[z] : 0.0f;
            b.pdi[z][q] = da && pm ? tk.pdi[z] : 0.0f;
            b.aL[z][q] = da ? tk.aL[z] : 0.0f;
            b.aR[z][q] = da ? tk.aR[z] : 0.0f;
        }
        b.K[q] = tk.K;
        b.Q[q] = tk.Q;
        b.S[q] = tk.S;
        b.J[q] = tk.J;
        b.Kp[q] = tk.Kp;
        b.H[q] = tk.H;
        b.wH[q] = tk.wH;
        b.subMisch[q] = tk.subMisch;
        b.grundMisch[q] = tk.grundMisch;
        b.zweitMisch[q] = tk.zweitMisch;
        b.ra1[q] = tk.regal[0];
        b.ra2[q] = tk.regal[1];
        b.ra3[q] = tk.regal[2];
        b.ring[q] = tk.ring;
        b.falt[q] = tk.faltMenge;
        b.faltTrieb[q] = tk.faltTrieb;
        b.farbeO[q] = 0.35f * tk.c;
        b.vokal[q] = tk.V;
        b.vokalTrieb[q] = tk.vokalTrieb;
        b.pegelBasis[q] = tk.pegelBasis;
        b.combW[q] = tk.comb;
        b.chord[q] = tk.chord;
        b.bronze[q] = tk.bronze;
        b.partner[q] = pm ? -1 : 0;
        b.ringFalt[q] = tk.ringFalt ? -1 : 0;
        b.ringAn[q] = tk.ring > 0.005f ? -1 : 0;
        b.faltAn[q] = tk.faltMenge > 0.005f ? -1 : 0;
        b.vokalAn[q] = tk.V > 0.005f ? -1 : 0;
        b.parallel[q] = tk.parallel ? -1 : 0;
    }
    bool irgendRing = false, irgendVokal = false;
    for (int q = 0; q < B; ++q)
    {
        irgendRing |= lebt[q] && b.ringFalt[q] != 0;
        irgendVokal |= lebt[q] && b.vokalAn[q] != 0;
    }
    const int u = unisonZahl;
    int gerechnet[B];
    for (int q = 0; q < B; ++q) gerechnet[q] = n;

    // writes lane q's working copy back to its voice
    auto zurueck = [&](int q) {
        auto& v = stimmen[(size_t) q];
        StimmTakt& tk = v.t;
        for (int p = 0; p < 4; ++p) v.koerper[p] = b.koerper[p][q];
        for (int i = 0; i < 2; ++i)
        {
            v.rueckF[i] = b.rueckF[i][q];
            v.rueck2[i] = b.rueck2[i][q];
        }
        for (int i = 0; i < 6; ++i)
        {
            v.koerperRunter.a[i] = b.kr[0][i][q];
            v.koerperRunter.b[i] = b.kr[1][i][q];
        }
        if (tk.ringFalt)
            for (int i = 0; i < 6; ++i)
                for (int c = 0; c < 4; ++c)
                {
                    v.hoch.z[i][c] = b.hoch[i][c][q];
                    v.runter.z[i][c] = b.runter[i][c][q];
                }
        v.regal.ic1 = b.regal[0][q];
        v.regal.ic2 = b.regal[1][q];
        if (tk.V > 0.005f)
            for (int f = 0; f < 3; ++f)
            {
                v.formL[f].ic1 = b.form[0][f][0][q];
                v.formL[f].ic2 = b.form[0][f][1][q];
                v.formR[f].ic1 = b.form[1][f][0][q];
                v.formR[f].ic2 = b.form[1][f][1][q];
            }
        for (int z = 0; z < tk.zahl; ++z)
        {
            tk.sn[z] = b.sn[z][q];
            tk.cs[z] = b.cs[z][q];
            if (tk.partnerMisch)
            {
                tk.psn[z] = b.psn[z][q];
                tk.pcs[z] = b.pcs[z][q];
            }
        }
    };

    alignas(64) float ausL[B], ausR[B], huelle[B];
    for (int i = 0; i < n; ++i)
    {
        // envelopes; a released voice that has faded ends before this sample
        bool jemand = false;
        for (int q = 0; q < B; ++q)
        {
            if (!lebt[q]) continue;
            auto& v = stimmen[(size_t) q];
            const StimmTakt& tk = v.t;
            if (v.gehalten)
            {
                v.zeit += 1.0f / abtastRate;
                v.huelle = v.zeit < tk.attackS ? v.zeit / std::max(tk.attackS, 0.0001f)
                                               : std::exp(-(v.zeit - tk.attackS) / std::max(tk.decayS, 0.015f)) * (1.0f - tk.sus) + tk.sus;
            }
            else
            {
                v.loslassZeit += 1.0f / abtastRate;
                v.huelle = v.loslassPegel * std::exp(-v.loslassZeit / tk.loslassTau);
                if (v.huelle < 0.00001f)
                {
                    v.aktiv = false;
                    lebt[q] = false;
                    gerechnet[q] = i;
                    zurueck(q);
                    continue;
                }
            }
            huelle[q] = v.huelle;
            jemand = true;
        }
        if (!jemand) break;

        // body: two sub-steps at 96 kHz
        alignas(64) float y[2][B], traeger[2][B];
        for (int s = 0; s < 2; ++s)
        {
            for (int p = 0; p < 4; ++p)
                for (int q = 0; q < B; ++q)
                {
                    const double k = b.koerper[p][q] + b.ink[p][q];
                    b.koerper[p][q] = k >= zweiPiD ? k - zweiPiD : k;
                }
            alignas(64) float arg[3][B], a[B], bo[B], su[B];
            for (int q = 0; q < B; ++q)
            {
                const float m = 0.5f * (b.rueckF[0][q] + b.rueckF[1][q]);
                arg[0][q] = m * b.K[q] + (float) b.koerper[1][q] + (m * m - 0.5f) * b.Q[q];
                const float m2 = 0.5f * (b.rueck2[0][q] + b.rueck2[1][q]);
                arg[1][q] = m2 * 0.65f * b.K[q] + (float) b.koerper[2][q];
                arg[2][q] = (float) b.koerper[3][q];
            }
            for (int q = 0; q < B; ++q) a[q] = sinus(arg[0][q]);
            for (int q = 0; q < B; ++q) bo[q] = sinus(arg[1][q]);
            for (int q = 0; q < B; ++q) traeger[s][q] = sinus(arg[2][q]);
            for (int q = 0; q < B; ++q) arg[0][q] = b.S[q] * a[q] + (float) b.koerper[0][q];
            for (int q = 0; q < B; ++q) su[q] = sinus(arg[0][q]);
            for (int q = 0; q < B; ++q)
            {
                const float w = weich(1.48f * su[q]);
                y[s][q] = b.subMisch[q] * w + b.grundMisch[q] * a[q] + b.zweitMisch[q] * bo[q];
                b.rueckF[1][q] = b.rueckF[0][q];
                b.rueckF[0][q] = a[q];
                b.rueck2[1][q] = b.rueck2[0][q];
                b.rueck2[0][q] = bo[q];
            }
        }
        // the body decimator (chain a takes the second sub-step) and the shelf
        alignas(64) float yb[B], ys[B];
        {
            alignas(64) float xa[B], xb[B];
            for (int q = 0; q < B; ++q)
            {
                xa[q] = y[1][q];
                xb[q] = y[0][q];
            }
            for (int k = 0; k < 6; ++k)
                for (int q = 0; q < B; ++q)
                {
                    const float ya = kettenA[k] * xa[q] + b.kr[0][k][q];
                    b.kr[0][k][q] = xa[q] - kettenA[k] * ya;
                    xa[q] = ya;
                    const float yb2 = kettenB[k] * xb[q] + b.kr[1][k][q];
                    b.kr[1][k][q] = xb[q] - kettenB[k] * yb2;
                    xb[q] = yb2;
                }
            for (int q = 0; q < B; ++q)
            {
                yb[q] = 0.5f * (xa[q] + xb[q]);
                const float v3 = yb[q] - b.regal[1][q];
                const float v1 = b.ra1[q] * b.regal[0][q] + b.ra2[q] * v3;
                const float v2 = b.regal[1][q] + b.ra2[q] * b.regal[0][q] + b.ra3[q] * v3;
                b.regal[0][q] = 2.0f * v1 - b.regal[0][q];
                b.regal[1][q] = 2.0f * v2 - b.regal[1][q];
                ys[q] = yb[q] + (b.H[q] - 1.0f) * v2 + wurzel2 * (b.wH[q] - 1.0f) * v1;
            }
        }

        // partials: the phasors turn, each lane sums its partials in their order
        alignas(64) float sl[B] {}, sr[B] {};
        for (int z = 0; z < zahl; ++z)
            for (int q = 0; q < B; ++q)
            {
                const float a = b.sn[z][q], c = b.cs[z][q];
                b.sn[z][q] = a * b.dr[z][q] + c * b.di[z][q];
                b.cs[z][q] = c * b.dr[z][q] - a * b.di[z][q];
                const float pa = b.psn[z][q], pb = b.pcs[z][q];
                b.psn[z][q] = pa * b.pdr[z][q] + pb * b.pdi[z][q];
                b.pcs[z][q] = pb * b.pdr[z][q] - pa * b.pdi[z][q];
                const float w = b.partner[q] ? b.J[q] * pa + b.Kp[q] * a : a;
                sl[q] += b.aL[z][q] * w;
                sr[q] += b.aR[z][q] * w;
            }

        // unison copies, noise and the comb lines, lane by lane
        alignas(64) float L[B] {}, R[B] {}, kL[B] {}, kR[B] {};
        for (int q = 0; q < B; ++q)
        {
            if (!lebt[q]) continue;
            auto& v = stimmen[(size_t) q];
            const StimmTakt& tk = v.t;
            if (u > 1)
                for (int j = 1; j < u; ++j)
                    for (int z = 0; z < tk.zahl; ++z)
                    {
                        const int k = tk.aktiv[z];
                        double& ph = v.unisonPhase[j - 1][k];
                        const float s = schnellSinus(ph) * tk.U[k] * tk.uFaktor;
                        ph += zweiPiD * tk.fk[k] * unisonVerh[j] / 48000.0;
                        if (ph >= zweiPiD) ph -= zweiPiD;
                        sl[q] += s * panL[k] * unisonGL[j];
                        sr[q] += s * panR[k] * unisonGR[j];
                    }
            float rausch = 0;
            if (v.stoss > 0.005f || tk.N > 0.01f)
            {
                uint32_t x = v.rausch;
                x ^= x << 13;
                x ^= x >> 17;
                x ^= x << 5;
                v.rausch = x;
                rausch = (0.16f * tk.N + 0.1f * v.stoss) * ((float) (int32_t) x * 4.656612873e-10f);
            }
            v.stoss *= 0.9953704f;
            L[q] = 0.42f * yb[q] + sl[q] + rausch;
            R[q] = 0.42f * yb[q] + sr[q] - 0.5f * rausch;
            kL[q] = kR[q] = 0;
            if (tk.comb > 0.005f)
            {
                const float dmp = tk.parallel ? 0.35f : 0.45f * tk.D + 0.32f;
                kL[q] = kammZeile(v.kammL, L[q], tk.kammVerz, tk.kammRueck, dmp);
                kR[q] = kammZeile(v.kammR, R[q], tk.kammVerz * 1.007f, tk.kammRueck, dmp);
            }
        }
        // serial: the comb's mix feeds ring/fold, which feeds the formants; parallel: each
        // stage hears the channel itself
        alignas(64) float rL[B], rR[B];
        for (int q = 0; q < B; ++q)
        {
            const float cw = b.combW[q];
            const bool an = cw > 0.005f;
            const float mL = an ? 0.8f * cw * kL[q] + (1.0f - 0.65f * cw) * L[q] : L[q];
            const float mR = an ? 0.8f * cw * kR[q] + (1.0f - 0.65f * cw) * R[q] : R[q];
            rL[q] = b.parallel[q] ? L[q] : mL;
            rR[q] = b.parallel[q] ? R[q] : mR;
        }
        alignas(64) float fL[B], fR[B];
        for (int q = 0; q < B; ++q)
        {
            fL[q] = rL[q];
            fR[q] = rR[q];
        }
        if (irgendRing)
        {
            alignas(64) float x[4][B];
            for (int q = 0; q < B; ++q)
            {
                x[0][q] = x[1][q] = rL[q];
                x[2][q] = x[3][q] = rR[q];
            }
            for (int k = 0; k < 6; ++k)
                for (int c = 0; c < 4; ++c)
                    for (int q = 0; q < B; ++q)
                    {
                        const float ko = paarKette[c][k];
                        const float yy = ko * x[c][q] + b.hoch[k][c][q];
                        b.hoch[k][c][q] = x[c][q] - ko * yy;
                        x[c][q] = yy;
                    }
            // x[0], x[1]: left sub-samples 1 and 2; x[2], x[3] right
            alignas(64) float sa[4][B], sn[4][B];
            for (int c = 0; c < 4; ++c)
                for (int q = 0; q < B; ++q)
                {
                    const int j = c & 1;
                    const float rg = b.ring[q];
                    float s = x[c][q];
                    s = b.ringAn[q] ? 1.85f * rg * traeger[j][q] * s + (1.0f - rg) * s : s;
                    x[c][q] = s;
                    const float off = c < 2 ? b.farbeO[q] : -b.farbeO[q];
                    sa[c][q] = b.faltTrieb[q] * s + off;
                }
            for (int c = 0; c < 4; ++c)
                for (int q = 0; q < B; ++q) sn[c][q] = sinus(sa[c][q]);
            for (int c = 0; c < 4; ++c)
                for (int q = 0; q < B; ++q)
                {
                    const float fd = b.falt[q], s = x[c][q];
                    const float g = 0.68f * fd * (sn[c][q] + 0.35f * weich(2.2f * b.faltTrieb[q] * s)) + (1.0f - fd) * s;
                    x[c][q] = b.faltAn[q] ? g : s;
                }
            // down: chain a takes the second sub-sample, chain b the first
            alignas(64) float w[4][B];
            for (int q = 0; q < B; ++q)
            {
                w[0][q] = x[1][q];
                w[1][q] = x[0][q];
                w[2][q] = x[3][q];
                w[3][q] = x[2][q];
            }
            for (int k = 0; k < 6; ++k)
                for (int c = 0; c < 4; ++c)
                    for (int q = 0; q < B; ++q)
                    {
                        const float ko = paarKette[c][k];
                        const float yy = ko * w[c][q] + b.runter[k][c][q];
                        b.runter[k][c][q] = w[c][q] - ko * yy;
                        w[c][q] = yy;
                    }
            for (int q = 0; q < B; ++q)
            {
                const float gl = 0.5f * (w[0][q] + w[1][q]), gr = 0.5f * (w[2][q] + w[3][q]);
                fL[q] = b.ringFalt[q] ? gl : rL[q];
                fR[q] = b.ringFalt[q] ? gr : rR[q];
            }
        }
        alignas(64) float vL[B], vR[B];
        for (int q = 0; q < B; ++q)
        {
            vL[q] = b.parallel[q] ? L[q] : fL[q];
            vR[q] = b.parallel[q] ? R[q] : fR[q];
        }
        alignas(64) float f[2][3][B] {};
        if (irgendVokal)
            for (int k = 0; k < 3; ++k)
            {
                bandpassBahnen(b.form[0][k][0], b.form[0][k][1], b.fa[k][0], b.fa[k][1], b.fa[k][2], vL, f[0][k]);
                bandpassBahnen(b.form[1][k][0], b.form[1][k][1], b.fa[k][0], b.fa[k][1], b.fa[k][2], vR, f[1][k]);
            }
        for (int q = 0; q < B; ++q)
        {
            const float V = b.vokal[q], vt = b.vokalTrieb[q];
            const bool vokalAn = b.vokalAn[q] != 0;
            float oL, oR;
            if (!b.parallel[q])
            {
                oL = vokalAn ? (0.95f * f[0][0][q] + 0.85f * f[0][1][q] + 0.65f * f[0][2][q]) * vt * V + (1.0f - 0.72f * V) * vL[q] : vL[q];
                oR = vokalAn ? (0.95f * f[1][0][q] + 0.78f * f[1][1][q] + 0.72f * f[1][2][q]) * vt * V + (1.0f - 0.72f * V) * vR[q] : vR[q];
            }
            else
            {
                const float b0 = std::max({b.chord[q], b.bronze[q], 0.25f});
                float pl = b0 * L[q], pr = b0 * R[q], e = b0 * b0;
                const float cw = b.combW[q];
                if (cw > 0.005f)
                {
                    pl += cw * kL[q];
                    pr += cw * kR[q];
                    e += cw * cw;
                }
                if (b.ringFalt[q])
                {
                    const float m = std::max(b.falt[q], b.ring[q]);
                    pl += m * fL[q];
                    pr += m * fR[q];
                    e += m * m;
                }
                if (vokalAn)
                {
                    pl += V * ((0.95f * f[0][0][q] + 0.85f * f[0][1][q] + 0.65f * f[0][2][q]) * vt + 0.28f * L[q]);
                    pr += V * ((0.95f * f[1][0][q] + 0.78f * f[1][1][q] + 0.72f * f[1][2][q]) * vt + 0.28f * R[q]);
                    e += V * V;
                }
                const float s = 1.0f / std::sqrt(std::max(e, 0.25f));
                oL = pl * s;
                oR = pr * s;
            }
            const float g = b.pegelBasis[q] * huelle[q];
            ausL[q] = (oL + 0.58f * ys[q]) * g;
            ausR[q] = (oR + 0.58f * ys[q]) * g;
        }
        // the voices' sum in voice order
        float sL = l[i], sR = r[i];
        for (int q = 0; q < B; ++q)
            if (lebt[q])
            {
                sL += ausL[q];
                sR += ausR[q];
            }
        l[i] = sL;
        r[i] = sR;
    }

    for (int q = 0; q < B; ++q)
    {
        auto& v = stimmen[(size_t) q];
        if (lebt[q]) zurueck(q);
        if (!lebt[q] && gerechnet[q] == n) continue;   // not sounding in this piece
        v.t.gerechnet += gerechnet[q];
        // a state that went non-finite (never expected) ends the voice instead of the engine
        const float probe = v.kammL.daempf + v.kammR.daempf + v.regal.ic1 + v.regal.ic2 + v.rueckF[0] + v.rueck2[0]
                            + v.formL[0].ic1 + v.formR[2].ic2 + v.runter.z[5][0] + v.runter.z[5][3] + v.freq;
        if (!std::isfinite(probe)) stimmeZurueck(v);
    }
}

} // namespace colvane
