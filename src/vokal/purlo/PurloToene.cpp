// Tone choice of the vocal engine: key resolution, vowel lists, the choir's choice in Cycle
// and Random mode, and singer scatter per key or per hit.
#include "Purlo.h"

#include <algorithm>
#include <cmath>

namespace vyxquib
{

// Decides which tones a key sounds. aufloesen maps the key to a recorded note and a semitone
// shift, the list builders gather that note's tones by vowel, and vokalListen returns one or two
// such lists with their gains. toeneWaehlen, saengerJeTaste or saengerJeAnschlag then draw up to N
// tones from a list. Cycle places, last tones and singer orders live in the layer, so a choice
// depends on earlier ones. The singer choosers use arbeit[4] and arbeit[5] as scratch, so a list
// passed to them must not be one of these.
double mulberry(uint32_t& s);

namespace
{
constexpr int wanderOrdnung[5] = { 3, 4, 5, 2, 1 };
constexpr double pi = 3.14159265358979323846;

int ordnungsStelle(int c)
{
    for (int i = 0; i < 5; ++i)
        if (wanderOrdnung[i] == c) return i;
    // A vowel outside the order, such as 0, counts as the first place and so behaves like vowel 3.
    return 0;
}
} // namespace

const SatzBeschreibung* Purlo::beschreibungVon(const PurloSchicht& l) const
{
    return l.karte ? l.karte->beschreibung : nullptr;
}

const PurloTon* Purlo::tonFeld(const PurloSchicht& l) const
{
    const SatzBeschreibung* b = beschreibungVon(l);
    return b ? b->toene : nullptr;
}

// Finds note q and shift v for key k. An unassigned key borrows from its nearest assigned one: if
// that is 60 with shift 0, key 63 gets the same note with shift 3. q and v may be written even
// when the result is false, so use them only on true.
bool Purlo::aufloesen(const PurloSchicht& l, int k, int& q, int& v) const
{
    if (!l.karte || k < 0 || k > 127) return false;
    if (l.karte->belegt[k])
    {
        q = l.karte->note[k];
        v = l.karte->versatz[k];
        return q >= 0 && q <= 127;
    }
    const int n = l.karte->naechste[k];
    if (n < 0) return false;
    q = l.karte->note[n];
    v = l.karte->versatz[n] + (k - n);
    return q >= 0 && q <= 127;
}

// Appends without clearing, so callers can gather several notes in one list. Vowel 0 takes all
// tones of the note. Otherwise a tone's 0 to 4 is matched against 1 to 5, and tones with a higher
// value turn up only under vowel 0.
void Purlo::toeneVonNote(const PurloSchicht& l, int q, int vokal, int versatz, TonListe& aus) const
{
    const PurloTon* t = tonFeld(l);
    if (!t || q < 0 || q > 127) return;
    for (int j = l.karte->anfang[q]; j < l.karte->anfang[q + 1]; ++j)
    {
        const int i = l.karte->tonListe[(size_t) j];
        if (vokal == 0 || (t[i].vokal <= 4 && t[i].vokal + 1 == vokal)) aus.dazu(i, versatz);
    }
}

// Searches in three stages: the vowel on the key's own note, the same vowel up to four notes away,
// then any vowel on the own note. The right vowel from a neighbour thus wins over the wrong vowel
// at home.
void Purlo::toeneFuerVokal(const PurloSchicht& l, int k, int vokal, TonListe& aus) const
{
    aus.leeren();
    aus.vokal = vokal;
    int q = 0, v = 0;
    const bool gut = aufloesen(l, k, q, v);
    if (gut) toeneVonNote(l, q, vokal, v, aus);
    if (aus.anzahl == 0 && vokal > 0)
        for (int d = 1; d <= 4 && aus.anzahl == 0; ++d)
            for (int m : { k - d, k + d })
                if (m >= 0 && m <= 127) toeneVonNote(l, m, vokal, k - m, aus);
    if (aus.anzahl == 0 && gut) toeneVonNote(l, q, 0, v, aus);
}

// Stays on the key's own note and takes the vowel numerically closest to the wanted one. If the
// note has vowels 1 and 4 and 3 is wanted, 4 wins; with 2 and 4 both are equally near and both go
// in.
void Purlo::toeneNaechsterVokal(const PurloSchicht& l, int k, int vokal, TonListe& aus) const
{
    int q = 0, v = 0;
    if (!aufloesen(l, k, q, v))
    {
        toeneFuerVokal(l, k, 0, aus);
        return;
    }
    aus.leeren();
    aus.vokal = vokal;
    const PurloTon* t = tonFeld(l);
    // 99 stands for no tone with a vowel on this note; the second pass is then skipped and the
    // fallback takes tones of any kind.
    int beste = 99;
    for (int j = l.karte->anfang[q]; j < l.karte->anfang[q + 1]; ++j)
    {
        const PurloTon& x = t[l.karte->tonListe[(size_t) j]];
        if (x.vokal <= 4) beste = std::min(beste, std::abs(x.vokal + 1 - vokal));
    }
    for (int j = l.karte->anfang[q]; j < l.karte->anfang[q + 1] && beste < 99; ++j)
    {
        const int i = l.karte->tonListe[(size_t) j];
        if (t[i].vokal <= 4 && std::abs(t[i].vokal + 1 - vokal) == beste) aus.dazu(i, v);
    }
    if (aus.anzahl == 0) toeneFuerVokal(l, k, 0, aus);
    // Set again because the fallback has overwritten it with 0.
    aus.vokal = vokal;
}

void Purlo::toeneWanderung(const PurloSchicht& l, int k, int w, TonListe& aus) const
{
    int q = 0, v = 0;
    if (!aufloesen(l, k, q, v))
    {
        toeneFuerVokal(l, k, 0, aus);
        return;
    }
    aus.leeren();
    const int p = ordnungsStelle(w);
    // Tries the wanted vowel first, then the rest in walk order, and stops at the first that has
    // tones: a wanted 5 is followed by 2, 1, 3 and 4.
    for (int i = 0; i < 5 && aus.anzahl == 0; ++i) toeneVonNote(l, q, wanderOrdnung[(p + i) % 5], v, aus);
    if (aus.anzahl == 0) toeneFuerVokal(l, k, 0, aus);
    aus.vokal = w;
}

// Mode 1 steps through the order from the vowel setting, one place per call. Other modes draw at
// random without repeating the last vowel. Each call changes the walk's state, so call it once per
// choice.
int Purlo::wanderVokal(int modus)
{
    if (modus == 1)
    {
        const int c = rund(std::clamp(a(pVowel), 0.0, 5.0));
        const int p = ordnungsStelle(c);
        wanderZaehler += 1;
        return wanderOrdnung[(p + wanderZaehler) % 5];
    }
    int r = wanderOrdnung[std::min((int) std::floor(zufall(5) * 5.0), 4)];
    if (r == letzterWanderVokal)
    {
        const int p = ordnungsStelle(r);
        // Steps one to four places on from the repeated vowel: for 5 at place 2 the draw can give
        // places 3, 4, 0 or 1.
        r = wanderOrdnung[(std::min((int) std::floor(zufall(5) * 4.0), 3) + p + 1) % 5];
    }
    letzterWanderVokal = r;
    return r;
}

// Appends N tones from the list to aus. Tones are taken from a pool without putting them back, so
// entries repeat only after all have been used. An empty list adds nothing and leaves the slot's
// memory as it was.
void Purlo::toeneWaehlen(PurloSchicht& l, const TonListe& liste, int slot, int N, TonListe& aus)
{
    const int c = liste.anzahl;
    if (c == 0) return;
    slot = std::clamp(slot, 0, 66687);
    const bool zufaellig = rund(a(pMode)) == 1;
    // The working pool: tone numbers with their shifts.
    int16_t pool[512], poolV[512];
    int i = c;
    for (int j = 0; j < c; ++j)
    {
        pool[j] = liste.ton[j];
        poolV[j] = liste.versatz[j];
    }
    const int anfang = aus.anzahl;
    int kopien = 0;
    for (; kopien < N && i > 0; ++kopien)
    {
        int j = 0;
        if (zufaellig)
        {
            j = std::min((int) std::floor(zufall(1) * i), i - 1);
            // zuletzt stores the tone number plus 1, so 0 can mean that nothing was played yet. If
            // the draw hits the last tone, it moves on to another place in the pool.
            if (i >= 2 && l.zuletzt[slot] != 0 && pool[j] == l.zuletzt[slot] - 1)
                j = (std::min((int) std::floor(zufall(1) * (i - 1)), i - 2) + j + 1) % i;
        }
        else
        {
            const int p = l.zyklus[slot];
            // Keeps 1 to c, and the modulo on reading wraps it: with three tones the places run 0,
            // 1, 2, 0. It also keeps an old place valid when the slot now gets a shorter list.
            l.zyklus[slot] = (int16_t) ((p % c) + 1);
            const int16_t gesucht = liste.ton[p % c];
            j = 0;
            for (int m = 0; m < i; ++m)
                if (pool[m] == gesucht)
                {
                    j = m;
                    break;
                }
        }
        aus.dazu(pool[j], poolV[j]);
        for (int m = j + 1; m < i; ++m)
        {
            pool[m - 1] = pool[m];
            poolV[m - 1] = poolV[m];
        }
        --i;
    }
    // Extra copies come from the full list, so 5 copies of 3 tones are all 3 plus 2 repeats.
    for (; kopien < N; ++kopien)
    {
        const int j = std::min((int) std::floor(zufall(1, 0x85655C7Au) * c), c - 1);
        aus.dazu(liste.ton[j], liste.versatz[j]);
    }
    // Only the first tone of this call is remembered, not the whole chord of copies.
    if (aus.anzahl > anfang) l.zuletzt[slot] = (int16_t) (aus.ton[anfang] + 1);
}

// Gives each assigned key a fixed order of its singers, walking up the keyboard so that
// neighbouring keys tend to start with different ones. The weights depend only on the seed, so a
// rebuild with the same map gives the same orders.
void Purlo::saengerFolgenBauen(PurloSchicht& l)
{
    // Set before the early return, so a layer without singers isn't tried again on each note.
    l.folgenBereit = 1;
    std::fill(std::begin(l.saengerZahl), std::end(l.saengerZahl), 0);
    if (!l.karte || !l.saengerGueltig) return;
    uint32_t w = (uint32_t) rund(std::clamp(a(pSeed), 1.0, 999.0)) * 0x9E3779B1u ^ 0x5A17u;
    int P = -1;
    int C[128] = {};
    const PurloTon* t = tonFeld(l);
    for (int k = 0; k < 128; ++k)
    {
        if (!l.karte->belegt[k]) continue;
        const int q = l.karte->note[k];
        int ids[128];
        double gewicht[128];
        int n = 0;
        if (q >= 0 && q <= 127)
            for (int j = l.karte->anfang[q]; j < l.karte->anfang[q + 1] && n < 128; ++j)
            {
                const int s = t[l.karte->tonListe[(size_t) j]].saenger;
                if (std::find(ids, ids + n, s) == ids + n) ids[n++] = s;
            }
        if (n == 0)
        {
            l.saengerZahl[k] = 0;
            continue;
        }
        for (int j = 0; j < n; ++j)
        {
            w += 0x6D2B79F5u;
            uint32_t x = w;
            uint32_t tt = (x ^ (x >> 15)) * (x | 1u);
            tt ^= tt + (tt ^ (tt >> 7)) * (tt | 61u);
            gewicht[j] = (double) (tt ^ (tt >> 14)) / 4294967296.0;
        }
        int ord[128];
        for (int j = 0; j < n; ++j) ord[j] = j;
        const auto vor = [&](int x, int y) {
            const bool xp = ids[x] == P, yp = ids[y] == P;
            // The singer who led the previous key goes last; then the one who has led fewer keys
            // comes first, and the random weight breaks ties. If singer 2 led last, 1 has led once
            // and 3 never, the order is 3, 1, 2.
            if (xp != yp) return yp;
            const int cx = ids[x] >= 0 && ids[x] < 128 ? C[ids[x]] : 0;
            const int cy = ids[y] >= 0 && ids[y] < 128 ? C[ids[y]] : 0;
            if (cx != cy) return cx < cy;
            return gewicht[x] < gewicht[y];
        };
        // A stable insertion sort: at most 128 singers, and the audio thread allocates nothing.
        for (int j = 1; j < n; ++j)
        {
            const int x = ord[j];
            int m = j;
            for (; m > 0 && vor(x, ord[m - 1]); --m) ord[m] = ord[m - 1];
            ord[m] = x;
        }
        for (int j = 0; j < n; ++j) l.saengerFolge[k][j] = (int16_t) ids[ord[j]];
        l.saengerZahl[k] = n;
        const int erster = ids[ord[0]];
        if (erster >= 0 && erster < 128) C[erster] += 1;
        P = erster;
    }
}

// Takes one tone per singer in the key's stored order, so the same key keeps its leading singer.
// It then fills up with unused tones from L, which may still leave fewer than N.
void Purlo::saengerJeTaste(PurloSchicht& l, int k, int x, const TonListe& L, int N, TonListe& aus)
{
    const PurloTon* t = tonFeld(l);
    TonListe& A = arbeit[4];
    A.leeren();
    int q = 0, v = 0;
    if (aufloesen(l, k, q, v)) toeneVonNote(l, q, 0, v, A);
    if (!l.folgenBereit) saengerFolgenBauen(l);
    int m = -1;
    // An unassigned key uses the order of its nearest assigned one, since orders are built only
    // for assigned keys.
    if (l.karte && l.saengerGueltig) m = l.karte->belegt[k] ? k : l.karte->naechste[k];
    TonListe& kand = arbeit[5];
    if (m >= 0)
        for (int j = 0; j < l.saengerZahl[m] && aus.anzahl < N; ++j)
        {
            const int s = l.saengerFolge[m][j];
            kand.leeren();
            for (int i = 0; i < L.anzahl; ++i)
                if (t[L.ton[i]].saenger == s) kand.dazu(L.ton[i], L.versatz[i]);
            // Only while nothing is chosen may a singer fall back to another vowel: the leading
            // singer matters more than the vowel. Later singers without a match are skipped.
            if (kand.anzahl == 0 && aus.anzahl == 0)
                for (int i = 0; i < A.anzahl; ++i)
                    if (t[A.ton[i]].saenger == s) kand.dazu(A.ton[i], A.versatz[i]);
            if (kand.anzahl > 0) toeneWaehlen(l, kand, 1024 + s + 512 * k + 64 * x, 1, aus);
        }
    for (int i = 0; i < L.anzahl && aus.anzahl < N; ++i)
    {
        bool schon = false;
        for (int j = 0; j < aus.anzahl; ++j) schon = schon || aus.ton[j] == L.ton[i];
        if (!schon) aus.dazu(L.ton[i], L.versatz[i]);
    }
}

// Picks tones from singers other than letzterSaenger, which it reads but doesn't update. The
// search widens from L to all vowels of the note and then to notes up to four away. If that singer
// is still the only one, L is used as it is.
void Purlo::saengerJeAnschlag(PurloSchicht& l, int k, const TonListe& L, int N, TonListe& aus)
{
    const PurloTon* t = tonFeld(l);
    const int X = letzterSaenger;
    TonListe& pool = arbeit[4];
    pool.leeren();
    for (int i = 0; i < L.anzahl; ++i)
        if (t[L.ton[i]].saenger != X) pool.dazu(L.ton[i], L.versatz[i]);
    int q = 0, v = 0;
    const bool gut = aufloesen(l, k, q, v);
    if (pool.anzahl == 0 && gut)
    {
        TonListe& alle = arbeit[5];
        alle.leeren();
        toeneVonNote(l, q, 0, v, alle);
        for (int i = 0; i < alle.anzahl; ++i)
            if (t[alle.ton[i]].saenger != X) pool.dazu(alle.ton[i], alle.versatz[i]);
    }
    if (pool.anzahl == 0)
    {
        const int g = gut ? q : k;
        for (int d = 1; d <= 4 && pool.anzahl == 0; ++d)
            for (int m : { g - d, g + d })
            {
                if (m < 0 || m > 127) continue;
                TonListe& nb = arbeit[5];
                nb.leeren();
                toeneVonNote(l, m, 0, k - m, nb);
                for (int i = 0; i < nb.anzahl; ++i)
                    if (t[nb.ton[i]].saenger != X) pool.dazu(nb.ton[i], nb.versatz[i]);
            }
    }
    if (pool.anzahl == 0) pool = L;
    int saenger[128];
    int n = 0;
    for (int i = 0; i < pool.anzahl && n < 128; ++i)
        if (std::find(saenger, saenger + n, (int) t[pool.ton[i]].saenger) == saenger + n) saenger[n++] = t[pool.ton[i]].saenger;
    // A Fisher-Yates shuffle: each place swaps with itself or an earlier one, and the cap at j
    // guards against rounding up.
    for (int j = n - 1; j >= 1; --j)
    {
        const int e = std::min((int) std::floor(zufall(4, 0xCD7D6731u) * (j + 1)), j);
        std::swap(saenger[j], saenger[e]);
    }
    // One random tone per singer first, in shuffled order; a second tone of the same singer comes
    // only from the fill loop below.
    for (int j = 0; j < n && aus.anzahl < N; ++j)
    {
        int idx[512];
        int c = 0;
        for (int i = 0; i < pool.anzahl; ++i)
            if (t[pool.ton[i]].saenger == saenger[j]) idx[c++] = i;
        if (c == 0) continue;
        const int w = idx[std::min((int) std::floor(zufall(4, 0xCD7D6731u) * c), c - 1)];
        aus.dazu(pool.ton[w], pool.versatz[w]);
    }
    for (int i = 0; i < pool.anzahl && aus.anzahl < N; ++i)
    {
        bool schon = false;
        for (int j = 0; j < aus.anzahl; ++j) schon = schon || aus.ton[j] == pool.ton[i];
        if (!schon) aus.dazu(pool.ton[i], pool.versatz[i]);
    }
}

// Fills one or two lists for the key with their gains and returns how many are valid. The LFO
// comes first, then the walk, then the fixed vowel setting. The LFO fields in z are cleared first,
// so a 0 there means the note started without the LFO.
int Purlo::vokalListen(PurloSchicht& l, int k, TastenZustand& z, TonListe* listen, double* gewichte)
{
    const double jetzt = jetztMs();
    z.lfoBasis = 0;
    z.lfoVersatz = 0;
    z.vokal = 0;
    if (vokalLfoAktiv())
    {
        double D = 0;
        int w = 0;
        if (rund(a(pWalk)) >= 1 && (w = wanderVokal(rund(a(pWalk)))) >= 1) D = w;
        else D = a(pVowel) < 0.5 ? 3.0 : (a(pVowel) < 1.0 ? 1.0 : std::min(a(pVowel), 5.0));
        const double H = gehaltenZahl;
        const double x = H * 0.6180339887;
        // Spreads the LFO phase by the golden ratio: one held key gives 0.618 and two give 0.236,
        // scaled by the spread. Keys of a chord thus don't move in step.
        const double v = (x - std::floor(x)) * std::clamp(a(pLspread) / 100.0, 0.0, 1.0);
        const int u = std::clamp(rund(lfoVokal(D, v, jetzt)), 1, 5);
        toeneNaechsterVokal(l, k, u, listen[0]);
        gewichte[0] = 1;
        // Base and offset are stored so that takt continues the same wave for this key.
        z.lfoBasis = D;
        z.lfoVersatz = v;
        z.vokal = u;
        return 1;
    }
    if (rund(a(pWalk)) >= 1)
    {
        const int u = wanderVokal(rund(a(pWalk)));
        toeneWanderung(l, k, u, listen[0]);
        gewichte[0] = 1;
        return 1;
    }
    const double E = std::clamp(a(pVowel), 0.0, 5.0);
    const int F = (int) std::floor(E);
    const double f = E - F;
    // Close to a whole vowel one list is enough: 2.05 plays vowel 2 and 2.95 plays vowel 3. F can
    // be 5 only at the top setting, where no higher vowel exists.
    if (f < 0.08 || F >= 5)
    {
        toeneFuerVokal(l, k, F, listen[0]);
        gewichte[0] = 1;
        return 1;
    }
    if (f > 0.92)
    {
        toeneFuerVokal(l, k, F + 1, listen[0]);
        gewichte[0] = 1;
        return 1;
    }
    toeneFuerVokal(l, k, F, listen[0]);
    toeneFuerVokal(l, k, F + 1, listen[1]);
    // Equal-power gains: at 2.5 both are about 0.707, and their squares always add up to 1.
    gewichte[0] = std::cos(f * pi / 2.0);
    gewichte[1] = std::sin(f * pi / 2.0);
    // Both vowels may have fallen back to the same tones. Blending would then play them twice, so
    // one list at full gain is returned.
    bool gleich = listen[0].anzahl == listen[1].anzahl;
    for (int i = 0; gleich && i < listen[0].anzahl; ++i)
        gleich = listen[0].ton[i] == listen[1].ton[i] && listen[0].versatz[i] == listen[1].versatz[i];
    if (gleich)
    {
        gewichte[0] = 1;
        return 1;
    }
    return 2;
}

} // namespace vyxquib
