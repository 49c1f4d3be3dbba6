// copelle's memory: the notes, the factor oracle over their steps, learning, trimming,
// loading, the built-in phrases and the image the message thread reads.
#include <algorithm>
#include <cmath>
#include <cstring>
#include "CopelleMotor.h"

namespace vyxmuster
{
namespace
{
struct PhraseText
{
    const char* name;
    const char* text;
};
// phraseName and phraseNoten clamp to 0..31, so the include must fill 32 entries; a shorter list
// still compiles and leaves null texts for phraseLesen to dereference.
constexpr PhraseText phrasen[32] = {
#include "CopellePhrasen.inc"
};

bool trenner(char c) { return c == ' ' || c == '|'; }

// A signed decimal at s[i]; false (i unchanged) when none is there. Saturates far
// beyond every range the notation uses.
bool zahlBei(const char* s, size_t& i, long long& aus)
{
    // Works on a copy of the position, so a lone sign without digits leaves i where it was.
    size_t j = i;
    bool minus = false;
    if (s[j] == '-' || s[j] == '+')
        minus = s[j++] == '-';
    if (s[j] < '0' || s[j] > '9')
        return false;
    long long v = 0;
    while (s[j] >= '0' && s[j] <= '9')
    {
        v = std::min<long long>(v * 10 + (s[j] - '0'), 1000000000LL);
        ++j;
    }
    aus = minus ? -v : v;
    i = j;
    return true;
}
} // namespace

const char* CopelleMotor::phraseName(int i) { return phrasen[std::clamp(i, 0, 31)].name; }

// Reads blank-separated steps: numbers joined by '+' for a chord or 'r' for a rest, then an
// optional ':' length, then marks. pos counts ticks, 96 to the quarter; vorher is the onset of the
// previous chord.
std::vector<GedaechtnisNote> CopelleMotor::phraseLesen(const char* s)
{
    std::vector<GedaechtnisNote> aus;
    long long pos = 0, vorher = 0;
    bool ersterAkkord = true;
    size_t i = 0;
    while (s[i] != 0)
    {
        while (trenner(s[i])) ++i;
        if (s[i] == 0)
            break;
        const size_t anfang = i;
        const bool pause = s[i] == 'r';
        long long zahlen[8];
        int zahl = 0;
        if (pause)
            ++i;
        else
        {
            long long v = 0;
            if (zahlBei(s, i, v))
            {
                zahlen[zahl++] = v;
                while (s[i] == '+')
                {
                    size_t j = i + 1;
                    if (!zahlBei(s, j, v))
                        break;
                    if (zahl < 8) zahlen[zahl++] = v;
                    i = j;
                }
            }
            else
                i = anfang;
        }
        long long g = 48;
        if (s[i] == ':')
        {
            ++i;
            long long n = 0;
            size_t j = i;
            if (s[j] >= '0' && s[j] <= '9' && zahlBei(s, j, n)) i = j;
            const bool triole = s[i] == 't';
            if (triole) ++i;
            // A unit is 12 ticks, or 8 with 't': ":4" gives 48, an eighth, and ":4t" gives 32, its
            // triplet. Without a ':' the step keeps 48.
            g = std::max(1LL, n) * (triole ? 8 : 12);
        }
        bool akzent = false, leise = false, kurz = false, gebunden = false;
        // Runs to the next separator and skips unknown characters, so each pass consumes its token
        // and the outer loop ends.
        for (; s[i] != 0 && !trenner(s[i]); ++i)
        {
            akzent |= s[i] == '!';
            leise |= s[i] == ',';
            kurz |= s[i] == '.';
            gebunden |= s[i] == '_';
        }
        if (!pause)
        {
            // A plain 48-tick step sounds 40 ticks (48 * 85 / 100, cut down), a short one 24, a
            // tied one 48; '.' wins over '_'.
            const long long dauer = kurz ? g / 2 : gebunden ? g : g * 85 / 100;
            for (int k = 0; k < zahl; ++k)
            {
                GedaechtnisNote n;
                n.stufe = (int16_t) std::clamp<long long>(zahlen[k], -127, 127);
                n.velocity = (uint8_t) (akzent ? 118 : leise ? 66 : 92);
                n.dauer = (uint16_t) std::clamp<long long>(dauer, 1, 65535);
                n.abstand = (uint16_t) (ersterAkkord || k > 0 ? 0 : std::clamp<long long>(pos - vorher, 0, 65535));
                aus.push_back(n);
            }
            vorher = pos;
            ersterAkkord = false;
        }
        pos += g;
    }
    // The first note carries the time from the last onset to the phrase end, which the player
    // waits when it wraps. "0:4 2:4" ends at 96 with its last onset at 48, so the gap is 48.
    if (!aus.empty())
        aus[0].abstand = (uint16_t) std::clamp<long long>(pos - vorher, 1, 65535);
    return aus;
}

const std::vector<GedaechtnisNote>& CopelleMotor::phraseNoten(int i)
{
    // The first call parses and allocates the lists; later calls just index them, and the
    // references stay valid until the program ends.
    static const auto listen = []
    {
        std::vector<std::vector<GedaechtnisNote>> l;
        for (const auto& p : phrasen)
            l.push_back(phraseLesen(p.text));
        return l;
    }();
    return listen[(size_t) std::clamp(i, 0, 31)];
}

// Resetting state 0 is enough, since orakelAnfuegen initialises each further state as it adds it.
// -1 ends the link and transition chains; 0 ends the reverse lists, as state 0 is never a member
// of one.
void CopelleMotor::orakelLeeren()
{
    zustaende = 0;
    uebergangsZahl = 0;
    symbol[0] = 0;
    link[0] = -1;
    wiederhol[0] = 0;
    ersterUebergang[0] = -1;
    rueckKopf[0] = rueckNaechst[0] = 0;
}

// Adds one state to the factor oracle, so state i stands for note i. It follows the suffix links
// from the old last state and adds transitions on a until some state already has one; that target
// becomes the new link. For steps 0, 2, 0 state 3 links to state 1 with a common ending of 1.
bool CopelleMotor::orakelAnfuegen(int16_t a)
{
    const int n = zustaende;
    if (n >= maxNoten)
        return false;
    const int m = n + 1;
    symbol[m] = a;
    ersterUebergang[m] = -1;
    rueckKopf[m] = rueckNaechst[m] = 0;
    auto verbinden = [&](int von)
    {
        // With the store full the transition is dropped; the walk still ends because it follows
        // link, not the transitions.
        if (uebergangsZahl >= maxUebergaenge)
            return;
        uebergaenge[uebergangsZahl] = {a, m, ersterUebergang[von]};
        ersterUebergang[von] = uebergangsZahl++;
    };
    auto suchen = [&](int von) -> int
    {
        for (int t = ersterUebergang[von]; t >= 0; t = uebergaenge[t].naechster)
            if (uebergaenge[t].symbol == a)
                return uebergaenge[t].ziel;
        return -1;
    };
    verbinden(n);
    int k = link[n];
    int ziel = -1;
    while (k > -1)
    {
        ziel = suchen(k);
        if (ziel >= 0)
            break;
        verbinden(k);
        k = link[k];
    }
    if (k == -1)
    {
        link[m] = 0;
        wiederhol[m] = 0;
    }
    else
    {
        link[m] = ziel;
        wiederhol[m] = (int16_t) (ziel >= 1 ? gemeinsamesEnde(m, ziel) : 0);
    }
    const int z = link[m];
    // Pushes m onto the list of states that link to z, so sprungZiel can walk the links backwards
    // as well.
    rueckNaechst[m] = rueckKopf[z];
    rueckKopf[z] = m;
    zustaende = m;
    return true;
}

// Counts how many steps ending at x and y agree going backwards, up to 32, stopping before state
// 0, which has no symbol.
int CopelleMotor::gemeinsamesEnde(int x, int y) const
{
    int i = 0;
    while (i < 32 && x - i >= 1 && y - i >= 1 && symbol[x - i] == symbol[y - i])
        ++i;
    return i;
}

void CopelleMotor::lerneNote(int stufe, int velocity, int64_t t)
{
    const int cap = kapazitaet[w.memory];
    if (L >= cap || L >= maxNoten)
    {
        // Trims to three quarters in one go because each trim rebuilds the oracle: with 128 of 128
        // notes, 33 go, 95 stay, the new one makes 96 and the next 32 need no trim.
        const int drei = std::max(1, 3 * cap / 4);
        kuerzeGedaechtnis(std::max(1, L + 1 - drei));
    }
    int abstand = 24;
    if (hatLetzten)
    {
        const int64_t delta = std::max<int64_t>(0, t - letzterEinsatz);
        // An onset less than 30 ms after the last one joins its chord with gap 0; at 48 kHz that
        // is below 1440 samples.
        if ((double) delta * 1000.0 < std::floor(rate * 30.0))
            abstand = 0;
        else
        {
            const double x = std::min((double) delta * 96.0 / spq, 1.0e6);
            const long long r = std::llround(x);
            const int g = quantum[w.grid];
            long long a = r;
            if (g > 2)
            {
                // Rounds to the nearest multiple of g, halves upward: g = 24 and r = 36 give z =
                // 96, nn = 48 and a = 48, while r = 35 gives 24.
                const long long z = 2 * r + g, nn = 2LL * g;
                a = g * (z >= 0 ? z / nn : -((-z + nn - 1) / nn));
            }
            abstand = (int) std::clamp<long long>(a, g > 2 ? g : 1, 384);
        }
    }
    if (!orakelAnfuegen((int16_t) std::clamp(stufe, -127, 127)))
        return;
    ++L;
    // 12 ticks is a provisional length, replaced by dauerSetzen when the key is released or struck
    // again.
    noten[L] = {(int16_t) std::clamp(stufe, -127, 127), (uint16_t) abstand, 12, (uint8_t) std::clamp(velocity, 1, 127)};
    einsatz[L] = t;
    if (L == 1)
        ersteNote = true;
    if (L == 2 && ersteNote)
    {
        // The first learned note had no predecessor to measure from, so it borrows the second
        // note's gap, or 24 if both form a chord.
        noten[1].abstand = noten[2].abstand != 0 ? noten[2].abstand : 24;
        ersteNote = false;
    }
    ++aenderung;
    letzterEinsatz = t;
    hatLetzten = true;
}

void CopelleMotor::dauerSetzen(int64_t absIndex, int64_t t)
{
    // absIndex counts from basis, which grows with each trim, so a note trimmed away while its key
    // was held gives q < 1 and is ignored.
    const int64_t q = absIndex - basis;
    if (q < 1 || q > L)
        return;
    const double ticks = (double) std::max<int64_t>(0, t - einsatz[q]) * 96.0 / spq;
    noten[q].dauer = (uint16_t) std::clamp<double>(std::round(std::min(ticks, 1.0e6)), 1, 4000);
    ++aenderung;
}

void CopelleMotor::kuerzeGedaechtnis(int k)
{
    k = std::clamp(k, 0, L);
    if (k == 0)
        return;
    std::memmove(&noten[1], &noten[k + 1], sizeof(GedaechtnisNote) * (size_t) (L - k));
    std::memmove(&einsatz[1], &einsatz[k + 1], sizeof(int64_t) * (size_t) (L - k));
    basis += k;
    L -= k;
    // Links and transitions hold state numbers that are wrong after the shift, so the oracle is
    // built anew from the remaining notes.
    orakelLeeren();
    for (int i = 1; i <= L; ++i)
        orakelAnfuegen(noten[i].stufe);
    p = std::max(1, p - k);
    if (p > L) p = std::max(1, L);
    anzeigePos.store(std::max(0, anzeigePos.load(std::memory_order_relaxed) - k), std::memory_order_relaxed);
    // Jump marks pack source and target into 16 bits each and move with the notes; a mark that
    // would go negative becomes 0, which means empty.
    for (auto& r : spruenge)
    {
        const uint32_t v = r.load(std::memory_order_relaxed);
        if (v == 0)
            continue;
        const int von = (int) (v >> 16) - k, nach = (int) (v & 0xFFFF) - k;
        r.store(von < 0 || nach < 0 ? 0u : ((uint32_t) von << 16) | (uint32_t) nach, std::memory_order_relaxed);
    }
    ++aenderung;
}

void CopelleMotor::ladeGedaechtnis(const GedaechtnisNote* liste, int zahl)
{
    zahl = std::clamp(zahl, 0, maxNoten);
    orakelLeeren();
    L = 0;
    for (int i = 0; i < zahl; ++i)
    {
        noten[L + 1] = liste[i];
        einsatz[L + 1] = 0;
        orakelAnfuegen(liste[i].stufe);
        ++L;
    }
    // Held keys lose their note here, so a later release cannot set the length of a loaded one.
    std::fill(std::begin(tastenIndex), std::end(tastenIndex), -1);
    basis += 1000;
    ++aenderung;
    hatLetzten = ersteNote = false;
    laeuft = false;
}

void CopelleMotor::gedaechtnisLeeren()
{
    L = 0;
    orakelLeeren();
    std::fill(std::begin(tastenIndex), std::end(tastenIndex), -1);
    ++aenderung;
    basis += 1000;
    hatLetzten = ersteNote = false;
    laeuft = false;
}

void CopelleMotor::phraseLaden(int i)
{
    const auto& l = phraseNoten(i);
    ladeGedaechtnis(l.data(), (int) l.size());
}

void CopelleMotor::bandVeroeffentlichen()
{
    if (aenderung == veroeffentlicht)
        return;
    // An odd sequence number marks the image as being written; the second increment makes it even
    // again. This needs a single writer, and bandLesen relies on both steps.
    bildSequenz.fetch_add(1, std::memory_order_acq_rel);
    std::atomic_thread_fence(std::memory_order_release);
    bild.n = L;
    bild.uebergaenge = uebergangsZahl;
    for (int i = 0; i <= L; ++i)
    {
        bild.stufe[i] = i == 0 ? 0 : noten[i].stufe;
        bild.link[i] = (int16_t) (link[i] & 0xFFFF);
        bild.wiederhol[i] = wiederhol[i];
        bild.abstand[i] = noten[i].abstand;
        bild.dauer[i] = noten[i].dauer;
        bild.velocity[i] = noten[i].velocity;
    }
    bildGeneration.store(aenderung, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
    bildSequenz.fetch_add(1, std::memory_order_release);
    veroeffentlicht = aenderung;
}

// Copies the image and accepts it only if the sequence was even and unchanged around the copy.
// After eight failed tries it returns false, and ziel may then hold a mixed copy that must not be
// used.
bool CopelleMotor::bandLesen(Bandabbild& ziel) const
{
    for (int versuch = 0; versuch < 8; ++versuch)
    {
        const int32_t vor = bildSequenz.load(std::memory_order_acquire);
        if (vor & 1)
            continue;
        std::memcpy(&ziel, &bild, sizeof(Bandabbild));
        std::atomic_thread_fence(std::memory_order_acquire);
        if (bildSequenz.load(std::memory_order_relaxed) == vor)
        {
            ziel.n = std::clamp(ziel.n, 0, maxNoten);
            return true;
        }
    }
    return false;
}

} // namespace vyxmuster
