// PlekkaMotor: one pattern step turned into string events.
#include "PlekkaMotor.h"

#include <algorithm>
#include <cmath>

namespace vyxplekka
{
namespace
{
// A repeatable value in -1..1 per (step, bar, string): the humanising of one stroke.
double u(uint32_t x)
{
    // A stateless bit mixer: the same input gives the same value, so a repeated bar sounds the
    // same each time it is rendered. The low 16 bits are scaled so that 0 gives -1 and 65535 gives
    // 1.
    x ^= x >> 16;
    x *= 0x7FEB352Du;
    x ^= x >> 15;
    x *= 0x846CA68Bu;
    x ^= x >> 16;
    return (double) (x & 0xFFFFu) / 32767.5 - 1.0;
}
// Each index gets its own multiplier before the terms are combined with XOR; plain numbers would
// cancel out, for example step 1 with bar 1.
uint32_t schrittTerm(int s) { return (uint32_t) s * 19349663u; }
uint32_t taktTerm(int b) { return (uint32_t) b * 73856093u; }
uint32_t saitenTerm(int k) { return (uint32_t) k * 83492791u; }
} // namespace

// The attack bend of string k falls from angriff at kurveAb towards its base, 28 ms a
// factor of e, on a grid of its own from kurveAb: a point goes out where the bend's value
// moves, the last when the attack is gone. Queued at once, like the note's other events.
void PlekkaMotor::kurveLegen(int k, int64_t von, int zuletzt, bool abbrechbar)
{
    const Saite& sa = saiten[(size_t) k];
    if (std::fabs(sa.angriff) <= 1e-4) return;
    for (int m = 1;; ++m)
    {
        const int64_t tau = sa.kurveAb + kurvenSchritt(m);
        double a = sa.angriff * std::exp(-(double) (tau - sa.kurveAb) / (rate * 0.028));
        // The exponential falls below this limit in finite time, which ends the loop. An attack of
        // 0.25 semitones takes about 28 ms * ln(250), roughly 155 ms. Setting a to 0 makes the
        // last point land exactly on the base.
        const bool ende = std::fabs(a) <= 0.001;
        if (ende) a = 0.0;
        const int wert = bendWert(a + sa.basis);
        // Points up to von are skipped but still computed, so a curve laid again on a new base
        // continues where it was instead of restarting. If the queue gives no event, zuletzt stays
        // and a later point can still bring the value.
        if (tau > von && wert != zuletzt)
            if (Ereignis* e = neu(tau))
            {
                // Pitch bend on the string's own channel: the 14-bit value is split into its low
                // and high seven bits.
                e->status = 0xE0 | kanalVon(k);
                e->daten1 = wert & 0x7F;
                e->daten2 = wert >> 7;
                e->abbrechbar = abbrechbar;
                e->kurveSaite = (uint8_t) k;
                zuletzt = wert;
            }
        if (ende) return;
    }
}

// Removes the string's curve points from ab on by compacting the queue in place; the remaining
// events keep their order.
void PlekkaMotor::kurveAbbrechen(int k, int64_t ab)
{
    int bleibt = 0;
    for (int i = 0; i < schlangeZahl; ++i)
    {
        const Ereignis& e = schlange[(size_t) i];
        if (e.kurveSaite == k && e.zeit >= ab) continue;
        if (bleibt != i) schlange[(size_t) bleibt] = e;
        ++bleibt;
    }
    schlangeZahl = bleibt;
}

// A new attack bend of string k at t over the base korr; its curve follows.
void PlekkaMotor::angriffSetzen(int k, int64_t t, double korr, double angriff, bool abbrechbar)
{
    // The old curve has to go first, or its remaining points would keep pulling the string towards
    // the old base.
    kurveAbbrechen(k, t);
    Saite& sa = saiten[(size_t) k];
    const int wert = bendSenden(k, t, korr + angriff, abbrechbar);
    sa.basis = korr;
    sa.angriff = angriff;
    sa.kurveAb = t;
    // The bend just sent is passed as the last value, so the curve starts with the first point
    // that differs from it.
    kurveLegen(k, t, wert, abbrechbar);
}

// Takes back the still unsent part of a stroke from t on: only events marked abbrechbar go, the
// others stay queued.
void PlekkaMotor::abbrechenAb(int64_t t)
{
    int bleibt = 0;
    for (int i = 0; i < schlangeZahl; ++i)
    {
        const Ereignis& e = schlange[(size_t) i];
        if (e.abbrechbar && e.zeit >= t) continue;
        if (bleibt != i) schlange[(size_t) bleibt] = e;
        ++bleibt;
    }
    schlangeZahl = bleibt;
}

void PlekkaMotor::alleSaitenAus(int64_t t)
{
    // Cancelling comes first, so that late strings of the previous stroke do not sound after the
    // releases queued below.
    abbrechenAb(t);
    for (int k = 0; k < saitenZahl; ++k)
    {
        Saite& s = saiten[(size_t) k];
        if (s.note < 0) continue;
        noteAus(k, t, 110);
        s.note = -1;
        // 0 means no release is planned.
        s.loslassen = 0;
    }
    if (verknArt == 1)
        if (Ereignis* e = neu(t)) e->daempfen = 1;
}

// Splits by gesture: 0 does nothing, 7 silences all strings, 14 slides one string, 8 to 13 play a
// single string and 1 to 6 strum. t is the stroke's sample time, T the position at which the
// harmony for the tuning is looked up.
void PlekkaMotor::anschlagen(int64_t t, int64_t schrittLaenge, int takt, int s, double T, const int bund[6], Schritt st)
{
    const int art = st.art;
    const double velPct = param(pVelocity) / 100.0;
    const double snap = param(pSnap) / 100.0, human = param(pHuman) / 100.0;
    const bool cc = ganz(pZiel) == 2;
    const auto ms = [this](double m) { return (int64_t) (m * 0.001 * rate); };
    const auto gateTeil = [&](int gate) { return (int64_t) (gate / 100.0 * (double) schrittLaenge); };

    if (art == 0) return;
    if (art == 7)
    {
        alleSaitenAus(t);
        return;
    }
    if (art == 14)
    {
        int k = 4;
        // The highest-numbered sounding string slides; with none sounding it is string 4. String 0
        // is not considered.
        for (int j = 5; j >= 1; --j)
            if (saiten[(size_t) j].note >= 0)
            {
                k = j;
                break;
            }
        Saite& sa = saiten[(size_t) k];
        const int h = offeneSaite[k] + std::max(bund[k], 0) + notenVersatz();
        // The target is two semitones above the string's fretted note; a string the chord leaves
        // out (negative fret) counts as open.
        const int N = std::clamp(h + 2, 12, 108);
        const double korr = stimmBiegung(N, T);
        if (!hubGebunden() && !cc && sa.note >= 0)
        {
            // A slide: the sounding string is bent up, no new note; the attack goes on falling.
            const double b = (N - sa.note) + korr;
            // The bend is measured from the note that was struck: sounding 64, target 66 gives 2
            // plus the correction. sa.note stays 64, because the later release has to name the
            // note that was started.
            kurveAbbrechen(k, t);
            const int wert = bendSenden(k, t, b);
            // Only the base changes. angriff and kurveAb stay, so the attack goes on falling from
            // its original start, now over the new base.
            sa.basis = b;
            kurveLegen(k, t, wert, false);
            // A planned release is only ever moved later; a string that rings on without one keeps
            // ringing.
            if (sa.loslassen > 0) sa.loslassen = std::max(sa.loslassen, t + gateTeil(st.gate));
            return;
        }
        // Three consecutive samples keep the order: old note off at t - 2, bend at t - 1, new note
        // at t. The bend must be in place before the note begins, or it would start at the old
        // pitch.
        if (sa.note >= 0) noteAus(k, std::max<int64_t>(t - 2, 0), 64);
        if (!cc) angriffSetzen(k, std::max<int64_t>(t - 1, 0), korr, 0.0, false);
        const int v = std::clamp((int) std::lround(st.staerke * velPct * 0.88), 16, 127);
        HubAnschlag a;
        a.taste = (uint8_t) N;
        a.staerke = (uint8_t) v;
        a.saite = (uint8_t) k;
        a.legato = 1;
        // Maps the string number to -1..1: string 0 gives -1, string 5 gives 1.
        a.saitenLage = (float) ((k - 2.5) / 2.5);
        noteAn(k, N, v, t, 0.85f, false, &a);
        sa.note = N;
        // A gate above 99 lets the string ring on until something else ends it.
        sa.loslassen = st.gate > 99 ? 0 : t + gateTeil(st.gate);
        return;
    }
    if (art >= 8 && art <= 13)
    {
        int k = art - 8;
        // If the chord leaves the string out, strings 0 and 1 pass the stroke to their upper
        // neighbour; for the others the step stays silent.
        if (bund[k] < 0)
        {
            if (art == 8 && bund[1] >= 0) k = 1;
            else if (art == 9 && bund[2] >= 0) k = 2;
            else return;
        }
        Saite& sa = saiten[(size_t) k];
        const int h = saitenNote(k, bund[k]);
        // One key per step, string and bar. The different constants below give timing and strength
        // values of their own, so a late note is not automatically a loud one.
        const uint32_t w = schrittTerm(s) ^ saitenTerm(k) ^ taktTerm(takt);
        // At full humanising the note moves by up to 1.5 ms either way; t2 is held at 0 so that it
        // cannot fall before the start.
        const int64_t J = std::llround(u(w ^ 0xCC623A9Bu) * 1.5 * human * 0.001 * rate);
        const int v = std::clamp((int) std::lround(u(w ^ 0x36FBEEE7u) * 5.0 * human + st.staerke * velPct), 16, 127);
        const int64_t t2 = std::max<int64_t>(t + J, 0);
        const double korr = stimmBiegung(h, T);
        if (sa.note >= 0) noteAus(k, std::max<int64_t>(t2 - ms(2), 0), 80);
        // The bend goes out one sample ahead of the note, clamped to 0 at the very start. With a
        // hub bound the attack is left out of the bend, since schnappCent below carries the same
        // amount: 0.14 semitones here, 14 cents there.
        if (!cc) angriffSetzen(k, t + J < 2 ? 0 : t2 - 1, korr, hubGebunden() ? 0.0 : v / 127.0 * snap * 0.14, false);
        HubAnschlag a;
        a.taste = (uint8_t) h;
        a.staerke = (uint8_t) v;
        a.saite = (uint8_t) k;
        const double P = param(pPosition) / 100.0;
        a.lageVersatz = (float) ((P - 0.3) * 0.45 + 0.04);
        a.hellVersatz = k > 2 ? -0.02f : -0.1f;
        a.tonVersatz = 0.04f;
        a.schnappCent = (float) (v / 127.0 * snap * 14.0);
        a.kratzAnteil = 0.12f;
        a.saitenStraffheit = (float) std::max(param(pStraff) / 100.0, 0.45);
        a.saitenLage = (float) ((k - 2.5) / 2.5);
        noteAn(k, h, v, t2, (float) std::min(v / 115.0, 1.0), false, &a);
        sa.note = h;
        sa.loslassen = st.gate > 99 ? 0 : t2 + gateTeil(st.gate);
        return;
    }
    if (art >= 1 && art <= 6) schlagen(t, schrittLaenge, takt, s, T, bund, st);
}

// Plays a strum in three passes: choose the strings in stroke order, compute all their times, then
// queue each string's events. The times are needed in full beforehand because the releases depend
// on when the last string is struck.
void PlekkaMotor::schlagen(int64_t t, int64_t schrittLaenge, int takt, int s, double T, const int bund[6], Schritt st)
{
    const int art = st.art;
    const double F = param(pDauer), P = param(pPosition) / 100.0, tight = param(pStraff) / 100.0;
    const double snap = param(pSnap) / 100.0, human = param(pHuman) / 100.0, velPct = param(pVelocity) / 100.0;
    const bool cc = ganz(pZiel) == 2;
    const auto ms = [this](double m) { return (int64_t) (m * 0.001 * rate); };
    const bool auf = art == 2 || art == 4;

    // A new stroke replaces what the previous one has not played yet. This happens even if no
    // string is found below.
    abbrechenAb(t);
    // G grades the stroke from quick to slow: 0 up to a duration of 55 ms, 1 from 340 ms, and 0.5
    // at 197.5 ms. It blends timing, dynamics and tone throughout.
    const double G = std::clamp((F - 55.0) / 285.0, 0.0, 1.0);

    int reihe[saitenZahl];
    int K = 0;
    if (auf)
    {
        // Upstrokes run from string 5 downwards and reach only a few strings: three for gesture 4,
        // otherwise four, or five once the duration exceeds about 126 ms.
        const int H = art == 4 ? 3 : (G > 0.25 ? 5 : 4);
        for (int k = 5; k >= 0 && K < H; --k)
            if (bund[k] >= 0) reihe[K++] = k;
    }
    else
    {
        // Gesture 5 stays on the first three playable strings, or four above about 155 ms.
        const int grenze = art == 5 ? (G > 0.35 ? 4 : 3) : saitenZahl;
        // Gesture 6 also takes strings the chord leaves out, as its notes do not come from the
        // frets.
        for (int k = 0; k < saitenZahl && K < grenze; ++k)
            if (art == 6 || bund[k] >= 0) reihe[K++] = k;
    }
    if (K == 0) return;

    // The strings are silenced 6 ms ahead, so the damped stroke does not overlap the ringing
    // chord.
    if (art == 6) alleSaitenAus(std::max<int64_t>(t - ms(6), 0));

    const auto c01 = [](double x) { return std::clamp(x, 0.0, 1.0); };
    // Tone values for the whole stroke, each held in 0..1. They go out 2 ms before it, as foreign
    // parameters or as controllers, so that the first string already sounds with them.
    const double lage = c01(1.0 - P + (auf ? -0.1 : 0.08) - 0.08 * G);
    const double daempf = c01(art == 6 ? 0.06 : art == 5 ? 0.22 : std::clamp(1.0 - (1.0 - 0.3 * G) * 0.55 * tight, 0.15, 0.96));
    const double haerte = c01((1.0 - 0.35 * G) * (auf ? 0.75 : 1.0) * snap);
    const double drv = c01((st.staerke < 113 ? 0.0 : 0.08) + param(pDrive) / 100.0);
    if (verknArt == 2)
        if (Ereignis* e = neu(std::max<int64_t>(t - ms(2), 0)))
        {
            e->fremdWerte = 1;
            e->fremdWert[0] = (float) lage;
            e->fremdWert[1] = (float) daempf;
            e->fremdWert[2] = (float) haerte;
            e->fremdWert[3] = (float) drv;
        }
    if (cc)
    {
        const int64_t tc = std::max<int64_t>(t - ms(2), 0);
        regler(-1, 74, (int) std::lround(lage * 127.0), tc);
        regler(-1, 75, (int) std::lround(daempf * 127.0), tc);
        regler(-1, 72, (int) std::lround((1.0 - (1.0 - 0.3 * G) * 0.75 * tight) * 127.0), tc);
        regler(-1, 1, (int) std::lround(drv * 127.0), tc);
    }

    double f = F;
    // f is the time from first to last string in ms, derived from the set duration. Gesture 5
    // takes 8.8 ms at a setting of 20; gesture 6 takes 21.5 ms at 100 and never more than 28.
    // Upstrokes are shorter than downstrokes.
    if (art == 5) f = F <= 35.0 ? std::min(F * 0.44, 12.0) : F * (0.44 + 0.22 * G);
    else if (art == 6) f = std::min(F * 0.12 + 9.5, 28.0);
    else if (auf) f = F * (0.72 + 0.18 * G);
    // Strong strokes cross the strings faster; the slower the stroke, the less it is shortened.
    if (st.staerke > 112 && art != 6) f *= 0.82 + 0.18 * G;

    const double Q = 0.13 / std::max(K - 1, 1);
    // Smallest gap between strings: 22 percent of the average one, at least 8 samples. With f = 60
    // ms over six strings the average is 12 ms, so the gap is at least 2.64 ms. The next line
    // limits the jitter to 2.96 ms in that case. A single string has no average gap, so both have
    // their own value.
    const int64_t Pm = K > 1 ? std::max<int64_t>(std::llround(f / (K - 1) * 0.22 * 0.001 * rate), 8) : 0;
    const double A = K > 1 ? std::min(f / (K - 1) * 0.13 + 1.4, 14.0) * human : 1.4 * human;
    int64_t zeiten[saitenZahl];
    for (int j = 0; j < K; ++j)
    {
        const int k = reihe[j];
        const double x = K > 1 ? (double) j / (K - 1) : 0.0;
        // An exponent below 1 spreads the first strings and crowds the last: the middle of the
        // stroke, x = 0.5, is reached at about 0.59 of the time. S is the flatter course for slow
        // strokes.
        const double R = std::pow(x, 0.76);
        const double S = j == 0 ? 0.0 : std::clamp(std::pow(x, 0.88) * (1.0 - Q) + Q, 0.0, 1.0);
        const uint32_t w = saitenTerm(k) ^ taktTerm(takt) ^ schrittTerm(s) ^ 0xDE049695u;
        const int64_t off = std::llround(((S * G + R * (1.0 - G)) * f + u(w) * A) * 0.001 * rate);
        zeiten[j] = std::max<int64_t>(t + off, 0);
        // Jitter could otherwise make neighbours swap places or coincide; each string waits for
        // the one before it plus the minimum gap.
        if (j >= 1) zeiten[j] = std::max(zeiten[j], zeiten[j - 1] + Pm);
    }
    const int64_t tLetzt = zeiten[K - 1];

    for (int j = 0; j < K; ++j)
    {
        const int k = reihe[j];
        Saite& sa = saiten[(size_t) k];
        const double x = K > 1 ? (double) j / (K - 1) : 0.0;
        const int64_t tj = zeiten[j];
        // Strings due more than 4 ms after the stroke's start may be taken back by the next
        // stroke; the earlier ones are committed.
        const bool abbr = tj > t + ms(4);

        int note;
        double korr = 0.0;
        // The damped notes ignore the chord: open string plus five semitones, one more on odd
        // strings, and no tuning correction.
        if (art == 6) note = std::clamp(offeneSaite[k] + (k % 2) + notenVersatz() + 5, 12, 108);
        else
        {
            note = saitenNote(k, std::max(bund[k], 0));
            korr = stimmBiegung(note, T);
        }

        const double anhebung = (j == K - 1 && K > 2) ? 0.05 : 0.0;
        // Slow strokes dip in the middle and recover: 1.0 on the first string, 0.835 halfway, 1.02
        // on the last of three or more. Quick ones just fade to 0.87. G mixes the two shapes.
        double dyn = (1.0 - 0.15 * std::sin(x * M_PI) - 0.03 * x + anhebung) * G + (1.0 - 0.13 * x) * (1.0 - G);
        if (auf) dyn *= art == 4 ? 0.56 : 0.78 + 0.08 * G;
        if (art == 3) dyn *= 0.74;
        const uint32_t w = saitenTerm(k) ^ taktTerm(takt) ^ schrittTerm(s) ^ 0xC17C31A5u;
        const int v = std::clamp((int) std::lround(u(w) * 5.0 * human + st.staerke * velPct * dyn), 14, 127);

        // The old note ends 2 ms before the new one and carries the same mark, as both belong to
        // the string's later part of the stroke.
        if (sa.note >= 0) noteAus(k, std::max<int64_t>(tj - ms(2), 0), 90, abbr);
        const double basis = v / 127.0, weich = 1.0 - 0.48 * G;
        if (!cc)
        {
            // Harder hits bend up more than proportionally, slow strokes less. A bound hub gets
            // the attack through schnappCent instead, and the damped gesture has none.
            const double angriff = (hubGebunden() || art == 6) ? 0.0 : std::pow(basis, 1.5) * weich * snap * (auf ? 0.14 : 0.25);
            const int64_t tb = tj <= 1 ? 0 : tj - 1;
            angriffSetzen(k, tb, korr, angriff, abbr);
            // Gestures 5 and 6 have fixed values; otherwise the setting follows the stroke
            // position. For a quick stroke at P = 0.4 it is 0.6 * 115 = 69.
            const int hell = art == 5 ? 32 : art == 6 ? 95
                             : std::clamp((int) std::lround((1.0 - P - 0.06 * G + (x - 0.5) * 0.08 * G) * 115.0), 10, 127);
            regler(k, 74, hell, tb, abbr);
        }

        HubAnschlag a;
        a.taste = (uint8_t) note;
        a.staerke = (uint8_t) v;
        a.saite = (uint8_t) k;
        a.saitenLage = (float) ((k - 2.5) / 2.5);
        const double p = (x - 0.5) * 0.07 * G + (P - 0.3) * 0.45 + 0.04 * G;
        if (art == 6)
        {
            a.gedaempft = 1;
            a.lageVersatz = (float) (p - 0.02);
            a.hellVersatz = 0.16f;
            a.klingSetzen = 0.08f;
            // The damped strings die away faster the higher their number: 38 ms for string 0, 18
            // ms for string 5.
            a.abklingMs = (float) ((5 - k) * 4 + 18);
            a.daempfSetzen = 0.25f;
            a.tonVersatz = 0.05f;
            a.kratzAnteil = 0.55f;
            a.saitenStraffheit = 0.96f;
        }
        else if (art == 5)
        {
            a.handballen = 1;
            a.lageFaktor = 0.52f;
            a.lageVersatz = (float) (p * 0.5);
            a.hellVersatz = (float) (0.04 - 0.055 * G);
            a.klingSetzen = 0.14f;
            // Strings 0 and 1 ring longer than the rest: 195, 170 and then 145 ms on a quick
            // stroke, up to 55 ms more on a slow one.
            a.abklingMs = (float) ((2 - std::min(k, 2)) * 25 + 145 + 55 * G);
            a.tonVersatz = -0.16f;
            a.schnappCent = (float) (weich * snap * 16.0 * basis);
            a.kratzAnteil = (float) ((1.0 - 0.56 * G) * 0.32);
            a.saitenStraffheit = 0.9f;
        }
        else if (auf)
        {
            a.lageVersatz = (float) (p + 0.05);
            a.hellVersatz = (float) (-0.11 * G - 0.08);
            a.tonVersatz = -0.04f;
            a.schnappCent = (float) (std::pow(basis, 1.6) * weich * snap * 14.0);
            a.kratzAnteil = (float) ((1.0 - 0.56 * G) * 0.2);
            a.saitenStraffheit = (float) ((1.0 - 0.28 * G) * tight);
        }
        else
        {
            a.lageVersatz = (float) (p - 0.03);
            a.hellVersatz = (float) (-0.11 * G + (st.staerke < 109 ? 0.03 : 0.1));
            a.schnappCent = (float) (std::pow(basis, 1.6) * weich * snap * 25.0);
            a.kratzAnteil = (float) ((1.0 - 0.56 * G) * 0.28);
            a.saitenStraffheit = (float) ((1.0 - 0.28 * G) * tight);
        }
        noteAn(k, note, v, tj, (float) std::min(v / 115.0, 1.0), abbr, &a);
        sa.note = note;

        if (art == 6) sa.loslassen = tj + ms(17);
        else if (art == 5)
        {
            // The gate is confined to 25 to 72 percent of the step, so a gate of 90 still ends at
            // 72.
            const int64_t L = (int64_t) ((double) schrittLaenge * std::clamp(st.gate / 100.0, 0.25, 0.72));
            // On slower strokes no string is released before 45 ms after the last one is struck,
            // or the first would stop while the stroke is still running.
            sa.loslassen = G > 0.2 ? std::max(tj + L, tLetzt + ms(45)) : tj + L;
        }
        else if (st.gate > 99) sa.loslassen = 0;
        else
        {
            const int64_t L = (int64_t) (st.gate / 100.0 * (double) schrittLaenge);
            // The same rule for open strokes, already from a duration of about 69 ms: each string
            // holds past the last one by 38 percent of the gate length, at least 80 ms. A gate of
            // 100 ms gives 38, so 80 applies.
            sa.loslassen = G > 0.05 ? std::max(tj + L, tLetzt + std::max<int64_t>((int64_t) (0.38 * (double) L), ms(80))) : tj + L;
        }
    }
}

} // namespace vyxplekka
