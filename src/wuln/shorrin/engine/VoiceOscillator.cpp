// The oscillator source of a layer's voices side by side, one voice per lane.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>
#include "EngineLayout.h"
#include "LaneMath.h"
#include "Voice.h"

namespace wuln
{
namespace
{
constexpr int B = 8;

using namespace lanes;

// klemme on the vector type: the same choices, lane by lane.
VYX_INLINE Lanes8 klemme8(Lanes8 v, Lanes8 lo, Lanes8 hi)
{
    return v < lo ? lo : (hi < v ? hi : v);
}

// What a wave's lanes take from their steps alone (and the symmetry): made for steps that stay,
// each value as morphWave works it out, and its divisors as factors, so a wave's sub-samples
// multiply where morphWave divides. A modulated step moves the width only near the top of the
// range, so a sub-sample keeps the width's share while the width stays.
using Form = WaveForm;
using Breite = WaveWidth;
// The width of a clamped step d.
VYX_INLINE Lanes8 breiteZu(Lanes8 d, float symmetry)
{
    const Lanes8 d5 = 1.05f * d, unten = 1.0f - d5;
    return klemme8(breit(0.8f * symmetry + 0.1f), d5 < 0.1f ? breit(0.1f) : d5, 0.9f < unten ? breit(0.9f) : unten);
}
VYX_INLINE Breite breite(Lanes8 w)
{
    return {w, 1.0f / w - 1.0f / (1.0f - w), 0.5f / w, 0.5f / (1.0f - w), (1.0f - w) * w};
}
// The form of a clamped step d whose width is b's.
VYX_INLINE Form form(Lanes8 d, const Breite& b)
{
    Form f;
    f.d = d;
    f.w = b.w;
    f.grenze = 1.0f - f.d;
    f.kw = b.kw;
    f.k = b.kw * f.d;
    f.piK = (float) M_PI * f.k;
    f.halbDurchW = b.halbDurchW;
    f.halbDurchRest = b.halbDurchRest;
    f.kehrD = 1.0f / f.d;
    f.zweiDDurchNenner = 2.0f * f.d / b.nenner;
    f.nenner = b.nenner;
    f.wRoh = b.w * phaseRohTurn;
    f.halbDurchWRoh = b.halbDurchW * phaseRohSchritt;
    f.halbDurchRestRoh = b.halbDurchRest * phaseRohSchritt;
    return f;
}
VYX_INLINE Form form(Lanes8 step, float symmetry)
{
    const Lanes8 d = klemme8(step, breit(1e-6f), breit(0.45f));
    return form(d, breite(breiteZu(d, symmetry)));
}

// The pair of shapes each lane's morph blends and its weight: m lies in 0..3, its whole part,
// at most 2, picks the pair.
using Mischung = WaveMix;
VYX_INLINE Mischung mischung(Lanes8 morph)
{
    Mischung x;
    x.m = 3.0f * klemme8(morph, breit(0.0f), breit(1.0f));
    x.j0 = x.m < 1.0f;
    x.j1 = x.m < 2.0f;
    x.j = x.j0 ? breit(0.0f) : (x.j1 ? breit(1.0f) : breit(2.0f));
    return x;
}

// The two shapes each lane blends, before their weights.
struct Formen
{
    Lanes8 x, y;
};

// morphWave for eight lanes, each with its own phase, step and morph: every operation is the
// scalar one's in its order, its divisions products with the form's reciprocals and the sine
// sinDrehung of the lanes' turns (within about 2e-7 of the library's). The shapes the lanes'
// morph blends are made, the sine only when some lane needs it. Paar 0..2: every lane blends
// that pair (the others' terms are not made); 3: the lanes differ. weight: the morph's weight
// within its pair, mi.m - j, and gegen 1 minus it. d: the step in force, the form's own, or (neu, a modulated step)
// one the form's width leaves as it is, whose terms the residuals work out where they need
// them. an: the lanes whose values are kept; the others' are made all the same, but need no
// residuals. kante, kanteOben: a bound of the step a little above it and 1 minus that, for the
// test below; pruefen: whether the test is needed (false: no lane kept comes near the wrap or
// the edge in this call). k: the constants.
// The phase comes as roh, in 2^31 steps a turn (phaseRoh), and kante and kanteOben likewise:
// the wave takes it with its form's factors scaled by 2^-31, the same products to the bit as
// of the phase in turns, without the step that scales it on the way from the feedback.
// welleFormen gives the two shapes each lane blends before their weights (x with gegen, y with
// weight), for callers that weigh them on their own; welle blends them.
template <int Paar, bool Avx>
VYX_INLINE Formen welleFormen(Lanes8 roh, const Form& f, Lanes8 d, Lanes8 kante, Lanes8 kanteOben,
                              const Mischung& mi, Lanes8 weight, Lanes8 gegen, const Mask8& an, bool sinus,
                              bool pruefen, bool neu, const Konstanten& k)
{
    const Lanes8 eins = k.eins, null = k.null;
    const Lanes8 w = f.w;
    const Mask8 vorn = roh < f.wRoh;
    // The warped phase g less a half, u, which the shapes take: the sine's half turn and the
    // triangle's fold are |u|, the saw 2u. Both sides are made and then chosen by their bits:
    // a choice merged into the last step of one side would wait for both sides' whole chains.
    const Lanes8 abWRoh = roh - f.wRoh;
    const Lanes8 uUnten = roh * f.halbDurchWRoh - k.halb, uOben = abWRoh * f.halbDurchRestRoh;
    const Lanes8 u = (Lanes8) (((Mask8) uUnten & vorn) | ((Mask8) uOben & ~vorn)), betragU = betrag(u, k);
    const Mask8 j0 = Paar == 3 ? mi.j0 : (Mask8{} - (Paar == 0)), j1 = Paar == 3 ? mi.j1 : (Mask8{} - (Paar <= 1));
    // Only the terms some lane blends are made.
    const bool mit0 = Paar == 0 || Paar == 3, mit1 = Paar <= 1 || Paar == 3, mit2 = Paar >= 1, mit3 = Paar >= 2;
    const Lanes8 sa = mit0 && sinus ? sinDrehungAcht(u, betragU, k) : null;
    const Lanes8 dreieck = mit1 ? eins - k.vier * betragU : null, saege = mit2 ? k.zwei * u : null,
                 rechteck = mit3 ? (Lanes8) ((Mask8) eins | (((Mask8) vorn & k.vorzeichen) ^ k.vorzeichen)) : null;
    // Step and ramp residuals at the wrap (0) and at the edge (1), zeros away from both. A lane
    // is within a step of the wrap or edge in only a few sub-samples in a hundred at the
    // oversampled rate, so the residuals are made only when some lane kept is (an idle lane's
    // phase stands still, often at the wrap); without them each shape is its plain term, which
    // adding the zeros would leave as it is. The edge phase e = frac(phase + 1 - w) lies within
    // a step of 0 or 1 only where the phase lies within a step of w or of the wrap: the test
    // takes the phase against kante, which leaves room for e's rounding, and e is made only
    // inside.
    Lanes8 f0 = sa, f1 = dreieck, f2 = saege, f3 = rechteck;
    if (pruefen && irgendeineMit<Avx>(an & ((roh < kante) | (roh > kanteOben) | (betrag(abWRoh, k) < kante))))
    {
        const Lanes8 phase = roh * phaseRohSchritt;
        const Lanes8 grenze = neu ? 1.0f - d : f.grenze;
        const Mask8 a0 = phase < d, b0 = phase > grenze;
        Lanes8 e = phase + 1.0f - w;
        e -= e >= 1.0f ? eins : null;   // floor of a value in 0..2
        const Mask8 a1 = e < d, b1 = e > grenze;
        const Lanes8 kehrD = neu ? 1.0f / d : f.kehrD;
        const Lanes8 zweiDDurchNenner = neu ? 2.0f * d / f.nenner : f.zweiDDurchNenner;
        const Lanes8 kd = neu ? f.kw * d : f.k, piK = neu ? (float) M_PI * kd : f.piK;
        const Lanes8 r0 = (a0 ? phase : phase - 1.0f) * kehrD, r1 = (a1 ? e : e - 1.0f) * kehrD;
        const Lanes8 z0 = a0 ? 1.0f - r0 : r0 + 1.0f, z1 = a1 ? 1.0f - r1 : r1 + 1.0f;
        const Lanes8 S0 = a0 ? 2.0f * r0 - r0 * r0 - 1.0f : (b0 ? r0 * r0 + 2.0f * r0 + 1.0f : null);
        const Lanes8 R0 = a0 | b0 ? z0 * z0 * z0 * (1.0f / 6.0f) : null;
        const Lanes8 S1 = a1 ? 2.0f * r1 - r1 * r1 - 1.0f : (b1 ? r1 * r1 + 2.0f * r1 + 1.0f : null);
        const Lanes8 R1 = a1 | b1 ? z1 * z1 * z1 * (1.0f / 6.0f) : null;
        f0 = mit0 ? sa + piK * (R0 + R1) : null;
        f1 = mit1 ? dreieck + (R0 - R1) * zweiDDurchNenner : null;
        f2 = mit2 ? saege - S0 + kd * (R0 - R1) : null;
        f3 = mit3 ? rechteck + S0 - S1 : null;
    }
    return {j0 ? f0 : (j1 ? f1 : f2), j0 ? f1 : (j1 ? f2 : f3)};
}
template <int Paar, bool Avx>
VYX_INLINE Lanes8 welle(Lanes8 roh, const Form& f, Lanes8 d, Lanes8 kante, Lanes8 kanteOben, const Mischung& mi,
                        Lanes8 weight, Lanes8 gegen, const Mask8& an, bool sinus, bool pruefen, bool neu,
                        const Konstanten& k)
{
    const Formen x = welleFormen<Paar, Avx>(roh, f, d, kante, kanteOben, mi, weight, gegen, an, sinus, pruefen, neu, k);
    // the blend as two products, the chain through it one step shorter
    return x.x * gegen + x.y * weight;
}

// Room left above a step for the rounding of the edge phase e in the waves' test (e's two
// sums are off by at most 1.2e-7).
constexpr float kantenRaum = 1e-6f;

// The oversampling factor at a rate.
VYX_INLINE int faktor(double sr)
{
    return sr < 30000 ? 8 : sr < 60000 ? 4 : sr < 120000 ? 2 : 1;
}

// The fold's triangle and its integral (VoiceDsp.h) on the vector type, lane by lane, from the
// fold's place in its period: with a = (x + 1) mod 4 in 0..4 and u = a - 2, the integral is
// u - u |u| / 2 (both of its parabolas in one) and the triangle 1 - |u|, both continuous where
// u wraps from 2 to -2. The floor takes the rest of every input, negative ones too (the fold's
// own steps below make the place from the wave's shapes in the same way).
VYX_INLINE Lanes8 faltenStelle(Lanes8 x, const Konstanten& k)
{
    return (x - k.eins) - k.vier * boden(x * k.viertel + k.viertel);
}
VYX_INLINE Lanes8 foldTriangleLanes(Lanes8 x, const Konstanten& k)
{
    return k.eins - betrag(faltenStelle(x, k), k);
}

// Works out what a half's call takes from its lanes' parameters, the lanes rendering and the
// layer's tone, when one of them changed since the call before (z keeps them).
template <bool Avx>
VYX_INLINE void oszillatorVorbereiten(OscillatorLanes& b, const Mask8& an, const float* p, double sr, int K)
{
    const float e = p[L::toneEnsemble];
    const float ratio = p[L::toneRatio], sym = p[L::toneSymmetry];
    const Lanes8 c = b.step, fmIndex = b.fmIndex, fold = b.fold;
    // What follows from the parameters, the lanes rendering and the tone alone stays from one
    // call to the next while they do, which is most calls: the voices set their parameters a
    // few times a control step at most.
    OscillatorCall& z = b.call;
    if (__builtin_expect(!(irgendeineMit<Avx>((Mask8) (c != z.step) | (Mask8) (b.morph != z.morph) | (Mask8) (fmIndex != z.fmIndex)
                                      | (Mask8) (fold != z.fold) | (an != z.an))
                           || e != z.ensemble || sym != z.symmetry || ratio != z.ratio || sr != z.rate),
                         1))
        return;
    z.step = c;
    z.morph = b.morph;
    z.fmIndex = fmIndex;
    z.fold = fold;
    z.an = an;
    z.ensemble = e;
    z.symmetry = sym;
    z.ratio = ratio;
    z.rate = sr;
    z.feedbackSmoothing = (float) std::min(48000.0 / (K * sr), 1.0);
    // The terms only some lane needs are made when a lane rendering now needs them; the pair
    // of shapes each lane's morph blends (as the wave picks it): one for all, or 3.
    z.mix = mischung(b.morph);
    const Mask8 unter1 = z.mix.j0, unter2 = z.mix.j1;
    z.modulated = irgendeineMit<Avx>(an & (fmIndex != 0.0f));
    const Mask8 falten = an & (fold > 0.0f);
    z.folding = irgendeineMit<Avx>(falten);
    // Every lane rendering folds: their values need no choice between folded and not.
    z.allFold = !irgendeineMit<Avx>(an & ~falten);
    const bool paar0 = irgendeineMit<Avx>(an & unter1), paar1 = irgendeineMit<Avx>(an & ~unter1 & unter2),
               paar2 = irgendeineMit<Avx>(an & ~unter2);
    z.sine = paar0;
    z.pair = paar0 + paar1 + paar2 > 1 ? 3 : paar0 ? 0 : paar1 ? 1 : 2;
    z.weight = z.mix.m - (z.pair == 3 ? z.mix.j : breit((float) z.pair));
    z.weightRest = 1.0f - z.weight;
    const Lanes8 c1 = (1.0f - 0.005f * e) * c, c2 = (1.0f + 0.006f * e) * c;
    if (irgendeineMit<Avx>(c != b.formStep) || sym != b.formSymmetry || e != b.formEnsemble)
    {
        b.formStep = c;
        b.formSymmetry = sym;
        b.formEnsemble = e;
        const Lanes8 d0 = klemme8(c, breit(1e-6f), breit(0.45f));
        b.width = breite(breiteZu(d0, sym));
        b.form[0] = form(d0, b.width);
        if (e > 0.0f)
        {
            b.form[1] = form(c1, sym);
            b.form[2] = form(c2, sym);
        }
    }
    for (int t = 0; t < 3; ++t)
        z.edge[t] = b.form[t].d + kantenRaum;
    z.ensembleReach[0] = (float) (K - 1) * c1;
    z.ensembleReach[1] = (float) (K - 1) * c2;
    // A step d with 1.05 d below 0.1 leaves the width to the symmetry alone (breiteZu's
    // bounds are 0.1 and 0.9 then): while the lanes kept step below that, modulated and not,
    // the width stays without working it out.
    z.narrow = !irgendeineMit<Avx>(an & ~(1.05f * b.form[0].d < 0.1f));
    // Under the modulator the step moves by at most the index's share of it either way (the
    // cosine stays within 1 + 1e-6): while 1.05 times that bound stays below 0.1 in every lane
    // kept, so does every modulated step, and the width stays all the call.
    const Lanes8 fmRand = c + betrag(fmIndex * c * ratio) * (0.9424779f * 1.00001f);
    z.fmNarrow = z.narrow && !irgendeineMit<Avx>(an & ~(1.05f * fmRand < 0.1f));
    // the modulated step's bound, as its clamp bounds it
    z.edge[3] = klemme8(fmRand, breit(1e-6f), breit(0.45f)) + kantenRaum;
    for (int t = 0; t < 4; ++t)
    {
        z.edgeTop[t] = 1.0f - z.edge[t];
        z.edgeRoh[t] = z.edge[t] * phaseRohTurn;
        z.edgeTopRoh[t] = z.edgeTop[t] * phaseRohTurn;
    }
    z.stepFixed = phaseSchritte(c);
    z.ensemble1StepFixed = phaseSchritte(c1);
    z.ensemble2StepFixed = phaseSchritte(c2);
    z.modStep = c * ratio;
    // The modulator's share of the step, and whether it keeps every lane's step within the
    // clamp's bounds all the call (the cosine stays within 1 + 1e-6).
    z.fmHub = 0.9424779f * fmIndex * c * ratio;
    const Lanes8 hubRand = betrag(z.fmHub) * 1.00001f;
    z.fmUnclamped = !irgendeineMit<Avx>(an & ~((c - hubRand > 1e-6f) & (c + hubRand < 0.45f)));
    // the modulator's turn per sub-sample as a sine and cosine, to turn its own on by
    Lanes8 modRest = z.modStep - boden(z.modStep);
    sinCosDrehung(modRest, z.modTurnSin, z.modTurnCos, konstanten());
}

// K sub-samples of the lanes marked in an, the others keeping their state, their waves blending
// the pair Paar (oszillatorVorbereiten's choice). out[channel][sub-sample].
template <int Paar, bool Avx>
VYX_INLINE void oszillatorSchritte(OscillatorLanes& __restrict b, const Mask8& an, const float* p, int K,
                                   Lanes8 (*__restrict out)[8])
{
    const float e = p[L::toneEnsemble];
    const float sym = p[L::toneSymmetry], fb = p[L::toneFeedback];
    const bool ensemble = e > 0.0f;
    const Lanes8 c = b.step, fmIndex = b.fmIndex, fold = b.fold, foldGain = b.foldGain;
    const OscillatorCall& z = b.call;
    const float a = z.feedbackSmoothing;
    const Mischung& mi = z.mix;
    const Lanes8 weight = z.weight, gegen = z.weightRest;
    const bool fm = z.modulated, falten = z.folding, sinus = z.sine, hauptSchmal = z.narrow, fmSchmal = z.fmNarrow;
    const Lanes8 modStep = z.modStep, fmHub = z.fmHub, drehSin = z.modTurnSin, drehCos = z.modTurnCos;
    const bool fmFrei = z.fmUnclamped;
    const Konstanten& k = konstanten();
    // the modulator's and feedback's shares of the phase, in 2^-28 turns
    const Lanes8 fmTiefe = 0.15f * fmIndex * 268435456.0f;
    const float fbTiefe = 0.12f * fb * 268435456.0f, ensembleTiefe = 0.42f * e, bleibt = 1.0f - a;
    // a quarter of the fold's gain, for its place in the fold's period
    const Lanes8 foldViertel = 0.25f * foldGain;
    // The fold takes the main wave's blend with its gain, and a quarter of it with the quarter
    // turn that finds the period, in weights of their own: each from the wave's shapes in one
    // product and one sum, beside the blend instead of after it.
    const Lanes8 gegenFalte = gegen * foldGain, weightFalte = weight * foldGain, gegenViertel = gegen * foldViertel,
                 weightViertel = weight * foldViertel;
    // The feedback's share of the next phase from the feedback before and the new value, each
    // with its weight and the depth together, one product fewer after the new value.
    const float bleibtFb = bleibt * fbTiefe, aFb = a * fbTiefe;

    Lanes8 modPhase = b.modPhase, feedback = b.feedback, foldPrev = b.foldPrev, foldPrevIntegral = b.foldPrevIntegral,
           primed = b.primed;
    Phase64 carrier = b.carrier, ens1 = b.ensemble1, ens2 = b.ensemble2;
    Lanes8 fbAnteil = fbTiefe * feedback;
    // The fold's first sample in a lane: only a voice's first call has one.
    const Mask8 mitFalte = fold > 0.0f, anFalte = an & mitFalte;
    const bool ersteFalte = falten && irgendeineMit<Avx>(anFalte & (primed == 0.0f));
    // The ensemble waves' steps stay all the call: from their first phase a wave's lanes move on
    // by at most its reach, so the call tests once whether any lane kept comes within a step of
    // its wrap or edge on the way, each sub-sample only when one does.
    bool pruefen1 = false, pruefen2 = false;
    if (ensemble)
    {
        const Phase64* phasen[2] = {&ens1, &ens2};
        bool* pruefen[2] = {&pruefen1, &pruefen2};
        for (int t = 0; t < 2; ++t)
        {
            const Lanes8 p0 = phaseWert(phaseOben(*phasen[t])), raum = z.edge[t + 1] + kantenRaum;
            const Lanes8 oben = p0 + z.ensembleReach[t] + raum, w = b.form[t + 1].w;
            *pruefen[t] = irgendeineMit<Avx>(an & ((p0 < raum) | (oben > 1.0f) | ((w > p0 - raum) & (w < oben))));
        }
    }
    // A modulated main wave takes the form of its step's width with the modulated step, while
    // the width stays; a form of its own otherwise.
    Form fmForm;
    const Lanes8 hauptKante = z.edgeRoh[fm ? 3 : 0], hauptKanteOben = z.edgeTopRoh[fm ? 3 : 0];
    // With no index anywhere the modulator's terms are zeros, which change no sum.
    Lanes8 su = {}, cu = {};
    for (int i = 0; i < K; ++i)
    {
        modPhase += modStep;
        modPhase -= boden(modPhase);
        Lanes8 dFm = {};
        bool anders = false;
        if (fm)
        {
            // The modulator's sine and cosine: the first sub-sample's of its phase (in 0..1),
            // the others turned on from them by its step (within about 1e-7 over a call).
            if (i == 0)
            {
                if (irgendeineMit<Avx>((Mask8) modPhase != b.modFirstKey))
                    sinCosDrehung(modPhase, su, cu, k);
                else
                {
                    su = b.modFirstSin;
                    cu = b.modFirstCos;
                }
            }
            else
            {
                const Lanes8 s1 = su * drehCos + cu * drehSin, c1 = cu * drehCos - su * drehSin;
                su = s1;
                cu = c1;
            }
            dFm = c + cu * fmHub;
            if (!fmFrei)
                dFm = klemme8(dFm, breit(1e-6f), breit(0.45f));
            const bool bleibt = fmSchmal || (hauptSchmal && !irgendeineMit<Avx>(an & ~(1.05f * dFm < 0.1f)));
            if (__builtin_expect(!bleibt, 0))
            {
                const Lanes8 wFm = breiteZu(dFm, sym);
                anders = irgendeineMit<Avx>(wFm != b.width.w);
                if (anders)
                    fmForm = form(dFm, breite(wFm));
            }
        }
        // The phase sum in fixed point: the carrier's and the modulator's shares, then the
        // feedback's, the one that follows from the sub-sample before.
        const Phase8 ohneFb = phaseOben(carrier) + phaseAnteil(fmTiefe * su);
        carrier = carrier + z.stepFixed;
        const Lanes8 phase = phaseRoh(ohneFb + phaseAnteil(fbAnteil));
        const Formen formen = welleFormen<Paar, Avx>(phase, anders ? fmForm : b.form[0], fm ? dFm : b.form[0].d,
                                                     hauptKante, hauptKanteOben, mi, weight, gegen, an, sinus, true,
                                                     fm, k);
        Lanes8 w = formen.x * gegen + formen.y * weight;
        Lanes8 w1 = {}, w2 = {};
        if (ensemble)
        {
            w1 = welle<Paar, Avx>(phaseRoh(phaseOben(ens1)), b.form[1], b.form[1].d, z.edgeRoh[1], z.edgeTopRoh[1], mi,
                             weight, gegen, an, sinus, pruefen1, false, k);
            w2 = welle<Paar, Avx>(phaseRoh(phaseOben(ens2)), b.form[2], b.form[2].d, z.edgeRoh[2], z.edgeTopRoh[2], mi,
                             weight, gegen, an, sinus, pruefen2, false, k);
            ens1 = ens1 + z.ensemble1StepFixed;
            ens2 = ens2 + z.ensemble2StepFixed;
        }
        // The anti-aliased fold of each lane whose fold is on; the integral at the previous input
        // is kept from its own sample. The wave stays within a few units (its corrections are
        // bounded by the clamped step) and the fold gain is at most 5: rest4's fallback for inputs
        // beyond 2^23 is never needed.
        if (falten)
        {
            const Lanes8 s = formen.x * gegenFalte + formen.y * weightFalte;
            // The integral u - u |u| / 2 at the place u takes half the place from a chain of its
            // own (each step there half of the place's, the same to the bit), and the quotient
            // the difference of the integrals times the reciprocal of the inputs', which is made
            // beside the integral.
            const Lanes8 periode = boden(formen.x * gegenViertel + (formen.y * weightViertel + k.viertel));
            const Lanes8 stelle = (s - k.eins) - k.vier * periode;
            const Lanes8 halbeStelle = (s * k.halb - k.halb) - k.zwei * periode;
            const Lanes8 kurve = halbeStelle * betrag(stelle, k);
            const Lanes8 F = stelle - kurve;
            const Lanes8 q = ((stelle - foldPrevIntegral) - kurve) * (k.eins / (s - foldPrev));
            // The triangles only when a lane folding now starts or its input hardly moves, which is
            // seldom; the other lanes' values are not kept.
            const Mask8 weit = betrag(s - foldPrev, k) > 0.0001f;
            Lanes8 y = q;
            if (__builtin_expect(ersteFalte, 0))
            {
                const Mask8 erst = primed == 0.0f;
                if (irgendeineMit<Avx>(anFalte & (erst | ~weit)))
                    y = erst ? foldTriangleLanes(s, k) : (weit ? q : foldTriangleLanes((s + foldPrev) * k.halb, k));
                primed = mitFalte ? breit(1.0f) : primed;
            }
            else if (irgendeineMit<Avx>(anFalte & ~weit))
                y = weit ? q : foldTriangleLanes((s + foldPrev) * k.halb, k);
            if (z.allFold)
            {
                w = y;
                foldPrev = s;
                foldPrevIntegral = F;
            }
            else
            {
                w = mitFalte ? y : w;
                foldPrev = mitFalte ? s : foldPrev;
                foldPrevIntegral = mitFalte ? F : foldPrevIntegral;
            }
        }
        fbAnteil = feedback * bleibtFb + w * aFb;
        feedback = feedback * bleibt + w * a;
        Lanes8 o0 = w, o1 = w;
        if (ensemble)
        {
            o0 = w + ensembleTiefe * (w1 - w);
            o1 = w + ensembleTiefe * (w2 - w);
        }
        out[0][i] = o0;
        out[1][i] = o1;
    }
    // The next call's first modulator sine and cosine, from the phase this one leaves, while the
    // chain of this call's last sub-samples still runs: the next call starts its chain without
    // waiting for them.
    if (fm)
    {
        Lanes8 naechste = (an ? modPhase : b.modPhase) + modStep;
        naechste -= boden(naechste);
        sinCosDrehung(naechste, b.modFirstSin, b.modFirstCos, k);
        b.modFirstKey = (Mask8) naechste;
    }
    // A half whose every lane renders (the most common call with many voices) keeps all of it.
    if (!irgendeineMit<Avx>(~an))
    {
        b.modPhase = modPhase;
        b.feedback = feedback;
        b.foldPrev = foldPrev;
        b.foldPrevIntegral = foldPrevIntegral;
        b.primed = primed;
        b.carrier = carrier;
        b.ensemble1 = ens1;
        b.ensemble2 = ens2;
        return;
    }
    b.modPhase = an ? modPhase : b.modPhase;
    b.feedback = an ? feedback : b.feedback;
    b.foldPrev = an ? foldPrev : b.foldPrev;
    b.foldPrevIntegral = an ? foldPrevIntegral : b.foldPrevIntegral;
    b.primed = an ? primed : b.primed;
    b.carrier = waehle(an, carrier, b.carrier);
    b.ensemble1 = waehle(an, ens1, b.ensemble1);
    b.ensemble2 = waehle(an, ens2, b.ensemble2);
}

// K sub-samples of a half's lanes marked in an: the call's set-up, then the loop built for the
// pair of shapes its lanes blend.
template <bool Avx>
VYX_INLINE void oszillatorLaufMit(OscillatorLanes& b, const Mask8& an, const float* p, double sr, int K,
                                  Lanes8 (*out)[8])
{
    oszillatorVorbereiten<Avx>(b, an, p, sr, K);
    switch (b.call.pair)
    {
        case 0: oszillatorSchritte<0, Avx>(b, an, p, K, out); break;
        case 1: oszillatorSchritte<1, Avx>(b, an, p, K, out); break;
        case 2: oszillatorSchritte<2, Avx>(b, an, p, K, out); break;
        default: oszillatorSchritte<3, Avx>(b, an, p, K, out); break;
    }
}

// Out of line, built for each instruction set as VYX_KLONE builds its functions, but with the
// lanes' tests as one vector test where the machine has AVX; the machine's is picked at start.
using OszillatorLauf = void (*)(OscillatorLanes&, const Mask8&, const float*, double, int, Lanes8 (*)[8]);
__attribute__((noinline)) void oszillatorLaufBasis(OscillatorLanes& b, const Mask8& an, const float* p, double sr,
                                                   int K, Lanes8 (*out)[8])
{
    oszillatorLaufMit<false>(b, an, p, sr, K, out);
}
#if defined(__GNUC__) && defined(__x86_64__) && !defined(__clang__)
__attribute__((target("arch=x86-64-v4"), noinline)) void oszillatorLaufV4(OscillatorLanes& b, const Mask8& an,
                                                                           const float* p, double sr, int K,
                                                                           Lanes8 (*out)[8])
{
    oszillatorLaufMit<true>(b, an, p, sr, K, out);
}
__attribute__((target("arch=x86-64-v3"), noinline)) void oszillatorLaufV3(OscillatorLanes& b, const Mask8& an,
                                                                           const float* p, double sr, int K,
                                                                           Lanes8 (*out)[8])
{
    oszillatorLaufMit<true>(b, an, p, sr, K, out);
}
const OszillatorLauf oszillatorLauf = []
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("x86-64-v4")   ? oszillatorLaufV4
           : __builtin_cpu_supports("x86-64-v3") ? oszillatorLaufV3
                                                 : oszillatorLaufBasis;
}();
#else
const OszillatorLauf oszillatorLauf = oszillatorLaufBasis;
#endif

} // namespace

