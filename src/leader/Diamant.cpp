/*
 * Moves the diamond settings between their struct and a flat block of 32-bit words, and maps limit
 * and bar values to list indices and back. Reading ends in the same normalisation that callers can
 * run on their own, which ties rows and columns to the chosen limit. A key hashed from the
 * settings lets two states be compared by one number.
 */
#include "Diamant.h"

#include <algorithm>
#include "Fnv.h"

namespace vyxvst
{

namespace
{
constexpr int32_t limits[] = {5, 7, 9, 11};
constexpr int32_t takte[] = {0, 1, 2, 4, 8};

// Clamps as int before narrowing: 300 becomes hi, where a plain cast would wrap it to 44.
uint8_t klemme(int v, int lo, int hi) { return static_cast<uint8_t>(std::clamp(v, lo, hi)); }
// One byte per field: row 2, column 3, axis 1 pack to 2 + 768 + 65536 = 66306. diamantLesen
// unpacks the same layout.
int32_t gepackt(const DiamantZelle& z) { return z.row | (z.col << 8) | (z.axis << 16); }
} // namespace

int diamantIdentitaetenZahl(int limit)
{
    switch (limit)
    {
    case 5: return 3;
    case 7: return 4;
    case 9: return 5;
    default: return 6;
    }
}

// The limit is settled first because it sets the range of rows and columns: limit 5 has 3
// identities, so a row of 5 becomes 2. An unknown limit turns into 11, unknown bars into 0.
void diamantNormieren(DiamantEinstellung& e)
{
    if (e.limit != 5 && e.limit != 7 && e.limit != 9)
        e.limit = 11;
    const int n = diamantIdentitaetenZahl(e.limit);
    e.row = klemme(e.row, 0, n - 1);
    e.col = klemme(e.col, 0, n - 1);
    e.axis = klemme(e.axis, 0, 1);
    e.span = std::clamp(e.span, 0, 2);
    e.voicing = std::clamp(e.voicing, 0, 2);
    if (e.bars != 1 && e.bars != 2 && e.bars != 4 && e.bars != 8)
        e.bars = 0;
    e.zellenZahl = std::clamp(e.zellenZahl, 0, diamantZellenMax);
    for (int i = 0; i < diamantZellenMax; ++i)
    {
        DiamantZelle& z = e.zellen[i];
        // Cells beyond the count are reset, so no stale ones reappear when the count grows.
        if (i >= e.zellenZahl)
        {
            z = {};
            continue;
        }
        z.row = klemme(z.row, 0, n - 1);
        z.col = klemme(z.col, 0, n - 1);
        z.axis = klemme(z.axis, 0, 1);
    }
}

// Switched off, all settings share the key 0. Otherwise only the cells in use are hashed, after
// their count.
int32_t diamantSchluessel(const DiamantEinstellung& e)
{
    if (!e.on)
        return 0;
    Fnv f;
    f << e.limit << e.row << e.col << e.axis << e.span << e.voicing << e.bars << e.zellenZahl;
    for (int i = 0; i < e.zellenZahl; ++i)
        f << gepackt(e.zellen[i]);
    return f.schluessel();
}

// Works on a local copy, so aus stays untouched when the block is missing or too short.
bool diamantLesen(const int32_t* w, int zahl, DiamantEinstellung& aus)
{
    if (w == nullptr || zahl < diamantBlockWerte)
        return false;
    DiamantEinstellung e;
    e.on = w[0] != 0;
    e.limit = w[1];
    e.row = klemme(w[2], 0, 5);
    e.col = klemme(w[3], 0, 5);
    e.axis = w[4] != 0 ? 1 : 0;
    e.span = w[5];
    e.voicing = w[6];
    e.bars = w[7];
    e.zellenZahl = std::clamp(w[8], 0, diamantZellenMax);
    for (int i = 0; i < diamantZellenMax; ++i)
    {
        // Unsigned, so that shifting a negative word brings in zeros. Bytes above 5 are held at 5
        // here; diamantNormieren then narrows them to the limit's range.
        const uint32_t v = static_cast<uint32_t>(w[12 + i]);
        const int reihe = static_cast<int>(v & 0xFF), spalte = static_cast<int>((v >> 8) & 0xFF);
        e.zellen[i].row = static_cast<uint8_t>(reihe >= 6 ? 5 : reihe);
        e.zellen[i].col = static_cast<uint8_t>(spalte >= 6 ? 5 : spalte);
        e.zellen[i].axis = ((v >> 16) & 0xFF) != 0 ? 1 : 0;
    }
    diamantNormieren(e);
    aus = e;
    return true;
}

void diamantSchreiben(const DiamantEinstellung& e, int32_t aus[diamantBlockWerte])
{
    // Zeroing first gives words 9 to 11 and the unused cells a defined value.
    std::fill(aus, aus + diamantBlockWerte, 0);
    aus[0] = e.on ? 1 : 0;
    aus[1] = e.limit;
    aus[2] = e.row;
    aus[3] = e.col;
    aus[4] = e.axis;
    aus[5] = e.span;
    aus[6] = e.voicing;
    aus[7] = e.bars;
    aus[8] = e.zellenZahl;
    for (int i = 0; i < e.zellenZahl && i < diamantZellenMax; ++i)
        aus[12 + i] = gepackt(e.zellen[i]);
}

int32_t diamantLimitVonIndex(int index) { return limits[std::clamp(index, 0, 3)]; }
int diamantIndexVonLimit(int32_t limit)
{
    for (int i = 0; i < 4; ++i)
        if (limits[i] == limit)
            return i;
    // An unknown limit maps to the entry for 11, matching diamantNormieren.
    return 3;
}
int32_t diamantTakteVonIndex(int index) { return takte[std::clamp(index, 0, 4)]; }
int diamantIndexVonTakte(int32_t t)
{
    for (int i = 0; i < 5; ++i)
        if (takte[i] == t)
            return i;
    // Unknown bars fall back to the entry for 0, again as in diamantNormieren.
    return 0;
}

} // namespace vyxvst
