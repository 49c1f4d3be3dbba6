/*
 * Appends integers, four-letter tags, zero-terminated text and raw bytes to one vector; the
 * appending calls return the builder, so a chunk is written as one chain in byte order, malformed
 * ones included.
 */
#pragma once
// Builds little-endian state chunks byte by byte for the loader tests.
#include <cstdint>
#include <string>
#include <vector>

namespace vyxtest
{

struct ChunkBauer
{
    std::vector<uint8_t> b;

    ChunkBauer& i32(int32_t x)
    {
        for (int k = 0; k < 4; ++k)
            b.push_back((uint8_t) ((uint32_t) x >> (8 * k)));
        return *this;
    }
    // Packs t[0] into the top byte, so i32 writes the letters backwards: "VOMN" lands as 4E 4D 4F
    // 56. Reads exactly four characters, so t must have them.
    ChunkBauer& tag(const char* t)
    {
        return i32((int32_t) (((uint32_t) (uint8_t) t[0] << 24) | ((uint32_t) (uint8_t) t[1] << 16)
                              | ((uint32_t) (uint8_t) t[2] << 8) | (uint32_t) (uint8_t) t[3]));
    }
    ChunkBauer& text(const std::string& s)
    {
        b.insert(b.end(), s.begin(), s.end());
        b.push_back(0);
        return *this;
    }
    ChunkBauer& bytes(const std::vector<uint8_t>& x)
    {
        b.insert(b.end(), x.begin(), x.end());
        return *this;
    }
    // A module record: id, length, state bytes.
    ChunkBauer& satz(const std::string& id, const std::vector<uint8_t>& zustand)
    {
        text(id);
        i32((int32_t) zustand.size());
        return bytes(zustand);
    }
    int groesse() const { return (int) b.size(); }
};

} // namespace vyxtest
