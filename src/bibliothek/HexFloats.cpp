/*
 * Turns float lists into fixed-width hex text and back by copying their bits, so that each value
 * survives unchanged.
 */
#include "HexFloats.h"

#include <cstdint>
#include <cstring>

namespace vyxbib
{

std::string floatsAlsHex(const std::vector<float>& werte)
{
    static const char* ziffern = "0123456789abcdef";
    std::string aus;
    aus.reserve(werte.size() * 8);
    for (float w : werte)
    {
        std::uint32_t bits;
        std::memcpy(&bits, &w, 4);
        // Takes the top four bits first: 1.0f has the bits 0x3f800000 and gives "3f800000".
        for (int s = 28; s >= 0; s -= 4)
            aus.push_back(ziffern[(bits >> s) & 0xfu]);
    }
    return aus;
}

bool floatsAusHex(const std::string& text, std::vector<float>& ziel)
{
    // With the length settled here, text[i * 8 + k] below needs no bounds check.
    if (text.size() != ziel.size() * 8)
        return false;
    for (size_t i = 0; i < ziel.size(); ++i)
    {
        std::uint32_t bits = 0;
        for (size_t k = 0; k < 8; ++k)
        {
            const char c = text[i * 8 + k];
            std::uint32_t z;
            if (c >= '0' && c <= '9')
                z = std::uint32_t(c - '0');
            else if (c >= 'a' && c <= 'f')
                z = std::uint32_t(c - 'a' + 10);
            else
                return false;
            bits = (bits << 4) | z;
        }
        std::memcpy(&ziel[i], &bits, 4);
    }
    return true;
}

} // namespace vyxbib