void Voice::writeOscillatorParameters(OscillatorLanes& o, int j) const
{
    o.step[j] = (float) (frequency / (outputRate * faktor(outputRate)));
    o.morph[j] = morph;
    o.fmIndex[j] = fmIndex;
    o.fold[j] = fold;
    o.foldGain[j] = 4.0f * fold + 1.0f;
}

void Voice::writeOscillatorState(OscillatorLanes& o, int j) const
{
    o.modPhase[j] = modPhase;
    o.feedback[j] = feedback;
    o.foldPrev[j] = foldPrev;
    o.foldPrevIntegral[j] = foldPrevIntegral;
    o.primed[j] = foldPrimed ? 1.0f : 0.0f;
    o.carrier[j] = carrierPhase;
    o.ensemble1[j] = ensemblePhase1;
    o.ensemble2[j] = ensemblePhase2;
}

void Voice::readOscillatorState(const OscillatorLanes& o, int j)
{
    modPhase = o.modPhase[j];
    feedback = o.feedback[j];
    foldPrev = o.foldPrev[j];
    foldPrevIntegral = o.foldPrevIntegral[j];
    foldPrimed = o.primed[j] != 0.0f ? 1 : 0;
    carrierPhase = o.carrier[j];
    ensemblePhase1 = o.ensemble1[j];
    ensemblePhase2 = o.ensemble2[j];
}

