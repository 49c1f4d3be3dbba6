/*
 * Turns a stored plan of triad moves into a chord list, then into bar-stamped events with MIDI
 * notes. The op text is parsed into letters, the thirds of the scale in force are mapped to step
 * counts, and the letters move the root and flip the mode. Each triad is then voiced close to the
 * previous one and shifted into register, and the resulting pitches are the reference for the next
 * chord. A second pass merges section starts with chord bars and drops events that change nothing.
 * No state survives a call: work buffers sit on the stack and results go into the caller's
 * structs.
 */
#include "TonnetzGang.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>

namespace vyxvst
{

namespace
{
// Pure 5/4, 6/5 and 3/2 in cents. The two thirds add up to the fifth (386.3137 + 315.6413 =
// 701.9550), so the fifth can be built by adding their step counts.
constexpr double grosseTerzCent = 386.3137;
constexpr double kleineTerzCent = 315.6413;
constexpr double quinteCent = 701.9550;
// Bounds the recursion of gruppeLesen: four parentheses may be open at once, a fifth is a parse
// error.
constexpr int maxTiefe = 4;

// Integer division in C++ truncates toward zero, so a negative inexact quotient needs one less: -1
// / 7 is 0, floorDiv(-1, 7) is -1. b must not be zero.
int floorDiv(int a, int b)
{
    int q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}

double periodeVon(const SkalenEintrag& s) { return s.periodeCent; }

void anhaengen(char* aus, int& zahl, const char* quelle, int quellZahl, int mal)
{
    // Output beyond tonnetzOpsMax letters is dropped without an error, so a count of exactly 32
    // may mean a full or a shortened list. Parsing goes on afterwards, so later syntax errors are
    // still found.
    for (int r = 0; r < mal; ++r)
        for (int i = 0; i < quellZahl; ++i)
        {
            if (zahl >= tonnetzOpsMax)
                return;
            aus[zahl++] = quelle[i];
        }
}

// Reads one nesting level, calling itself for each parenthesis. pos is shared by all levels, so
// the outer one resumes right behind the closing parenthesis, and an error position set deep
// inside is passed up unchanged. "(PL)2R" gives P L P L R.
bool gruppeLesen(std::string_view t, size_t& pos, int tiefe, char* aus, int& zahl, int& fehler)
{
    for (;;)
    {
        while (pos < t.size() && (t[pos] == ' ' || t[pos] == ','))
            ++pos;
        if (pos >= t.size())
        {
            // Text that ends inside a group lacks a closing parenthesis; the error position is
            // then the text length.
            if (tiefe > 0)
            {
                fehler = static_cast<int>(pos);
                return false;
            }
            return true;
        }
        const char c = t[pos];
        char teil[tonnetzOpsMax];
        int teilZahl = 0;
        if (c == ')')
        {
            if (tiefe == 0)
            {
                fehler = static_cast<int>(pos);
                return false;
            }
            ++pos;
            return true;
        }
        if (c == '(')
        {
            if (tiefe >= maxTiefe)
            {
                fehler = static_cast<int>(pos);
                return false;
            }
            ++pos;
            if (!gruppeLesen(t, pos, tiefe + 1, teil, teilZahl, fehler))
                return false;
        }
        else
        {
            const char g = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            // strchr also finds the terminating null of its search string, so a null character in
            // the text has to be refused separately.
            if (std::strchr("PLRNSH.", g) == nullptr || g == 0)
            {
                fehler = static_cast<int>(pos);
                return false;
            }
            teil[teilZahl++] = g;
            ++pos;
        }
        int wert = 0;
        bool ziffern = false;
        // Reading stops once the value passes 99, which keeps wert small. "P123" repeats 99 times
        // before the length cap; in "P1234" the 4 is left over and fails as an unknown letter.
        // "P0" counts as one.
        while (pos < t.size() && t[pos] >= '0' && t[pos] <= '9' && wert <= 99)
        {
            wert = wert * 10 + (t[pos] - '0');
            ziffern = true;
            ++pos;
        }
        anhaengen(aus, zahl, teil, teilZahl, ziffern ? std::clamp(wert, 1, 99) : 1);
    }
}

// Splits a letter into basic moves; aus needs room for three. A '.' and the 0 that marks the first
// chord give no moves, so the chord stays as it is.
int bewegungen(char op, char* aus)
{
    switch (op)
    {
    case 'P': aus[0] = 'P'; return 1;
    case 'L': aus[0] = 'L'; return 1;
    case 'R': aus[0] = 'R'; return 1;
    case 'N': aus[0] = 'P'; aus[1] = 'L'; aus[2] = 'R'; return 3;
    case 'S': aus[0] = 'R'; aus[1] = 'P'; aus[2] = 'L'; return 3;
    case 'H': aus[0] = 'L'; aus[1] = 'P'; aus[2] = 'L'; return 3;
    default: return 0;
    }
}

int abschnittBei(const TonnetzAbschnitt* a, int zahl, int takt)
{
    // The last matching index wins, so the sections have to be in ascending bar order. A bar
    // before the first section falls back to index 0.
    int c = 0;
    for (int i = 0; i < zahl; ++i)
        if (a[i].takt <= takt)
            c = i;
    return c;
}
} // namespace

void tonnetzPlanFestlegen(const TonnetzPlan& p, TonnetzPlanFest& aus)
{
    aus.start = p.start;
    aus.takte = p.takte;
    aus.wdh = p.wdh;
    aus.grad = p.grad;
    aus.moll = p.moll;
    aus.lage = p.lage;
    // Text over the limit is dropped whole instead of cut, since a shortened text could parse as a
    // different walk. p.an is not carried over, so the on/off state has to be handled by the
    // caller.
    aus.ueberlang = p.wort.size() > static_cast<size_t>(tonnetzWortMax);
    aus.wortLaenge = aus.ueberlang ? 0 : static_cast<int32_t>(p.wort.size());
    std::memcpy(aus.wort, p.wort.data(), static_cast<size_t>(aus.wortLaenge));
}

bool opsLesen(std::string_view text, char* buchstaben, int& zahl, int& fehlerPos)
{
    // buchstaben must hold tonnetzOpsMax letters. Empty text succeeds with zero letters; after a
    // failure zahl may still count letters read before the error.
    zahl = 0;
    fehlerPos = -1;
    size_t pos = 0;
    return gruppeLesen(text, pos, 0, buchstaben, zahl, fehlerPos);
}

// Splits k into a step within the period and whole periods, negative k included: with 7 steps, k =
// -1 is step 6 one period down.
double stufenTonhoehe(const SkalenEintrag& s, int k)
{
    const int n = std::max(s.stufenZahl, 1);
    const int rest = ((k % n) + n) % n;
    return s.stufenCent[rest] + floorDiv(k, n) * periodeVon(s);
}

TonnetzAbbildung tonnetzAbbildung(const SkalenEintrag& s, double toleranz)
{
    TonnetzAbbildung a;
    const int n = s.stufenZahl;
    if (n < 1)
        return a;
    const double p0 = stufenTonhoehe(s, 0);
    double besteKosten = 1e300;
    // Tries pairs of step counts for the two thirds. Those more than 150 cents off when measured
    // from step 0 are skipped; the others are scored from each step of the scale, because one pair
    // must serve any root.
    for (int gross = 2; gross <= 2 * n; ++gross)
    {
        if (std::abs(stufenTonhoehe(s, gross) - p0 - grosseTerzCent) > 150.0)
            continue;
        // Staying below gross keeps the minor third smaller than the major one.
        for (int klein = 1; klein < gross; ++klein)
        {
            if (std::abs(stufenTonhoehe(s, klein) - p0 - kleineTerzCent) > 150.0)
                continue;
            double kosten = 0.0, fehler = 0.0;
            for (int j = 0; j < n; ++j)
            {
                const double pj = stufenTonhoehe(s, j);
                const double e1 = std::abs(stufenTonhoehe(s, j + gross) - pj - grosseTerzCent);
                const double e2 = std::abs(stufenTonhoehe(s, j + klein) - pj - kleineTerzCent);
                const double e3 = std::abs(stufenTonhoehe(s, j + gross + klein) - pj - quinteCent);
                kosten += e1 + e2 + e3;
                fehler = std::max({fehler, e1, e2, e3});
            }
            // The small margin lets the first pair found win a tie, so rounding noise doesn't
            // decide.
            if (kosten < besteKosten - 1e-9)
            {
                besteKosten = kosten;
                a.grosseTerz = gross;
                a.kleineTerz = klein;
                a.maxFehler = fehler;
            }
        }
    }
    if (besteKosten > 1e299)
        return a;
    // The worst single error decides, not the sum. In 12 equal steps the pair 4 and 3 is at most
    // 15.64 cents off and passes at 40. A major scale fails: its two-step interval is 400 cents
    // from some steps and 300 from others, 86 off. The step counts stay filled in even then.
    a.gueltig = a.maxFehler <= toleranz;
    return a;
}

void stimmfuehrung(const SkalenEintrag& s, const int32_t neu[3], const double* vorher, int32_t aus[3])
{
    std::copy_n(neu, 3, aus);
    if (vorher == nullptr)
        return;
    const int n = std::max(s.stufenZahl, 1);
    const double p = periodeVon(s) > 0.0 ? periodeVon(s) : 1200.0;
    // Each row assigns the three new notes to the three previous pitches. The row with the
    // smallest total movement wins, and on a tie the earlier one. aus stays in the order of neu,
    // so its entries are not sorted by pitch.
    static constexpr int perms[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
    double besteSumme = 1e300;
    for (const auto& perm : perms)
    {
        int32_t kandidat[3];
        double summe = 0.0;
        for (int i = 0; i < 3; ++i)
        {
            const double ziel = vorher[perm[i]];
            // Number of whole periods that brings the note nearest to its target. With target
            // 1150, note 0 and period 1200 this is 1, which lands 50 cents away. The shifts on
            // either side are tried as well.
            const int e = static_cast<int>(std::floor((ziel - stufenTonhoehe(s, neu[i])) / p + 0.5));
            double besterAbstand = 1e300;
            for (int verschiebung = e - 1; verschiebung <= e + 1; ++verschiebung)
            {
                const int k = neu[i] + verschiebung * n;
                const double d = std::abs(stufenTonhoehe(s, k) - ziel);
                if (d < besterAbstand - 1e-9)
                {
                    besterAbstand = d;
                    kandidat[i] = k;
                }
            }
            summe += besterAbstand;
        }
        if (summe < besteSumme - 1e-9)
        {
            besteSumme = summe;
            std::copy_n(kandidat, 3, aus);
        }
    }
}

void lageHalten(const SkalenEintrag& s, int32_t st[3], double lage)
{
    const int n = std::max(s.stufenZahl, 1);
    // The window is at least one period wide, so a single shift can't jump across it and swing
    // back and forth.
    const double oben = lage + std::max<double>(periodeVon(s), 1200.0);
    for (int r = 0; r < 8; ++r)
    {
        // The mean of the three pitches decides and the notes move together, which keeps the
        // voicing's spacing. With lage -300 and period 1200 the window is -300 up to 900: pitches
        // 900, 1200, 1600 average 1233 and drop to -300, 0, 400. After eight shifts the loop gives
        // up.
        const double mittel = (stufenTonhoehe(s, st[0]) + stufenTonhoehe(s, st[1]) + stufenTonhoehe(s, st[2])) / 3.0;
        int richtung = 0;
        if (mittel >= oben)
            richtung = -1;
        else if (mittel < lage)
            richtung = 1;
        else
            break;
        for (int i = 0; i < 3; ++i)
            st[i] += richtung * n;
    }
}

void tonnetzGang(const TonnetzPlanFest& plan, const TonnetzAbschnitt* abschnitte, int abschnittZahl,
                 const SkalenEintrag* skalen, int skalenZahl, TonnetzErgebnis& aus)
{
    // Cleared before the checks, so an early return means an empty result. Old array entries stay
    // behind and are valid only up to these counts.
    aus.akkordZahl = 0;
    aus.ereignisZahl = 0;
    char ops[tonnetzOpsMax];
    int opsZahl = 0, fehler = -1;
    if (plan.ueberlang || !opsLesen(plan.text(), ops, opsZahl, fehler) || abschnittZahl <= 0 || abschnitte == nullptr
        || skalen == nullptr || skalenZahl <= 0)
        return;

    // Holds at most 31 moves, because the first chord takes one of the 32 slots. "PLR" with wdh 8
    // gives 24 moves and 25 chords.
    char folge[tonnetzSchritteMax];
    int folgeZahl = 0;
    const int wdh = std::clamp(plan.wdh, 1, 8);
    for (int r = 0; r < wdh; ++r)
        for (int i = 0; i < opsZahl && folgeZahl < tonnetzSchritteMax - 1; ++i)
            folge[folgeZahl++] = ops[i];
    const int zahl = folgeZahl + 1;
    const int takte = std::clamp(plan.takte, 1, 16);
    const int start = std::max(plan.start, 1);
    const int erster = abschnitte[0].takt;
    // A scale index outside the table is pulled to its nearest end before it is used.
    auto wirksam = [&](int c) { return std::clamp(abschnitte[c].skala, 0, skalenZahl - 1); };

    // The walk.
    int grund = 0;
    bool moll = false;
    bool hatVorher = false;
    int vorherSkala = -1;
    double vorherTon[3] {};
    int abbildungSkala = -1;
    TonnetzAbbildung abb;
    for (int k = 0; k < zahl; ++k)
    {
        TonnetzAkkord& akk = aus.akkorde[k];
        akk = {};
        const int b = start + k * takte;
        const int h = wirksam(abschnittBei(abschnitte, abschnittZahl, b));
        akk.skala = h;
        akk.op = k == 0 ? 0 : folge[k - 1];
        // The mapping search runs over many step pairs, so it is repeated only when the scale
        // changes.
        if (h != abbildungSkala)
        {
            abb = tonnetzAbbildung(skalen[h]);
            abbildungSkala = h;
        }
        // A scale without usable thirds leaves this chord invalid and its letter is skipped, not
        // postponed. Root, mode and last pitches stay as they were for the next chord that fits.
        if (!abb.gueltig)
            continue;
        const SkalenEintrag& s = skalen[h];
        const int n = std::max(s.stufenZahl, 1);
        if (!hatVorher)
        {
            // The starting degree wraps into the scale: grad 14 in 12 steps is step 2. If earlier
            // chords were invalid this happens at k > 0, and that chord's letter is still applied
            // below.
            grund = ((plan.grad % n) + n) % n;
            moll = plan.moll;
        }
        else if (h != vorherSkala)
        {
            // Carry the root over into the new scale at the nearest pitch.
            const double ton = stufenTonhoehe(skalen[vorherSkala], grund);
            const double p = s.periodeCent > 0.0f ? s.periodeCent : 1200.0;
            const int oktave = static_cast<int>(std::floor(ton / p));
            double bester = 1e300;
            // Searches the period that holds the old root and one on each side. Step 4 of 12 equal
            // steps (400 cents) becomes step 6 of 19 equal steps (about 379), since step 7 is at
            // about 442.
            for (int st = n * (oktave - 1); st <= n * (oktave + 2) - 1; ++st)
            {
                const double d = std::abs(stufenTonhoehe(s, st) - ton);
                if (d < bester - 1e-9)
                {
                    bester = d;
                    grund = st;
                }
            }
        }
        if (k > 0)
        {
            char zuege[3];
            const int zz = bewegungen(akk.op, zuege);
            for (int z = 0; z < zz; ++z)
            {
                // L and R undo themselves because the direction depends on the mode. In 12 equal
                // steps L takes root 0 major to 4 minor, and a second L returns to 0 major. P
                // moves no root and just flips the mode.
                if (zuege[z] == 'L')
                    grund += moll ? -abb.grosseTerz : abb.grosseTerz;
                else if (zuege[z] == 'R')
                    grund += moll ? abb.kleineTerz : -abb.kleineTerz;
                moll = !moll;
            }
        }
        const int32_t dreiklang[3] = {grund, grund + (moll ? abb.kleineTerz : abb.grosseTerz),
                                      grund + abb.grosseTerz + abb.kleineTerz};
        // Voice leading comes first, then the register shift, which moves the finished chord as a
        // block.
        stimmfuehrung(s, dreiklang, hatVorher ? vorherTon : nullptr, akk.stufen);
        lageHalten(s, akk.stufen, plan.lage);
        akk.grund = grund;
        akk.moll = moll;
        akk.gueltig = true;
        // Stored in cents and after the register shift: step numbers would mean other pitches if
        // the next chord uses a different scale.
        for (int i = 0; i < 3; ++i)
            vorherTon[i] = stufenTonhoehe(s, akk.stufen[i]);
        hatVorher = true;
        vorherSkala = h;
    }
    aus.akkordZahl = zahl;

    // Event bars: section starts and chord steps, one step past the last chord.
    int takt[abschnittMax + tonnetzSchritteMax + 1];
    int taktZahl = 0;
    for (int i = 0; i < abschnittZahl && i < abschnittMax; ++i)
        if (abschnitte[i].takt >= erster)
            takt[taktZahl++] = abschnitte[i].takt;
    // The bar at k == zahl lies behind the last chord, so its event carries no chord and ends the
    // walk. That makes at most 33 chord bars, which the array size allows for.
    for (int k = 0; k <= zahl; ++k)
        if (start + k * takte >= erster)
            takt[taktZahl++] = start + k * takte;
    // unique removes neighbouring duplicates only, so the bars must be sorted first.
    std::sort(takt, takt + taktZahl);
    taktZahl = static_cast<int>(std::unique(takt, takt + taktZahl) - takt);

    for (int i = 0; i < taktZahl && aus.ereignisZahl < tonnetzEreignisseMax; ++i)
    {
        const int f = takt[i];
        TonnetzEreignis e;
        e.takt = f;
        e.abschnitt = abschnittBei(abschnitte, abschnittZahl, f);
        if (f >= start && f < start + zahl * takte)
        {
            const int h = (f - start) / takte;
            const TonnetzAkkord& akk = aus.akkorde[h];
            // A section that begins in the middle of a chord may bring another scale, in which the
            // chord's steps would be other pitches. No chord is given then until the next chord
            // bar.
            if (akk.gueltig && akk.skala == wirksam(e.abschnitt))
            {
                e.hatAkkord = true;
                e.akkordIndex = h;
                e.moll = akk.moll;
                const SkalenEintrag& s = skalen[akk.skala];
                for (int j = 0; j < 3; ++j)
                {
                    // Rounds to the nearest semitone above 60 plus the section root: root 2 and
                    // 386 cents give 60 + 2 + 4 = 66.
                    const long ton = abschnitte[e.abschnitt].grundton + 60
                                     + std::lround(stufenTonhoehe(s, akk.stufen[j]) / 100.0);
                    e.noten[j] = static_cast<uint8_t>(std::clamp<long>(ton, 0, 127));
                }
            }
        }
        bool abschnittsBeginn = false;
        for (int j = 0; j < abschnittZahl; ++j)
            abschnittsBeginn = abschnittsBeginn || abschnitte[j].takt == f;
        // A section start gets its event even if nothing changes. Elsewhere a repeat of the last
        // kept event is dropped, for example after '.', and akkordIndex then stays at the earlier
        // chord.
        if (!abschnittsBeginn && aus.ereignisZahl > 0)
        {
            const TonnetzEreignis& v = aus.ereignisse[aus.ereignisZahl - 1];
            if (v.abschnitt == e.abschnitt && v.hatAkkord == e.hatAkkord && v.moll == e.moll
                && std::equal(v.noten, v.noten + 3, e.noten))
                continue;
        }
        aus.ereignisse[aus.ereignisZahl++] = e;
    }
}

} // namespace vyxvst
