#pragma once
// Writes the leader state chunk: little-endian int32, float and zero-terminated text
// (host/BinaerLeser.h reads it).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vyxvst
{

class ZustandSchreiber
{
public:
    void ganz(int32_t v);
    void reell(float v);
    void text(const std::string& t);
    const std::vector<uint8_t>& daten() const { return bytes; }

private:
    std::vector<uint8_t> bytes;
};

} // namespace vyxvst
