#pragma once
// The built-in scale library: 409 scales in 11 families. Read-only, any thread.
#include <cstdint>

namespace vyxquib
{

struct SkalaEintrag
{
    const char* name;    // UTF-8
    int32_t familie;     // 0..10
    int32_t versatz;     // first step in the flat step table
    int32_t anzahl;      // steps including the period
};

namespace NebbinSkalen
{
constexpr int zeilen = 409;
constexpr int familien = 11;
const char* name(int index);                       // "" outside the library
int familie(int index);                            // 0 outside
const float* cent(int index, int* anzahl);         // null and 0 outside
const char* familienName(int index);               // "" outside
} // namespace NebbinSkalen

} // namespace vyxquib
