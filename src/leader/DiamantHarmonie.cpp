/*
 * Turns one cell of the tonality diamond into a scale and a chord on MIDI keys. Ratios of odd
 * numbers are folded into one octave as exact fractions, collected without duplicates and sorted,
 * and cents are taken from them afterwards. diamantHarmonie runs the whole path: diamantMenge
 * supplies the scale, diamantReihe the chord, and each chord tone is looked up in the scale by
 * exact equality. That lookup works because both sides come from verhaeltnisFalten, which gives a
 * pitch class one reduced form.
 */
#include "DiamantHarmonie.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace vyxvst
{

namespace
{
constexpr int32_t ungerade[6] = {1, 3, 5, 7, 9, 11};

double cent(const Verhaeltnis& v) { return 1200.0 * std::log2(static_cast<double>(v.zaehler) / v.nenner); }

// Appends v unless it is already there (the first occurrence is kept).
void einmalig(Verhaeltnis* liste, int& zahl, const Verhaeltnis& v)
{
    // A full list drops v silently, so zahl cannot pass diamantVerhaeltnisseMax. The largest set,
    // the 36 pairs of limit 11, has 29 distinct ratios.
    if (zahl >= diamantVerhaeltnisseMax || std::find(liste, liste + zahl, v) != liste + zahl)
        return;
    liste[zahl++] = v;
}

void sortieren(Verhaeltnis* liste, int zahl) { std::sort(liste, liste + zahl, kleiner); }

int indexVon(const Verhaeltnis* liste, int zahl, const Verhaeltnis& v)
{
    const auto* p = std::find(liste, liste + zahl, v);
    return p == liste + zahl ? -1 : static_cast<int>(p - liste);
}

DiamantZelle geklemmt(DiamantZelle z, int n)
{
    // The indices are unsigned, so only the upper end needs a bound: row 5 with three identities
    // becomes 2.
    z.row = static_cast<uint8_t>(std::min<int>(z.row, n - 1));
    z.col = static_cast<uint8_t>(std::min<int>(z.col, n - 1));
    z.axis = z.axis != 0 ? 1 : 0;
    return z;
}
} // namespace

Verhaeltnis verhaeltnisFalten(int64_t z, int64_t n)
{
    if (z <= 0 || n <= 0)
        return {};
    // Doubling only shifts the octave: 11/3 becomes 11/6 and 5/9 becomes 10/9. Reducing afterwards
    // lets 9/3 and 3/1 both end as 3/2, which the equality searches rely on.
    while (n * 2 <= z)
        n *= 2;
    while (z < n)
        z *= 2;
    const int64_t g = std::gcd(z, n);
    return {static_cast<int32_t>(z / g), static_cast<int32_t>(n / g)};
}

bool kleiner(const Verhaeltnis& a, const Verhaeltnis& b)
{
    // Cross-multiplied in 64 bits, so the order is exact without overflow; both denominators must
    // be positive.
    return static_cast<int64_t>(a.zaehler) * b.nenner < static_cast<int64_t>(b.zaehler) * a.nenner;
}

int identitaeten(int32_t limit, int32_t aus[6])
{
    const int n = diamantIdentitaetenZahl(limit);
    std::copy_n(ungerade, n, aus);
    return n;
}

Verhaeltnis diamantZelle(int32_t limit, int row, int col)
{
    int32_t o[6];
    const int n = identitaeten(limit, o);
    return verhaeltnisFalten(o[std::clamp(col, 0, n - 1)], o[std::clamp(row, 0, n - 1)]);
}

int diamantReihe(int32_t limit, const DiamantZelle& zelle, Verhaeltnis* aus)
{
    int32_t o[6];
    const int n = identitaeten(limit, o);
    const DiamantZelle z = geklemmt(zelle, n);
    // Otonal keeps the denominator, utonal the numerator. With identities 1, 3, 5, row 1 gives
    // 4/3, 1/1, 5/3, and utonal col 2 gives 5/4, 5/3, 1/1. The result is unsorted.
    for (int i = 0; i < n; ++i)
        aus[i] = z.axis == 0 ? verhaeltnisFalten(o[i], o[z.row]) : verhaeltnisFalten(o[z.col], o[i]);
    return n;
}

int diamantVoll(int32_t limit, Verhaeltnis* aus)
{
    int32_t o[6];
    const int n = identitaeten(limit, o);
    int zahl = 0;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            einmalig(aus, zahl, verhaeltnisFalten(o[j], o[i]));
    sortieren(aus, zahl);
    return zahl;
}

int diamantMenge(const DiamantEinstellung& e, const DiamantZelle& zelle, Verhaeltnis* aus)
{
    if (e.span == 2)
        return diamantVoll(e.limit, aus);
    int32_t o[6];
    const int n = identitaeten(e.limit, o);
    const DiamantZelle z = geklemmt(zelle, n);
    int zahl = 0;
    if (e.span == 1)
    {
        Verhaeltnis reihe[6];
        diamantReihe(e.limit, z, reihe);
        for (int i = 0; i < n; ++i)
            einmalig(aus, zahl, reihe[i]);
    }
    else
    {
        // The cross joins row and column whatever the axis; 1/1 and the cell's own ratio lie in
        // both and are kept once.
        for (int i = 0; i < n; ++i)
            einmalig(aus, zahl, verhaeltnisFalten(o[i], o[z.row]));
        for (int i = 0; i < n; ++i)
            einmalig(aus, zahl, verhaeltnisFalten(o[z.col], o[i]));
    }
    sortieren(aus, zahl);
    return zahl;
}

DiamantHarmonie diamantHarmonie(const DiamantEinstellung& e, DiamantZelle zelle, int32_t grundton)
{
    DiamantHarmonie h;
    int32_t o[6];
    const int n = identitaeten(e.limit, o);
    const DiamantZelle z = geklemmt(zelle, n);
    const int root = std::clamp(grundton, 0, 11);

    Verhaeltnis menge[diamantVerhaeltnisseMax];
    const int mengenZahl = diamantMenge(e, z, menge);
    h.stufenZahl = std::min(mengenZahl, 72);
    // Every span contains an identity over itself, so 1/1 sorts first and step 0 is the root.
    for (int i = 0; i < h.stufenZahl; ++i)
        h.stufenCent[i] = i == 0 ? 0.0f : static_cast<float>(cent(menge[i]));
    h.periodeCent = 1200.0f;

    const Verhaeltnis zellVerh = diamantZelle(e.limit, z.row, z.col);
    Verhaeltnis akkord[6];
    diamantReihe(e.limit, z, akkord);
    sortieren(akkord, n);
    h.akkordZahl = std::min(n, 8);

    // The lowest chord tone is the cell's own ratio unless voicing asks for another one. Each
    // choice below is itself a member of the chord, so the search for ref finds it.
    Verhaeltnis bezug = zellVerh;
    if (e.voicing == 1)
    {
        if (z.axis == 0)
        {
            // k is the first power of two not below the denominator: identity 1 over 3 is written
            // 4/3.
            int64_t k = 1;
            while (k < o[z.row])
                k *= 2;
            bezug = o[z.row] == 1 ? Verhaeltnis{} : verhaeltnisFalten(k, o[z.row]);
        }
        else
            bezug = verhaeltnisFalten(o[z.col], o[n - 1]);
    }
    else if (e.voicing == 2)
        bezug = {};
    const int ref = std::max(indexVon(akkord, n, bezug), 0);

    // Nearest scale step of a pitch class, the lowest index on ties.
    auto naechsteStufe = [&](double x) {
        int beste = 0;
        double besterAbstand = 1e300;
        for (int s = 0; s < h.stufenZahl; ++s)
            for (int j = -1; j <= 1; ++j)
            {
                // The neighbouring octaves count as well, so 1190 cents can land on step 0 at
                // 1200.
                const double d = std::abs(x - (h.stufenCent[s] + j * 1200.0));
                if (d < besterAbstand - 1e-9)
                {
                    besterAbstand = d;
                    beste = s;
                }
            }
        return beste;
    };

    int vorher = 0;
    for (int k = 0; k < h.akkordZahl; ++k)
    {
        // Tones sorted before ref move up an octave: 1/1, 5/4, 3/2 with ref 2 gives about 702,
        // 1200 and 1586 cents.
        const int j = (ref + k) % n;
        h.cents[k] = cent(akkord[j]) + (ref + k >= n ? 1200.0 : 0.0);
        h.stufen[k] = std::max(indexVon(menge, h.stufenZahl, akkord[j]), 0);
        const int b = static_cast<int>(std::lround(h.cents[k] / 100.0));
        int d = 0;
        bool gefunden = false;
        // Tries the rounded key first, then its neighbours, for one whose equal-tempered pitch is
        // nearest to this very scale step. Keys must rise strictly, so no two chord tones share
        // one before the final clamp.
        for (int versatz : {0, -1, 1, -2, 2})
        {
            const int kandidat = b + versatz;
            if (k > 0 && kandidat <= vorher)
                continue;
            double x = std::fmod(100.0 * kandidat, 1200.0);
            if (x < 0.0)
                x += 1200.0;
            if (naechsteStufe(x) == h.stufen[k])
            {
                d = kandidat;
                gefunden = true;
                break;
            }
        }
        if (!gefunden)
            d = k == 0 ? b : std::max(b, vorher + 1);
        vorher = d;
        h.noten[k] = static_cast<uint8_t>(std::clamp(root + 60 + d, 0, 127));
    }
    return h;
}

} // namespace vyxvst
