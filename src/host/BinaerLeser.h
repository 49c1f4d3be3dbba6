#pragma once
// Bounds-checked reader of the little-endian state chunks. Every length is checked in
// 64-bit arithmetic against what is left; reading past the end yields 0 or an empty
// text and never touches memory outside the chunk.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace vyxvst
{

class BinaerLeser
{
public:
    BinaerLeser(const void* daten, int64_t groesse)
        : anfang(static_cast<const uint8_t*>(daten)), groesse(daten != nullptr && groesse > 0 ? groesse : 0)
    {
    }

    int64_t uebrig() const { return groesse - position; }
    bool erschoepft() const { return position >= groesse; }
    int64_t stelle() const { return position; }

    int32_t int32()
    {
        if (uebrig() < 4)
        {
            position = groesse;
            return 0;
        }
        const uint8_t* p = anfang + position;
        position += 4;
        return (int32_t) ((uint32_t) p[0] | ((uint32_t) p[1] << 8) | ((uint32_t) p[2] << 16) | ((uint32_t) p[3] << 24));
    }

    // Next integer without consuming it; 0 when fewer than 4 bytes are left.
    int32_t blickInt32() const
    {
        BinaerLeser kopie = *this;
        return kopie.int32();
    }

    // Zero-terminated text; a text without terminator runs to the end.
    std::string text()
    {
        if (erschoepft())
            return {};
        const uint8_t* p = anfang + position;
        const auto* ende = static_cast<const uint8_t*>(std::memchr(p, 0, (size_t) uebrig()));
        const int64_t laenge = ende ? (int64_t) (ende - p) : uebrig();
        std::string s(reinterpret_cast<const char*>(p), (size_t) laenge);
        position += laenge + (ende ? 1 : 0);
        return s;
    }

    // Checked reads for a chunk that must be whole: false when the field is cut short.
    bool ganzesInt32(int32_t& ziel)
    {
        if (uebrig() < 4)
            return false;
        ziel = int32();
        return true;
    }
    bool ganzerText(std::string& ziel)
    {
        const int64_t vorher = uebrig();
        ziel = text();
        return vorher >= (int64_t) ziel.size() + 1;   // its terminator was there
    }

    // Pointer to n bytes, or null (and nothing consumed) when fewer are left.
    const uint8_t* bytes(int64_t n)
    {
        if (n < 0 || n > uebrig())
            return nullptr;
        const uint8_t* p = anfang + position;
        position += n;
        return p;
    }

private:
    const uint8_t* anfang;
    int64_t groesse;
    int64_t position = 0;
};

constexpr int32_t vierZeichen(const char (&t)[5])
{
    return (int32_t) (((uint32_t) (uint8_t) t[0] << 24) | ((uint32_t) (uint8_t) t[1] << 16)
                      | ((uint32_t) (uint8_t) t[2] << 8) | (uint32_t) (uint8_t) t[3]);
}

} // namespace vyxvst
