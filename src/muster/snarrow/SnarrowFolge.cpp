/*
 * Computes any step of the melody from its number and the settings. schritt splits the number into
 * a segment and an offset, segmentStarten derives the segment's start state by hashing and a
 * warm-up, and the walk then advances x and reg together. Randomness comes from hashes of seed,
 * class and offset, so a restarted walk reproduces the same steps.
 */
#include "SnarrowFolge.h"

#include <algorithm>
#include "gemeinsam/MusterHash.h"

namespace vyxmuster
{
namespace
{
uint32_t wurf(uint64_t h)
{
    h = hashMischen(h);
    return (uint32_t) (h ^ (h >> 33));
}

// Rounds down where plain division rounds towards zero: step -1 with length 64 lies in segment -1,
// not 0.
int64_t bodenDiv(int64_t a, int64_t b)
{
    const int64_t q = a / b;
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

int64_t positivMod(int64_t a, int64_t n) { return ((a % n) + n) % n; }

int paritaet(uint32_t q)
{
    q &= 0xFF;
    q ^= q >> 4;
    q ^= q >> 2;
    return (int) ((q ^ (q >> 1)) & 1u);
}
} // namespace

// At r = 4, x = 0.5 maps to 1 and then to 0 for good; a hashed value from 0.3 up to 0.6996 takes
// over instead.
double snarrowKarte(double x, double r, int64_t seed, int64_t k, int64_t klasse)
{
    const double y = r * x * (1.0 - x);
    if (y > 1e-7 && y < 0.9999999)
        return y;
    const uint32_t u = wurf(((uint64_t) seed * 0x9E3779B97F4A7C15ull) ^ (uint64_t) (k + 1000003)
                            ^ ((uint64_t) klasse * 0xD6E8FEB86659FD93ull));
    return (u % 1000u) * 0.4 / 1000.0 + 0.3;
}

uint32_t snarrowRegister(uint32_t reg, uint32_t taps, int bit)
{
    return ((reg << 1) | (uint32_t) (paritaet(reg & taps) ^ bit)) & 0xFFu;
}

int SnarrowFolge::eingang(double wert, int64_t k) const
{
    int t = wert > fuer.teilung ? 1 : 0;
    // For 3:2 the floors at k = 0..3 are 0, 1, 3, 4, so the bit flips at k = 1 and 2.
    if (fuer.a != 0)
        t ^= (int) positivMod(bodenDiv(k * fuer.a, fuer.b), 2);
    return t;
}

// Degree count, octaves and density are left out: they shape only the output, so changing them
// keeps the walk.
bool SnarrowFolge::passt(const SnarrowEinstellung& e) const
{
    return gueltig && e.seed == fuer.seed && e.r == fuer.r && e.teilung == fuer.teilung && e.taps == fuer.taps
        && e.a == fuer.a && e.b == fuer.b && e.segment == fuer.segment && e.erneuern == fuer.erneuern;
}

void SnarrowFolge::segmentStarten(int64_t s)
{
    klasse = fuer.erneuern >= 1 ? positivMod(s, fuer.erneuern) : s;
    const uint32_t u = wurf(((uint64_t) fuer.seed * 0x9E3779B97F4A7C15ull)
                            ^ ((uint64_t) (klasse + 1) * 0xD6E8FEB86659FD93ull));
    x = (u % 100000u) * 0.6 / 100000.0 + 0.2;
    reg = wurf((uint64_t) u ^ 0xABCDEF12345ull) & 0xFFu;
    // Segments of one class share their start values, but a length that is no multiple of 8 shifts
    // the warm-up: length 65 gives segment 1 a walk of 2001 steps.
    const int64_t w = 2000 + positivMod(s * fuer.segment, 8);
    for (int64_t k = -w; k < 0; ++k)
    {
        reg = snarrowRegister(reg, fuer.taps, eingang(x, k));
        x = snarrowKarte(x, fuer.r, fuer.seed, k, klasse);
    }
    segmentNr = s;
    position = 0;
    gueltig = true;
}

SnarrowSchritt SnarrowFolge::schritt(int64_t n, const SnarrowEinstellung& e)
{
    const int64_t laenge = std::max<int64_t>(e.segment, 1);
    const int64_t s = bodenDiv(n, laenge), k = n - s * laenge;
    // The walk cannot go backwards, so an earlier offset restarts the segment.
    if (!passt(e) || segmentNr != s || position > k)
    {
        fuer = e;
        fuer.segment = laenge;
        segmentStarten(s);
    }
    for (; position < k; ++position)
    {
        reg = snarrowRegister(reg, fuer.taps, eingang(x, position));
        x = snarrowKarte(x, fuer.r, fuer.seed, position, klasse);
    }
    SnarrowSchritt z;
    const uint32_t naechstes = snarrowRegister(reg, fuer.taps, eingang(x, k));   // shown, not stored
    const int stufen = std::max(e.stufen, 1);
    z.stufe = std::clamp((int) (stufen * x), 0, stufen - 1);
    z.oktave = (int) ((naechstes >> 5) % (uint32_t) (std::clamp(e.oktaven, 0, 3) + 1));
    z.akzent = (naechstes & 0x18u) == 0x18u;
    // The draw ignores the density, so raising that only adds notes: u = 4500 rests at 40 % and
    // sounds at 60 %.
    const uint32_t u = wurf(((uint64_t) fuer.seed * 0xA24BAED4963EE407ull)
                            ^ (0x5DDEC6C3D62E1A03ull + (uint64_t) klasse * 0x9FB21C651E98DF25ull)
                            ^ ((uint64_t) k * 0xD6E8FEB86659FD93ull));
    z.pause = (u % 10000u) >= e.dichte * 10000.0;
    z.x = x;
    z.register_ = (int) naechstes;
    return z;
}

} // namespace vyxmuster