void Voice::writeSourceLanes(bool state) const
{
    if (laneSources == nullptr)
        return;
    const int h = slot >> 3, j = slot & 7;
    if (sourceKind == 0)
    {
        writeOscillatorParameters(laneSources->oscillator[h], j);
        if (state)
            writeOscillatorState(laneSources->oscillator[h], j);
    }
    else if (sourceKind == 2)
    {
        writeRecoilParameters(laneSources->recoil[h], j);
        if (state)
            writeRecoilState(laneSources->recoil[h], j);
    }
}

// Built for several instruction sets: the lane loops run as vector steps where the machine
// has them.
VYX_KLONE void Voice::oscillatorLanes(Voice* const* v, int n, uint32_t slotBits, const float* p, float* outL,
                                      float* outR)
{
    // The oversampling factor as a constant: each rate's sub-sample loop and decimator chain
    // are built on their own, without the others' index sums and tests every call.
    const double sr = v[0]->outputRate;
    auto lauf = [&](auto faktorK) __attribute__((always_inline))
    {
        constexpr int K = decltype(faktorK)::value;
        LayerSources* quellen = v[0]->laneSources;
        LayerDecimators* d = v[0]->laneDecimators;
        if (quellen == nullptr || d == nullptr)
        {
            // Voices of their own: their states and steps in lanes for this call, and back.
            OscillatorLanes o;
            Mask8 an = {};
            for (int j = 0; j < n; ++j)
            {
                v[j]->writeOscillatorParameters(o, j);
                v[j]->writeOscillatorState(o, j);
                an[j] = -1;
            }
            Lanes8 x[2][8];
            oszillatorLauf(o, an, p, sr, K, x);
            for (int j = 0; j < n; ++j)
            {
                v[j]->readOscillatorState(o, j);
                float y[2][8];
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < K; ++i)
                        y[ch][i] = x[ch][i][j];
                const int aus = slotBits != 0 ? v[j]->slot : j;
                v[j]->oscillatorDecimate(y, K, outL[aus], outR[aus]);
            }
            return;
        }
        // The layer's lanes: each half of the slots holding some of these voices runs and decimates
        // side by side, its other slots keeping their states and histories.
        uint32_t belegt[2] = {slotBits & 0xffu, slotBits >> 8};
        if (slotBits == 0)
            lanes::haelften(v, n, belegt);
        // each half's outputs by channel and lane, handed to the voices in one pass at the end
        alignas(32) float aus[2][2][8];
        for (int h = 0; h < 2; ++h)
        {
            if (belegt[h] == 0)
                continue;
            const Mask8 an = lanes::bahnenAus(belegt[h]);
            Lanes8 x[2][8];
            oszillatorLauf(quellen->oscillator[h], an, p, sr, K, x);
            LayerDecimators::Oscillator& o = d->oscillator[h];
            const uint32_t t = d->clock;
            Lanes8 e[2];
            // The chain of each channel; with every lane of the half on, without the choices of
            // the lanes that keep their histories.
            auto dezimieren = [&](auto alleK) __attribute__((always_inline))
            {
                constexpr bool A = decltype(alleK)::value;
                for (int ch = 0; ch < 2; ++ch)
                {
                    const Lanes8* s = x[ch];
                    if constexpr (K == 8)
                    {
                        Lanes8 m[4], q[2];
                        for (int i = 0; i < 4; ++i)
                            o.a[ch].template process<A>(4 * t + (uint32_t) i, s[2 * i], s[2 * i + 1], an, m[i]);
                        for (int i = 0; i < 2; ++i)
                            o.b[ch].template process<A>(2 * t + (uint32_t) i, m[2 * i], m[2 * i + 1], an, q[i]);
                        o.lang[ch].template process<A>(t, q[0], q[1], an, e[ch]);
                    }
                    else if constexpr (K == 4)
                    {
                        Lanes8 m[2];
                        for (int i = 0; i < 2; ++i)
                            o.a[ch].template process<A>(2 * t + (uint32_t) i, s[2 * i], s[2 * i + 1], an, m[i]);
                        o.lang[ch].template process<A>(t, m[0], m[1], an, e[ch]);
                    }
                    else if constexpr (K == 2)
                        o.lang[ch].template process<A>(t, s[0], s[1], an, e[ch]);
                    else
                        e[ch] = s[0];
                }
            };
            if (belegt[h] == 0xffu)
                dezimieren(std::true_type{});
            else
                dezimieren(std::false_type{});
            if (slotBits != 0)
            {
                // Into the half's slots as they stand, the lanes of others as they were.
                float* ziel[2] = {outL + 8 * h, outR + 8 * h};
                for (int ch = 0; ch < 2; ++ch)
                {
                    const Lanes8 neu = an ? e[ch] : lanes::laden(ziel[ch]);
                    std::memcpy(ziel[ch], &neu, sizeof neu);
                }
                continue;
            }
            std::memcpy(aus[h][0], &e[0], sizeof e[0]);
            std::memcpy(aus[h][1], &e[1], sizeof e[1]);
        }
        if (slotBits != 0)
        {
            if (K == 2)
                for (int j = 0; j < n; ++j)
                {
                    const int s = v[j]->slot;
                    outL[s] = v[j]->alignDelay(0, outL[s], 16);
                    outR[s] = v[j]->alignDelay(1, outR[s], 16);
                }
            return;
        }
        for (int j = 0; j < n; ++j)
        {
            const int s = v[j]->slot;
            const float l = aus[s >> 3][0][s & 7], r = aus[s >> 3][1][s & 7];
            outL[j] = K == 2 ? v[j]->alignDelay(0, l, 16) : l;
            outR[j] = K == 2 ? v[j]->alignDelay(1, r, 16) : r;
        }
    };
    switch (faktor(sr))
    {
        case 8: lauf(std::integral_constant<int, 8>{}); break;
        case 4: lauf(std::integral_constant<int, 4>{}); break;
        case 2: lauf(std::integral_constant<int, 2>{}); break;
        default: lauf(std::integral_constant<int, 1>{}); break;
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
