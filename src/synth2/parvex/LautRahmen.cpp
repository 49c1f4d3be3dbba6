/*
 * Turns one syllable into a short run of target frames for a formant synthesizer. silbeZuRahmen
 * goes through onset, nucleus, second vowel and coda and asks anlautKonsonant and auslautKonsonant
 * for the frames of each consonant, passing its neighbours so that clusters come out differently
 * from single sounds. Both look the sound up in constant tables, start from the neutral targets
 * and overwrite what the sound needs. The lists are then trimmed to rahmenMax by rank, and
 * silbeZuBlock flattens the result to floats. Apart from the tables no state is kept, so the
 * result depends on the syllable alone.
 */
#include "LautRahmen.h"

#include <algorithm>
#include <cmath>
#include "Phonem.h"

namespace vyxquib
{
namespace
{
namespace ph = phonem;

// The order must follow the enum Ziel. All levels start at 0, so a frame is silent until a sound
// raises one. zFNP and zFNZ start out equal at 270 with width 100; just the nasal frames move zFNZ
// away.
constexpr double standard[zielZahl] = {0, 0, 0, 0, 500, 1500, 2500, 3300, 3750, 80, 90, 150, 250, 200,
                                       270, 100, 270, 100, 0, 0, 0, 0, 0, 0, 0, 0};

struct VokalZeile { char32_t v; double f1, f2, f3; };
// Append new rows at the end: vokalZeile addresses the schwa row by its position 13.
constexpr VokalZeile vokale[] = {
    {ph::i, 270, 2290, 3010}, {ph::I, 390, 1990, 2550}, {ph::e, 390, 2300, 2850}, {ph::E, 530, 1840, 2480},
    {ph::a, 750, 1300, 2500}, {ph::A, 730, 1090, 2440}, {ph::ae, 660, 1720, 2410}, {ph::O, 570, 840, 2410},
    {ph::o, 400, 800, 2600},  {ph::U, 440, 1020, 2240}, {ph::u, 300, 870, 2240},  {ph::y, 250, 1900, 2150},
    {ph::oe, 350, 1500, 2200}, {ph::schwa, 500, 1500, 2500}, {ph::er, 640, 1190, 2390}, {ph::V, 640, 1190, 2390},
    {ph::r3, 490, 1350, 1690},
};

// Linear search that falls back to schwa for an unknown sound, so callers get a valid row without
// checking.
const VokalZeile& vokalZeile(char32_t v)
{
    for (const auto& z : vokale)
        if (z.v == v) return z;
    return vokale[13];   // schwa
}

enum Ort { labial, alveolar, velar };
struct Verschluss { char32_t k; bool stimmhaft; Ort ort; };
constexpr Verschluss verschluesse[] = {
    {U'p', false, labial}, {U'b', true, labial}, {U't', false, alveolar},
    {U'd', true, alveolar}, {U'k', false, velar}, {U'g', true, velar},
};
// Doubles as the test for "is a stop". A neighbour of 0 matches no row and gives nullptr, so a
// missing neighbour counts as no stop.
const Verschluss* verschluss(char32_t k)
{
    for (const auto& v : verschluesse)
        if (v.k == k) return &v;
    return nullptr;
}

// n is the number of used entries in z and a. The unused ones are zero, and index 0 is zAV, so a
// loop running past n would clear the voicing level.
struct Frikativ { char32_t k; bool stimmhaft; double f2, f3, ah; int n; Ziel z[3]; double a[3]; };
const Frikativ* frikativ(char32_t k)
{
    static const Frikativ tabelle[] = {
        {U'f', false, 1100, 2400, 0, 2, {zAB, zA5}, {46, 30}},
        {U'v', true, 1100, 2400, 0, 1, {zAB}, {42}},
        {U's', false, 1700, 2600, 0, 2, {zA5, zA6}, {48, 60}},
        {U'z', true, 1700, 2600, 0, 2, {zA5, zA6}, {42, 54}},
        {ph::sch, false, 1800, 2400, 0, 3, {zA3, zA4, zA5}, {48, 50, 40}},
        {ph::ich, false, 2200, 2900, 0, 2, {zA4, zA5}, {56, 50}},
        {U'x', false, 1200, 2300, 40, 2, {zA2, zA3}, {54, 50}},
        {ph::th, false, 1400, 2200, 0, 3, {zAB, zA5, zA6}, {40, 28, 38}},
        {ph::dh, true, 1400, 2200, 0, 3, {zAB, zA5, zA6}, {36, 22, 30}},
        {ph::zh, true, 1800, 2400, 0, 3, {zA3, zA4, zA5}, {42, 44, 34}},
    };
    for (const auto& f : tabelle)
        if (f.k == k) return &f;
    return nullptr;
}

struct Nasal { char32_t k; double f2, f3, fnz; };
constexpr Nasal nasale[] = {{U'm', 1100, 2150, 1000}, {U'n', 1700, 2500, 1500}, {ph::ng, 2300, 2700, 2500}};
const Nasal* nasal(char32_t k)
{
    for (const auto& n : nasale)
        if (n.k == k) return &n;
    return nullptr;
}

// The first three entries have to stay zF1, zF2, zF3: anlautKonsonant reads w[1] and w[2] by
// position as the second and third formant a preceding stop moves towards.
struct Approximant { char32_t k; int n; Ziel z[7]; double w[7]; };
const Approximant* approximant(char32_t k)
{
    static const Approximant tabelle[] = {
        {U'l', 5, {zF1, zF2, zF3, zB2, zAV}, {360, 1350, 2700, 120, 54}},
        {U'r', 7, {zF1, zF2, zF3, zB2, zAV, zAF, zA3}, {520, 1250, 2300, 130, 50, 38, 36}},
        {U'j', 4, {zF1, zF2, zF3, zAV}, {260, 2200, 3000, 54}},
        {U'w', 4, {zF1, zF2, zF3, zAV}, {300, 700, 2200, 54}},
        {ph::rr, 5, {zF1, zF2, zF3, zB3, zAV}, {310, 1060, 1380, 120, 54}},
    };
    for (const auto& a : tabelle)
        if (a.k == k) return &a;
    return nullptr;
}

// F2 and F3 at the closure, chosen by place. Velars are split by the vowel: before a back vowel
// they start at 1500/2200, otherwise at 2300/2800.
void verschlussLocus(Ort ort, char32_t vokal, double& l2, double& l3)
{
    if (ort == labial) { l2 = 900; l3 = 2100; }
    else if (ort == alveolar) { l2 = 1700; l3 = 2600; }
    else if (ph::istHinten(vokal)) { l2 = 1500; l3 = 2200; }
    else { l2 = 2300; l3 = 2800; }
}

// Raises just the noise bands of the burst, with the same velar split as verschlussLocus; the
// other levels stay as they are in r.
void burstSpektrum(Ort ort, char32_t vokal, LautRahmen& r)
{
    if (ort == labial) { r.ziel[zA2] = 30; r.ziel[zAB] = 56; }
    else if (ort == alveolar) { r.ziel[zA4] = 45; r.ziel[zA5] = 52; r.ziel[zA6] = 58; }
    else if (ph::istHinten(vokal)) { r.ziel[zA2] = 56; r.ziel[zA3] = 48; }
    else { r.ziel[zA3] = 56; r.ziel[zA4] = 50; }
}

// The voicing of both parts has to match, so t+s is a pair but d+s is not. anlautKonsonant asks
// this from both sides: the stop shortens its closure and the fricative its noise.
bool affrikatPaar(char32_t stopp, char32_t frik)
{
    return (stopp == U't' && (frik == U's' || frik == ph::sch)) || (stopp == U'd' && (frik == U'z' || frik == ph::zh))
           || (stopp == U'p' && frik == U'f');
}

bool stimmloserFrikativ(char32_t k)
{
    return k == U'f' || k == U's' || k == ph::sch || k == ph::ich || k == U'x' || k == ph::th;
}

// Overwrites the rank too: a call without rang sets it back to 0, which keeps the frame out of the
// first choice when frames are dropped.
void zeiten(LautRahmen& r, double dauer, double fz, double pz, int rang = 0)
{
    r.dauer = dauer;
    r.formantZeit = fz;
    r.pegelZeit = pz;
    r.rang = rang;
}

// Leaves the times at 0, so the caller has to follow up with zeiten.
LautRahmen approximantZiel(const Approximant& a)
{
    LautRahmen r;
    for (int k = 0; k < a.n; ++k) r.ziel[a.z[k]] = a.w[k];
    return r;
}

// Sounds without a voiceless partner pass unchanged, and so does 0, which keeps "no neighbour"
// intact.
char32_t entstimmt(char32_t k)
{
    switch (k)
    {
    case U'b': return U'p';
    case U'd': return U't';
    case U'g': return U'k';
    case U'v': return U'f';
    case U'z': return U's';
    case ph::zh: return ph::sch;
    case ph::dh: return ph::th;
    default: return k;
    }
}

bool obstruent(char32_t k) { return verschluss(k) || frikativ(k); }

// Picks the frame to drop: highest rank above 0, onset list searched first; a coda frame
// wins a tie only when the coda list is the longer one.
bool rahmenStreichen(Rahmen& an, Rahmen& aus)
{
    Rahmen* liste = nullptr;
    size_t wo = 0;
    int besterRang = 0;
    // The strict comparison against a start value of 0 skips rank 0 frames and, among equal ranks,
    // keeps the first one found.
    for (size_t i = 0; i < an.size(); ++i)
        if (an[i].rang > besterRang) { besterRang = an[i].rang; liste = &an; wo = i; }
    for (size_t i = 0; i < aus.size(); ++i)
    {
        const int r = aus[i].rang;
        // Once the coda holds the choice, a further coda frame of equal rank no longer passes, so
        // the earliest one stays chosen.
        if (r > besterRang || (r > 0 && r == besterRang && liste == &an && aus.size() > an.size()))
        {
            besterRang = r;
            liste = &aus;
            wo = i;
        }
    }
    if (liste)
    {
        liste->erase(liste->begin() + (long) wo);
        return true;
    }
    // With no ranked frame left, the longer list loses its outer end: the first onset frame or the
    // last coda frame. Equal lengths take from the coda. The frames next to the vowel therefore
    // last longest, and false means that both lists are empty.
    if (an.size() > aus.size()) an.erase(an.begin());
    else if (!aus.empty()) aus.pop_back();
    else return false;
    return true;
}
} // namespace

// ziel has no initializer of its own, so this copy is what gives a new frame defined targets.
LautRahmen::LautRahmen()
{
    for (int k = 0; k < zielZahl; ++k) ziel[k] = standard[k];
}

const double* standardZiele() { return standard; }

// Halves go up for negative values as well: -2.5 gives -2, where std::round would give -3.
double runden(double x)
{
    const double f = std::floor(x);
    return (x - f >= 0.5) ? f + 1 : f;
}

// k = 0 stays at L and k = 1 reaches Z. For U's' before ph::i: 1700 + (2290 - 1700) * 0.2 = 1818.
double annaehern(double L, double Z, double k) { return runden(L + (Z - L) * k); }

LautRahmen vokalZiel(char32_t vokal, double pegel)
{
    const auto& v = vokalZeile(vokal);
    LautRahmen r;
    r.ziel[zAV] = pegel;
    r.ziel[zF1] = v.f1;
    r.ziel[zF2] = v.f2;
    r.ziel[zF3] = v.f3;
    r.ziel[zB1] = 70;
    r.ziel[zB2] = 90;
    r.ziel[zB3] = 150;
    r.ziel[zA1] = 0;
    return r;
}

// An unknown sound returns the neutral frame. F2 moves a fifth of the way to the vowel while F3
// stays fixed; pegel counts for voiced fricatives alone. The times are left to the caller.
LautRahmen frikativZiel(char32_t k, char32_t vokal, double pegel)
{
    LautRahmen r;
    const Frikativ* f = frikativ(k);
    if (!f) return r;
    r.ziel[zAF] = f->stimmhaft ? 50 : 58;
    r.ziel[zAV] = f->stimmhaft ? pegel : 0;
    r.ziel[zAH] = f->ah;
    r.ziel[zF1] = f->stimmhaft ? 250 : 400;
    r.ziel[zF2] = annaehern(f->f2, vokalZeile(vokal).f2, 0.2);
    r.ziel[zF3] = f->f3;
    for (int i = 0; i < f->n; ++i) r.ziel[f->z[i]] = f->a[i];
    return r;
}

// Tries stop, fricative, h, nasal, approximant and glottal in that order and returns at the first
// match. A stop gives two or three frames, the others one, and an unknown sound an empty list, so
// it simply drops out of the syllable.
Rahmen anlautKonsonant(char32_t k, char32_t vokal, char32_t vorher, char32_t nachher)
{
    Rahmen aus;
    const auto& V = vokalZeile(vokal);
    if (const Verschluss* s = verschluss(k))
    {
        // If an approximant follows, the stop opens towards it and not towards the vowel: before
        // U'r' the goals are 1250 and 2300 whatever the vowel is.
        const Approximant* nachApp = approximant(nachher);
        const double z2 = nachApp ? nachApp->w[1] : V.f2;
        const double z3 = nachApp ? nachApp->w[2] : V.f3;
        double l2, l3;
        verschlussLocus(s->ort, vokal, l2, l3);
        // After a voiceless fricative, as in "st", a voiceless stop gets a longer closure, a
        // weaker burst and no breath frame.
        const bool nachS = stimmloserFrikativ(vorher);
        LautRahmen zu;
        zu.ziel[zAVS] = s->stimmhaft ? 46 : 0;
        zu.ziel[zF1] = 200;
        zu.ziel[zF2] = l2;
        zu.ziel[zF3] = l3;
        double d = (s->stimmhaft || nachS) ? 55 : 45;
        if (affrikatPaar(k, nachher)) d = s->stimmhaft ? 45 : 40;
        // The closure of an aspirated stop has rank 2 and goes before other closures. The burst
        // below keeps rank 0, so the stop stays audible when the syllable is cut.
        zeiten(zu, d, 5, 5, (!s->stimmhaft && !nachS) ? 2 : 1);
        aus.push_back(zu);

        LautRahmen b;
        b.ziel[zAF] = s->stimmhaft ? 54 : nachS ? 57 : 60;
        b.ziel[zAVS] = s->stimmhaft ? 40 : 0;
        b.ziel[zF1] = 250;
        b.ziel[zF2] = annaehern(l2, z2, 0.35);
        b.ziel[zF3] = annaehern(l3, z3, 0.35);
        burstSpektrum(s->ort, vokal, b);
        zeiten(b, s->stimmhaft ? 7 : s->ort == velar ? 18 : 12, 2, 2);
        aus.push_back(b);

        // The breath frame needs a vowel or an approximant next; before a fricative or another
        // stop it is left out. At rank 3 it is dropped before the closures.
        if (!s->stimmhaft && !nachS && (nachher == 0 || nachApp))
        {
            LautRahmen h;
            h.ziel[zF1] = 450;
            if (nachher == 0)
            {
                h.ziel[zAH] = 56;
                h.ziel[zF2] = annaehern(l2, z2, 0.7);
                h.ziel[zF3] = annaehern(l3, z3, 0.7);
                h.dauer = s->ort == labial ? 45 : 55;
            }
            else
            {
                h.ziel[zAH] = 55;
                h.ziel[zF2] = z2;
                h.ziel[zF3] = z3;
                h.dauer = 35;
            }
            zeiten(h, h.dauer, 30, 8, 3);
            aus.push_back(h);
        }
        return aus;
    }
    if (const Frikativ* f = frikativ(k))
    {
        LautRahmen r = frikativZiel(k, vokal, 46);
        // Right after a stop the noise starts faster (level time 4 instead of 12) and is shorter:
        // 60 ms for U's' in the pair "ts", 75 ms after a stop that forms no pair with it.
        if (verschluss(vorher))
        {
            const bool paar = affrikatPaar(vorher, k);
            zeiten(r, paar ? (f->stimmhaft ? 50 : 60) : (f->stimmhaft ? 60 : 75), 8, 4);
        }
        else
        {
            double d;
            if (nachher == 0) d = f->stimmhaft ? 75 : 105;
            else if (f->stimmhaft) d = 60;
            else d = verschluss(nachher) ? 70 : 80;
            zeiten(r, d, 10, 12);
        }
        aus.push_back(r);
        return aus;
    }
    if (k == U'h')
    {
        // Breath noise through the vowel's own formants with widened bands; zAV stays 0, so there
        // is no voicing yet.
        LautRahmen r;
        r.ziel[zAH] = 58;
        r.ziel[zF1] = V.f1;
        r.ziel[zF2] = V.f2;
        r.ziel[zF3] = V.f3;
        r.ziel[zB1] = 200;
        r.ziel[zB2] = 150;
        r.ziel[zB3] = 200;
        zeiten(r, 75, 5, 10);
        aus.push_back(r);
        return aus;
    }
    if (const Nasal* n = nasal(k))
    {
        // The sole place that sets zFNZ, to a value that depends on the nasal: 1000 for U'm', 1500
        // for U'n'.
        LautRahmen r;
        r.ziel[zAV] = 54;
        r.ziel[zF1] = 260;
        r.ziel[zB1] = 100;
        r.ziel[zF2] = n->f2;
        r.ziel[zF3] = n->f3;
        r.ziel[zB2] = 200;
        r.ziel[zB3] = 250;
        r.ziel[zFNP] = 270;
        r.ziel[zBNP] = 100;
        r.ziel[zFNZ] = n->fnz;
        r.ziel[zBNZ] = 100;
        zeiten(r, vorher != 0 ? 70 : 85, 8, 20);
        aus.push_back(r);
        return aus;
    }
    if (const Approximant* a = approximant(k))
    {
        LautRahmen r = approximantZiel(*a);
        const double d = k == U'r' ? (vorher != 0 ? 40 : 45) : (vorher != 0 ? 50 : 70);
        zeiten(r, d, 15, 20);
        aus.push_back(r);
        return aus;
    }
    if (k == ph::glottal)
    {
        // The neutral frame has all levels at 0, so this is a 25 ms gap.
        LautRahmen r;
        zeiten(r, 25, 5, 5);
        aus.push_back(r);
    }
    return aus;
}

Rahmen auslautKonsonant(char32_t k, char32_t vokal, int stimmhaft, char32_t vorher, char32_t nachher)
{
    // The neighbours are devoiced along with k so that the tests below see the cluster as it will
    // sound: coda d, z with stimmhaft 0 is handled as t, s.
    if (stimmhaft == 0)
    {
        k = entstimmt(k);
        vorher = entstimmt(vorher);
        nachher = entstimmt(nachher);
    }
    Rahmen aus;
    const bool vorObstruent = obstruent(nachher);
    const auto& V = vokalZeile(vokal);
    if (const Verschluss* s = verschluss(k))
    {
        double l2, l3;
        verschlussLocus(s->ort, vokal, l2, l3);
        const bool nachObstruent = obstruent(vorher);
        LautRahmen zu;
        zu.ziel[zAVS] = s->stimmhaft ? 46 : 0;
        zu.ziel[zF1] = s->stimmhaft ? 200 : 250;
        zu.ziel[zF2] = annaehern(l2, V.f2, 0.5);
        zu.ziel[zF3] = annaehern(l3, V.f3, 0.5);
        // A stop before another stop gives a closure without a burst; the next stop supplies the
        // release.
        if (verschluss(nachher))
        {
            zeiten(zu, nachObstruent ? 40 : (s->stimmhaft ? 55 : 60), 45, 20);
            aus.push_back(zu);
            return aus;
        }
        // The counterpart to the case above: after a stop the closure already exists. In "kt" the
        // k adds 60 ms of closure, and the t adds its 14 ms burst plus a tail if it ends the coda.
        if (!verschluss(vorher))
        {
            // A stop cannot be the neighbour here, so nachObstruent means a fricative. The values
            // are 40 ms after one, 55 ms after another consonant, and 60 or 70 ms straight after
            // the vowel.
            const double d = nachObstruent ? 40 : vorher != 0 ? 55 : (s->stimmhaft ? 60 : 70);
            zeiten(zu, d, 45, 25, vorher != 0 ? 2 : 1);
            aus.push_back(zu);
        }
        LautRahmen r;
        r.ziel[zF2] = annaehern(l2, V.f2, 0.5);
        r.ziel[zF3] = annaehern(l3, V.f3, 0.5);
        burstSpektrum(s->ort, vokal, r);
        if (s->stimmhaft)
        {
            r.ziel[zAF] = 50;
            r.ziel[zAVS] = 42;
            r.ziel[zF1] = 250;
            // Lowers the bands that burstSpektrum raised by 6, so 56 becomes 50. The loop relies
            // on zA2 to zAB being consecutive in the enum.
            for (int z = zA2; z <= zAB; ++z)
                if (r.ziel[z] > 0) r.ziel[z] = std::max(0.0, r.ziel[z] - 6);
            zeiten(r, s->ort == velar ? 14 : 9, 2, 2);
        }
        else
        {
            r.ziel[zAF] = 58;
            r.ziel[zF1] = 300;
            zeiten(r, s->ort == velar ? 20 : 14, 2, 2);
        }
        aus.push_back(r);
        // A stop at the very end gets a short tail. Rank 4 is the highest in use, so it is the
        // first frame to go.
        if (nachher == 0)
        {
            LautRahmen e;
            e.ziel[zF2] = l2;
            e.ziel[zF3] = l3;
            if (s->stimmhaft)
            {
                e.ziel[zAV] = 40;
                e.ziel[zAVS] = 40;
                e.ziel[zF1] = 400;
                zeiten(e, 30, 10, 12, 4);
            }
            else
            {
                e.ziel[zAH] = 50;
                e.ziel[zF1] = 450;
                zeiten(e, 40, 10, 15, 4);
            }
            aus.push_back(e);
        }
        return aus;
    }
    if (const Frikativ* f = frikativ(k))
    {
        LautRahmen r = frikativZiel(k, vokal, 44);
        const double d = f->stimmhaft ? (vorObstruent ? 80 : 120) : (vorObstruent ? 90 : 150);
        zeiten(r, d, 35, verschluss(vorher) ? 6 : 25);
        aus.push_back(r);
        return aus;
    }
    if (nasal(k))
    {
        // Borrows the targets of the onset nasal and replaces the times. n[0] exists because
        // nasal(k) has just matched.
        Rahmen n = anlautKonsonant(k, vokal, 0, 0);
        zeiten(n[0], nachher != 0 ? 110 : 160, 45, 30);
        aus.push_back(n[0]);
        return aus;
    }
    // The other approximants, h and the glottal stop have no coda form and return an empty list.
    if (k == U'l' || k == ph::rr)
    {
        LautRahmen r = approximantZiel(*approximant(k));
        if (k == U'l') zeiten(r, nachher != 0 ? 115 : 140, 50, 30);
        else zeiten(r, nachher != 0 ? 100 : 120, 50, 30);
        aus.push_back(r);
    }
    return aus;
}

SilbenRahmen silbeZuRahmen(const Silbe& s)
{
    SilbenRahmen r;
    // A syllable without a nucleus is a pause: one 30 ms frame with all levels at 0. Its
    // consonants, if it had some, are ignored.
    if (s.kernlaut == 0)
    {
        zeiten(r.kern, 30, 20, 20);
        return r;
    }
    r.kern = vokalZiel(s.kernlaut, 60);
    const bool leer = s.anlaut.empty();
    // Duration 0 marks the held vowel. The formants glide in over 45 ms after a stop and 55 ms
    // after other consonants, but settle in 20 ms when there is no onset.
    zeiten(r.kern, 0, leer ? 20 : verschluss(s.anlaut.back()) ? 45 : 55, leer ? 12 : 25);
    // Without an onset, a silent 18 ms frame puts the formants on the vowel before its level
    // rises. At rank 3 it can be given up.
    if (leer)
    {
        LautRahmen weich;
        weich.ziel[zF1] = r.kern.ziel[zF1];
        weich.ziel[zF2] = r.kern.ziel[zF2];
        weich.ziel[zF3] = r.kern.ziel[zF3];
        zeiten(weich, 18, 5, 5, 3);
        r.anlaut.push_back(weich);
    }
    for (size_t i = 0; i < s.anlaut.size(); ++i)
    {
        const char32_t vor = i > 0 ? s.anlaut[i - 1] : 0;
        const char32_t nach = i + 1 < s.anlaut.size() ? s.anlaut[i + 1] : 0;
        for (auto& f : anlautKonsonant(s.anlaut[i], s.kernlaut, vor, nach)) r.anlaut.push_back(f);
    }
    // The second vowel goes first in the coda list with rank 0, so the fallback in
    // rahmenStreichen, which takes from the end, reaches it last.
    if (s.gleitlaut != 0)
    {
        LautRahmen g = vokalZiel(s.gleitlaut, 58);
        zeiten(g, 110, 70, 30);
        r.auslaut.push_back(g);
    }
    // Coda consonants follow the second vowel if there is one, so their transitions start from it.
    const char32_t vokal = s.gleitlaut != 0 ? s.gleitlaut : s.kernlaut;
    for (size_t i = 0; i < s.auslaut.size(); ++i)
    {
        const char32_t vor = i > 0 ? s.auslaut[i - 1] : 0;
        const char32_t nach = i + 1 < s.auslaut.size() ? s.auslaut[i + 1] : 0;
        for (auto& f : auslautKonsonant(s.auslaut[i], vokal, s.stimmhaft, vor, nach)) r.auslaut.push_back(f);
    }
    // The 1 is the nucleus. It is in neither list and so cannot be dropped.
    while (r.anlaut.size() + 1 + r.auslaut.size() > (size_t) rahmenMax)
        if (!rahmenStreichen(r.anlaut, r.auslaut)) break;
    return r;
}

// Writes the two frame counts, then onset, nucleus and coda back to back from rahmenAnfang, each
// as three times followed by its targets. Unused frames are not touched, which is why the block
// has to arrive zeroed. The rank is not stored.
void silbeZuBlock(const Silbe& s, SilbenBlock& block)
{
    const SilbenRahmen r = silbeZuRahmen(s);
    block.w[0] = (float) r.anlaut.size();
    block.w[1] = (float) r.auslaut.size();
    int i = 0;
    auto schreibe = [&](const LautRahmen& f) {
        if (i >= rahmenMax) return;
        float* p = block.w + rahmenAnfang + rahmenFloats * i++;
        p[0] = (float) f.dauer;
        p[1] = (float) f.formantZeit;
        p[2] = (float) f.pegelZeit;
        for (int k = 0; k < zielZahl; ++k) p[3 + k] = (float) f.ziel[k];
    };
    for (const auto& f : r.anlaut) schreibe(f);
    schreibe(r.kern);
    for (const auto& f : r.auslaut) schreibe(f);
}

} // namespace vyxquib
