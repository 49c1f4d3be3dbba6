#pragma once
#include <cstdint>

namespace vyxvst
{

// One MIDI message of a motor, stamped with the motor's position (48 kHz samples).
struct SeqEreignis
{
    int64_t zeit = 0;
    uint8_t laenge = 3;   // 3, or 2 for program change and channel pressure
    uint8_t status = 0;
    uint8_t daten1 = 0;
    uint8_t daten2 = 0;
};

} // namespace vyxvst
