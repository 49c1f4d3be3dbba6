#pragma once
// Little-endian int32 / float / zero-terminated text streams of the leader state chunk.
// Reading past the end yields 0 and an empty text, never touches memory outside the data.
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

class ZustandLeser
{
public:
    ZustandLeser(const void* daten, size_t groesse) : p(static_cast<const uint8_t*>(daten)), n(daten ? groesse : 0) {}
    int32_t ganz();
    float reell();
    std::string text();
    size_t rest() const { return n - pos; }
    bool hatRest() const { return pos < n; }

private:
    const uint8_t* p;
    size_t n;
    size_t pos = 0;
};

} // namespace vyxvst
