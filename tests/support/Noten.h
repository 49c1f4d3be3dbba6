#pragma once
// Note events for engine and kernel tests, and the note list the render helpers play.
#include <cstdint>
#include <vector>
#include "host/Instrument.h"

namespace vyxtest
{
using vyxquib::NotenEreignis;

// One event of the given type (1 on, 0 off) with an optional channel and start bend.
NotenEreignis note(int typ, int taste, int vel = 100, int kanal = 0, float bend = 0.0f);

// A note-on; bend is the per-note start bend in semitones.
NotenEreignis noteAn(int taste, int vel = 100, float bend = 0.0f);

// A note-off with its release velocity.
NotenEreignis noteAus(int taste, int vel = 0);

// A note the render helpers play: on at zeit, off laenge samples later (never when < 0).
struct Note
{
    int64_t zeit = 0;
    int taste = 60;
    int vel = 100;
    int64_t laenge = -1;
    float bend = 0.0f;
    int kanal = 0;
};

// The on and off events of a note list, in time order (offs first at equal times).
std::vector<NotenEreignis> ereignisse(const std::vector<Note>& noten);
} // namespace vyxtest
