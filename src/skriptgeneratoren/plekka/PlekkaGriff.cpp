/*
 * Turns a root and a chord type, or a set of held keys, into six fret numbers and a chord name.
 * akkordAusTasten folds the keys into a 12-bit interval mask on the root, typAusIntervallen reads
 * a chord type from that mask, and griffBauen picks the frets, from the table of open shapes where
 * one matches and from movable shapes otherwise. skalaMaske and dreiklangAusSkala do a similar
 * reduction for a scale. Pitch classes count from C = 0, and no state is kept between calls.
 */
#include "PlekkaGriff.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace vyxplekka
{
namespace
{
struct OffenerGriff
{
    int voicing, typ, grundton;
    int bund[saitenZahl];
};
#include "PlekkaGriffTabelle.inc"

int mod12(int x) { return ((x % 12) + 12) % 12; }

void setze(Akkordgriff& g, int b0, int b1, int b2, int b3, int b4, int b5)
{
    const int b[saitenZahl] = {b0, b1, b2, b3, b4, b5};
    for (int k = 0; k < saitenZahl; ++k) g.bund[k] = b[k];
}

// A miss leaves g untouched, so griffBauen can go on to a movable shape.
bool offenSuchen(int voicing, int typ, int grundton, Akkordgriff& g)
{
    if (voicing != offen && voicing != drop) return false;
    for (const auto& o : offeneGriffe)
        if (o.voicing == voicing && o.typ == typ && o.grundton == grundton)
        {
            for (int k = 0; k < saitenZahl; ++k) g.bund[k] = o.bund[k];
            return true;
        }
    return false;
}

bool hat(uint16_t maske, int k) { return (maske >> mod12(k)) & 1u; }
} // namespace

const char* notenName(int pc)
{
    static const char* const namen[12] = {"C", "C#", "D", "Eb", "E", "F", "F#", "G", "Ab", "A", "Bb", "B"};
    return namen[mod12(pc)];
}

const char* typSuffix(int typ)
{
    // The order must follow AkkordTyp. A type added there without a suffix here would leave a null
    // pointer at the end of the array.
    static const char* const suffixe[typZahl] = {"", "m", "7", "maj7", "m7", "9", "sus4", "add9", "5", "m7b5", "dim", "+", "sus2"};
    return (typ >= 0 && typ < typZahl) ? suffixe[typ] : "";
}

Akkordgriff griffBauen(int grundton, int typ, int voicing, int namensTon)
{
    Akkordgriff g;
    const int r = mod12(grundton);
    // Frets of the root on the A and the low E string. For G (r = 7) that is a = 10 and e = 3.
    const int a = (r + 3) % 12, e = (r + 8) % 12;
    constexpr int x = -1;
    if (typ < 0 || typ >= typZahl) typ = dur;
    std::snprintf(g.name, sizeof g.name, "%s%s", notenName(namensTon >= 0 ? namensTon : r), typSuffix(typ));

    // These types are settled before power and funk are looked at, so those voicings do not change
    // them. The fret limits keep a shape from reaching -1, which would mute a string: Gm7b5 has a
    // = 10, so it takes the low-E form, where e - 1 is 2.
    if (typ == m7b5)
        a < 9 ? setze(g, x, a, a + 1, a, a + 1, x) : setze(g, e, x, e, e, e - 1, x);
    else if (typ == vermindert)
        a < 10 ? setze(g, x, a, a + 1, a + 2, a + 1, x) : setze(g, e, e + 1, e + 2, e, x, x);
    else if (typ == uebermaessig)
    {
        if (e == 0) setze(g, 0, 3, 2, 1, 1, 0);
        else if (a >= 2 && a <= 9) setze(g, x, a, a - 1, a - 2, a - 2, x);
        else setze(g, e, x, e + 2, e + 1, e + 1, x);
    }
    else if (typ == sus2)
    {
        if (!offenSuchen(voicing, typ, r, g))
            a < 10 ? setze(g, x, a, a + 2, a + 2, a, a) : setze(g, e, e + 2, e + 2, e - 1, e, x);
    }
    else if (offenSuchen(voicing, typ, r, g))
    {
    }
    else if (voicing == power || typ == quinte)
        e < 7 ? setze(g, e, e + 2, e + 2, x, x, x) : setze(g, x, a, a + 2, a + 2, x, x);
    else if (voicing == funk && (typ == sept || typ == non))
        (a >= 3 && a <= 9) ? setze(g, x, a, a - 1, a, a, a) : setze(g, e, x, e, e + 1, e + 2, e);
    else if (voicing == funk && (typ == moll || typ == moll7))
        setze(g, x, x, e + 2, e, e, e);
    else if (voicing == funk)
        // The four-string major shape; on C#, D and Eb it sits at frets 9 to 13, as the
        // minor shapes do on those roots.
        setze(g, x, x, e + 2, e + 1, e, e);
    else if (e < 7)
    {
        // Roots E to Bb, with the root on the low E string: G minor has e = 3 and becomes 3 5 5 3
        // 3 3.
        if (typ == moll || typ == moll7) setze(g, e, e + 2, e + 2, e, e, e);
        else if (typ == sept) setze(g, e, e + 2, e, e + 1, e, e);
        else if (typ == sus4) setze(g, e, e + 2, e + 2, e + 2, e, e);
        else setze(g, e, e + 2, e + 2, e + 1, e, e);
    }
    else
    {
        // Roots B to Eb, with the root on the A string: C major has a = 3 and becomes x 3 5 5 5 3.
        if (typ == moll || typ == moll7) setze(g, x, a, a + 2, a + 2, a + 1, a);
        else if (typ == sus4) setze(g, x, a, a + 2, a + 2, a + 3, a);
        else setze(g, x, a, a + 2, a + 2, a + 2, a);
    }
    return g;
}

int dreiklangAusSkala(uint16_t m, int voicing)
{
    if (voicing == power) return quinte;
    const bool m3 = hat(m, 3), M3 = hat(m, 4), p4 = hat(m, 5), tt = hat(m, 6), p5 = hat(m, 7), a5 = hat(m, 8), M2 = hat(m, 2);
    if (m3 && tt && !p5) return vermindert;
    if (M3 && a5 && !p5) return uebermaessig;
    // A scale with both thirds counts as major here, while typAusIntervallen reads held keys with
    // both thirds and a fifth as minor.
    if (m3) return M3 ? dur : moll;
    if (M3) return dur;
    if (p4 && p5) return sus4;
    if (M2 && p5) return sus2;
    return quinte;
}

uint16_t skalaMaske(const float* cent, int zahl, float periode)
{
    // The range test is negated so that a NaN period also gets the major scale, bits 0, 2, 4, 5,
    // 7, 9 and 11.
    if (!(periode > 1200.0f - 25.0f && periode < 1200.0f + 25.0f) || cent == nullptr) return 0xAB5;
    uint16_t m = 1;
    for (int s = 0; s < zahl && s < 32; ++s)
    {
        const float c = cent[s];
        if (!(c > -1e7f && c < 1e7f)) continue;   // a non-finite step names no pitch
        // Rounds to the nearest semitone, then wraps: 350 cents sets bit 4, -100 cents sets bit
        // 11.
        const long k = std::lround(c / 100.0f);
        m |= (uint16_t) (1u << (((k % 12) + 12) % 12));
    }
    return m;
}

int typAusIntervallen(uint16_t I, int n, bool leiter)
{
    const bool m3 = hat(I, 3), M3 = hat(I, 4), p4 = hat(I, 5), tt = hat(I, 6), p5 = hat(I, 7), a5 = hat(I, 8);
    const bool m7 = hat(I, 10), M7 = hat(I, 11), M2 = hat(I, 2);
    const bool flach5 = tt && !p5, scharf5 = a5 && !p5;
    if (m3 && flach5) return m7 ? m7b5 : vermindert;
    // n counts keys, not pitch classes, so a root doubled at the octave comes here and ends as
    // dur.
    if (n >= 2 && !m3 && !M3)
    {
        if (p4) return sus4;
        if (M2) return sus2;
        if (p5) return quinte;
        return dur;
    }
    if (M3 && scharf5) return uebermaessig;
    if (m3) return m7 ? moll7 : moll;
    if (M3)
    {
        if (m7) return M2 ? non : sept;
        if (M7) return maj7;
        return M2 ? add9 : dur;
    }
    if (p4) return sus4;
    if (M2) return sus2;
    return (n == 1 && leiter) ? -1 : dur;
}

Akkordgriff akkordAusTasten(const uint8_t tasten[128], int voicing, int hinweis, int capo, const EinzelSkala* skala)
{
    int n = 0, tiefste = -1;
    uint16_t klassen = 0;
    for (int k = 0; k < 128; ++k)
        if (tasten[k] != 0)
        {
            ++n;
            if (tiefste < 0) tiefste = k;
            klassen |= (uint16_t) (1u << (k % 12));
        }
    if (n == 0) return griffBauen(4, moll7, voicing, -1);
    const int r = hinweis >= 0 ? hinweis % 12 : tiefste % 12;
    uint16_t I = 0;
    // Rotates the mask so that bit 0 is the root: G, B and D on root G give bits 0, 4 and 7.
    for (int k = 0; k < 12; ++k)
        if (klassen & (1u << ((r + k) % 12))) I |= (uint16_t) (1u << k);
    int typ = typAusIntervallen(I, n, skala != nullptr);
    if (typ < 0)
    {
        // typ is negative only when skala was given, so the pointer is valid here. The triad is
        // read from the scale on the key's own degree: E in C major has d = 4, finds bit 7 but not
        // bit 8, and becomes minor.
        const uint16_t m = skala->maske;
        const int d = mod12(r - skala->grundton);
        if (hat(m, d + 3) && hat(m, d + 6) && !hat(m, d + 7)) typ = vermindert;
        else if (hat(m, d + 4) && hat(m, d + 8) && !hat(m, d + 7)) typ = uebermaessig;
        else if (hat(m, d + 3) && !hat(m, d + 4)) typ = moll;
        else typ = dur;
    }
    // The shape is fretted relative to the capo but named by its sounding root: A with capo 2 is a
    // G shape called "A".
    return griffBauen(mod12(r - capo), typ, voicing, r);
}

} // namespace vyxplekka
