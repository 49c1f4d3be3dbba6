// The voices' per-sample rendering, the eight voices side by side: voice i is lane i of every
// step, each lane computing what that voice's own loop computes, in the same order and
// precision. Working copies of the voices' states are taken at the start of a piece and
// written back at its end (or when a voice ends inside it).
#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "ColvaneMotor.h"
#include "modul/Naeherung.h"
#include "modul/VektorKlone.h"

namespace colvane
{
namespace
{
constexpr int B = stimmenZahl;
// one lane per voice: eight floats and their masks; doubles in two halves of four, which
// AVX2 holds in one register each
using F = float __attribute__((vector_size(4 * B)));
using I = int32_t __attribute__((vector_size(4 * B)));
using H = float __attribute__((vector_size(2 * B)));
using D = double __attribute__((vector_size(4 * B)));
using U = uint32_t __attribute__((vector_size(4 * B)));
// a lone voice's four half-band chains (left a, left b, right a, right b) as lanes
using F4 = float __attribute__((vector_size(16)));
using D4 = double __attribute__((vector_size(32)));

VYX_INLINE D unten(F x) { return __builtin_convertvector(__builtin_shufflevector(x, x, 0, 1, 2, 3), D); }
VYX_INLINE D oben(F x) { return __builtin_convertvector(__builtin_shufflevector(x, x, 4, 5, 6, 7), D); }
VYX_INLINE F zuFloat(D u, D o)
{
    return __builtin_shufflevector(__builtin_convertvector(u, H), __builtin_convertvector(o, H), 0, 1, 2, 3, 4, 5, 6, 7);
}
constexpr double zweiPiD = 6.283185307179586;
constexpr float wurzel2 = 1.41421356f;

constexpr float kettenA[6] = {0.0366815f, 0.27463177f, 0.5610987f, 0.76974183f, 0.89226085f, 0.96209455f};
constexpr float kettenB[6] = {0.13654763f, 0.42313862f, 0.67754006f, 0.83988965f, 0.931542f, 0.9878164f};
// the four chains of a direction's pair: left a, left b, right a, right b
constexpr const float* paarKette[4] = {kettenA, kettenB, kettenA, kettenB};

// The body's and the folder's sines: the turns taken off in double, the rest in float lanes
// (within about 1e-7 of the library's sine). The body's fed-back sines wait for each other
// from sub-step to sub-step, so their polynomial is the short float one.
VYX_INLINE F sinusEinfach(F x)
{
    using N = vyxquib::Naeherung;
    const F rest = zuFloat(N::drehungsRest(unten(x) * 0.15915494309189535), N::drehungsRest(oben(x) * 0.15915494309189535));
    return N::sinHalbeDrehungEinfach(rest);
}

// The same for four lanes: a lone voice's four chains, or its body's sines.
VYX_INLINE F4 sinusEinfach(F4 x)
{
    using N = vyxquib::Naeherung;
    const D4 rest = N::drehungsRest(__builtin_convertvector(x, D4) * 0.15915494309189535);
    return N::sinHalbeDrehungEinfach(__builtin_convertvector(rest, F4));
}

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

// exp(x) for x <= 0 in float lanes, within about a unit in the last place (below -87 it gives
// exp(-87)): the envelopes feed nothing back, and eight float lanes take one vector where
// doubles take two.
VYX_INLINE F expNegativ(F x)
{
    x = x < -87.0f ? F {} - 87.0f : x;
    const F n = (x * 1.44269504f + 12582912.0f) - 12582912.0f;   // x / ln 2, rounded
    // ln 2 in two parts, the first with few enough bits that n times it is exact
    const F r = (x - n * 0.693145751953125f) - n * 1.428606765330187e-6f;
    // expm1(r) by its Taylor series to r^7 for |r| <= ln 2 / 2
    F q = F {} + 1.0f / 5040.0f;
    q = q * r + 1.0f / 720.0f;
    q = q * r + 1.0f / 120.0f;
    q = q * r + 1.0f / 24.0f;
    q = q * r + 1.0f / 6.0f;
    q = q * r + 0.5f;
    const F p = r + r * r * q;
    const F s = (F) ((__builtin_convertvector(n, I) + 127) << 23);   // 2^n from its exponent bits
    return s + s * p;
}

// Whether any lane of a mask is set.
VYX_INLINE bool irgendeine(I m)
{
    I o = m | __builtin_shufflevector(m, m, 4, 5, 6, 7, 0, 1, 2, 3);
    o |= __builtin_shufflevector(o, o, 2, 3, 0, 1, 6, 7, 4, 5);
    o |= __builtin_shufflevector(o, o, 1, 0, 3, 2, 5, 4, 7, 6);
    return o[0] != 0;
}

// weichBegrenzen lane by lane.
template <class V>
VYX_INLINE V weich(V x)
{
    const V eins = V {} + 1.0f, minus = V {} - 1.0f;
    const V x2 = x * x;
    V y = x * (27.0f + x2) / (27.0f + 9.0f * x2);
    y = y > 1.0f ? eins : (y < -1.0f ? minus : y);
    return x < -4.5f ? minus : (x > 4.5f ? eins : y);
}

// One sample through a direction's four allpass chains (states z), lane by lane.
VYX_INLINE void paarKetten(F (*z)[4], F* x)
{
    for (int k = 0; k < 6; ++k)
        for (int c = 0; c < 4; ++c)
        {
            const float ko = paarKette[c][k];
            const F y = ko * x[c] + z[k][c];
            z[k][c] = x[c] - ko * y;
            x[c] = y;
        }
}

// One sample through a lone voice's four allpass chains, the chains as lanes.
VYX_INLINE void ketten4(F4* z, F4& x)
{
    for (int k = 0; k < 6; ++k)
    {
        const F4 ko = {kettenA[k], kettenB[k], kettenA[k], kettenB[k]};
        const F4 y = ko * x + z[k];
        z[k] = x - ko * y;
        x = y;
    }
}

// One sample of a state-variable band-pass per lane (states s, coefficients a): the band-pass.
VYX_INLINE F bandpass(F* s, const F* a, F x)
{
    const F v3 = x - s[1];
    const F v1 = a[0] * s[0] + a[1] * v3;
    const F v2 = s[1] + a[1] * s[0] + a[2] * v3;
    s[0] = 2.0f * v1 - s[0];
    s[1] = 2.0f * v2 - s[1];
    return v1;
}

// One step of a partial's phasor (sine s, cosine c, the step's cosine dr and sine di); gives
// the sine before the step.
VYX_INLINE F drehen(F& s, F& c, F dr, F di)
{
    const F a = s, b = c;
    s = a * dr + b * di;
    c = b * dr - a * di;
    return a;
}

// The partials' sum from its eight slots (slot j holding partials j, j + 8, j + 16), the slots
// added in pairs: a lone voice holds the slots as the lanes of one vector, the voices' lanes
// as eight vectors, and both add them in this order.
VYX_INLINE float teilSumme(F t)
{
    const F4 h = __builtin_shufflevector(t, t, 0, 1, 2, 3) + __builtin_shufflevector(t, t, 4, 5, 6, 7);
    const float u0 = h[0] + h[2], u1 = h[1] + h[3];
    return u0 + u1;
}
VYX_INLINE F teilSumme(const F* t)
{
    return ((t[0] + t[4]) + (t[2] + t[6])) + ((t[1] + t[5]) + (t[3] + t[7]));
}

// A piece's working copy of every lane's state and values.
struct Bahnen
{
    D koerper[4][2], ink[4][2];   // lanes 0..3 and 4..7
    F rueckF[2], rueck2[2], kr[2][6], regal[2];
    F hoch[6][4], runter[6][4];
    F form[2][3][2];   // channel, filter, state
    F K, Q, S, J, Kp, H, wH, subMisch, grundMisch, zweitMisch;
    F ra[3], fa[3][3];
    F ring, falt, faltTrieb, farbeO, vokal, vokalTrieb, pegelBasis;
    F combW, chord, bronze;
    F kammB[2], kammDaempf[2], kammDmp, kammRueck;
    I kammD[2], kammSchreib[2];
    float* kammLinie[2][B];   // a lane whose comb rests writes into the engine's spare line
    // envelope and noise: times, levels and the piece's envelope values
    F zeit, loslassZeit, huelle, stoss, loslassPegel, attackS, attackMin, decayMin, sus, loslassTau, N;
    U rausch;
    I gehalten;
    I partner, ringFalt, ringAn, faltAn, vokalAn, parallel;
};

// A piece's partials of every lane, lane by lane (filled up to the piece's count).
struct Teile
{
    F sn[teiltonZahl], cs[teiltonZahl], psn[teiltonZahl], pcs[teiltonZahl];
    F dr[teiltonZahl], di[teiltonZahl], pdr[teiltonZahl], pdi[teiltonZahl];
    F aL[teiltonZahl], aR[teiltonZahl];
};

// A lone voice's partials eight side by side (zero past its count) and its half-band chains
// as lanes: with one voice sounding the other lanes would turn nothing.
struct Allein
{
    F sn[3], cs[3], psn[3], pcs[3], dr[3], di[3], pdr[3], pdi[3], aL[3], aR[3];
    F4 hoch[6], runter[6];
    // the body's four phases side by side and its feedback
    D4 koerper, ink;
    float rueckF[2], rueck2[2];
    // the six formant band-passes (left 0..2, right 3..5) as lanes: states, coefficients
    F form[2], fa[3];
};
// the piece's values each lane takes as they are
constexpr std::pair<F Bahnen::*, float StimmTakt::*> bahnWerte[] = {
    {&Bahnen::K, &StimmTakt::K}, {&Bahnen::Q, &StimmTakt::Q}, {&Bahnen::S, &StimmTakt::S}, {&Bahnen::J, &StimmTakt::J},
    {&Bahnen::Kp, &StimmTakt::Kp}, {&Bahnen::H, &StimmTakt::H}, {&Bahnen::wH, &StimmTakt::wH},
    {&Bahnen::subMisch, &StimmTakt::subMisch}, {&Bahnen::grundMisch, &StimmTakt::grundMisch},
    {&Bahnen::zweitMisch, &StimmTakt::zweitMisch}, {&Bahnen::ring, &StimmTakt::ring}, {&Bahnen::falt, &StimmTakt::faltMenge},
    {&Bahnen::faltTrieb, &StimmTakt::faltTrieb}, {&Bahnen::vokal, &StimmTakt::V}, {&Bahnen::vokalTrieb, &StimmTakt::vokalTrieb},
    {&Bahnen::pegelBasis, &StimmTakt::pegelBasis}, {&Bahnen::combW, &StimmTakt::comb}, {&Bahnen::chord, &StimmTakt::chord},
    {&Bahnen::bronze, &StimmTakt::bronze}};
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
    // exactly one voice sounding: its lane alone
    int allein = -1;
    {
        int zaehler = 0;
        for (int q = 0; q < B; ++q)
            if (lebt[q]) allein = q, ++zaehler;
        if (zaehler != 1) allein = -1;
    }
    // lanes without a voice stay at zero (their dividers at one); what they compute goes nowhere
    Bahnen b {};
    Teile tb;
    bool kammLauf[B];
    for (int q = 0; q < B; ++q)
    {
        const auto& v = stimmen[(size_t) q];
        const StimmTakt& tk = v.t;
        if (!lebt[q])
        {
            kammLauf[q] = false;
            b.kammLinie[0][q] = b.kammLinie[1][q] = kammFrei;
            b.attackMin[q] = b.decayMin[q] = b.loslassTau[q] = 1.0f;
            continue;
        }
        for (int p = 0; p < 4; ++p)
        {
            b.koerper[p][q / 4][q % 4] = v.koerper[p];
            b.ink[p][q / 4][q % 4] = tk.ink[p];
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
            for (int c = 0; c < 4 && allein < 0; ++c)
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
        for (const auto& [bahn, takt] : bahnWerte) (b.*bahn)[q] = tk.*takt;
        for (int k = 0; k < 3; ++k) b.ra[k][q] = tk.regal[k];
        b.farbeO[q] = 0.35f * tk.c;
        for (int c = 0; c < 2; ++c)
        {
            // the tap position as the comb line computes it from the delay
            const float verz = std::clamp(c == 0 ? tk.kammVerz : tk.kammVerz * 1.007f, 4.0f, 2044.0f);
            b.kammD[c][q] = (int) verz;
            b.kammB[c][q] = verz - (float) b.kammD[c][q];
            b.kammDaempf[c][q] = c == 0 ? v.kammL.daempf : v.kammR.daempf;
            b.kammSchreib[c][q] = c == 0 ? v.kammL.schreib : v.kammR.schreib;
        }
        b.kammDmp[q] = tk.parallel ? 0.35f : 0.45f * tk.D + 0.32f;
        b.kammRueck[q] = tk.kammRueck;
        b.zeit[q] = v.zeit;
        b.loslassZeit[q] = v.loslassZeit;
        b.huelle[q] = v.huelle;
        b.stoss[q] = v.stoss;
        b.loslassPegel[q] = v.loslassPegel;
        b.attackS[q] = tk.attackS;
        b.attackMin[q] = std::max(tk.attackS, 0.0001f);
        b.decayMin[q] = std::max(tk.decayS, 0.015f);
        b.sus[q] = tk.sus;
        b.loslassTau[q] = tk.loslassTau;
        b.N[q] = tk.N;
        b.rausch[q] = v.rausch;
        b.gehalten[q] = v.gehalten ? -1 : 0;
        kammLauf[q] = tk.comb > 0.005f;
        auto& linien = stimmen[(size_t) q];
        b.kammLinie[0][q] = kammLauf[q] ? linien.kammL.puffer : kammFrei;
        b.kammLinie[1][q] = kammLauf[q] ? linien.kammR.puffer : kammFrei;
        b.partner[q] = tk.partnerMisch ? -1 : 0;
        b.ringFalt[q] = tk.ringFalt ? -1 : 0;
        b.ringAn[q] = tk.ring > 0.005f ? -1 : 0;
        b.faltAn[q] = tk.faltMenge > 0.005f ? -1 : 0;
        b.vokalAn[q] = tk.V > 0.005f ? -1 : 0;
        b.parallel[q] = tk.parallel ? -1 : 0;
    }
    // the lanes' partials (a lone voice takes its own layout below)
    if (allein < 0)
        for (int q = 0; q < B; ++q)
        {
            const StimmTakt& tk = stimmen[(size_t) q].t;
            const bool pm = tk.partnerMisch;
            for (int z = 0; z < zahl; ++z)
            {
                const bool da = lebt[q] && z < tk.zahl;
                tb.sn[z][q] = da ? tk.sn[z] : 0.0f;
                tb.cs[z][q] = da ? tk.cs[z] : 0.0f;
                tb.dr[z][q] = da ? tk.dr[z] : 0.0f;
                tb.di[z][q] = da ? tk.di[z] : 0.0f;
                tb.psn[z][q] = da && pm ? tk.psn[z] : 0.0f;
                tb.pcs[z][q] = da && pm ? tk.pcs[z] : 0.0f;
                tb.pdr[z][q] = da && pm ? tk.pdr[z] : 0.0f;
                tb.pdi[z][q] = da && pm ? tk.pdi[z] : 0.0f;
                tb.aL[z][q] = da ? tk.aL[z] : 0.0f;
                tb.aR[z][q] = da ? tk.aR[z] : 0.0f;
            }
        }
    bool irgendRing = false, irgendVokal = false, irgendParallel = false, irgendKamm = false, irgendPartner = false,
         irgendTraeger = false;
    for (int q = 0; q < B; ++q)
    {
        irgendPartner |= lebt[q] && b.partner[q] != 0;
        irgendTraeger |= lebt[q] && b.ringFalt[q] != 0 && b.ringAn[q] != 0;
        irgendKamm |= lebt[q] && kammLauf[q];
        irgendRing |= lebt[q] && b.ringFalt[q] != 0;
        irgendVokal |= lebt[q] && b.vokalAn[q] != 0;
        irgendParallel |= lebt[q] && b.parallel[q] != 0;
    }
    Allein e1;
    if (allein >= 0)
    {
        const auto& v = stimmen[(size_t) allein];
        const StimmTakt& tk = v.t;
        const bool pm = tk.partnerMisch;
        for (int z = 0; z < teiltonZahl; ++z)
        {
            const bool da = z < tk.zahl;
            e1.sn[z / 8][z % 8] = da ? tk.sn[z] : 0.0f;
            e1.cs[z / 8][z % 8] = da ? tk.cs[z] : 0.0f;
            e1.dr[z / 8][z % 8] = da ? tk.dr[z] : 0.0f;
            e1.di[z / 8][z % 8] = da ? tk.di[z] : 0.0f;
            e1.psn[z / 8][z % 8] = da && pm ? tk.psn[z] : 0.0f;
            e1.pcs[z / 8][z % 8] = da && pm ? tk.pcs[z] : 0.0f;
            e1.pdr[z / 8][z % 8] = da && pm ? tk.pdr[z] : 0.0f;
            e1.pdi[z / 8][z % 8] = da && pm ? tk.pdi[z] : 0.0f;
            e1.aL[z / 8][z % 8] = da ? tk.aL[z] : 0.0f;
            e1.aR[z / 8][z % 8] = da ? tk.aR[z] : 0.0f;
        }
        for (int i = 0; i < 6; ++i)
        {
            e1.hoch[i] = F4 {v.hoch.z[i][0], v.hoch.z[i][1], v.hoch.z[i][2], v.hoch.z[i][3]};
            e1.runter[i] = F4 {v.runter.z[i][0], v.runter.z[i][1], v.runter.z[i][2], v.runter.z[i][3]};
        }
        e1.koerper = D4 {v.koerper[0], v.koerper[1], v.koerper[2], v.koerper[3]};
        e1.ink = D4 {tk.ink[0], tk.ink[1], tk.ink[2], tk.ink[3]};
        for (int i = 0; i < 2; ++i)
        {
            e1.rueckF[i] = v.rueckF[i];
            e1.rueck2[i] = v.rueck2[i];
            e1.form[i] = F {};
        }
        for (int j = 0; j < 3; ++j) e1.fa[j] = F {};
        for (int f = 0; f < 3; ++f)
        {
            e1.form[0][f] = v.formL[f].ic1;
            e1.form[1][f] = v.formL[f].ic2;
            e1.form[0][3 + f] = v.formR[f].ic1;
            e1.form[1][3 + f] = v.formR[f].ic2;
            for (int j = 0; j < 3; ++j) e1.fa[j][f] = e1.fa[j][3 + f] = tk.f3[f][j];
        }
    }
    // the lanes whose comb lines sound; the others' taps would go nowhere
    int kammListe[B], kammZahl = 0;
    for (int q = 0; q < B; ++q)
        if (lebt[q] && kammLauf[q]) kammListe[kammZahl++] = q;
    const int u = unisonZahl;
    int gerechnet[B];
    for (int q = 0; q < B; ++q) gerechnet[q] = n;

    // writes lane q's working copy back to its voice
    // a lone voice's own layout back to its voice
    auto zurueckAllein = [&](ColvaneStimme& v) __attribute__((noinline)) {
        StimmTakt& tk = v.t;
        for (int p = 0; p < 4; ++p) v.koerper[p] = e1.koerper[p];
        for (int i = 0; i < 2; ++i)
        {
            v.rueckF[i] = e1.rueckF[i];
            v.rueck2[i] = e1.rueck2[i];
        }
        if (tk.ringFalt)
            for (int i = 0; i < 6; ++i)
                for (int c = 0; c < 4; ++c)
                {
                    v.hoch.z[i][c] = e1.hoch[i][c];
                    v.runter.z[i][c] = e1.runter[i][c];
                }
        if (tk.V > 0.005f)
            for (int f = 0; f < 3; ++f)
            {
                v.formL[f].ic1 = e1.form[0][f];
                v.formL[f].ic2 = e1.form[1][f];
                v.formR[f].ic1 = e1.form[0][3 + f];
                v.formR[f].ic2 = e1.form[1][3 + f];
            }
        for (int z = 0; z < tk.zahl; ++z)
        {
            tk.sn[z] = e1.sn[z / 8][z % 8];
            tk.cs[z] = e1.cs[z / 8][z % 8];
            if (tk.partnerMisch)
            {
                tk.psn[z] = e1.psn[z / 8][z % 8];
                tk.pcs[z] = e1.pcs[z / 8][z % 8];
            }
        }
    };
    // writes lane q's working copy back to its voice
    auto zurueck = [&](int q) __attribute__((always_inline)) {
        auto& v = stimmen[(size_t) q];
        StimmTakt& tk = v.t;
        v.zeit = b.zeit[q];
        v.loslassZeit = b.loslassZeit[q];
        v.huelle = b.huelle[q];
        v.stoss = b.stoss[q];
        v.rausch = b.rausch[q];
        for (int i = 0; i < 6; ++i)
        {
            v.koerperRunter.a[i] = b.kr[0][i][q];
            v.koerperRunter.b[i] = b.kr[1][i][q];
        }
        v.regal.ic1 = b.regal[0][q];
        v.regal.ic2 = b.regal[1][q];
        if (kammLauf[q])
        {
            v.kammL.daempf = b.kammDaempf[0][q];
            v.kammR.daempf = b.kammDaempf[1][q];
            v.kammL.schreib = b.kammSchreib[0][q];
            v.kammR.schreib = b.kammSchreib[1][q];
        }
        for (int c = 0; c < 2; ++c) b.kammLinie[c][q] = kammFrei;
        if (q == allein)
        {
            zurueckAllein(v);
            return;
        }
        for (int p = 0; p < 4; ++p) v.koerper[p] = b.koerper[p][q / 4][q % 4];
        for (int i = 0; i < 2; ++i)
        {
            v.rueckF[i] = b.rueckF[i][q];
            v.rueck2[i] = b.rueck2[i][q];
        }
        if (tk.ringFalt)
            for (int i = 0; i < 6; ++i)
                for (int c = 0; c < 4; ++c)
                {
                    v.hoch.z[i][c] = b.hoch[i][c][q];
                    v.runter.z[i][c] = b.runter[i][c][q];
                }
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
            tk.sn[z] = tb.sn[z][q];
            tk.cs[z] = tb.cs[z][q];
            if (tk.partnerMisch)
            {
                tk.psn[z] = tb.psn[z][q];
                tk.pcs[z] = tb.pcs[z][q];
            }
        }
    };

