#pragma once
// Control record of one voice of the Walsh synth (key, pedal hold, times, note-on count).
#include <cstdint>

namespace vyxquib
{

struct QuadrevStimme
{
    int32_t taste = -1;           // key held, -1 when none
    uint8_t pedalGehalten = 0;    // released while the pedal was down
    double anschlagMs = -1e18;
    double loslassMs = -1e18;
    double anschlagZaehler = 0;   // note-ons since preparation; the core watches it change
    int32_t tonTaste = -1;        // last key played, kept through the release for retuning
    double anschlagBend = 0;      // start bend of the note-on, semitones
};

} // namespace vyxquib
