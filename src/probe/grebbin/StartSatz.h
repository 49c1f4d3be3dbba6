#pragma once
// The start set: an eight-second, four-bar loop at 120 bpm (A minor, F, C, G) that the
// zone sampler synthesises itself, as the full mix and its four stems, built once per process.
#include <memory>

#include "bibliothek/AudioDatei.h"

namespace grebbin
{

struct StartSatz
{
    vyxbib::GeladeneDatei teile[5];   // mix, drums, bass, lead, chords
};

// The process-wide start set, built on the first call (later callers wait for it).
std::shared_ptr<StartSatz> startSatzHolen();
// Fills the five parts.
void startSatzErzeugen(StartSatz& s);

} // namespace grebbin
