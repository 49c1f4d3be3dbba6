// The vowel LFO, the 10 ms control tick with its vowel glides, and the speech layer's
// candidates, hits and repeat interval.
#include "Purlo.h"

#include <algorithm>
#include <cmath>

namespace vyxquib
{

// Moves the vowels of held keys with an LFO and fires repeated speech hits, both from one control
// tick. taktStarten arms the tick through zeitpunkt[4]; takt then walks the held keys, calls
// vokalWechseln when a key's vowel has moved far enough, and starts speech hits that are due. Each
// run of takt sets the next time itself or clears taktLaeuft. The LFO is a pure function of time,
// anchor, phase and rate, so the display and the keys read the same wave. vokalWechseln and
// sprachTonWaehlen build their lists in the shared arbeit[4] and arbeit[5], whose contents don't
// outlast the next user.
double mulberry(uint32_t& s);
uint32_t purloBasisHash(uint32_t n);
uint32_t purloMischen(uint32_t x);

namespace
{
constexpr double pi = 3.14159265358979323846;
constexpr double lfoTicks[8] = { 60, 120, 240, 480, 960, 1920, 3840, 7680 };
constexpr double sprachTicks[6] = { 60, 120, 240, 480, 960, 1920 };
} // namespace

bool Purlo::vokalLfoAktiv() const
{
    return a(pLdepth) / 100.0 > 0 && (a(pVowel) >= 0.5 || rund(a(pWalk)) > 0);
}

// Cycles per second. With sync, the tick count over 480 is the cycle's length in beats: at tempo
// 120, step 4 is 480 ticks, one beat, so 2 cycles per second. Other settings use the free rate.
double Purlo::lfoRateBerechnen() const
{
    const int s = rund(a(pLsync));
    if (s >= 1 && s <= 8) return (letztesTempo / 60.0) / (lfoTicks[s - 1] / 480.0);
    return std::clamp(a(pLrate), 0.01, 40.0);
}

// Books the phase run so far at the old rate before the new rate is taken. Changing lfoRate
// without this would rescale all the time since the anchor and make the wave jump.
void Purlo::lfoNeuAnkern()
{
    const double jetzt = jetztMs();
    lfoPhase += (jetzt - lfoAnker) * 0.001 * lfoRate;
    lfoAnker = jetzt;
    lfoRate = lfoRateBerechnen();
}

void Purlo::lfoNeustart()
{
    lfoPhase = 0;
    lfoAnker = jetztMs();
    lfoRate = lfoRateBerechnen();
}

// Hashes the cycle number with the seed into a value from 0 up to but not including 1. Nothing is
// stored, so asking again for the same cycle gives the same value, which the random shapes in
// lfoVokal depend on.
double Purlo::zufallZyklus(double n) const
{
    const uint32_t S = wirksameSaat();
    const uint32_t m = purloMischen(purloBasisHash((uint32_t) (int64_t) n) ^ 0x68783593u);
    uint32_t y = (S * 0x9E3779B1u) ^ (m >> 16) ^ m;
    y ^= y >> 16;
    y *= 0x85EBCA6Bu;
    y ^= y >> 13;
    y *= 0xD1CBA227u;
    y ^= y >> 13;
    y *= 0xC2B2AE35u;
    y ^= y >> 16;
    return (double) y / 4294967296.0;
}

double Purlo::lfoVokal(double B, double v, double t) const
{
    // v shifts a key by a fraction of a cycle; the whole part of x numbers the cycle and f is the
    // place within it.
    const double x = (t - lfoAnker) * 0.001 * lfoRate + lfoPhase + v;
    const double n = std::floor(x), f = x - n;
    double welle = 0;
    switch (rund(a(pLshape)))
    {
    case 1: welle = f < 0.25 ? 4 * f : (f < 0.75 ? 2 - 4 * f : 4 * f - 4); break;
    // The half-cycle shift makes the ramp start at 0, climb towards 1 and drop to -1 at f = 0.5.
    case 2: welle = 2 * std::fmod(f + 0.5, 1.0) - 1; break;
    case 3: welle = 2 * zufallZyklus(n) - 1; break;
    case 4:
    {
        const double p = 2 * zufallZyklus(n) - 1, q = 2 * zufallZyklus(n + 1) - 1;
        // Eases from this cycle's random value to the next one's. The next cycle starts from the
        // same q, so there is no step at the border.
        welle = p + (1 - std::cos(pi * f)) * 0.5 * (q - p);
        break;
    }
    default: welle = std::sin(2 * pi * f);
    }
    // Full depth swings two vowels either way: base 3 at 50 % depth peaks at 4, while base 5 is
    // held at 5.
    return std::clamp(B + 2 * std::clamp(a(pLdepth) / 100.0, 0.0, 1.0) * welle, 1.0, 5.0);
}

void Purlo::taktStarten()
{
    if (taktLaeuft || !spielbereit) return;
    if (!(vokalLfoAktiv() || (a(pSpmix) > 0 && gehaltenZahl > 0))) return;
    taktLaeuft = 1;
    zeitpunkt[4] = uhr + 480;
}

bool Purlo::sprachBereit() const
{
    const auto& l = *schichten[2];
    // The code comparison keeps a layer that still carries another set from counting as ready.
    return a(pSpmix) > 0 && l.zugeordnet && l.bereit && l.satzCode == satzCode(2);
}

// Milliseconds between speech hits, where 0 means no repeats. At tempo 120, step 4 lasts one beat,
// 500 ms; a free rate of 4 gives 250 ms. Source 4 repeats only when synced.
double Purlo::sprachAbstand() const
{
    const int s = rund(a(pSpsync));
    if (s == 7) return 0;
    if (s >= 1 && s <= 6) return 1000.0 / ((letztesTempo / 60.0) / (sprachTicks[s - 1] / 480.0));
    if (rund(a(pSpsrc)) >= 4) return 0;
    return a(pSprate) > 0 ? 1000.0 / std::clamp(a(pSprate), 0.05, 16.0) : 0.0;
}

void Purlo::sprachToene(int an, int b, TonListe& aus) const
{
    aus.leeren();
    const auto& l = *schichten[2];
    if (!l.zugeordnet || !l.karte) return;
    const int s = std::clamp(rund(a(pSpsrc)), 0, 4);
    const PurloTon* t = tonFeld(l);
    const TonIndex* idx = nullptr;
    if (l.satz)
    {
        if (s == 4)
        {
            const TonIndex& g = l.satz->konsIndex[std::clamp(rund(a(pSpcons)), 0, 4)];
            for (int16_t i : g.toene) aus.dazu(i, 0);
            return;
        }
        idx = &l.satz->alleToene;
    }
    else
    {
        // Without a user set only sources 0 to 2 have a table, so the list stays empty.
        if (s > 2) return;
        idx = &werkTabellen().sprache[s];
    }
    if (idx->noten.empty()) return;
    int e = idx->noten[0];
    for (int n : idx->noten)
        if (std::abs(an - n) < std::abs(an - e)) e = n;
    for (int j = idx->anfang[e]; j < idx->anfang[e + 1]; ++j) aus.dazu(idx->toene[(size_t) j], an - e);
    if (b > 0)
    {
        bool hat = false;
        // b counts vowels from 1 and the tones from 0. The filter applies only if at least one
        // tone matches, so it can't empty the list.
        for (int i = 0; i < aus.anzahl && !hat; ++i) hat = t[aus.ton[i]].vokal <= 4 && t[aus.ton[i]].vokal == b - 1;
        if (hat)
        {
            int j = 0;
            for (int i = 0; i < aus.anzahl; ++i)
                if (t[aus.ton[i]].vokal == b - 1)
                {
                    aus.ton[j] = aus.ton[i];
                    aus.versatz[j] = aus.versatz[i];
                    ++j;
                }
            aus.anzahl = j;
        }
    }
}

bool Purlo::sprachTonWaehlen(TastenZustand& K, Startwerte& w)
{
    const auto& l = *schichten[2];
    if (!l.zugeordnet || !l.karte) return false;
    TonListe& kand = arbeit[5];
    sprachToene(K.gespielt, vokalLfoAktiv() ? K.vokal : 0, kand);
    const int n = kand.anzahl;
    if (n == 0) return false;
    int j = std::min((int) std::floor(mulberry(K.sprachZufall) * n), n - 1);
    // Avoids an immediate repeat by stepping 1 to n-1 places on from j. With n = 4 and j = 2 the
    // second draw can land on 3, 0 or 1, but not on 2.
    if (n >= 2 && kand.ton[j] == K.letzterSprachTon)
        j = (std::min((int) std::floor(mulberry(K.sprachZufall) * (n - 1)), n - 2) + j + 1) % n;
    K.letzterSprachTon = kand.ton[j];
    const PurloTon& t = tonFeld(l)[kand.ton[j]];
    const double f = (t.saenger >= 0 && t.saenger < 128 && l.karte->hatSaengerGain[t.saenger]) ? l.karte->saengerGain[t.saenger]
                                                                                              : l.satzGain;
    w = Startwerte {};
    w.ton = kand.ton[j];
    w.halbtoene = kand.versatz[j];
    w.pegel = std::sin(std::clamp(a(pSpmix) / 100.0, 0.0, 1.0) * pi / 2.0) * K.anschlagGain * K.pegelGain * f;
    const double P = std::clamp(a(pSpan) / 100.0, 0.0, 1.0);
    // A draw is used up only when the pan width is above 0, so turning it on shifts the random
    // values that follow for this key.
    w.pan = P > 0 ? (2.0 * mulberry(K.sprachZufall) - 1.0) * P : 0.0;
    w.saat = std::floor(mulberry(K.sprachZufall) * 16777214.0) + 1.0;
    w.einmal = 1;
    w.saenger = -1;
    return true;
}

void Purlo::sprachStimmeStarten(TastenZustand& K, double t, const Startwerte& w)
{
    auto& l = *schichten[2];
    if (!l.zugeordnet || !l.karte) return;
    PurloStimme* s = nullptr;
    // The key's earlier speech voice is reused only while it is held and still belongs to this
    // key, since another key may have taken that voice since.
    if (K.sprachArt == 2 && K.sprachStimme >= 0 && K.sprachStimme < l.stimmenZahl)
    {
        auto& v = l.stimmen[K.sprachStimme];
        if (v.gehalten && v.taste == K.taste) s = &v;
    }
    if (!s) s = stimmeHolen(2, t, nullptr, false);
    if (!s) return;
    stimmeStarten(l, *s, tonFeld(l)[w.ton], w, 0);
    s->taste = K.taste;
    s->schlampVerzug = 0;
    s->startMs = t;
    s->ueberlappEndeMs = 0;
    K.sprachArt = 2;
    K.sprachStimme = s->index;
}

void Purlo::takt()
{
    const double jetzt = jetztMs();
    const bool L = vokalLfoAktiv();
    const double c = (a(pSpmix) > 0 && sprachBereit()) ? sprachAbstand() : 0.0;
    const double g = std::clamp(a(pLglide), 10.0, 200.0);
    // Shortest time between two vowel changes: two glides, but at least 60 ms. A glide of 100 ms
    // gives 200 ms.
    const double Gm = std::max(60.0, 2 * g);
    int kopie[128];
    const int n = gehaltenZahl;
    std::copy(gehaltenListe, gehaltenListe + n, kopie);
    int zuletzt = -1;
    for (int j = 0; j < n; ++j)
    {
        const int k = kopie[j];
        if (!gedrueckt[k]) continue;
        auto& K = tasten[k];
        if (L)
        {
            double B = K.lfoBasis;
            // A base of 0 marks a key that has none yet, since real bases lie between 1 and 5. It
            // gets one here, by the same rule as in vokalListen. Its vowel is set to the rounded
            // LFO value, at most 0.5 away, so the threshold below can't trigger a change in the
            // same tick.
            const bool neu = B == 0;
            if (neu) B = a(pVowel) < 0.5 ? 3.0 : (a(pVowel) < 1.0 ? 1.0 : std::min(a(pVowel), 5.0));
            const double p = lfoVokal(B, K.lfoVersatz, jetzt);
            if (neu)
            {
                K.lfoBasis = B;
                K.vokalZeit = jetzt;
                K.vokal = std::clamp(rund(p), 1, 5);
            }
            // The 0.6 threshold is wider than rounding and gives hysteresis: from vowel 2 the LFO
            // must pass 2.6 or fall below 1.4, so hovering around 2.5 doesn't toggle.
            if (std::fabs(p - K.vokal) > 0.6 && jetzt - K.vokalZeit >= Gm && jetzt >= K.vokalFreiAb)
            {
                K.vokalZeit = jetzt;
                K.vokal = std::clamp(rund(p), 1, 5);
                vokalWechseln(K, jetzt, g);
            }
        }
        if (c > 0 && K.sprachAn && jetzt >= K.naechsterSprachMs)
        {
            Startwerte w;
            if (sprachTonWaehlen(K, w)) sprachStimmeStarten(K, jetzt, w);
            // Normally counts on from the due time, so tick jitter doesn't add up. With c = 250
            // and a hit due at 1000, running at 1010 gives 1250; running at 1300 is more than one
            // interval late and restarts at 1550. The time advances even when no tone was found.
            K.naechsterSprachMs = jetzt - K.naechsterSprachMs > c ? jetzt + c : K.naechsterSprachMs + c;
        }
        zuletzt = k;
    }
    if (L)
    {
        if (zuletzt >= 0)
        {
            anzeigeTaste = zuletzt;
            anzeigeNote = tasten[zuletzt].notenNummer;
        }
        taktZaehler += 1;
        if (taktZaehler % 3 == 0) vokalAnzeige.store((float) anzeigeVokal());
    }
    else if (!(c > 0 && gehaltenZahl > 0))
    {
        taktLaeuft = 0;
        return;
    }
    zeitpunkt[4] = uhr + (gehaltenZahl > 0 ? 480 : 1584);
}

// Moves the key's held voices in the first two layers to a tone of the new vowel by crossfade: a
// second voice starts at the old one's pitch and level while the old one fades over g. Reversed,
// one-shot and still overlapping voices are left alone.
void Purlo::vokalWechseln(TastenZustand& K, double jetzt, double g)
{
    TonListe& liste = arbeit[4];
    for (int schicht = 0; schicht < 2; ++schicht)
    {
        auto& l = *schichten[schicht];
        if (!l.karte) continue;
        const PurloTon* toene = tonFeld(l);
        for (int i = 0; i < l.stimmenZahl; ++i)
        {
            auto& r = l.stimmen[i];
            if (!r.gehalten || r.taste != K.taste || !r.gestartet || r.start.rueckwaerts != 0 || r.start.einmal != 0) continue;
            if (r.ueberlappEndeMs > jetzt) continue;
            // Rebuilt for each voice, because the singer filter below shrinks the list in place
            // for this voice's singer. If that singer has no tone in it, the whole list stays.
            toeneNaechsterVokal(l, K.gespielt, K.vokal, liste);
            if (l.saengerGueltig && r.start.saenger >= 0)
            {
                int j = 0;
                for (int m = 0; m < liste.anzahl; ++m)
                    if (toene[liste.ton[m]].saenger == r.start.saenger) ++j;
                if (j > 0)
                {
                    int w = 0;
                    for (int m = 0; m < liste.anzahl; ++m)
                        if (toene[liste.ton[m]].saenger == r.start.saenger)
                        {
                            liste.ton[w] = liste.ton[m];
                            liste.versatz[w] = liste.versatz[m];
                            ++w;
                        }
                    liste.anzahl = w;
                }
            }
            if (liste.anzahl == 0) continue;
            K.wechselZahl += 1;
            const uint32_t h = (purloBasisHash(K.wechselZahl) + K.notenZahl * 0x7AF29DC0u) ^ 0xEDDD920Du;
            const uint32_t m = purloMischen(h);
            // The choice comes from a hash of seed, note count and change count, so equal counts
            // and seed give the same tone.
            uint32_t st = purloMischen((wirksameSaat() * 0x9E3779B1u) ^ (m >> 16) ^ m);
            st ^= st >> 16;
            const int idx = std::min((int) std::floor(mulberry(st) * liste.anzahl), liste.anzahl - 1);
            const int neuTon = liste.ton[idx];
            if (neuTon == r.start.ton) continue;
            const PurloTon& alt = toene[r.start.ton];
            const PurloTon& neu = toene[neuTon];
            // Keeps the sounding pitch across recordings: if the new tone's period is twice the
            // old one's, it lies an octave lower and needs 12 semitones more.
            double s = (neu.periode > 0 && alt.periode > 0) ? 12.0 * std::log2(neu.periode / alt.periode) + r.start.halbtoene
                                                          : NAN;
            const double erwartet = r.start.verstimmungCent / 100.0 + liste.versatz[idx];
            // Falls back to the shift from the key map when a period is missing or the measured
            // shift is more than a semitone off.
            if (!std::isfinite(s) || std::fabs(s - erwartet) > 1) s = erwartet;
            const double At = std::clamp(a(pAttack), 0.5, 5000.0), D = std::clamp(a(pDecay), 10.0, 10000.0);
            const double S = std::clamp(a(pSustain) / 100.0, 0.0, 1.0);
            const double e = jetzt - r.startMs;
            // Rebuilds the level the old voice has reached, so the new one joins there: linear
            // through the attack, then falling towards sustain, with e to the -6.9078 being about
            // 0.001 after D. With a 100 ms attack, 50 ms in gives 0.5.
            double pegel = e <= 0 ? 0.001 : (e < At ? std::max(0.001, e / At) : std::exp((e - At) * -6.9078 / D) * (1 - S) + S);
            pegel = std::clamp(pegel, 0.001, 1.0);
            PurloStimme* v = stimmeHolen(schicht, jetzt, &r, true);
            if (!v || v == &r) continue;
            Startwerte w = r.start;
            w.ton = neuTon;
            w.halbtoene = s;
            w.verzoegerungMs = 0;
            // Starts at the loop start, so the new tone's beginning isn't heard in the middle of a
            // held note.
            w.startVersatz = std::max(std::floor((double) neu.schleifenStart), 0.0);
            w.einblendMs = g;
            w.startHuelle = pegel;
            w.saat = std::floor(mulberry(st) * 16777214.0) + 1.0;
            w.saenger = l.saengerGueltig ? neu.saenger : -1;
            const double schlamp = r.schlampVerzug, startMs = r.startMs;
            stimmeStarten(l, *v, neu, w, r.index + 1);
            v->taste = K.taste;
            v->schlampVerzug = schlamp;
            // The original start time is carried over, so a later change still computes the
            // envelope from the real beginning of the note.
            v->startMs = startMs;
            v->ueberlappEndeMs = 0;
            stimmeAusblenden(r, g, jetzt);
            r.endeMs = jetzt + g + 5.0;
        }
    }
}

double Purlo::anzeigeVokal() const
{
    if (!vokalLfoAktiv()) return -1;
    const double jetzt = jetztMs();
    // The note number must match too, so a key that has since been struck again isn't shown as the
    // remembered note. Otherwise the display follows the vowel setting without a key offset.
    if (anzeigeTaste >= 0 && anzeigeTaste < 128 && gedrueckt[anzeigeTaste] && tasten[anzeigeTaste].notenNummer == anzeigeNote
        && tasten[anzeigeTaste].lfoBasis != 0)
        return lfoVokal(tasten[anzeigeTaste].lfoBasis, tasten[anzeigeTaste].lfoVersatz, jetzt);
    return a(pVowel) < 0.5 ? lfoVokal(3, 0, jetzt) : lfoVokal(std::clamp(a(pVowel), 1.0, 5.0), 0, jetzt);
}

} // namespace vyxquib
