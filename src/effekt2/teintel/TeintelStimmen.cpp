// The time-domain voice engines: harmonic resonator banks, tuned feedback combs, and the
// oscillator carriers of the 24-band vocoder.
#include <algorithm>
#include <cmath>
#include "Teintel.h"
#include "modul/KosinusSinus.h"
#include "modul/VektorKlone.h"

namespace teintel
{

namespace
{
constexpr double zweiPi = 6.283185307179586;
// A gain of exp(-ln1000 / n) per step falls to a thousandth, which is -60 dB, after n steps. Every
// decay time below is turned into a radius or a feedback this way.
const double ln1000 = std::log(1000.0);

// Four-point cubic read between samples of a 4096-sample ring. At pos 10 with a delay of 100.25, x
// is -90.25, wraps to 4005.75, and the result lies three quarters of the way from sample 4005 to
// 4006. The point at i + 2 must already be written, so the delay has to stay above 2. Only one
// wrap is added, so it must also stay below the ring length.
float lesen(const float* linie, int pos, float verzoegerung)
{
    float x = (float) pos - verzoegerung;
    if (x < 0.0f) x += 4096.0f;
    const int i = (int) x;
    const float u = x - (float) i;
    const float pm = linie[(i - 1) & 4095], p0 = linie[i & 4095], p1 = linie[(i + 1) & 4095], p2 = linie[(i + 2) & 4095];
    return p0 + u * (0.5f * (p1 - pm) + u * ((pm - 2.5f * p0 + 2.0f * p1 - 0.5f * p2) + u * (1.5f * (p0 - p1) + 0.5f * (p2 - pm))));
}

using Acht = float __attribute__((vector_size(32)));
using AchtFrei = float __attribute__((vector_size(32), aligned(4), may_alias));
using AchtMaske = int32_t __attribute__((vector_size(32)));
// Values pass by reference, so the vector calling convention never matters.
VYX_INLINE const AchtFrei& laden(const float* p) { return *reinterpret_cast<const AchtFrei*>(p); }
VYX_INLINE void speichern(float* p, const Acht& x) { *reinterpret_cast<AchtFrei*>(p) = x; }

// Rows 0..zeilen-1 of one channel's resonators, the eight voices as lanes: each lane sums its
// rows in order, as one voice alone would; lanes whose voice is off keep their state.
VYX_KLONE void resoBahnen(float* re, float* im, const float* c, const float* s, const float* g, int zeilen, float x,
                          const float* an, float* v)
{
    const AchtMaske maske = laden(an) != 0.0f;
    Acht summe = {};
    for (int j = 0; j < zeilen; ++j, re += 8, im += 8, c += 8, s += 8, g += 8)
    {
        const Acht r0 = laden(re), i0 = laden(im), cj = laden(c), sj = laden(s);
        // One complex multiplication by R e^(jw) per sample, with the input added to the real
        // part. Both new parts need the old r0 and i0, so storing waits until both are computed.
        const Acht r1 = r0 * cj - i0 * sj + x * laden(g);
        const Acht i1 = i0 * cj + r0 * sj;
        speichern(re, maske ? r1 : r0);
        speichern(im, maske ? i1 : i0);
        // Lanes of voices that are off are summed as well; resoSumme leaves them out by reading v
        // only through resoListe.
        summe += i1;
    }
    speichern(v, summe);
}

// The vocoder's two band-pass sections in series on one input, the 24 bands as lanes, each
// lane the same steps as Svf::bandpass; aus gets the second section's band output.
VYX_KLONE void vocoderBahnen(VocoderBank& b, const float* a1, const float* a2, const float* a3, float x,
                             float* aus)
{
    for (int j = 0; j < 24; j += 8)
    {
        const Acht c1 = laden(a1 + j), c2 = laden(a2 + j), c3 = laden(a3 + j);
        Acht ein = x - Acht{};
        for (int a = 0; a < 2; ++a)
        {
            const Acht s1 = laden(b.s1[a] + j), s2 = laden(b.s2[a] + j);
            const Acht d = ein - s2;
            const Acht band = c1 * s1 + c2 * d;
            const Acht tief = s2 + c2 * s1 + c3 * d;
            // The new states are twice the integrator output minus the old state, the trapezoidal
            // form of a state variable filter. Both sections share coefficients but keep states of
            // their own.
            speichern(b.s1[a] + j, 2.0f * band - s1);
            speichern(b.s2[a] + j, 2.0f * tief - s2);
            // Only the first section's output is scaled by 0.2 here. The second section's factor
            // is applied by the callers' next step, in vocoderGewichten and vocoderHuellen.
            ein = a == 0 ? band * 0.2f : band;
        }
        speichern(aus + j, ein);
    }
}

// The carrier's bands weighted by the modulator's envelopes and the tilt, in place.
VYX_KLONE void vocoderGewichten(float* band, const float* huelle, const float* tilt)
{
    for (int j = 0; j < 24; j += 8) speichern(band + j, laden(band + j) * 0.2f * laden(huelle + j) * laden(tilt + j));
}

// The bands' envelopes follow the modulator's band levels.
VYX_KLONE void vocoderHuellen(float* huelle, const float* band, float an, float ab)
{
    for (int j = 0; j < 24; j += 8)
    {
        Acht x = laden(band + j) * 0.2f;
        x = x < 0.0f ? -x : x;
        const Acht h = laden(huelle + j);
        // A one-pole follower per band on the rectified level: an while the level is above the
        // envelope, ab while it falls.
        speichern(huelle + j, h + (x - h) * (x > h ? an : ab));
    }
}

// The band-limiting correction of a saw's step at phase 0, eight phases at a time.
VYX_INLINE Acht blep8(const Acht& p, const Acht& dt)
{
    const Acht t = p / dt, q = (p - 1.0f) / dt;
    // At p = 0 the raw saw is -1 and vorn is -1, so the corrected value is 0. Just below p = 1 the
    // saw nears 1 and hinten nears 1, again giving 0. The jump thus becomes a smooth passage two
    // samples wide.
    const Acht vorn = 2.0f * t - t * t - 1.0f, hinten = q * q + 2.0f * q + 1.0f;
    return p < dt ? vorn : (p > 1.0f - dt ? hinten : 0.0f);
}

using AchtD = double __attribute__((vector_size(64)));
using AchtDFrei = double __attribute__((vector_size(64), aligned(8), may_alias));
using AchtDMaske = int64_t __attribute__((vector_size(64)));

// R cos w and R sin w of a voice's resonators, rounded to float as the library's would be.
VYX_KLONE void kosinusSinus(const double* w, const double* r, int n, float* kosinus, float* sinus)
{
    vyxquib::kosinusSinusMal(w, r, n, kosinus, sinus);
}

// The eight voices' carriers as lanes: a saw minus o times the saw half a turn on, with
// band-limited steps, each lane the steps one voice's oscillator took alone; the phases of
// voices that are off stay.
VYX_KLONE void saegenBahnen(double* phase, const float* f, const int64_t* an, float o, float* aus)
{
    Acht dt = laden(f) / 48000.0f;
    // A step of at most 0.45 keeps the two correction ranges of blep8 from overlapping, and lets
    // one subtraction wrap the phase below.
    dt = 0.45f < dt ? 0.45f : dt;
    const AchtD alt = *reinterpret_cast<const AchtDFrei*>(phase);
    const Acht p = __builtin_convertvector(alt, Acht);
    // With o at 1 the two saws cancel their even harmonics and leave a square: at p = 0.25 they
    // are -0.5 and 0.5, so the output is -1.
    Acht h = p + 0.5f;
    h = h >= 1.0f ? h - 1.0f : h;
    const Acht saw = 2.0f * p - 1.0f - blep8(p, dt);
    const Acht zweite = 2.0f * h - 1.0f - blep8(h, dt);
    AchtD neu = alt + __builtin_convertvector(dt, AchtD);
    neu = neu >= 1.0 ? neu - 1.0 : neu;
    *reinterpret_cast<AchtDFrei*>(phase) = *reinterpret_cast<const AchtDMaske*>(an) != 0 ? neu : alt;
    speichern(aus, saw - o * zweite);
}
} // namespace

void TeintelEffekt::ResoBank::stimmeLeeren(int v)
{
    for (int c = 0; c < 2; ++c)
        for (int j = 0; j < 16; ++j) re[c][j][v] = im[c][j][v] = 0.0f;
}

// Radii and gains come from a cache shared by the voices; angles depend on the voice's own
// frequencies and are computed at every call. s must be an element of stimmen, since its lane is
// found from its address.
void TeintelEffekt::resoKoeffizienten(TeintelStimme& s)
{
    const float D = gDetune;
    const int kopien = D > 0.001f ? 2 : 1;
    const double K = 25.0 * D;
    const double T = p[pDecay] / 1000.0, o = p[pOdd] / 100.0, t = p[pTone] / 100.0;
    const int partials = std::clamp((int) p[pPartials], 1, 8);
    ResoTeile& teile = resoTeile;
    // The partial count is not part of the key, because all eight partials are computed whatever
    // its value.
    if (teile.decay != p[pDecay] || teile.odd != p[pOdd] || teile.tone != p[pTone] || teile.detune != D)
    {
        teile.decay = p[pDecay], teile.odd = p[pOdd], teile.tone = p[pTone], teile.detune = D;
        for (int m = 1; m <= 8; ++m)
        {
            // Higher partials die away faster, by the root of their number: with a decay of 400 ms
            // the fourth gets 200 ms. The floor is 10 ms.
            const double R = std::exp(-ln1000 / (std::max(T / std::sqrt((double) m), 0.01) * 48000.0));
            // Tone tilts the partials: at 0 the fourth has gain 0.5, at 50 % all are equal, at 100
            // % the fourth has gain 2.
            double a = std::pow((double) m, t - 0.5);
            if (m % 2 == 0) a *= 1.0 - o;
            teile.radius[m] = R;
            // A resonator's peak grows roughly as 1 / (2 (1 - R)), so this factor keeps the level
            // near a for short and long decays alike.
            teile.gain[0][m] = (float) (2.0 * (1.0 - R) * a);
            // The detuned copy fades in with D and stays at 0.7 from a third on; D = 0.2 gives
            // 0.42.
            a *= std::min(3.0 * D, 1.0) * 0.7;
            teile.gain[1][m] = (float) (2.0 * (1.0 - R) * a);
        }
    }
    const int v = (int) (&s - stimmen);
    int groesste = 0;
    // Both channels' angles and radii first, their cosines and sines then in one pass.
    double winkel[32], radius[32];
    float kosinus[32], sinus[32];
    int zahl[2];
    for (int c = 0; c < 2; ++c)
    {
        const double f = c == 0 ? s.frequenzL : s.frequenzR;
        const double vorzeichen = c == 0 ? 1.0 : -1.0;
        int n = 0;
        for (int k = 0; k < kopien; ++k)
        {
            const double fk = k == 0 ? f : f * std::exp2(vorzeichen * K / 1200.0);
            // Partials above 16 kHz are dropped: a 3000 Hz voice ends at its fifth, 15000 Hz. Two
            // copies of eight partials fill the 16 rows exactly.
            for (int m = 1; m <= partials && m * fk <= 16000.0 && n < 16; ++m)
            {
                radius[16 * c + n] = teile.radius[m];
                winkel[16 * c + n] = zweiPi * m * fk / 48000.0;
                reso.g[c][n][v] = teile.gain[k][m];
                ++n;
            }
        }
        // resoBahnen runs as many rows as the longest active voice needs, so a voice's unused rows
        // must hold zeros. Clearing the state also stops a dropped partial from ringing on.
        for (int j = n; j < 16; ++j)
            reso.re[c][j][v] = reso.im[c][j][v] = reso.c[c][j][v] = reso.s[c][j][v] = reso.g[c][j][v] = 0.0f;
        zahl[c] = n;
        groesste = std::max(groesste, n);
    }
    kosinusSinus(winkel, radius, zahl[0], kosinus, sinus);
    kosinusSinus(winkel + 16, radius + 16, zahl[1], kosinus + 16, sinus + 16);
    for (int c = 0; c < 2; ++c)
        for (int j = 0; j < zahl[c]; ++j)
        {
            reso.c[c][j][v] = kosinus[16 * c + j];
            reso.s[c][j][v] = sinus[16 * c + j];
        }
    s.resoZahl = groesste;
}

// Sets three delays per channel: one period, half a period for the odd harmonics, and one detuned
// period. The two channels detune in opposite directions.
void TeintelEffekt::kammKoeffizienten(TeintelStimme& s)
{
    const float D = gDetune;
    const double T = std::max(0.02, p[pDecay] / 1000.0), t = p[pTone] / 100.0;
    // The loop filter's cutoff as a multiple of the voice's frequency: 3 at tone -100, 10.25 at 0
    // and 32 at 100.
    const double J = 29.0 * ((t + 1.0) / 2.0) * ((t + 1.0) / 2.0) + 3.0;
    for (int c = 0; c < 2; ++c)
    {
        auto& k = s.kamm[c];
        const double f = std::max(c == 0 ? (double) s.frequenzL : (double) s.frequenzR, 1.0);
        const double a = std::min(1.0 - std::exp(-zweiPi * J * f / 48000.0), 1.0);
        // The loop's low-pass delays low frequencies by (1 - a) / a samples. Without subtracting
        // this from the line length the comb would sound flat.
        const double g = (1.0 - a) / a;
        const double detune = std::exp2((c == 0 ? 25.0 : -25.0) * D / 1200.0);
        const double ziele[3] = {48000.0 / f - g, 48000.0 / (2.0 * f) - g, 48000.0 / (detune * f) - g};
        for (int l = 0; l < 3; ++l)
        {
            // The limits keep the four-point read inside the ring and behind the write position.
            const float z = (float) std::clamp(ziele[l], 4.0, 4088.0);
            if (s.laufend)
            {
                // A sounding voice glides from the old target to the new one in 32 reads. The
                // slope does not stop by itself, so the next refresh is due after 32 samples.
                k.jetzt[l] = k.ziel[l];
                k.schritt[l] = (z - k.ziel[l]) / 32.0f;
            }
            else
            {
                k.jetzt[l] = z;
                k.schritt[l] = 0.0f;
            }
            k.ziel[l] = z;
        }
        k.daempfung = (float) a;
        // A pass takes one period, so f * T passes make up the decay time: 100 Hz and 400 ms give
        // 40 passes and a feedback of about 0.841. The cap keeps the loop below unity gain.
        k.fb = (float) std::min(std::exp(-ln1000 / (f * T)), 0.9995);
        // The sign flips the signal every half period, which reinforces odd harmonics and cancels
        // even ones. Twice as many passes fit into the decay time.
        k.fb2 = (float) -std::min(std::exp(-ln1000 / (2.0 * f * T)), 0.9995);
    }
    if (D <= 0.001f)
    {
        // The flag limits the clearing to the first refresh with detune off, and is rearmed when
        // detune returns.
        if (!s.detuneGeleert) { kammLeeren(s, true); s.detuneGeleert = true; }
    }
    else s.detuneGeleert = false;
}

// Gathers what resoSumme needs per sample. Run it after a change to a voice's aktiv or resoZahl,
// or the sums go on with the old selection.
void TeintelEffekt::resoStimmenMerken()
{
    resoZeilen = resoListeZahl = 0;
    for (int i = 0; i < 8; ++i)
    {
        resoAn[i] = stimmen[i].aktiv ? 1.0f : 0.0f;
        if (!stimmen[i].aktiv) continue;
        resoZeilen = std::max(resoZeilen, stimmen[i].resoZahl);
        resoListe[resoListeZahl++] = i;
    }
}

float TeintelEffekt::resoSumme(int kanal, float x)
{
    if (resoZeilen == 0) return 0.0f;
    float v[8];
    resoBahnen(reso.re[kanal][0], reso.im[kanal][0], reso.c[kanal][0], reso.s[kanal][0], reso.g[kanal][0], resoZeilen, x, resoAn, v);
    float summe = 0.0f;
    for (int j = 0; j < resoListeZahl; ++j)
    {
        const TeintelStimme& s = stimmen[resoListe[j]];
        summe += v[resoListe[j]] * (kanal == 0 ? s.panL : s.panR) * s.gain;
    }
    return summe;
}

float TeintelEffekt::kammSumme(int kanal, float x)
{
    const float o = p[pOdd] / 100.0f;
    const float D = gDetune;
    const float dg = D > 0.001f ? std::min(3.0f * D, 1.0f) * 0.7f : 0.0f;
    float summe = 0.0f;
    for (int v = 0; v < 8; ++v)
    {
        TeintelStimme& s = stimmen[v];
        if (!s.aktiv) continue;
        auto& k = s.kamm[kanal];
        auto& linien = kammLinien[v][kanal];
        // One comb step: read, advance the glide, low-pass, then write input plus feedback at
        // kammPos. All lines share this position, and it is not advanced here, so it must move
        // only after both channels are done.
        auto linie = [&](int l, float fb) {
            const float y = lesen(linien[l], kammPos, k.jetzt[l]);
            k.jetzt[l] += k.schritt[l];
            k.tief[l] += (y - k.tief[l]) * k.daempfung;
            const float e = (1.0f - fb) * x + fb * k.tief[l];
            linien[l][kammPos] = e;
            return e;
        };
        const float e = o < 0.999f ? linie(0, k.fb) : 0.0f;
        const float f = o > 0.001f ? linie(1, k.fb2) : 0.0f;
        const float g = dg > 0.0f ? linie(2, k.fb) : 0.0f;
        // Odd crossfades between the full and the half-period comb: 0.3 gives 0.7 e + 0.3 f. The
        // detuned line is added on top.
        summe += ((f - e) * o + e + g * dg) * (kanal == 0 ? s.panL : s.panR) * s.gain;
    }
    return summe;
}

float TeintelEffekt::vocoderSumme(int kanal)
{
    const float o = p[pOdd] / 100.0f;
    const float D = gDetune;
    const float dg = D > 0.001f ? std::min(3.0f * D, 1.0f) * 0.7f : 0.0f;
    const float verstimmung = std::exp2((kanal == 0 ? 25.0f : -25.0f) * D / 1200.0f);
    alignas(32) float f[8], aus[8], verstimmt[8];
    alignas(64) int64_t an[8];
    for (int v = 0; v < 8; ++v)
    {
        const TeintelStimme& s = stimmen[v];
        an[v] = s.aktiv ? -1 : 0;
        f[v] = kanal == 0 ? s.frequenzL : s.frequenzR;
    }
    saegenBahnen(vocPhase[kanal], f, an, o, aus);
    if (dg > 0.0f)
    {
        // f is overwritten, so the plain saws must have run before this. The detuned saws have
        // phases of their own and drift freely against them.
        for (int v = 0; v < 8; ++v) f[v] *= verstimmung;
        saegenBahnen(vocPhaseDetune[kanal], f, an, o, verstimmt);
    }
    float traeger = 0.0f;
    for (int v = 0; v < 8; ++v)
    {
        const TeintelStimme& s = stimmen[v];
        if (!s.aktiv) continue;
        float a = aus[v];
        if (dg > 0.0f) a += verstimmt[v] * dg;
        traeger += a * (kanal == 0 ? s.panL : s.panR) * s.gain;
    }
    // Voices at different pitches add up by power, so four voices are halved. The lower bound of 1
    // avoids a division by zero.
    traeger /= std::sqrt((float) std::max(stimmZahl, 1));
    alignas(32) float band[24];
    vocoderBahnen(vocTraeger[kanal], vocA1, vocA2, vocA3, traeger, band);
    vocoderGewichten(band, vocHuelle, vocTilt);
    float summe = 0.0f;
    for (int k = 0; k < 24; ++k) summe += band[k];
    return 4.0f * summe;
}

// Uses the same band coefficients as the carrier, so envelope k belongs to carrier band k. Both
// channels of vocoderSumme read the one set of envelopes updated here.
void TeintelEffekt::vocoderModulator(float m)
{
    alignas(32) float band[24];
    vocoderBahnen(vocMod, vocA1, vocA2, vocA3, m, band);
    vocoderHuellen(vocHuelle, band, vocAngriff, vocFreigabe);
}

} // namespace teintel
