#pragma once
// Stateless seeded randomness: the same seed and position always give the same draw.
#include <cstdint>

namespace vyxmuster
{

// The 64-bit finishing mix of the pattern engines.
inline uint64_t hashMischen(uint64_t h)
{
    h ^= h >> 33;
    h *= 0xFF51AFD7ED558CCDull;
    h ^= h >> 33;
    h *= 0xC4CEB9FE1A85EC53ull;
    return h;
}

// A draw in 0..9999 from a mixed hash.
inline uint32_t hashZehntausend(uint64_t h)
{
    h = hashMischen(h);
    return (uint32_t) (h ^ (h >> 33)) % 10000u;
}

} // namespace vyxmuster
