/*
 * Turns sample windows into notes of a cyclic motif and its seeded variants. fensterErzeugen finds
 * the step numbers near a window, and schrittSpielen rebuilds the cycle's variant with
 * baueVariante, looks up the motif value and sends the note. The variant follows from parameters
 * and cycle number alone, so it need not be stored between windows. midiEin fills the ring that
 * motivFuerZyklus reads for the Host source. imSpiel publishes the current cycle through atomics,
 * from which anzeigeJson builds the page status.
 */
#include "TollupMotor.h"

#include <algorithm>
#include <cmath>
#include "gemeinsam/MusterHash.h"
#include "gemeinsam/ParamGrenze.h"
#include "modul/JsonText.h"

namespace vyxmuster
{
namespace
{
using vyxquib::ParamInfo;

constexpr ParamInfo zeilenTabelle[TollupMotor::paramZahl] = {
    {"kind", "Kind", 0, 1, 0, 1, ""},
    {"steps", "Steps", 2, 16, 8, 1, ""},
    {"block", "Block", 1, 8, 2, 1, ""},
    {"rate", "Rate", 0, 3, 2, 1, ""},
    {"dist", "Variation", 0, 100, 50, 1, "%"},
    {"ret", "Return", 1, 8, 4, 1, "cyc"},
    {"reorder", "Reorder", 0, 100, 50, 1, "%"},
    {"repeat", "Repeat", 0, 100, 30, 1, "%"},
    {"split", "Split", 0, 100, 20, 1, "%"},
    {"dens", "Density", 0, 100, 100, 1, "%"},
    {"gate", "Gate", 5, 200, 70, 1, "%"},
    {"vel", "Velocity", 1, 127, 90, 1, ""},
    {"acc", "Accent", 0, 100, 60, 1, "%"},
    {"reg", "Register", -3, 3, 0, 1, "oct"},
    {"src", "Source", 0, 1, 0, 1, ""},
    {"seed", "Seed", 1, 999, 1, 1, ""},
};
constexpr int standardLinie[16] = {0, 2, 4, 2, 5, 4, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0};
constexpr double schrittLaengen[4] = {1.0, 0.5, 0.25, 0.125};
constexpr uint64_t K1 = 0x9E3779B97F4A7C15ull, K2 = 0xD6E8FEB86659FD93ull;

// The MurmurHash3 64-bit finaliser.
uint64_t fmix(uint64_t x)
{
    x = hashMischen(x);
    return x ^ (x >> 33);
}

// Remainder in 0..n-1 for negative a as well: -1 with n = 4 gives 3, where % alone gives -1. n
// must be positive.
int64_t positivMod(int64_t a, int64_t n) { return ((a % n) + n) % n; }
int ganz(float v) { return (int) std::lround(v); }

// Positions beyond this are no timeline a host plays; the window stays silent there.
constexpr double weitesterBeat = 1.0e12;

// Working form of one block while operations move it about. Each cell carries its motif step and
// the block it came from, so its origin survives every move.
struct Block
{
    int laenge = 0;
    int8_t quelle[8] = {}, herkunft[8] = {};
};
} // namespace

const ParamInfo* TollupMotor::zeilen() { return zeilenTabelle; }

const char* const* TollupMotor::auswahl(int i)
{
    static const char* const kind[] = {"Tones", "Drums", nullptr};
    static const char* const rate[] = {"1/4", "1/8", "1/16", "1/32", nullptr};
    static const char* const src[] = {"Line", "Host", nullptr};
    switch (i)
    {
        case pKind: return kind;
        case pRate: return rate;
        case pSrc: return src;
        default: return nullptr;
    }
}

TollupMotor::TollupMotor() : linieDaten(standardLinie)
{
    skala.ersteAmGrundWeglassen(true);
    for (int i = 0; i < paramZahl; ++i)
        werte[i].store(zeilenTabelle[i].standard);
    const auto v = baueVariante(variantenParam(), 0);
    for (int i = 0; i < 16; ++i)
    {
        anzeigeQuelle[i].store(i < v.zahl ? v.quelle[i] : -1);
        anzeigeBlock[i].store(i < v.zahl ? v.block[i] : -1);
    }
}

bool TollupMotor::istGanzzahlig(int i) const
{
    return !(i == pDist || (i >= pReorder && i <= pGate) || i == pAcc);
}

void TollupMotor::setzeParam(int i, float v)
{
    if (i < 0 || i >= paramZahl || !paramBegrenzen(zeilenTabelle[i], istGanzzahlig(i), v))
        return;
    werte[i].store(v, std::memory_order_relaxed);
}

VariantenParam TollupMotor::variantenParam() const
{
    VariantenParam p;
    p.steps = std::clamp(ganz(param(pSteps)), 2, 16);
    p.block = std::clamp(ganz(param(pBlock)), 1, 8);
    p.dist = std::clamp(ganz(param(pDist)), 0, 100);
    p.ret = std::clamp(ganz(param(pRet)), 1, 8);
    p.wr = ganz(param(pReorder));
    p.wp = ganz(param(pRepeat));
    p.ws = ganz(param(pSplit));
    p.seed = ganz(param(pSeed));
    return p;
}

void TollupMotor::presetAnwenden(int index)
{
    const auto& l = presets();
    if (index < 0 || index >= (int) l.size())
        return;
    linieDaten.setzen(l[(size_t) index].muster);
}

void TollupMotor::midiEin(int64_t position, int status, int daten1, int daten2)
{
    if ((status & 0xF0) != 0x90 || daten2 <= 0)
        return;
    // ringZahl counts the notes taken in total, so its remainder by 256 is the slot, and a full
    // ring overwrites its oldest entry.
    ring[ringZahl % 256] = {position, (int32_t) (daten1 & 0x7F)};
    ++ringZahl;
}

Variante TollupMotor::baueVariante(const VariantenParam& p, int64_t c)
{
    const int n = std::clamp(p.steps, 2, 16), b = std::clamp(p.block, 1, 8);
    // Rounded up, so the last block may be shorter: 8 steps in blocks of 3 give lengths 3, 3 and
    // 2.
    const int nb = (n + b - 1) / b;
    Variante v;
    // With a return of 4, cycles -4, 0, 4 and 8 are the theme; a return of 1 makes every cycle the
    // theme.
    v.thema = positivMod(c, std::max(p.ret, 1)) == 0;
    Block bloecke[16];
    for (int k = 0; k < nb; ++k)
    {
        bloecke[k].laenge = std::min(b, n - k * b);
        for (int j = 0; j < bloecke[k].laenge; ++j)
        {
            bloecke[k].quelle[j] = (int8_t) (k * b + j);
            bloecke[k].herkunft[j] = (int8_t) k;
        }
    }
    const int u = std::clamp(p.wr, 0, 100), w = std::clamp(p.wp, 0, 100), s = std::clamp(p.ws, 0, 100);
    const int tot = u + w + s;
    // Rounded up, so a variation above 0 gives at least one operation: 4 blocks at 1 % give 1, at
    // 50 % they give 2. With all three weights at 0 the loop must not run, as it divides by tot.
    int ops = v.thema || tot < 1 ? 0 : (nb * p.dist + 99) / 100;
    // Seed and cycle alone set the start state, so cycles can be built in any order with the same
    // result.
    uint64_t zustand = fmix(((uint64_t) (int64_t) p.seed * K1) ^ fmix((uint64_t) c * K2 + 17));
    for (; ops > 0; --ops)
    {
        zustand += K1;
        const uint64_t H = fmix(zustand);
        // Separate bits of one hash give the operation, both blocks and a coin. With weights 50,
        // 30 and 20, r below 50 reorders, 50..79 repeats and 80..99 splits.
        const int r = (int) ((H >> 8) % (uint64_t) tot);
        const int A = (int) ((H >> 24) % (uint64_t) nb);
        int B = (int) ((H >> 36) % (uint64_t) nb);
        const bool bit = ((H >> 50) & 1) != 0;
        if (r < u + w)
        {
            // A single block has no partner and would make nb - 1 zero below; the operation is
            // used up all the same.
            if (nb < 2)
                continue;
            if (B == A)
                B = (B + 1) % nb;
            if (r >= u)
            {
                // Repeat: block B keeps its length and takes A's cells cyclically.
                Block neu = bloecke[B];
                for (int j = 0; j < neu.laenge; ++j)
                {
                    neu.quelle[j] = bloecke[A].quelle[j % bloecke[A].laenge];
                    neu.herkunft[j] = bloecke[A].herkunft[j % bloecke[A].laenge];
                }
                bloecke[B] = neu;
            }
            else if (bit)
                std::swap(bloecke[A], bloecke[B]);
            else
            {
                // The shift is 1..nb-1, never 0. With 4 blocks and d = 1 the order 0 1 2 3 becomes
                // 1 2 3 0.
                const int d = 1 + (int) ((H >> 52) % (uint64_t) (nb - 1));
                Block alt[16];
                std::copy(bloecke, bloecke + nb, alt);
                for (int k = 0; k < nb; ++k)
                    bloecke[k] = alt[(k + d) % nb];
            }
            continue;
        }
        // Split: the block folded onto one of its halves.
        Block& f = bloecke[A];
        const int L = f.laenge;
        if (L < 2)
            continue;
        const int h1 = (L + 1) / 2;
        const Block alt = f;
        for (int j = 0; j < L; ++j)
        {
            // The coin chooses between repeating the first half and swapping the halves; an odd
            // cell counts to the first half. For 5 cells the sources are 0 1 2 0 1 or 3 4 0 1 2.
            const int q = bit ? j % h1 : (j < L - h1 ? h1 + j : j - (L - h1));
            f.quelle[j] = alt.quelle[q];
            f.herkunft[j] = alt.herkunft[q];
        }
    }
    for (int k = 0; k < nb; ++k)
        for (int j = 0; j < bloecke[k].laenge && v.zahl < 16; ++j)
        {
            v.quelle[v.zahl] = bloecke[k].quelle[j];
            v.block[v.zahl] = bloecke[k].herkunft[j];
            ++v.zahl;
        }
    return v;
}

double TollupMotor::schrittLaenge() const { return schrittLaengen[std::clamp(ganz(param(pRate)), 0, 3)]; }

void TollupMotor::motivFuerZyklus(int64_t z, int* motiv)
{
    if (param(pSrc) <= 0.5f)
    {
        for (int i = 0; i < 16; ++i)
            motiv[i] = linie(i);
        return;
    }
    // The Host motif is fixed at the first request in a cycle and kept until the cycle number
    // changes or neuVerankert clears it. Notes played meanwhile wait for a later cycle.
    if (cacheZyklus != z)
    {
        const int n = std::clamp(ganz(param(pSteps)), 2, 16);
        const int64_t anfang = probeVon((double) n * (double) z * schrittLaenge());
        const bool trommeln = param(pKind) > 0.5f;
        int behalten[256];
        int m = 0;
        const int64_t zahl = std::min<int64_t>(ringZahl, 256);
        for (int64_t k = ringZahl - zahl; k < ringZahl; ++k)
        {
            const auto& e = ring[k % 256];
            if (e.position >= anfang)
                continue;
            // Tones are kept as the distance from note 60, so 64 becomes 4. Drums take just
            // 36..40, as 0..4.
            if (!trommeln)
                behalten[m++] = std::clamp(e.note - 60, -24, 24);
            else if (e.note - 36 >= 0 && e.note - 36 <= 4)
                behalten[m++] = e.note - 36;
        }
        if (m == 0)
            for (int i = 0; i < 16; ++i)
                cacheMotiv[i] = linie(i);
        else
        {
            // The latest notes fill the motif, oldest first, and rests follow. With 8 steps and 3
            // notes, entries 0..2 hold the notes and 3..15 are rests.
            const int nimm = std::min(n, m);
            for (int i = 0; i < 16; ++i)
                cacheMotiv[i] = i < nimm ? behalten[m - nimm + i] : rest;
        }
        cacheZyklus = z;
    }
    std::copy(cacheMotiv, cacheMotiv + 16, motiv);
}

void TollupMotor::schrittSpielen(int64_t i)
{
    const double laenge = schrittLaenge();
    const int64_t e = probeVon((double) i * laenge);
    // The window is half open, so a step found from two adjoining windows plays in one of them.
    if (e < fensterA || e >= fensterB || budget < 4)
        return;
    const auto P = variantenParam();
    const int64_t z = (int64_t) std::floor((double) i / P.steps);
    const int f = (int) positivMod(i, P.steps);
    const Variante V = baueVariante(P, z);
    const int q = V.quelle[f];
    int motiv[16];
    motivFuerZyklus(z, motiv);
    const int h = motiv[q];
    const bool trommeln = param(pKind) > 0.5f;
    if (h == rest || (trommeln && (h < 0 || h > 4)))
        return;
    // The first step of a cycle skips the density test. For the others the hash uses seed and
    // absolute step, so the same steps drop out on every pass.
    if (f > 0)
    {
        const uint64_t x = ((uint64_t) (int64_t) param(pSeed) * K1) ^ ((uint64_t) i * K2);
        if (!(hashZehntausend(x) < param(pDens) * 100.0))
            return;
    }
    double v = param(pVel);
    // Accents go by the motif step q and so move with the cells. At velocity 90 and accent 60,
    // step 0 gets 90 + 0.6 * 37 = 112.2, sent as 112; other block starts get 101.
    if (q % P.block == 0)
        v += param(pAcc) / 100.0 * (127.0 - v) * (q == 0 ? 1.0 : 0.5);
    const int staerke = (int) std::clamp<long long>(std::llround(v), 1, 127);
    const int64_t aus = probeVon(param(pGate) / 100.0 * laenge + (double) i * laenge);
    if (trommeln)
        trommelSenden(h, 36 + h, staerke, e, aus);
    else
    {
        // Neighbouring steps take different channels out of 1..6, so a gate above 100 % overlaps
        // the next note without sharing its channel.
        const int kanal = (int) positivMod(i, 6) + 1;
        noteSenden(kanal, skala.ton(h, ganz(param(pReg))), staerke, e, aus, false);
    }
}

void TollupMotor::fensterErzeugen(int64_t a, int64_t b)
{
    if (a >= b)
        return;
    const double laenge = schrittLaenge();
    // Widened by 4 samples each way against rounding at the edges; schrittSpielen drops the steps
    // that fall outside.
    const double pa = beatVon(a) - 4.0 / probenProBeat, pb = beatVon(b) + 4.0 / probenProBeat;
    // Has to come before the casts, as converting a non-finite or far too large double to int64_t
    // is undefined.
    if (!std::isfinite(pa) || !std::isfinite(pb) || std::fabs(pa) > weitesterBeat || std::fabs(pb) > weitesterBeat)
        return;
    const auto erster = (int64_t) std::floor(pa / laenge), letzter = (int64_t) std::floor(pb / laenge);
    for (int64_t i = erster; i <= letzter && i < erster + 64; ++i)
        schrittSpielen(i);
}

void TollupMotor::imSpiel(double beat)
{
    const auto P = variantenParam();
    const double m = beat / schrittLaenge();
    if (!std::isfinite(m) || std::fabs(m) > weitesterBeat)
        return;
    const int64_t z = (int64_t) std::floor(std::floor(m) / P.steps);
    const auto v = baueVariante(P, z);
    for (int i = 0; i < 16; ++i)
    {
        anzeigeQuelle[i].store(i < v.zahl ? v.quelle[i] : -1, std::memory_order_relaxed);
        anzeigeBlock[i].store(i < v.zahl ? v.block[i] : -1, std::memory_order_relaxed);
    }
    anzeigeZahl.store(v.zahl, std::memory_order_relaxed);
    anzeigeThema.store(v.thema, std::memory_order_relaxed);
    anzeigeZyklus.store(z, std::memory_order_relaxed);
    // Fraction of the cycle from 0 up to 1; negative values are left for the stopped state that
    // angehalten sets.
    position.store((float) (m / P.steps - std::floor(m / P.steps)), std::memory_order_relaxed);
}

std::string TollupMotor::anzeigeJson(int undoZahl) const
{
    using namespace vyxquib;
    const float pos = position.load(std::memory_order_relaxed);
    Variante v;
    int64_t zyklus = 0;
    // While stopped, cycle 0 is built from the current parameters, so edits to steps and blocks
    // show without playback.
    if (pos < 0.0f)
        v = baueVariante(variantenParam(), 0);
    else
    {
        v.zahl = std::clamp<int>(anzeigeZahl.load(std::memory_order_relaxed), 0, 16);
        v.thema = anzeigeThema.load(std::memory_order_relaxed);
        for (int i = 0; i < v.zahl; ++i)
        {
            v.quelle[i] = (int8_t) anzeigeQuelle[i].load(std::memory_order_relaxed);
            v.block[i] = (int8_t) anzeigeBlock[i].load(std::memory_order_relaxed);
        }
        zyklus = anzeigeZyklus.load(std::memory_order_relaxed);
    }
    std::string s = "{\"lv\":";
    json::ganz(s, linienVersion());
    s += ",\"pos\":";
    json::fest(s, pos, 5);
    s += ",\"cyc\":";
    json::ganz(s, zyklus);
    s += v.thema ? ",\"thema\":true" : ",\"thema\":false";
    s += ",\"undo\":";
    json::ganz(s, undoZahl);
    s += ",\"blk\":";
    json::ganz(s, variantenParam().block);
    s += ",\"line\":";
    linieDaten.json(s);
    // "var" lists the motif steps and "col" the origin blocks, told apart by the first letter.
    for (const char* schluessel : {"var", "col"})
    {
        s += ",\"";
        s += schluessel;
        s += "\":[";
        for (int i = 0; i < v.zahl; ++i)
        {
            if (i) s += ',';
            json::ganz(s, schluessel[0] == 'v' ? v.quelle[i] : v.block[i]);
        }
        s += ']';
    }
    skalaJson(s);
    s += ",\"vpt\":";
    json::fest(s, taktAnzeige(), 2);
    s += '}';
    return s;
}

void TollupMotor::seitenBefehl(const std::string& name, const std::string& wert)
{
    if (name == "line")
        linieDaten.befehl(wert);
}

} // namespace vyxmuster
