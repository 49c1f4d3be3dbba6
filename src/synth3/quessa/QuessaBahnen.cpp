/*
 * Renders several voices side by side, each half of a voice in an array lane of its own, so that
 * one vector step can serve several lanes. laden copies the voices in, rechnen advances the lanes
 * and fills aus with two sub-samples per output sample, and abgeben mixes them to stereo and
 * writes the state back. The calls belong in that order, and the voices must stay in place between
 * them, because their pointers are kept. First halves fill lanes from 0, second halves from
 * versatz, and a lane marked tot gives zeros.
 */
#include "QuessaBahnen.h"

#include <numbers>
#include "QuessaInstrument.h"
#include "modul/VektorKlone.h"
#include "synth3/gemeinsam/Blep.h"

namespace quessa
{
namespace
{
constexpr double zweiPi = 2.0 * std::numbers::pi;

VYX_INLINE double wrap(double p) { return p >= 1.0 ? p - 1.0 : p; }

// sin(2 pi t) for t > -1000: folded into a quarter turn, then an odd polynomial to the
// 11th power (error below 1e-7). The whole turn is taken by trunc, which runs as a vector
// step where a conversion to a 64-bit integer would not; both give the same value.
VYX_INLINE float sinusWende(double t)
{
    // For example, t = 0.7 becomes -0.3, then folds to -0.2, which has the same sine.
    double x = t - (__builtin_trunc(t + 1000.5) - 1000.0);
    x = x > 0.25 ? 0.5 - x : (x < -0.25 ? -0.5 - x : x);
    const double y = zweiPi * x, y2 = y * y;
    return (float) (y * (1.0 + y2 * (-1.0 / 6 + y2 * (1.0 / 120 + y2 * (-1.0 / 5040 + y2 * (1.0 / 362880 - y2 / 39916800.0))))));
}

// sat() written as two plain selects, which the vectoriser takes where nested ones defeat it.
VYX_INLINE float satBahn(float x)
{
    // At 3 the curve gives 3 * 36 / 108 = 1 with slope 0, so the clamp joins it without a corner.
    const float oben = x > 3.0f ? 3.0f : x;
    x = x < -3.0f ? -3.0f : oben;
    return x * (27.0f + x * x) / (27.0f + 9.0f * x * x);
}

// Whether a saw at phase p with increment d is within its step's two-sample residual
// (the band-limited saw then differs from 2 p - 1).
VYX_INLINE int32_t anKante(double p, double d) { return (p > 1.0 - 2.0 * d) | (p < 2.0 * d); }
} // namespace

void QuessaBahnen::haelfteLaden(const QuessaStimme& v, int h, int j)
{
    const QuessaHaelfte& x = v.haelften[h];
    ph1[j] = x.phase1, ph2[j] = x.phase2, phS[j] = x.phaseSub, phT[j] = x.phaseTraeger, phM[j] = x.phaseMod;
    dt1[j] = x.dt1, dt2[j] = x.dt2, dtS[j] = x.dtSub, dtT[j] = x.dtTraeger, dtM[j] = x.dtMod;
    s0[j] = x.leiter[0], s1[j] = x.leiter[1], s2[j] = x.leiter[2], s3[j] = x.leiter[3];
    amp[j] = x.amp, glatt[j] = x.ampGlatt, filt[j] = x.filter, g[j] = x.g, gS[j] = x.gSchritt, reso[j] = x.reso, ausgl[j] = x.ausgleich;
    aAn[j] = x.ampAnstieg, aAb[j] = x.ampAbfall, aFr[j] = x.ampFreigabe;
    fAn[j] = x.filterAnstieg, fAb[j] = x.filterAbfall, fFr[j] = x.filterFreigabe;
    aSt[j] = x.ampStufe, fSt[j] = x.filterStufe;
    rausch[j] = x.rauschen;
    ausPegel[j] = v.ausblendPegel, tineP[j] = v.tinePegel, tineIH[j] = v.tineIndexHuelle, tineI[j] = v.tineIndex;
    tineSt[j] = v.tineStaerke, anschlagP[j] = v.anschlagPegel;
    ausbl[j] = v.ausblenden, zwei[j] = v.haelftenZahl > 1, tot[j] = 0;
}

// Writes back just what rechnen advances per half; increments and coefficients are only read
// there, and voice-wide values return in abgeben.
void QuessaBahnen::haelfteZurueck(QuessaStimme& v, int h, int j) const
{
    QuessaHaelfte& x = v.haelften[h];
    x.phase1 = ph1[j], x.phase2 = ph2[j], x.phaseSub = phS[j], x.phaseTraeger = phT[j], x.phaseMod = phM[j];
    x.leiter[0] = s0[j], x.leiter[1] = s1[j], x.leiter[2] = s2[j], x.leiter[3] = s3[j];
    x.amp = amp[j], x.ampGlatt = glatt[j], x.filter = filt[j], x.g = g[j];
    x.ampStufe = aSt[j], x.filterStufe = fSt[j];
    x.rauschen = rausch[j];
}

void QuessaBahnen::leerLaden(int j)
{
    // A lane without a voice: finite, silent values that keep it so.
    ph1[j] = ph2[j] = phS[j] = phT[j] = phM[j] = 0.5;
    dt1[j] = dt2[j] = dtS[j] = dtT[j] = dtM[j] = 0.01;
    s0[j] = s1[j] = s2[j] = s3[j] = 0.0f;
    amp[j] = glatt[j] = filt[j] = g[j] = gS[j] = reso[j] = 0.0f;
    ausgl[j] = 1.0f;
    aAn[j] = aAb[j] = aFr[j] = fAn[j] = fAb[j] = fFr[j] = 0.0f;
    aSt[j] = fSt[j] = 2;
    // A zero here would keep the xor-shift noise generator at zero for good.
    rausch[j] = 1;
    ausPegel[j] = tineP[j] = tineIH[j] = tineI[j] = tineSt[j] = anschlagP[j] = 0.0f;
    ausbl[j] = zwei[j] = 0;
    tot[j] = 1;
}

void QuessaBahnen::laden(QuessaStimme* const* stimmen, int n)
{
    anzahl = n;
    // Rounds up to whole groups of lanes: if breite were 4, five voices would give 8, and voice 2
    // would hold lanes 2 and 10.
    versatz = (n + breite - 1) / breite * breite;
    bool mitHaelfte2 = false;
    for (int q = 0; q < n; ++q)
    {
        stimme[q] = stimmen[q];
        haelfteLaden(*stimmen[q], 0, q);
        haelfteLaden(*stimmen[q], 1, versatz + q);
        mitHaelfte2 |= stimmen[q]->haelftenZahl > 1;
    }
    for (int q = n; q < versatz; ++q)
    {
        leerLaden(q);
        leerLaden(versatz + q);
    }
    // With no second halves in the batch, the lanes from versatz on are not advanced and their aus
    // values are stale; zwei keeps them out of the life test and the mix.
    bahnZahl = mitHaelfte2 ? 2 * versatz : versatz;
}

// Each output sample advances envelopes and fades once, then runs oscillators, filter and tine
// twice. Nearly all choices per lane are selects or masks, so lanes in different stages share a
// loop; only the repair of saw edges goes lane by lane.
VYX_KLONE void QuessaBahnen::rechnen(const QuessaKlangWerte& w, int n)
{
    const int bahnZahl = this->bahnZahl, versatz = this->versatz;
    const double w1 = w.w1, pw = w.pw, e = w.e, w2 = w.w2, norm1 = w.norm1, norm2 = w.norm2;
    const double subPegel = w.subPegel, rauschPegel = w.rauschPegel;
    const float E = w.E, tiefe = w.tiefe, aSus = w.aSus, fSus = w.fSus, tineFaktor = w.tineFaktor, tineIndexFaktor = w.tineIndexFaktor;
    const bool mitOsc2 = w.mitOsc2;
    for (int i = 0; i < n; ++i)
    {
        // The envelopes of every half, then what each voice shares between its halves.
        for (int j = 0; j < bahnZahl; ++j)
        {
            // Stage 0 climbs by a fixed step, 1 decays towards sustain, 2 falls by a factor. From
            // 0.95 with a step of 0.1, aHoch is 1.05, so the level is cut to 1 and the stage
            // becomes 1.
            const float a = amp[j], aHoch = a + aAn[j];
            const int32_t as = aSt[j], aOben = aHoch >= 1.0f;
            // Every stage's step taken, then the stage's chosen: one select after another.
            const float aAuf = aOben ? 1.0f : aHoch, aHalt = (a - aSus) * aAb[j] + aSus, aAb2 = a * aFr[j];
            const float aSpaet = as == 1 ? aHalt : aAb2;
            const float aNeu = as == 0 ? aAuf : aSpaet;
            const int32_t asNeu = (as == 0) & aOben ? 1 : as;
            amp[j] = aNeu;
            aSt[j] = asNeu;
            const float f = filt[j], fHoch = f + fAn[j], fAus = f * fFr[j];
            const int32_t fs = fSt[j], fOben = fHoch >= 1.0f;
            const float fAuf = fOben ? 1.0f : fHoch, fHalt = (f - fSus) * fAb[j] + fSus, fAb2 = fAus < 1e-9f ? 0.0f : fAus;
            const float fSpaet = fs == 1 ? fHalt : fAb2;
            filt[j] = fs == 0 ? fAuf : fSpaet;
            fSt[j] = (fs == 0) & fOben ? 1 : fs;
            const float gv = glatt[j], gNeu = gv + (aNeu - gv) * 0.08f;
            vorher[j] = gv;
            glatt[j] = gNeu;
            // Attack counts as alive because it starts from 0; afterwards both levels must sink
            // below 1e-4 to end the half, so a decay to a sustain of 0 ends it too.
            lebtH[j] = (asNeu == 0) | (aNeu >= 1e-4f) | (gNeu >= 1e-4f);
        }
        int32_t tineIrgendwo = 0;
        for (int j = 0; j < versatz; ++j)
        {
            const int32_t lebt = lebtH[j] | (zwei[j] & lebtH[versatz + j]);
            // A fade lasts 240 samples, 5 ms at 48 kHz, and ends the voice on reaching 0.
            const float p0 = ausPegel[j], p1 = p0 - 1.0f / 240.0f;
            const float p = ausbl[j] ? p1 : p0;
            const int32_t stirbt = (lebt == 0) | (ausbl[j] & (p1 <= 0.0f));
            ausPegel[j] = p;
            tineP[j] *= tineFaktor;
            tineIH[j] *= tineIndexFaktor;
            const double ix = tineIH[j] * tineI[j];
            const float ta = tineP[j] * tineSt[j] * 0.5f;
            const int32_t mit = ta > 1e-4f;
            // The fade follows a curve with flat ends, so it starts and stops without a corner: p
            // = 1 gives 1, 0.5 gives 0.5 and 0 gives 0.
            const float v = (3.0f - 2.0f * p) * p * p * anschlagP[j];
            // Once set, tot holds for the rest of the block, so a finished voice cannot sound
            // again before abgeben frees it.
            const int32_t t = tot[j] | stirbt;
            index[j] = index[versatz + j] = ix;
            tineA[j] = tineA[versatz + j] = ta;
            mitTine[j] = mitTine[versatz + j] = mit & (t == 0);
            V[j] = V[versatz + j] = v;
            tot[j] = tot[versatz + j] = t;
            tineIrgendwo |= mit & (t == 0);
        }

        for (int m = 1; m <= 2; ++m)
        {
            const int k = 2 * i + m - 1;
            // The saws as plain ramps; the lanes near a step are mended one by one below.
            // Each source is a loop of its own, run only when it sounds.
            int32_t kanten = 0;
            for (int j = 0; j < bahnZahl; ++j)
            {
                const double a = ph1[j], bb = wrap(a + pw), d = dt1[j];
                pa[j] = a;
                pb[j] = bb;
                sa[j] = 2.0 * a - 1.0;
                sb[j] = 2.0 * bb - 1.0;
                // Bits 0 and 1 flag the first oscillator's two saws, bits 2 and 3 the second's; pa
                // to pd keep the phases from before the advance for the repair.
                const int32_t kk = anKante(a, d) | (anKante(bb, d) << 1);
                ph1[j] = wrap(a + d);
                kante[j] = kk;
                kanten |= kk;
            }
            if (mitOsc2)
                for (int j = 0; j < bahnZahl; ++j)
                {
                    const double c = ph2[j], dd = wrap(c + pw), d2 = dt2[j];
                    pc[j] = c;
                    pd[j] = dd;
                    sc[j] = 2.0 * c - 1.0;
                    sd[j] = 2.0 * dd - 1.0;
                    const int32_t kk = kante[j] | (anKante(c, d2) << 2) | (anKante(dd, d2) << 3);
                    ph2[j] = wrap(c + d2);
                    kante[j] = kk;
                    kanten |= kk;
                }
            if (kanten != 0)
                for (int j = 0; j < bahnZahl; ++j)
                {
                    const int32_t kk = kante[j];
                    if (kk == 0) continue;
                    if (kk & 1) sa[j] = vyxquib::blepSaege(pa[j], dt1[j]);
                    if (kk & 2) sb[j] = vyxquib::blepSaege(pb[j], dt1[j]);
                    if (kk & 4) sc[j] = vyxquib::blepSaege(pc[j], dt2[j]);
                    if (kk & 8) sd[j] = vyxquib::blepSaege(pd[j], dt2[j]);
                }
            for (int j = 0; j < bahnZahl; ++j)
            {
                // With w1 = 1 the difference of the two ramps is a pulse: for pw = 0.25, phase 0.3
                // gives -0.4 - 0.1 = -0.5 and phase 0.8 gives 0.6 + 0.9 = 1.5. With w1 = 0 the
                // plain saw remains.
                const double x1 = (sa[j] - w1 * sb[j]) * norm1;
                const double o = (sc[j] - w2 * sd[j]) * norm2;
                // Without the second oscillator sc and sd are not refreshed, so the select drops
                // o; osz2 must then be 0 because it also modulates the cutoff.
                osz2[j] = mitOsc2 ? o : 0.0;
                mix[j] = mitOsc2 ? x1 + e * o : x1;
            }
            if (subPegel > 0.0)
                for (int j = 0; j < bahnZahl; ++j)
                {
                    phS[j] = wrap(phS[j] + dtS[j]);
                    mix[j] += sinusWende(phS[j]) * subPegel;
                }
            if (rauschPegel > 0.0)
                for (int j = 0; j < bahnZahl; ++j)
                {
                    uint32_t r = rausch[j];
                    r ^= r << 13;
                    r ^= r >> 17;
                    r ^= r << 5;
                    rausch[j] = r;
                    mix[j] += (int32_t) r * (1.0 / 2147483648.0) * rauschPegel;
                }
            const bool fm = tiefe > 0.0f;
            for (int j = 0; j < bahnZahl; ++j)
            {
                const float gj = g[j] + gS[j];
                g[j] = gj;
                // The second oscillator scales the cutoff coefficient; the bounds 1e-4 and 1.6
                // keep it positive and limited even when deep modulation would push the factor
                // below 0.
                const float gm = ((float) osz2[j] * tiefe + 1.0f) * gj;
                const float gOben = 1.6f < gm ? 1.6f : gm, gFm = gm < 1e-4f ? 1e-4f : gOben;
            const float G0 = fm ? gFm : gj;
                const float G = G0 / (1.0f + G0), K = 1.0f - G, kk = reso[j];
                const float G2 = G * G, G3 = G2 * G;
                // Solves the feedback loop without a delay: the bracket is what the four stored
                // states alone would put on the output, and the divisor accounts for the input's
                // own way round the loop. For G = K = 0.5 and kk = 4 it is 1.25.
                const float u = ((float) mix[j] * E - kk * (G3 * K * s0[j] + G2 * K * s1[j] + G * K * s2[j] + K * s3[j])) / (1.0f + kk * G2 * G2);
                const float y1 = G * u + K * s0[j];
                const float y2 = G * y1 + K * s1[j];
                const float y3 = G * y2 + K * s2[j];
                const float y4 = G * y3 + K * s3[j];
                s0[j] = 2.0f * y1 - s0[j];
                s1[j] = 2.0f * y2 - s1[j];
                s2[j] = 2.0f * y3 - s2[j];
                s3[j] = 2.0f * y4 - s3[j];
                // Scaling by 1.5 and back leaves small signals nearly unchanged and caps the
                // output at 2/3 before ausgl.
                aus[k][j] = satBahn(1.5f * y4) * (2.0f / 3.0f) * ausgl[j];
            }
            if (tineIrgendwo != 0)
                for (int j = 0; j < bahnZahl; ++j)
                {
                    const double t = wrap(phT[j] + dtT[j]), mo = wrap(phM[j] + dtM[j]);
                    // index is in radians while sinusWende counts turns, hence the division. The
                    // tone joins after the filter, and lanes without it keep their phases.
                    const float ton = sinusWende(t + sinusWende(mo) * index[j] * (1.0 / zweiPi)) * tineA[j];
                    const bool an = mitTine[j] != 0;
                    phT[j] = an ? t : phT[j];
                    phM[j] = an ? mo : phM[j];
                    aus[k][j] = an ? aus[k][j] + ton : aus[k][j];
                }
            const float mf = (float) m;
            for (int j = 0; j < bahnZahl; ++j)
            {
                // Interpolates the level across both sub-samples: going from 0.2 to 0.6 it takes
                // 0.4, then 0.6.
                const float h = (vorher[j] + (glatt[j] - vorher[j]) * mf * 0.5f) * aus[k][j] * V[j];
                aus[k][j] = tot[j] != 0 ? 0.0f : h;
            }
        }
    }
}

void QuessaBahnen::abgeben(float* dl, float* dr, int n, float LL, float LR, float RR, float RL)
{
    // Per sub-sample the voices in slot order, as the one-voice render added them.
    for (int k = 0; k < 2 * n; ++k)
    {
        float l = dl[k], r = dr[k];
        for (int q = 0; q < anzahl; ++q)
        {
            const float a = aus[k][q], b = zwei[q] ? aus[k][versatz + q] : 0.0f;
            l += a * LL + b * LR;
            r += b * RR + a * RL;
        }
        dl[k] = l;
        dr[k] = r;
    }
    for (int q = 0; q < anzahl; ++q)
    {
        QuessaStimme& v = *stimme[q];
        // A finished voice is only marked free; its other fields stay as they were before the
        // block.
        if (tot[q])
        {
            v.aktiv = false;
            continue;
        }
        haelfteZurueck(v, 0, q);
        if (v.haelftenZahl > 1) haelfteZurueck(v, 1, versatz + q);
        // Voice-wide levels advance only in the first lanes, so they are read from q even when
        // there are two halves.
        v.ausblendPegel = ausPegel[q];
        v.tinePegel = tineP[q];
        v.tineIndexHuelle = tineIH[q];
    }
}

} // namespace quessa
