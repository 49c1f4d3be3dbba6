/*
 * Turns a 64-bit seed into a repeatable random stream. The seed is hashed into the start and
 * increment of a 128-bit linear congruential generator, whose state is folded into 64-bit numbers.
 * The 32-bit draws and the permutation use that same state, so results depend on the order of
 * calls.
 */
#include "Zufall.h"

namespace yorvald
{
namespace
{
using u128 = unsigned __int128;
const u128 multiplikator = ((u128) 0x2360ED051FC65DA4ULL << 64) | (u128) 0x4385DF649FCCF645ULL;

// c changes with each call, so equal words hash differently and the call order matters.
struct Mischer
{
    uint32_t c = 0x43B0D7E5u;
    uint32_t hash(uint32_t v)
    {
        v ^= c;
        c *= 0x931E8875u;
        v *= c;
        v ^= v >> 16;
        return v;
    }
};

uint32_t mischen(uint32_t x, uint32_t y)
{
    uint32_t r = 0xCA01F9DDu * x - 0x4973F715u * y;
    return r ^ (r >> 16);
}
} // namespace

Zufall::Zufall(uint64_t saat)
{
    const uint32_t e[4] = { (uint32_t) saat, (uint32_t) (saat >> 32), 0, 0 };
    Mischer h;
    uint32_t w[4];
    for (int k = 0; k < 4; ++k) w[k] = h.hash(e[k]);
    for (int s = 0; s < 4; ++s)
        for (int t = 0; t < 4; ++t)
            if (t != s) w[t] = mischen(w[t], h.hash(w[s]));
    static constexpr uint32_t x[9] = { 0x8B51F9DDu, 0x464A0A99u, 0x819D14A5u, 0xD369FDC1u, 0x501638ADu,
                                       0xA600C129u, 0x8B0167F5u, 0x5C1E2ED1u, 0x301D747Du };
    uint32_t d[8];
    for (int j = 0; j < 8; ++j)
    {
        uint32_t v = (w[j % 4] ^ x[j]) * x[j + 1];
        d[j] = v ^ (v >> 16);
    }
    auto wort = [](uint32_t a, uint32_t b, uint32_t c, uint32_t e4)
    { return ((u128) a << 96) | ((u128) b << 64) | ((u128) c << 32) | (u128) e4; };
    const u128 S = wort(d[5], d[4], d[7], d[6]);
    const u128 V = wort(d[1], d[0], d[3], d[2]);
    // The increment must be odd for the generator to reach its full period.
    schritt = (S << 1) | 1;
    zustand = 0;
    weiter();
    zustand += V;
    weiter();
}

void Zufall::weiter() { zustand = zustand * multiplikator + schritt; }

uint64_t Zufall::naechste()
{
    weiter();
    const uint64_t hi = (uint64_t) (zustand >> 64), lo = (uint64_t) zustand;
    const uint64_t v = hi ^ lo;
    const unsigned r = (unsigned) (hi >> 58);
    // Rotates right by the top six bits. The mask avoids an undefined shift by 64 when r is 0.
    return (v >> r) | (v << ((64 - r) & 63));
}

uint32_t Zufall::ziehe32()
{
    if (hatVorrat)
    {
        hatVorrat = false;
        return vorrat;
    }
    const uint64_t v = naechste();
    // Hands out the low half first and keeps the high half for the next call.
    vorrat = (uint32_t) (v >> 32);
    hatVorrat = true;
    return (uint32_t) v;
}

std::vector<int> Zufall::permutation(int anzahl)
{
    std::vector<int> p((std::size_t) std::max(anzahl, 0));
    for (int i = 0; i < anzahl; ++i) p[(std::size_t) i] = i;
    for (int i = anzahl - 1; i >= 1; --i)
    {
        // Fills all bits below the highest set one: i = 5 gives 7. Draws of 6 or 7 are repeated,
        // which avoids the bias of a remainder.
        uint32_t maske = (uint32_t) i;
        maske |= maske >> 1; maske |= maske >> 2; maske |= maske >> 4; maske |= maske >> 8; maske |= maske >> 16;
        uint32_t r;
        do r = ziehe32() & maske; while (r > (uint32_t) i);
        std::swap(p[(std::size_t) i], p[(std::size_t) r]);
    }
    return p;
}

} // namespace yorvald
