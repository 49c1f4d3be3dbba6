#pragma once
#include <cstdint>

namespace vyxvst
{

// One timed event of a module block.
struct ProzessorEreignis
{
    enum Art : int32_t
    {
        notenAus = 0,
        notenAn = 1,
        allesAus = 2,
        abschnitt = 3,
        rad = 4,
        controller = 5,
        notenBend = 6,
        notenDruck = 7,
        ueberlagerung = 8,   // another module's override of parameter daten1 to wert (NaN ends it)
    };

    int32_t versatz = 0;   // sample offset in the host block
    int32_t art = 0;
    int32_t daten1 = 0;
    int32_t daten2 = 0;
    int32_t kanal = 0;
    int64_t zeit48 = 0;    // time on the kernel's 48 kHz count (converting paths)
    float wert = 0.0f;     // bend in semitones, or the override's normalised value
};

} // namespace vyxvst
