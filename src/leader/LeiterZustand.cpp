/*
 * Appends values to one growing byte buffer; reell sends its bit pattern through ganz, so floats
 * and integers share the same byte order.
 */
#include "LeiterZustand.h"

#include <cstring>

namespace vyxvst
{

void ZustandSchreiber::ganz(int32_t v)
{
    const auto u = static_cast<uint32_t>(v);
    for (int i = 0; i < 4; ++i)
        bytes.push_back(static_cast<uint8_t>(u >> (8 * i)));
}

void ZustandSchreiber::reell(float v)
{
    int32_t bits = 0;
    std::memcpy(&bits, &v, 4);
    ganz(bits);
}

void ZustandSchreiber::text(const std::string& t)
{
    bytes.insert(bytes.end(), t.begin(), t.end());
    bytes.push_back(0);
}

} // namespace vyxvst
