#pragma once
// 32-bit FNV-1a over 32-bit integers, as the leader's change keys use it.
#include <cstdint>

namespace vyxvst
{

struct Fnv
{
    uint32_t h = 0x811C9DC5u;
    Fnv& operator<<(int32_t v)
    {
        h = (h ^ static_cast<uint32_t>(v)) * 16777619u;
        return *this;
    }
    // A computed key is never 0, so 0 can mean "does not apply".
    int32_t schluessel() const { return static_cast<int32_t>(h | 1u); }
};

} // namespace vyxvst
