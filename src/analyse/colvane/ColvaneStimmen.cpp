// The voices' per-sample rendering, the eight voices side by side: voice i is lane i of every
// step, each lane computing what that voice's own loop computes, in the same order and
// precision. Working copies of the voices' states are taken at the start of a piece and
// written back at its end (or when a voice ends inside it). A voice sounding alone renders
// stage by stage instead (ColvaneAllein.cpp).
#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "ColvaneMotor.h"
#include "ColvaneVektoren.h"

namespace colvane
{
namespace
{
using namespace vektor;

// the four chains of a direction's pair: left a, left b, right a, right b
constexpr const float* paarKette[4] = {kettenA, kettenB, kettenA, kettenB};

// Whether any lane of a mask is set.
VYX_INLINE bool irgendeine(I m)
{
    I o = m | __builtin_shufflevector(m, m, 4, 5, 6, 7, 0, 1, 2, 3);
    o |= __builtin_shufflevector(o, o, 2, 3, 0, 1, 6, 7, 4, 5);
    o |= __builtin_shufflevector(o, o, 1, 0, 3, 2, 5, 4, 7, 6);
    return o[0] != 0;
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
    // the samples a voice rendered in this piece move its phases on at the next tick; a state
    // that went non-finite (never expected) ends the voice instead of the engine
    auto abschliessen = [this](ColvaneStimme& v, int gerechnet) {
        v.t.gerechnet += gerechnet;
        const float probe = v.kammL.daempf + v.kammR.daempf + v.regal.ic1 + v.regal.ic2 + v.rueckF[0] + v.rueck2[0]
                            + v.formL[0].ic1 + v.formR[2].ic2 + v.runter.z[5][0] + v.runter.z[5][3] + v.freq;
        if (!std::isfinite(probe)) stimmeZurueck(v);
    };
    // exactly one voice sounding: it renders alone, stage by stage
    {
        int allein = -1, zaehler = 0;
        for (int q = 0; q < B; ++q)
            if (lebt[q]) allein = q, ++zaehler;
        if (zaehler == 1)
        {
            auto& v = stimmen[(size_t) allein];
            abschliessen(v, alleinRechnen(v, l, r, n));
            return;
        }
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
    // the lanes' partials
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
    // the lanes whose comb lines sound; the others' taps would go nowhere
    int kammListe[B], kammZahl = 0;
    for (int q = 0; q < B; ++q)
        if (lebt[q] && kammLauf[q]) kammListe[kammZahl++] = q;
    const int u = unisonZahl;
    int gerechnet[B];
    for (int q = 0; q < B; ++q) gerechnet[q] = n;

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
        {
            // each lane sums its partials as a lone voice does: partial z into slot z % 8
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
                    float a = zl[q], c = zr[q];
                    unisonKopien(stimmen[(size_t) q], a, c);
                    zl[q] = a;
                    zr[q] = c;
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
                    // one comb: its taps go to every lane (the others' go nowhere)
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
if (irgendRing)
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
if (irgendVokal)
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
        abschliessen(v, gerechnet[q]);
    }
}

} // namespace colvane
