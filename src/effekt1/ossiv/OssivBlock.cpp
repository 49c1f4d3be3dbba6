/*
 * Runs the effect one sample at a time: four voices of decaying, rotating partials are excited by
 * the input, and their sum is saturated and mixed with the dry signal. A call of schritt smooths
 * the controls, turns onsets or beat positions into a scale-step offset per voice, then rotates
 * the partials. On one call in 16 it also runs koeffizienten, which turns offset, glide and
 * envelope into rotation, decay and gain. Envelope, low-partial sum and voice outputs are kept as
 * state and act on later samples. The timing constants assume 48000 samples per second.
 */
#include "OssivBlock.h"

#include <algorithm>
#include <cmath>
#include "modul/Naeherung.h"
#include "modul/VektorKlone.h"

namespace vyxquib
{
namespace
{
constexpr double zweiPi = 6.283185307179586;
const double glattU = 1.0 - std::exp(-1.0 / 240.0);    // 5 ms
const double huelleAbK = 1.0 - std::exp(-1.0 / 3840.0);
const double tiefA = 1.0 - std::exp(-0.015707963267948963);   // 120 Hz
// Onset follower rates: 0.5 ms / 12 ms attack and release fast, 45 / 90 ms slow.
const double schnellAnK = 1.0 - std::exp(-1.0 / 24.0);
const double schnellAbK = 1.0 - std::exp(-1.0 / 576.0);
const double langsamAnK = 1.0 - std::exp(-1.0 / 2160.0);
const double langsamAbK = 1.0 - std::exp(-1.0 / 4320.0);

// Built for AVX2 and plain x86-64, the partial loops take four partials a step; an AVX-512
// build measured slower here (16 partials a voice fill its registers only twice).
#define OSSIV_KLONE VYX_KLONE_FUER("arch=x86-64-v3", "default")

inline double klemme(double v, double lo, double hi) { return v < lo ? lo : (v > hi ? hi : v); }
// Floored modulo, so a negative x also lands in 0 up to n: fmodFloor(-1, 5) gives 4. The divisor
// must not be zero; callers pass l + 1 or 2 * l with l at least 1.
inline double fmodFloor(double x, double n) { return x - std::floor(x / n) * n; }
// Flushes tiny values to exact zero, so a fading feedback state does not linger in slow denormal
// numbers.
inline double spuele(double v) { return std::fabs(v) < 1e-18 ? 0.0 : v; }

// Gives the position that the first trigger after a start will play. With e = -1 and l = 4, mode 0
// wraps to 4, mode 1 gives 7 on a cycle of 8 (folded back to 1 when played), and mode 2 starts at
// the top, 4. In mode 2 a positive step larger than l starts at 0.
double erstePosition(double e, double l, int modus)
{
    if (e == 0) return 0;
    if (modus == 0) return fmodFloor(e, l + 1);
    if (modus == 1) return fmodFloor(e, 2 * l);
    if (e < 0) return l;
    return e > l ? 0 : e;
}
} // namespace

OssivBlock::OssivBlock()
{
    for (int j = 0; j < 64; ++j)
    {
        // These are the keys of the per-partial caches; koeffizienten recomputes a cached result
        // when its key differs from the current value.
        merkT[j] = merkF[j] = merkR[j] = merkNeigung[j] = nie;
        merkW[j] = merkWinkel[j] = merkCos[j] = merkSin[j] = merkKipp[j] = 0;
    }
    anfangswerte();
}

// Resets the running state but leaves the value-keyed coefficient caches alone, since they stay
// valid. With zaehler at 0 the next schritt runs a coefficient tick, and with erstesGesehen at 0
// it restarts the accent counters.
void OssivBlock::anfangswerte()
{
    gMix = 0.5; gGain = 1; gBody = 0.3; gSpread = 0.5; gTone = 0.5; gBeef = 0; gXmod = 0;
    gPegel[0] = 1; gPegel[1] = gPegel[2] = gPegel[3] = 0;
    zaehler = 0;
    schnell = langsam = sperre = 0;
    scharf = 1;
    erstesGesehen = vorLaeuft = freiPos = vorIndex = vorPos = vorTrig = vorSchalt = 0;
    for (auto& v : stimme)
    {
        v.schrittKopie = v.vorSchrittKopie = v.cur = v.acc = v.gleitCent = 0;
        v.huelle = v.vorAusgang = v.tiefAusgang = v.energie = 0;
        v.norm = std::sqrt(1e-9);
    }
    for (int i = 0; i < 64; ++i) c[i] = s[i] = g[i] = winkel[i] = x[i] = y[i] = 0;
    // The coefficients were just zeroed, so the voice must not be taken for unchanged, or
    // koeffizienten would skip it and leave it silent.
    for (auto& m : stimmMerker) m.faktor = nie;
    tonY = hist1 = hist2 = 0;
    summeVor = lp1L = lp2L = lp1R = lp2R = vVor = wdVor = 0;
    // The smoothed controls lie in 0..1, so -1 matches none of them and the next schritt fills
    // these caches.
    cacheTone = cacheSpread = cacheMix = -1;
}

// Jumps the smoothed controls to their targets with the same clamps as schritt, skipping the ramp
// from the old values.
void OssivBlock::glaettungAufZiel()
{
    gMix = klemme(mix, 0, 1);
    gGain = gain;
    gBody = klemme(body, 0, 1);
    gSpread = klemme(spread, 0, 1);
    gTone = klemme(tone, 0, 1);
    gBeef = klemme(beef, 0, 1);
    gXmod = klemme(xmod, 0, 1);
    for (int v = 0; v < 4; ++v) gPegel[v] = klemme(stimme[v].pegel, 0, 2);
}

void OssivBlock::koeffizienten()
{
    // schritt decrements this right after the call, so the next tick comes exactly 16 samples
    // later.
    zaehler = 16;
    const double bend = klemme(gong_bend, 0, 1);
    const double dauer = decay * 0.001 * 48000.0;
    if (point != merkPoint)
    {
        merkPoint = point;
        // At point 0.5 this is near zero for k = 1, 3, 5 and so on. The 0.25 floor in the gain
        // below keeps those partials audible.
        for (int k = 0; k < teiltoene; ++k) pick[k] = std::sin(point * 3.14159265 * (k + 1));
    }
    for (int v = 0; v < 4; ++v)
    {
        OssivStimme& st = stimme[v];
        double intervall = 0;
        if (st.schrittKopie != 0)
        {
            // Both steps are clamped to the 32 table entries, so an offset beyond the top holds
            // the highest pitch. The difference is in cents; with a step of 0 the target is 0 and
            // the voice glides back to its base pitch.
            const int oben = (int) klemme(std::floor(st.stufe + st.cur), 0, 31);
            const int basis = (int) klemme(std::floor(st.stufe), 0, 31);
            intervall = stufenHoehe[oben] - stufenHoehe[basis];
        }
        st.gleitCent += (intervall - st.gleitCent) * gleitK;
        // Louder voices bend upward by at most about 100 cents: an envelope of 0.25 at full bend
        // gives tanh(1), roughly 76 cents.
        const double b = Naeherung::exp2(Naeherung::tanh(4.0 * st.huelle) * bend * 100.0 / 1200.0);
        const double faktor = st.hz * Naeherung::exp2(st.gleitCent / 1200.0) * b;
        // A voice whose inputs all stand keeps its coefficients, energy and norm as they are.
        StimmMerker& mv = stimmMerker[v];
        bool gleich = faktor == mv.faktor && dauer == mv.dauer && damp == mv.damp && point == mv.point
                   && st.daempfungsFaktor == mv.daempfungsFaktor && st.neigung == mv.neigung;
        for (int k = 0; k < teiltoene; ++k) gleich = gleich && st.verhaeltnis[k] == mv.verhaeltnis[k];
        if (gleich) continue;
        mv.faktor = faktor;
        mv.dauer = dauer;
        mv.damp = damp;
        mv.point = point;
        mv.daempfungsFaktor = st.daempfungsFaktor;
        mv.neigung = st.neigung;
        for (int k = 0; k < teiltoene; ++k) mv.verhaeltnis[k] = st.verhaeltnis[k];
        st.energie = 0;
        for (int k = 0; k < teiltoene; ++k)
        {
            const int j = v * teiltoene + k;
            const double r = st.verhaeltnis[k];
            const double fk = faktor * r;
            if (fk > 10.0 && fk < 21600.0)
            {
                // Transcendentals only for values that moved; the cache is keyed by the value.
                const double t = dauer / (std::sqrt(std::max(r - 1.0, 0.0)) * st.daempfungsFaktor * damp * 6.0 + 1.0);
                // t is the time in samples for a 60 dB decay, as -6.907755 is ln(0.001). The root,
                // r = 1, rings for the full dauer; with both damping factors at 1, r = 2 divides
                // it by 7, so 24000 samples become about 3429.
                if (t != merkT[j])
                {
                    merkT[j] = t;
                    merkW[j] = Naeherung::expNegativ(-6.907755 / std::max(1.0, t));
                }
                if (fk != merkF[j])
                {
                    merkF[j] = fk;
                    // The gong bend moves every partial at every tick: no library trigonometry here.
                    const double turns = fk / 48000.0;
                    merkWinkel[j] = fk * zweiPi / 48000.0;
                    merkCos[j] = Naeherung::sinZweiPi(turns + 0.25);
                    merkSin[j] = Naeherung::sinZweiPi(turns);
                }
                if (r != merkR[j] || st.neigung != merkNeigung[j])
                {
                    merkR[j] = r;
                    merkNeigung[j] = st.neigung;
                    merkKipp[j] = std::pow(r, -st.neigung);
                }
                const double w = merkW[j];
                winkel[j] = merkWinkel[j];
                // The rotation is scaled by w, which is below 1, so the partial shrinks a little
                // on each sample.
                c[j] = w * merkCos[j];
                s[j] = w * merkSin[j];
                const double gk = (0.25 + 0.75 * std::fabs(pick[k])) * (1.0 - w) * 4.0 / (1.0 + 0.08 * k) * merkKipp[j];
                // The squared gain times the geometric series of w * w estimates the partial's
                // ringing energy. The root of the sum becomes the norm that schritt divides by,
                // evening out voices with different decay or tuning.
                st.energie += 2.0 * gk * gk / std::max(1e-12, 1.0 - w * w);
                // Input enters x but the output is read from y, which receives it scaled by s.
                // Dividing by s here makes the first response gk at any pitch.
                g[j] = gk / std::max(1e-9, s[j]);
            }
            else
            {
                c[j] = s[j] = g[j] = winkel[j] = 0;
                // Clearing the state as well lets a partial that returns to the range start from
                // silence instead of an old value.
                x[j] = y[j] = 0;
            }
        }
        st.norm = std::sqrt(std::max(st.energie, 1e-9));
    }
}

// The accent counters run before koeffizienten, so a step taken on a tick sample reaches the pitch
// in that same tick.
OSSIV_KLONE void OssivBlock::schritt(double links, double rechts, double schlagBruchteil, double ausgang[2])
{
    // 1. Control smoothing.
    gMix += (klemme(mix, 0, 1) - gMix) * glattU;
    gBody += (klemme(body, 0, 1) - gBody) * glattU;
    gSpread += (klemme(spread, 0, 1) - gSpread) * glattU;
    gTone += (klemme(tone, 0, 1) - gTone) * glattU;
    gBeef += (klemme(beef, 0, 1) - gBeef) * glattU;
    gXmod += (klemme(xmod, 0, 1) - gXmod) * glattU;
    gGain += (gain - gGain) * glattU;
    for (int v = 0; v < 4; ++v) gPegel[v] += (klemme(stimme[v].pegel, 0, 2) - gPegel[v]) * glattU;

    // 2. Coefficient tick.
    const bool tick16 = zaehler <= 0;
    if (tick16)
    {
        schnellAn = schnellAnK;
        schnellAb = schnellAbK;
        langsamAn = langsamAnK;
        langsamAb = langsamAbK;
        // Sensitivity and glide rarely move: their power and exponential only when they do.
        if (acc_sens != merkSens)
        {
            merkSens = acc_sens;
            // Higher sensitivity lowers the required ratio: 50 gives 10^(6/20), about 2.0, and 100
            // gives about 1.12. The re-arm level sits below it, about 1.45 for 2.0, so a ratio
            // hovering at the threshold does not retrigger.
            schwelle = std::pow(10.0, (11.0 - 0.1 * klemme(acc_sens, 0, 100)) / 20.0);
            wiederScharf = 1.0 + 0.45 * (schwelle - 1.0);
        }
        huelleAn = glattU;
        huelleAb = huelleAbK;
        if (acc_glide != merkGlide)
        {
            merkGlide = acc_glide;
            // The glide is applied once per 16 samples, hence the 16. The floor avoids a division
            // by zero and makes a glide of 0 practically immediate.
            gleitK = 1.0 - std::exp(-16.0 / (std::max(acc_glide, 0.01) * 0.001 * 48000.0));
        }
        for (auto& st : stimme) st.schrittKopie = st.akzentSchritt;
    }

    // 3. Beat fraction.
    double f = schlagBruchteil;
    // NaN or negative fractions count as 0, and the cap keeps the position from reaching the next
    // beat before ganzerSchlag does.
    if (std::isnan(f) || f < 0) f = 0;
    else f = std::min(f, 0.999999);

    // 4. Onset detector.
    const double a = std::max(std::fabs(links), std::fabs(rechts));
    schnell += (a - schnell) * (a > schnell ? schnellAn : schnellAb);
    langsam += (a - langsam) * (a > langsam ? langsamAn : langsamAb);
    sperre = std::max(0.0, sperre - 1.0);
    const double verh = schnell / (langsam + 0.00001);
    bool einsatz = false;
    if (scharf > 0.5)
    {
        // An onset needs the lock expired, the fast follower well above the slow one, and a
        // minimum level so that near-silence cannot trigger. The lock of 2880 samples is 60 ms.
        if (sperre <= 0 && verh > schwelle && schnell > 0.0015)
        {
            einsatz = true;
            scharf = 0;
            sperre = 2880;
        }
    }
    else if (verh < wiederScharf && sperre <= 0)
        scharf = 1;

    // 5. Beat clock and restart.
    double m;
    if (acc_rate < 0.5) m = 0.25;
    else if (acc_rate < 1.5) m = 0.5;
    else if (acc_rate < 2.5) m = 1;
    else if (acc_rate < 3.5) m = 2;
    else m = std::max(viertelProTakt, 1.0);
    bool neustart = false;
    if (erstesGesehen == 0)
    {
        erstesGesehen = 1;
        neustart = true;
    }
    const bool spielt = laeuft > 0.5;
    if (spielt && vorLaeuft < 0.5) neustart = true;
    // Positions are in beats: 120 bpm adds 1/24000 per sample. This free clock moves while the
    // transport is stopped, so raster triggers go on.
    if (!spielt) freiPos += std::max(bpm, 20.0) / 2880000.0;
    const double p = spielt ? ganzerSchlag + f : freiPos;
    const double index = std::floor(p / m);
    // A backward jump of more than half a raster counts as a tick even within the same index, as
    // when p goes from 4.9 to 4.1 with m = 1.
    const bool sprung = spielt && vorLaeuft > 0.5 && (vorPos - p) > m / 2;
    // Adopting the new clock's index on a start or stop prevents a false tick from the change of
    // clock. It must precede the update of vorLaeuft.
    if (laeuft != vorLaeuft) vorIndex = index;
    vorLaeuft = laeuft;
    vorPos = p;
    const bool rasterTick = index != vorIndex || sprung;
    if (rasterTick) vorIndex = index;
    if (schaltZaehler != vorSchalt)
    {
        vorSchalt = schaltZaehler;
        neustart = true;
    }

    // 6. Trigger.
    const bool eingeschaltet = acc_trig > 0.5 && vorTrig <= 0.5;
    vorTrig = acc_trig;
    const bool ausloeser = acc_trig > 1.5 ? rasterTick : (acc_trig > 0.5 ? einsatz : false);
    const double l = klemme(std::floor(acc_range + 0.5), 1, 16);

    // 7. Accent counters.
    const int modus = acc_mode < 0.5 ? 0 : (acc_mode < 1.5 ? 1 : 2);
    for (auto& st : stimme)
    {
        const double e = st.schrittKopie;
        const double n = st.vorSchrittKopie;
        st.vorSchrittKopie = e;
        if (neustart)
        {
            // A restart returns to the base step and takes precedence over a trigger on the same
            // sample; the next trigger plays acc.
            st.cur = 0;
            st.acc = erstePosition(e, l, modus);
        }
        else if (e == 0)
        {
            st.cur = 0;
            st.acc = 0;
        }
        else
        {
            // Without this priming, the first trigger after enabling a step or the trigger would
            // play position 0 again.
            if ((n == 0 || eingeschaltet) && st.cur == 0 && st.acc == 0) st.acc = erstePosition(e, l, modus);
            if (ausloeser)
            {
                const double h = st.acc;
                if (modus == 0)
                {
                    // Wraps around l + 1 positions: e = 2 and l = 4 play 2, 4, 1, 3, 0.
                    st.cur = fmodFloor(h, l + 1);
                    st.acc = fmodFloor(st.cur + e, l + 1);
                }
                else if (modus == 1)
                {
                    // Walks a cycle of 2 * l and folds its upper half back: e = 1 and l = 2 play
                    // 1, 2, 1, 0.
                    const double gg = fmodFloor(h, 2 * l);
                    st.cur = gg <= l ? gg : 2 * l - gg;
                    st.acc = fmodFloor(gg + e, 2 * l);
                }
                else
                {
                    // Jumps back to the starting end on leaving the range: e = 2 and l = 5 play 2,
                    // 4, 0, and e = -2 plays 5, 3, 1, 5. A position left outside by a reduced
                    // range falls back too.
                    const double fb = e < 0 ? l : 0;
                    st.cur = (h >= 0 && h <= l) ? h : fb;
                    const double ziel = st.cur + e;
                    st.acc = (ziel >= 0 && ziel <= l) ? ziel : fb;
                }
            }
        }
    }

    // 8./9. Coefficient update every 16 samples.
    if (tick16) koeffizienten();
    zaehler -= 1;

    // 10. Excitation: band-limited difference of the mono input.
    // The smoothed controls settle on fixed values, so their trigonometry is cached.
    if (gTone != cacheTone)
    {
        cacheTone = gTone;
        const double fc = 150.0 + 14000.0 * gTone * gTone;
        cacheToneK = 1.0 - Naeherung::expNegativ(-zweiPi * fc / 48000.0);
    }
    tonY += cacheToneK * ((links + rechts) * 0.5 - tonY);
    // hist2 holds the value from two samples ago, so a constant input excites nothing.
    const double anregung = tonY - hist2;
    hist2 = hist1;
    hist1 = tonY;

    // 11. Voices.
    if (gSpread != cacheSpread)
    {
        cacheSpread = gSpread;
        for (int v = 0; v < 4; ++v)
        {
            // phi runs from 0 (left) to a quarter circle (right). Spread 0 puts all voices in the
            // centre at about 0.707 per side; spread 1 puts the outer two hard left and right.
            const double phi = ((v - 1.5) / 1.5 * gSpread + 1.0) * 0.785398;
            panL[v] = Naeherung::sinZweiPi(phi / zweiPi + 0.25);
            panR[v] = Naeherung::sinZweiPi(phi / zweiPi);
        }
    }
    const double shim = klemme(gong_shim, 0, 1) * 12.0;
    const bool dreht = gXmod > 0.0001;
    const double xTiefe = gXmod * gXmod * 0.25;
    double nassL = 0, nassR = 0, summe = 0;
    for (int v = 0; v < 4; ++v)
    {
        OssivStimme& st = stimme[v];
        const double o = st.tiefAusgang;
        // The signed square makes the feed grow faster than the level: twice the output gives four
        // times the feed. It uses the previous sample and goes to partials 4 and up.
        const double mFeed = shim * o * std::fabs(o);
        // The cross-modulation's saturator only while it turns the partials.
        const double d0 = dreht ? xTiefe * Naeherung::tanh((summeVor - 0.75 * st.vorAusgang) * 1.5) : 0.0;
        const int basis = v * teiltoene;
        double* xv = x + basis;
        double* yv = y + basis;
        const double* cv = c + basis;
        const double* sv = s + basis;
        const double* gv = g + basis;
        const double* wv = winkel + basis;
        // Independent per partial, so the compiler can run these lanes side by side.
        double ein[teiltoene];
        for (int k = 0; k < teiltoene; ++k) ein[k] = k >= 4 ? anregung + mFeed : anregung;
        if (dreht)
        {
            for (int k = 0; k < teiltoene; ++k)
            {
                // The extra turn is proportional to the partial's own angle, so the partials shift
                // by the same ratio. Short series replace sine and cosine, and ir restores unit
                // length so the modulation adds no energy.
                const double d = d0 * wv[k];
                const double sd = d - d * d * d * 0.16666667;
                const double cd = 1.0 - 0.5 * d * d;
                const double ir = 1.0 / std::sqrt(sd * sd + cd * cd);
                const double cc = (cd * cv[k] - sv[k] * sd) * ir;
                const double ss = (sd * cv[k] + cd * sv[k]) * ir;
                const double xn = cc * xv[k] - ss * yv[k] + ein[k] * gv[k];
                const double yn = ss * xv[k] + cc * yv[k];
                xv[k] = std::fabs(xn) < 1e-18 ? 0.0 : xn;
                yv[k] = std::fabs(yn) < 1e-18 ? 0.0 : yn;
            }
        }
        else
        {
            for (int k = 0; k < teiltoene; ++k)
            {
                const double xn = cv[k] * xv[k] - sv[k] * yv[k] + ein[k] * gv[k];
                const double yn = sv[k] * xv[k] + cv[k] * yv[k];
                xv[k] = std::fabs(xn) < 1e-18 ? 0.0 : xn;
                yv[k] = std::fabs(yn) < 1e-18 ? 0.0 : yn;
            }
        }
        const double yTief = ((yv[0] + yv[1]) + yv[2]) + yv[3];
        double ySumme = yTief;
        for (int k = 4; k < teiltoene; ++k) ySumme += yv[k];
        const double norm = st.norm;
        // Taken before the voice level is applied, so the shimmer feed does not depend on gPegel.
        st.tiefAusgang = yTief / norm;
        const double fAus = ySumme / norm * 0.8 * gPegel[v];
        const double betrag = std::fabs(fAus);
        st.huelle += (betrag - st.huelle) * (betrag > st.huelle ? huelleAn : huelleAb);
        st.vorAusgang = fAus;
        nassL += panL[v] * fAus;
        nassR += panR[v] * fAus;
        summe += fAus;
    }
    // Stored after the loop, so all four voices are modulated by the previous sample's sum and
    // their order does not matter.
    summeVor = summe;

    // 12. Output: saturated wet against dry at equal power, then the low-end saturator.
    if (gMix != cacheMix)
    {
        cacheMix = gMix;
        cacheDg = Naeherung::sinZweiPi(gMix * 1.5707963 / zweiPi + 0.25);
        cacheWg = Naeherung::sinZweiPi(gMix * 1.5707963 / zweiPi);
    }
    const double dg = cacheDg;
    const double wg = cacheWg;
    const double drive = 1.0 + 6.0 * gBody;
    // Lowers the level as the drive rises: the factor before wg falls from 0.5 at body 0 to 0.2 at
    // body 1.
    const double teil = 1.0 / (1.0 + 1.5 * gBody) * 0.5 * wg;
    const double l1 = Naeherung::tanh(drive * nassL) * teil + dg * links;
    const double r1 = Naeherung::tanh(drive * nassR) * teil + dg * rechts;
    lp1L += (l1 - lp1L) * tiefA;
    lp2L += (lp1L - lp2L) * tiefA;
    lp1R += (r1 - lp1R) * tiefA;
    lp2R += (lp1R - lp2R) * tiefA;
    const double u = (lp2L + lp2R) * 0.5;
    const double bias = 0.3 * gBeef;
    if (bias != cacheBias)
    {
        cacheBias = bias;
        cacheTanhBias = Naeherung::tanh(bias);
    }
    // Without beef the saturated term is weighted by zero.
    const double vv = bias != 0.0 ? (Naeherung::tanh(3.0 * u + bias) - cacheTanhBias) * bias + (1.0 + 0.5 * gBeef) * u
                                  : (1.0 + 0.5 * gBeef) * u;
    // The biased saturation produces an offset; this high-pass with its pole at 0.9995 removes it
    // while keeping the bass.
    const double wd = vv - vVor + 0.9995 * wdVor;
    vVor = vv;
    wdVor = spuele(wd);
    // Beef crossfades the channel's own low band for the shared mono one: at 0 the output is l1,
    // at 1 lp2L is fully replaced by wd.
    ausgang[0] = ((wd - lp2L) * gBeef + l1) * gGain;
    ausgang[1] = ((wd - lp2R) * gBeef + r1) * gGain;
}

} // namespace vyxquib
