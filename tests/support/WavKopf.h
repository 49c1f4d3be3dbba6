#pragma once
// The 44 bytes of a 16-bit mono PCM WAV header, for fixtures that write their own samples
// after it; its data chunk claims datenBytes (RIFF's size claims as much), which a fixture
// may set past what it writes to make a header that claims more than the file holds.
#include <cstdint>
#include <string>

namespace vyxtest
{
inline std::string wavKopf16Mono(uint32_t rate, uint32_t datenBytes)
{
    std::string k;
    const auto u32 = [&](uint32_t v) { for (int i = 0; i < 4; ++i) k += static_cast<char>((v >> (8 * i)) & 0xFF); };
    const auto u16 = [&](uint16_t v) { k += static_cast<char>(v & 0xFF); k += static_cast<char>(v >> 8); };
    k += "RIFF";
    u32(36 + datenBytes);
    k += "WAVEfmt ";
    u32(16);
    u16(1);          // PCM
    u16(1);          // mono
    u32(rate);
    u32(rate * 2);   // bytes a second
    u16(2);          // bytes a frame
    u16(16);
    k += "data";
    u32(datenBytes);
    return k;
}
} // namespace vyxtest
