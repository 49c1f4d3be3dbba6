#pragma once
// Little-endian bytes of the data files.
#include <cstdint>
#include <cstring>
#include <string>

namespace tonart
{

// Appends v as an unsigned 32-bit little-endian number.
inline void u32Anhaengen(std::string& aus, uint32_t v)
{
    for (int s = 0; s < 32; s += 8)
        aus += static_cast<char>((v >> s) & 0xff);
}

// Appends v rounded to a 32-bit float, little-endian.
inline void floatAnhaengen(std::string& aus, double v)
{
    const float f = static_cast<float>(v);
    uint32_t u;
    std::memcpy(&u, &f, 4);
    u32Anhaengen(aus, u);
}

} // namespace tonart
