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

int32_t ZustandLeser::ganz()
{
    if (n - pos < 4)
    {
        pos = n; // a value cut off inside reads as 0
        return 0;
    }
    uint32_t u = 0;
    for (int i = 0; i < 4; ++i)
        u |= static_cast<uint32_t>(p[pos++]) << (8 * i);
    return static_cast<int32_t>(u);
}

float ZustandLeser::reell()
{
    const int32_t bits = ganz();
    float v = 0;
    std::memcpy(&v, &bits, 4);
    return v;
}

std::string ZustandLeser::text()
{
    const size_t anfang = pos;
    while (pos < n && p[pos] != 0)
        ++pos;
    std::string t(reinterpret_cast<const char*>(p + anfang), pos - anfang);
    if (pos < n)
        ++pos; // the zero byte
    return t;
}

} // namespace vyxvst
