// The rhythmic echo's event lanes: bouncing-ball repeats, chord rolls, a three-band split
// stutter and the foreshadow replay of the phrase's start; the event mixer that blends them
// into the slice section, limits them to the input's recent peak and hides clicks; and the
// transient finder the snap search and the bounce use.
#include <algorithm>
#include <cmath>
#include "Bondray.h"
#include "BondrayLesen.h"

namespace bondray
{

namespace
{
// Lengths in quarter notes for repeat values above 0.1 up to 0.85, one entry per 0.15. A value of
// 0.47 gives (0.47 - 0.1) / 0.15 = 2.47, so index 2, a quarter of a beat.
constexpr double wiederholViertel[5] = {1.0, 0.5, 0.25, 0.125, 0.0625};
// The furthest back that reads of verlauf may reach: 2097152 frames, about 43.7 s at 48 kHz.
constexpr int64_t verlaufFrames = 1 << 21;

float klemme01(float x) { return std::clamp(x, 0.0f, 1.0f); }
} // namespace

// The last 16 frames and a bounce already fading out count as finished, so ereignisWahl may start
// the next event there.
bool BondrayEffekt::bounceLaeuft() const { return bounce.aktiv && mengeZiel > 0.0f && jetzt + 16 < bounce.ende(); }

// Testing the first split voice is enough, because the three are started together in ereignisWahl
// and cleared together in ereignisseLeeren.
bool BondrayEffekt::ereignisAktiv() const { return bounce.aktiv || akkordStimme.aktiv || vorAktiv || splitStimmen[0].aktiv; }

void BondrayEffekt::ereignisseLeeren()
{
    bounce.aktiv = false;
    akkordStimme.aktiv = false;
    for (auto& s : splitStimmen) s.aktiv = false;
    vorAktiv = false;
    vorPegel = 0.0f;
}

void BondrayEffekt::ereignisStart(int m)
{
    // Clearing the lanes cuts their sound in mid-wave. If any of it was audible, the mixer is
    // asked to bridge the jump on its next frame.
    if (menge > 0.01f) klickAnfrage = true;
    ereignisseLeeren();
    stoppeSlice();
    modus = m;
    mengeZiel = 1.0f;
}

void BondrayEffekt::ereignisWahl(int64_t g, float vor, float bounceWert, float split, float akkord, float r, float v)
{
    // Foreshadow beats bounce, bounce beats split, and chord is what remains. It is chosen without
    // testing akkord, so the caller decides whether an event is wanted at all. With a bounce,
    // akkord still matters: it tunes the repeats.
    const int art = vor > 0.1f ? 1 : bounceWert > 0.1f ? 2 : split > 0.1f ? 3 : 4;
    // A running bounce plays to its end; a foreshadow may replace it.
    if (bounceLaeuft() && art != 1) return;
    const double proViertel = 60.0 / bpm * 48000.0;
    if (art == 2)
    {
        ereignisStart(2);
        bounceSchema(akkord > 0.1f);
        return;
    }
    if (art == 1)
    {
        if (!vorAktiv || mengeZiel <= 0.0f)
        {
            ereignisStart(1);
            const double takt = proViertel * viertelProTakt;
            const double q = spielPpq / viertelProTakt;
            // Frames back to the start of the bar lying 1, 2 or 4 bars before the next bar line.
            // In 4/4 at 120 bpm with reach 0 and q = 2.75, that is 96000 - 24000 = 72000, the
            // start of the current bar. The 1e-7 keeps a q just below a bar line from counting as
            // the bar before.
            const int64_t verzug = (int64_t) (std::exp2(reach) * takt - (std::floor(q + 1e-7) + 1.0 - q) * takt + 0.5);
            // Refuses delays that are too short, that come near the end of the ring, or that reach
            // back before the material counted by seitStart. ereignisStart has already raised
            // mengeZiel, so it must be lowered again here.
            if (verzug < 512 || verzug > verlaufFrames - 4096 || seitStart < verzug + 64)
            {
                mengeZiel = 0.0f;
                ereignisseLeeren();
                return;
            }
            vorAktiv = true;
            vorVerzug = verzug;
            vorPegel = 0.0f;
        }
        vorZiel = vor;
        return;
    }
    int64_t m = g;
    if (r > 0.1f)
    {
        const double viertel = r > 0.85f ? 0.5 : wiederholViertel[std::clamp((int) ((r - 0.1f) / 0.15f), 0, 4)];
        m = (int64_t) (viertel * proViertel + 0.5);
    }
    m = std::clamp(m, (int64_t) 256, (int64_t) 65536);
    if (art == 3)
    {
        // An unchanged length keeps the captured slice running and updates just the share of
        // reversed passes. Restarting on each call would never get past the silent capture pass. A
        // changed split value therefore takes effect at the next restart.
        if (splitStimmen[0].aktiv && mengeZiel > 0.0f && m == splitLaenge)
        {
            for (auto& s : splitStimmen) s.rueckAnteil = v;
            return;
        }
        ereignisStart(3);
        // Spreads the band lengths by a factor of 1 to 4. With split 0.5 the factor is 2: the low
        // band loops 2m, the middle m and the high band m / 2.
        const double o = std::exp2(2.0 * klemme01(split));
        const double laengen[3] = {(double) m * o, (double) m, (double) m / o};
        for (int b = 0; b < 3; ++b)
            stimmeStart(splitStimmen[b], b, jetzt, std::clamp((int64_t) (laengen[b] + 0.5), (int64_t) 256, (int64_t) 65536),
                        akkord > 0.1f, v, false);
        splitLaenge = m;
        return;
    }
    const bool roll = r > 0.85f;
    // Compares grundLaenge, not laenge, because a roll halves laenge as it plays.
    if (akkordStimme.aktiv && mengeZiel > 0.0f && akkordStimme.grundLaenge == m && akkordStimme.roll == roll)
    {
        akkordStimme.rueckAnteil = v;
        return;
    }
    ereignisStart(4);
    // With snap the slice begins o frames in the past, so the voice joins its first pass already o
    // frames in.
    const int64_t o = snap > 0.0f ? snapVersatz(verlauf, verlaufMaske, jetzt, m, std::min(jetzt, verlaufFrames)) : 0;
    stimmeStart(akkordStimme, -1, jetzt - o, m, true, v, roll);
}

void BondrayEffekt::bounceSchema(bool mitAkkord)
{
    const double s = 60.0 / bpm * 48000.0;
    // Aims the end at the next beat, or the one after if fewer than 3000 frames remain. At 120
    // bpm, position 5.25 gives 18000 frames, while 5.9 gives 2400 + 24000 = 26400.
    double d = (std::floor(spielPpq + 1e-7) + 1.0 - spielPpq) * s;
    if (d < 3000.0) d += s;
    double ende = spielPpq + viertelProTakt;
    const double w = swing * 0.005;
    // Looks up to a bar ahead for the first grid step that chance drops or whose bounce curve is
    // off; the bounce must not run past it. Odd steps are delayed by swing, 60 giving 0.3 of a
    // step.
    for (int64_t k = schrittIndex + 1, i = 0; i < 4095; ++k, ++i)
    {
        const double t = ((double) k + ((k & 1) ? w : 0.0)) * gridQ;
        if (t >= spielPpq + viertelProTakt) break;
        const double r = std::fmod(t / viertelProTakt, (double) takte);
        double p = (r < 0.0 ? r + takte : r) / takte;
        if (!(p >= 0.0 && p < 1.0)) p = 0.0;
        if (zufall(k) < chance || spur(kBounce, p) <= 0.1f)
        {
            ende = t;
            break;
        }
    }
    const double m = std::min({d, viertelProTakt * s, (ende - spielPpq) * s});
    Bounce& b = bounce;
    b.spanne = std::max<int64_t>(0, (int64_t) (m + 0.5));
    b.start = jetzt;
    // Seven gaps, each 0.62 of the one before, must add up to m, so the first comes from the
    // geometric sum. For m = 18000 it is about 7090 frames, and the second about 4396.
    const double k0 = m * 0.38 / (1.0 - std::pow(0.62, 7.0));
    double summe = 0.0, glied = 1.0;
    b.t[0] = b.start;
    for (int i = 1; i < 7; ++i)
    {
        summe += glied;
        glied *= 0.62;
        b.t[i] = b.start + (int64_t) (k0 * summe + 0.5);
    }
    for (int i = 0; i < 7; ++i) b.intervall[i] = (i < 6 ? b.t[i + 1] : b.ende()) - b.t[i];
    float arp[16];
    const int n = mitAkkord ? arpeggioListe(arp) : 0;
    for (int i = 0; i < 7; ++i)
    {
        b.pegel[i] = std::pow(1.0f - decay, (float) i);
        b.verhaeltnis[i] = std::exp2(-fall * (float) i / 12.0f);
        // The chord list starts at the first repeat, since index 0 is the original hit.
        if (i >= 1 && n > 0) b.verhaeltnis[i] *= arp[(i - 1) % n];
    }
    b.quelle = b.start;
    b.nr = 0;
    b.gesucht = false;
    b.mitAkkord = mitAkkord;
    b.aktiv = true;
}

// Offsets from the bounce's start; ziel needs room for eight entries, the last being the whole
// span.
void BondrayEffekt::bounceZeiten(int64_t* ziel) const
{
    for (int i = 0; i < 7; ++i) ziel[i] = bounce.t[i] - bounce.start;
    ziel[7] = bounce.spanne;
}

// Writes up to 16 pitch ratios to ziel and returns their number. Without a usable chord it climbs
// and descends a fixed figure of steps.
int BondrayEffekt::arpeggioListe(float* ziel) const
{
    const float f = fAkkord;
    if (akkordA.zahl < 2 || akkordA.tonZahl < 1)
    {
        int a = 4, b = 7, c = 12;
        if (skalaA.gesetzt && skalaA.zahl > 1)
        {
            a = 2;
            b = 4;
            c = std::max(1, skalaStufen);
        }
        const int stufen[6] = {0, a, b, c, b, a};
        const int i0 = f > 0.0f ? naechsterIndex(skalaA.hz, skalaA.zahl, f) : skalaGrund;
        for (int i = 0; i < 6; ++i) ziel[i] = skalaVerhaeltnis(i0, (float) stufen[i]);
        return 6;
    }
    // Up and back without repeating either end: z = 3 gives steps 0 1 2 3 2 1. That is 2z entries,
    // so the cap of 8 keeps the list within 16.
    const int z = std::min(akkordA.tonZahl, 8);
    const int i0 = f > 0.0f ? naechsterIndex(akkordA.hz, akkordA.zahl, f) : akkordTief;
    int n = 0;
    for (int s = 0; s <= z; ++s) ziel[n++] = akkordVerhaeltnis(i0, (float) s, false, 0.0f);
    for (int s = z - 1; s >= 1; --s) ziel[n++] = akkordVerhaeltnis(i0, (float) s, false, 0.0f);
    return n;
}

void BondrayEffekt::stimmeStart(EreignisStimme& s, int b, int64_t start, int64_t l, bool mitAkkord, float rueck, bool roll)
{
    s.aktiv = true;
    s.band = b;
    s.wiederholung = 0;
    s.grundLaenge = s.laenge = l;
    // The shortest roll slice is a sixteenth of a beat, 1500 frames at 120 bpm, and never under
    // 256.
    s.minLaenge = std::max<int64_t>(256, (int64_t) (3.75 / bpm * 48000.0 + 0.5));
    s.zaehler = jetzt - start;
    s.start = start;
    s.verhaeltnis = 1.0f;
    s.rueckwaerts = false;
    s.rueckAnteil = rueck;
    s.roll = roll;
    s.mitAkkord = mitAkkord;
    if (mitAkkord) s.arpZahl = arpeggioListe(s.arpeggio);
    else
    {
        s.arpeggio[0] = 1.0f;
        s.arpZahl = 1;
    }
}

// Pass 0 is silent with weight 0 while the slice is still being recorded; later passes replay it.
// The counter advances once per call, so each active voice must be read exactly once per frame.
void BondrayEffekt::stimmeLesen(EreignisStimme& s, float* aus, float& gewicht)
{
    const float* quelle = s.band < 0 ? verlauf : band[s.band];
    const int64_t maske = s.band < 0 ? verlaufMaske : bandMaske;
    // The slice is about to be overwritten in the ring, so the voice starts over and captures a
    // fresh one.
    if (s.band < 0 && jetzt - s.start > verlaufFrames - 64)
    {
        s.start = jetzt;
        s.laenge = s.grundLaenge;
        s.wiederholung = 0;
        s.zaehler = 0;
        s.verhaeltnis = 1.0f;
        s.rueckwaerts = false;
    }
    aus[0] = aus[1] = 0.0f;
    gewicht = 0.0f;
    if (s.wiederholung > 0)
    {
        const double lang = (double) s.laenge;
        // A pitched pass wraps inside the slice: ratio 1.5 at frame 5000 of 6000 reads 7500 - 6000
        // = 1500. The wrap is a jump, hence the extra fade around it below.
        double sp = std::fmod((double) s.zaehler * s.verhaeltnis, lang);
        const double pos = s.rueckwaerts ? (double) (s.start + s.laenge - 1) - sp : (double) s.start + sp;
        anStelle(quelle, maske, pos, s.start, s.start + s.laenge - 1, aus);
        float huelle = klemme01((float) s.zaehler / 64.0f) * klemme01((float) (s.laenge - s.zaehler) / 64.0f);
        if (s.verhaeltnis != 1.0f) huelle *= klemme01((float) sp / 64.0f) * klemme01((float) (lang - sp) / 64.0f);
        aus[0] *= huelle;
        aus[1] *= huelle;
        // The weight ramps up once. From the second repeat on it stays at 1, so the dry signal
        // does not leak through the fades between passes.
        gewicht = s.wiederholung == 1 ? klemme01((float) s.zaehler / 64.0f) : 1.0f;
    }
    if (++s.zaehler >= s.laenge)
    {
        s.zaehler = 0;
        const int32_t m = ++s.wiederholung;
        // At 120 bpm a 12000-frame roll repeats at 6000, 3000 and then 1500 frames.
        if (s.roll) s.laenge = std::max(s.minLaenge, s.laenge / 2);
        // Golden-ratio steps spread the reversed passes evenly without randomness. With a share of
        // 0.5, passes 1 to 5 give 0.62, 0.24, 0.85, 0.47 and 0.09, so 2, 4 and 5 run backwards.
        const double teil = (double) m * 0.618034;
        s.rueckwaerts = teil - std::floor(teil) < s.rueckAnteil;
        s.verhaeltnis = s.mitAkkord ? s.arpeggio[(m - 1) % std::max(1, s.arpZahl)] : 1.0f;
    }
}

void BondrayEffekt::ereignisMischer(const float* x, float* y)
{
    float z[2] = {y[0], y[1]};
    if (ereignisAktiv())
    {
        Bounce& b = bounce;
        if (b.aktiv)
        {
            if (jetzt >= b.ende())
            {
                b.aktiv = false;
                if (!akkordStimme.aktiv && !vorAktiv && !splitStimmen[0].aktiv) mengeZiel = 0.0f;
            }
            else
            {
                // The search waits for the first repeat, when the first quarter of the opening gap
                // has been recorded. Starting 48 frames before the hit leaves room for the
                // fade-in.
                if (!b.gesucht && jetzt >= b.t[1])
                {
                    b.gesucht = true;
                    const int64_t p = transienten(verlauf, verlaufMaske, b.start, b.start + std::min<int64_t>(b.intervall[0] / 4, 12000), false);
                    if (p >= 0) b.quelle = p - 48;
                }
                while (b.nr < 6 && jetzt >= b.t[b.nr + 1]) ++b.nr;
                const float e = klemme01((float) (jetzt - b.t[1]) / 48.0f) * klemme01((float) (b.ende() - jetzt) / 48.0f);
                if (b.nr >= 1 && e > 0.0f)
                {
                    const int i = b.nr;
                    const float o = (float) (jetzt - b.t[i]);
                    float r[2];
                    anStelle(verlauf, verlaufMaske, (double) b.quelle + (double) b.verhaeltnis[i] * o, b.quelle, jetzt, r);
                    const float iv = (float) b.intervall[i];
                    const float gain = klemme01(o / 48.0f) * klemme01((iv - o) / std::min(iv * 0.5f, 160.0f)) * b.pegel[i];
                    for (int c = 0; c < 2; ++c) z[c] += (gain * r[c] - x[c]) * e;
                }
            }
        }
        float v[2], g;
        if (akkordStimme.aktiv)
        {
            stimmeLesen(akkordStimme, v, g);
            for (int c = 0; c < 2; ++c) z[c] += (v[c] - x[c]) * g;
        }
        for (int s = 0; s < 3; ++s)
            if (splitStimmen[s].aktiv)
            {
                stimmeLesen(splitStimmen[s], v, g);
                // Takes out the voice's own band rather than the whole input, so the other bands
                // pass. baenderJetzt must already hold this frame.
                for (int c = 0; c < 2; ++c) z[c] += (v[c] - baenderJetzt[s][c]) * g * 0.7f;
            }
        if (vorAktiv)
        {
            if (seitStart < vorVerzug + 8) vorZiel = 0.0f;
            vorPegel += (vorZiel - vorPegel) * 3.0f / glaettung;
            const float* h = verlauf + 2 * ((jetzt - vorVerzug) & verlaufMaske);
            for (int c = 0; c < 2; ++c) z[c] += (h[c] - x[c]) * vorPegel;
        }
    }
    const float schritt = 1.0f / glaettung;
    if (menge < mengeZiel) menge = std::min(mengeZiel, menge + schritt);
    else if (menge > mengeZiel) menge = std::max(mengeZiel, menge - schritt);
    // Levels up to l pass unchanged; above it, tanh bends them towards 1.414 l, about 3 dB more.
    // With l = 0.5, a sample of 1.0 comes out near 0.704.
    const float l = std::max(0.001f, spitzeF), k = l * (1.4142135f - 1.0f);
    const bool klickNeu = klickAnfrage;
    klickAnfrage = false;
    for (int c = 0; c < 2; ++c)
    {
        float u = y[c] + (z[c] - y[c]) * menge;
        const float a = std::fabs(u);
        if (a > l) u = std::copysign(l + k * std::tanh((a - l) / k), u);
        // Continues the line through the last two outputs and keeps the difference as a decaying
        // offset. After 0.4 and 0.5, a new value of 0.1 gets 0.5 added and leaves as 0.6.
        if (klickNeu) klick[c] = std::clamp(2.0f * ausVor[c] - ausVorVor[c] - u, -1.0f, 1.0f);
        y[c] = u + klick[c];
        klick[c] *= 1.0f - 4.0f / glaettung;
        if (std::fabs(klick[c]) < 1e-6f) klick[c] = 0.0f;
    }
    // The lanes are released after the fade has reached zero; clearing them earlier would cut
    // their tails.
    if (mengeZiel <= 0.0f && menge <= 0.0f && ereignisAktiv())
    {
        ereignisseLeeren();
        modus = 0;
    }
}

void BondrayEffekt::baender(const float* x)
{
    for (int c = 0; c < 2; ++c)
    {
        const double tief = tief200[c][1].schritt(tief200[c][0].schritt(x[c]));
        // Each band is what the previous filter left over, so the three add back up to the input.
        const double rest = x[c] - tief;
        const double mitte = tief2500[c][1].schritt(tief2500[c][0].schritt(rest));
        baenderJetzt[0][c] = (float) tief;
        baenderJetzt[1][c] = (float) mitte;
        baenderJetzt[2][c] = (float) (rest - mitte);
    }
    for (int b = 0; b < 3; ++b)
    {
        // Once a voice replays, its band ring is frozen, or new input would overwrite the loop.
        if (splitStimmen[b].aktiv && splitStimmen[b].wiederholung >= 1) continue;
        float* z = band[b] + 2 * (jetzt & bandMaske);
        z[0] = baenderJetzt[b][0];
        z[1] = baenderJetzt[b][1];
    }
}

int64_t BondrayEffekt::transienten(const float* puffer, int64_t maske, int64_t von, int64_t bis, bool letzte)
{
    auto mono = [&](int64_t i) {
        const float* p = puffer + 2 * (i & maske);
        return (p[0] + p[1]) * 0.5f;
    };
    // Mean step between neighbouring samples over 48 frames, which favours sharp attacks over
    // steady low tones. With the comparison 64 frames earlier, the search reads from 65 frames
    // before von.
    auto energie = [&](int64_t b) {
        float s = 0.0f;
        float vor = mono(b - 1);
        for (int j = 0; j < 48; ++j)
        {
            const float m = mono(b + j);
            s += std::fabs(m - vor);
            vor = m;
        }
        return s / 48.0f;
    };
    int64_t vorher = -1, ergebnis = -1;
    for (int64_t b = von; b < bis; b += 16)
    {
        const float e = energie(b);
        // An onset must exceed three times the earlier energy plus 0.002: after 0.01 it takes more
        // than 0.032. The 0.006 floor ignores near silence.
        if (e > 0.006f && 3.0f * energie(b - 64) + 0.002f < e)
        {
            if (!letzte) return b;
            // Hits less than 257 frames apart belong to one onset, and its first block is kept. If
            // nothing is found the result stays -1.
            if (vorher < 0 || b - vorher >= 257) ergebnis = b;
            vorher = b;
        }
    }
    return ergebnis;
}

} // namespace bondray