    I lebtM {};
    for (int q = 0; q < B; ++q) lebtM[q] = lebt[q] ? -1 : 0;
    for (int i = 0; i < n; ++i)
    {
        // envelopes; a released voice that has faded ends before this sample
        {
            const I halten = lebtM & b.gehalten, loesen = lebtM & ~b.gehalten;
            b.zeit = halten != 0 ? b.zeit + 1.0f / abtastRate : b.zeit;
            b.loslassZeit = loesen != 0 ? b.loslassZeit + 1.0f / abtastRate : b.loslassZeit;
            const I anstieg = b.zeit < b.attackS;
            const F abfall = -(b.zeit - b.attackS) / b.decayMin;
            const F e = expNegativ(b.gehalten != 0 ? (anstieg != 0 ? F {} : abfall) : -b.loslassZeit / b.loslassTau);
            const F gh = anstieg != 0 ? b.zeit / b.attackMin : e * (1.0f - b.sus) + b.sus;
            b.huelle = halten != 0 ? gh : (loesen != 0 ? b.loslassPegel * e : b.huelle);
            const I aus = loesen & (b.huelle < 0.00001f);
            if (irgendeine(aus))
            {
                for (int q = 0; q < B; ++q)
                    if (aus[q])
                    {
                        stimmen[(size_t) q].aktiv = false;
                        lebt[q] = false;
                        lebtM[q] = 0;
                        gerechnet[q] = i;
                        zurueck(q);
                    }
                kammZahl = 0;
                for (int q = 0; q < B; ++q)
                    if (lebt[q] && kammLauf[q]) kammListe[kammZahl++] = q;
            }
            if (!irgendeine(lebtM)) break;
        }
        const F huelle = b.huelle;

        // body: two sub-steps at 96 kHz
        F y[2] {}, traeger[2] {};
        if (allein >= 0)
        {
            // the lone voice's phases side by side: each sub-step's two fed-back sines in one
            // call, then both sub-steps' sub sines and carriers in one, which no feedback
            // waits for; its values go to every lane (the other lanes sound nowhere), which
            // costs no write into one lane of a vector held in memory
            const int q = allein;
            const float K = b.K[q], Q = b.Q[q], S = b.S[q];
            float a[2], bo[2], k0[2], k3[2];
            for (int s = 0; s < 2; ++s)
            {
                const D4 k = e1.koerper + e1.ink;
                e1.koerper = k >= zweiPiD ? k - zweiPiD : k;
                k0[s] = (float) e1.koerper[0];
                const float k1 = (float) e1.koerper[1], k2 = (float) e1.koerper[2];
                k3[s] = (float) e1.koerper[3];
                const float m = 0.5f * (e1.rueckF[0] + e1.rueckF[1]);
                const float m2 = 0.5f * (e1.rueck2[0] + e1.rueck2[1]);
                const float xa = m * K + k1 + (m * m - 0.5f) * Q, xb = m2 * 0.65f * K + k2;
                const F4 sn = sinusEinfach(F4 {xa, xb, 0.0f, 0.0f});
                a[s] = sn[0];
                bo[s] = sn[1];
                e1.rueckF[1] = e1.rueckF[0];
                e1.rueckF[0] = a[s];
                e1.rueck2[1] = e1.rueck2[0];
                e1.rueck2[0] = bo[s];
            }
            const F4 sn = sinusEinfach(F4 {S * a[0] + k0[0], S * a[1] + k0[1], k3[0], k3[1]});
            using F2 = float __attribute__((vector_size(8)));
            const F2 su = weich(1.48f * F2 {sn[0], sn[1]});
            for (int s = 0; s < 2; ++s)
            {
                if (irgendTraeger) traeger[s] = F {} + sn[2 + s];
                y[s] = F {} + (b.subMisch[q] * su[s] + b.grundMisch[q] * a[s] + b.zweitMisch[q] * bo[s]);
            }
        }
        else
            for (int s = 0; s < 2; ++s)
            {
                for (int p = 0; p < 4; ++p)
                {
                    for (int h = 0; h < 2; ++h)
                    {
                        const D k = b.koerper[p][h] + b.ink[p][h];
                        b.koerper[p][h] = k >= zweiPiD ? k - zweiPiD : k;
                    }
                }
                const F k0 = zuFloat(b.koerper[0][0], b.koerper[0][1]), k1 = zuFloat(b.koerper[1][0], b.koerper[1][1]);
                const F k2 = zuFloat(b.koerper[2][0], b.koerper[2][1]), k3 = zuFloat(b.koerper[3][0], b.koerper[3][1]);
                const F m = 0.5f * (b.rueckF[0] + b.rueckF[1]);
                const F a = sinusEinfach(m * b.K + k1 + (m * m - 0.5f) * b.Q);
                const F m2 = 0.5f * (b.rueck2[0] + b.rueck2[1]);
                const F bo = sinusEinfach(m2 * 0.65f * b.K + k2);
                traeger[s] = irgendTraeger ? sinusEinfach(k3) : F {};   // only the ring reads the carrier
                const F su = weich(1.48f * sinusEinfach(b.S * a + k0));
                y[s] = b.subMisch * su + b.grundMisch * a + b.zweitMisch * bo;
                b.rueckF[1] = b.rueckF[0];
                b.rueckF[0] = a;
                b.rueck2[1] = b.rueck2[0];
                b.rueck2[0] = bo;
            }
        // the body decimator (chain a takes the second sub-step) and the shelf
        F xa = y[1], xb = y[0];
        for (int k = 0; k < 6; ++k)
        {
            const F ya = kettenA[k] * xa + b.kr[0][k];
            b.kr[0][k] = xa - kettenA[k] * ya;
            xa = ya;
            const F yb2 = kettenB[k] * xb + b.kr[1][k];
            b.kr[1][k] = xb - kettenB[k] * yb2;
            xb = yb2;
        }
        const F yb = 0.5f * (xa + xb);
        F ys;
        {
            const F v3 = yb - b.regal[1];
            const F v1 = b.ra[0] * b.regal[0] + b.ra[1] * v3;
            const F v2 = b.regal[1] + b.ra[1] * b.regal[0] + b.ra[2] * v3;
            b.regal[0] = 2.0f * v1 - b.regal[0];
            b.regal[1] = 2.0f * v2 - b.regal[1];
            ys = yb + (b.H - 1.0f) * v2 + wurzel2 * (b.wH - 1.0f) * v1;
        }

        // partials: the phasors turn, each lane sums its partials in their order
        F sl {}, sr {};
        if (allein >= 0)
        {
            // the lone voice's partials turn and are weighed eight at a time
            const F J = F {} + b.J[allein], Kp = F {} + b.Kp[allein];
            F tl {}, tr {};
            for (int h = 0; h < (zahl + 7) / 8; ++h)
            {
                const F a = drehen(e1.sn[h], e1.cs[h], e1.dr[h], e1.di[h]);
                F w = a;
                if (irgendPartner) w = J * drehen(e1.psn[h], e1.pcs[h], e1.pdr[h], e1.pdi[h]) + Kp * a;
                tl += e1.aL[h] * w;
                tr += e1.aR[h] * w;
            }
            sl = F {} + teilSumme(tl);
            sr = F {} + teilSumme(tr);
        }
        else
        {
            // each lane sums its partials as the lone voice does: partial z into slot z % 8
            F tl[8] {}, tr[8] {};
            for (int h = 0; h < zahl; h += 8)
                for (int j = 0; j < 8 && h + j < zahl; ++j)
                {
                    const int z = h + j;
                    const F a = drehen(tb.sn[z], tb.cs[z], tb.dr[z], tb.di[z]);
                    F w = a;
                    if (irgendPartner)
                    {
                        const F pa = drehen(tb.psn[z], tb.pcs[z], tb.pdr[z], tb.pdi[z]);
                        w = b.partner != 0 ? b.J * pa + b.Kp * a : a;
                    }
                    tl[j] += tb.aL[z] * w;
                    tr[j] += tb.aR[z] * w;
                }
            sl = teilSumme(tl);
            sr = teilSumme(tr);
        }

        // unison copies, noise and the comb lines, lane by lane
        F L {}, R {}, kL {}, kR {};
        {
            F zl = sl, zr = sr;
            if (u > 1)
                for (int q = 0; q < B; ++q)
                {
                    if (!lebt[q]) continue;
                    auto& v = stimmen[(size_t) q];
                    const StimmTakt& tk = v.t;
                    for (int j = 1; j < u; ++j)
                        for (int z = 0; z < tk.zahl; ++z)
                        {
                            const int k = tk.aktiv[z];
                            double& ph = v.unisonPhase[j - 1][k];
                            const float s = schnellSinus(ph) * tk.U[k] * tk.uFaktor;
                            ph += zweiPiD * tk.fk[k] * unisonVerh[j] / 48000.0;
                            if (ph >= zweiPiD) ph -= zweiPiD;
                            zl[q] += s * panL[k] * unisonGL[j];
                            zr[q] += s * panR[k] * unisonGR[j];
                        }
                }
            const I rauscht = lebtM & ((b.stoss > 0.005f) | (b.N > 0.01f));
            U x = b.rausch;
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            b.rausch = rauscht != 0 ? x : b.rausch;
            const F r = (0.16f * b.N + 0.1f * b.stoss) * (__builtin_convertvector((I) x, F) * 4.656612873e-10f);
            const F rausch = rauscht != 0 ? r : F {};
            b.stoss = lebtM != 0 ? b.stoss * 0.9953704f : b.stoss;
            L = lebtM != 0 ? 0.42f * yb + zl + rausch : F {};
            R = lebtM != 0 ? 0.42f * yb + zr - 0.5f * rausch : F {};
        }
        // the comb lines: taps read and sums written lane by lane for the lanes whose comb
        // sounds, the rest as vectors; the other lanes' values go nowhere
        if (irgendKamm)
            for (int c = 0; c < 2; ++c)
            {
                const I i0 = (b.kammSchreib[c] - b.kammD[c]) & 2047, i1 = (i0 - 1) & 2047;
                F p0 {}, p1 {};
                if (kammZahl > B / 2)
                    // most lanes sound: every lane reads (the others the spare line)
                    for (int q = 0; q < B; ++q)
                    {
                        p0[q] = b.kammLinie[c][q][i0[q]];
                        p1[q] = b.kammLinie[c][q][i1[q]];
                    }
                else if (kammZahl == 1)
                {
                    // one comb: its taps go to every lane, as the lone voice's values do
                    const int q = kammListe[0];
                    p0 = F {} + b.kammLinie[c][q][i0[q]];
                    p1 = F {} + b.kammLinie[c][q][i1[q]];
                }
                else
                    for (int j = 0; j < kammZahl; ++j)
                    {
                        const int q = kammListe[j];
                        p0[q] = b.kammLinie[c][q][i0[q]];
                        p1[q] = b.kammLinie[c][q][i1[q]];
                    }
                const F x = p0 * (1.0f - b.kammB[c]) + p1 * b.kammB[c];
                b.kammDaempf[c] = x + (b.kammDaempf[c] - x) * b.kammDmp;
                const F neu = weich((c == 0 ? L : R) + b.kammRueck * b.kammDaempf[c]);
                (c == 0 ? kL : kR) = x;
                if (kammZahl > B / 2)
                    for (int q = 0; q < B; ++q) b.kammLinie[c][q][b.kammSchreib[c][q]] = neu[q];
                else
                    for (int j = 0; j < kammZahl; ++j)
                    {
                        const int q = kammListe[j];
                        b.kammLinie[c][q][b.kammSchreib[c][q]] = neu[q];
                    }
                b.kammSchreib[c] = (b.kammSchreib[c] + 1) & 2047;
            }
        // serial: the comb's mix feeds ring/fold, which feeds the formants; parallel: each
        // stage hears the channel itself
        const I kammAn = b.combW > 0.005f;
        const I parallel = b.parallel != 0;
        const F cw = b.combW;
        const F mL = kammAn ? 0.8f * cw * kL + (1.0f - 0.65f * cw) * L : L;
        const F mR = kammAn ? 0.8f * cw * kR + (1.0f - 0.65f * cw) * R : R;
        const F rL = parallel ? L : mL, rR = parallel ? R : mR;
        F fL = rL, fR = rR;
        if (irgendRing && allein >= 0)
        {
            // the lone voice's four chains side by side, as the lanes below compute them
            const int q = allein;
            F4 s = {rL[q], rL[q], rR[q], rR[q]};
            ketten4(e1.hoch, s);
            const float rg = b.ring[q], fd = b.falt[q];
            if (b.ringAn[q] != 0)
            {
                const F4 tr = {traeger[0][q], traeger[1][q], traeger[0][q], traeger[1][q]};
                s = 1.85f * rg * tr * s + (1.0f - rg) * s;
            }
            if (b.faltAn[q] != 0)
            {
                const float fo = b.farbeO[q], ft = b.faltTrieb[q];
                const F4 off = {fo, fo, -fo, -fo};
                s = 0.68f * fd * (sinusEinfach(ft * s + off) + 0.35f * weich(2.2f * ft * s)) + (1.0f - fd) * s;
            }
            F4 w = __builtin_shufflevector(s, s, 1, 0, 3, 2);
            ketten4(e1.runter, w);
            if (b.ringFalt[q] != 0)
            {
                fL = F {} + 0.5f * (w[0] + w[1]);
                fR = F {} + 0.5f * (w[2] + w[3]);
            }
        }
        else if (irgendRing)
        {
            F x[4] = {rL, rL, rR, rR};
            paarKetten(b.hoch, x);
            // x[0], x[1]: the left sub-samples, x[2], x[3] the right
            const F rg = b.ring, fd = b.falt;
            for (int c = 0; c < 4; ++c)
            {
                F s = x[c];
                s = b.ringAn != 0 ? 1.85f * rg * traeger[c & 1] * s + (1.0f - rg) * s : s;
                const F off = c < 2 ? b.farbeO : -b.farbeO;
                const F g = 0.68f * fd * (sinusEinfach(b.faltTrieb * s + off) + 0.35f * weich(2.2f * b.faltTrieb * s)) + (1.0f - fd) * s;
                x[c] = b.faltAn != 0 ? g : s;
            }
            // down: chain a takes the second sub-sample, chain b the first
            F w[4] = {x[1], x[0], x[3], x[2]};
            paarKetten(b.runter, w);
            const I an = b.ringFalt != 0;
            fL = an ? 0.5f * (w[0] + w[1]) : rL;
            fR = an ? 0.5f * (w[2] + w[3]) : rR;
        }
        const F vL = parallel ? L : fL, vR = parallel ? R : fR;
        F f[2][3] {};
        if (irgendVokal && allein >= 0)
        {
            // the lone voice's six band-passes side by side
            const int q = allein;
            const F bp = bandpass(e1.form, e1.fa, F {vL[q], vL[q], vL[q], vR[q], vR[q], vR[q], 0.0f, 0.0f});
            for (int k = 0; k < 3; ++k)
            {
                f[0][k] = F {} + bp[k];
                f[1][k] = F {} + bp[3 + k];
            }
        }
        else if (irgendVokal)
            for (int k = 0; k < 3; ++k)
            {
                f[0][k] = bandpass(b.form[0][k], b.fa[k], vL);
                f[1][k] = bandpass(b.form[1][k], b.fa[k], vR);
            }
        const F V = b.vokal, vt = b.vokalTrieb;
        const I vokalAn = b.vokalAn != 0;
        const F sL = vokalAn ? (0.95f * f[0][0] + 0.85f * f[0][1] + 0.65f * f[0][2]) * vt * V + (1.0f - 0.72f * V) * vL : vL;
        const F sR = vokalAn ? (0.95f * f[1][0] + 0.78f * f[1][1] + 0.72f * f[1][2]) * vt * V + (1.0f - 0.72f * V) * vR : vR;
        F oL = sL, oR = sR;
        if (irgendParallel)
        {
            const F b0 = b.chord < b.bronze ? b.bronze : b.chord;
            const F b1 = b0 < 0.25f ? F {} + 0.25f : b0;
            F pl = b1 * L, pr = b1 * R, e = b1 * b1;
            pl = kammAn ? pl + cw * kL : pl;
            pr = kammAn ? pr + cw * kR : pr;
            e = kammAn ? e + cw * cw : e;
            const I an = b.ringFalt != 0;
            const F m = b.falt < b.ring ? b.ring : b.falt;
            pl = an ? pl + m * fL : pl;
            pr = an ? pr + m * fR : pr;
            e = an ? e + m * m : e;
            pl = vokalAn ? pl + V * ((0.95f * f[0][0] + 0.85f * f[0][1] + 0.65f * f[0][2]) * vt + 0.28f * L) : pl;
            pr = vokalAn ? pr + V * ((0.95f * f[1][0] + 0.78f * f[1][1] + 0.72f * f[1][2]) * vt + 0.28f * R) : pr;
            e = vokalAn ? e + V * V : e;
            const F en = e < 0.25f ? F {} + 0.25f : e;
            F wurzel {};
            for (int q = 0; q < B; ++q) wurzel[q] = std::sqrt(en[q]);
            const F s = 1.0f / wurzel;
            oL = parallel ? pl * s : sL;
            oR = parallel ? pr * s : sR;
        }
        const F g = b.pegelBasis * huelle;
        const F ausL = (oL + 0.58f * ys) * g, ausR = (oR + 0.58f * ys) * g;
        // the voices' sum in voice order
        float summeL = l[i], summeR = r[i];
        for (int q = 0; q < B; ++q)
            if (lebt[q])
            {
                summeL += ausL[q];
                summeR += ausR[q];
            }
        l[i] = summeL;
        r[i] = summeR;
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
