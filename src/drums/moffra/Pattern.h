#pragma once
// The drum pattern: five tracks of events at free beat positions. A pattern never changes
// once installed; every edit arrives as a whole new pattern.
#include <cstdint>
#include <memory>
#include <vector>
#include "HitVals.h"

namespace moffraseq
{

constexpr int spurZahl = 5;
constexpr int maxEreignisse = 2048;

struct Event
{
    double t = 0;            // beats from the track's loop start
    float vel = 1;
    float place = 0.5f;
    uint32_t seed = 0;
    uint32_t id = 1;
    std::shared_ptr<const HitVals> x;   // null when every value is at its default
};

struct Track
{
    double loopLen = 4;
    std::vector<Event> events;   // sorted by t, then id
};

struct Pattern
{
    double globalLen = 4;   // 0: every track loops freely
    uint32_t nextId = 1;
    Track tracks[spurZahl];
    double vorlaufMs = 0;   // largest early shift of any hit (flam + jitter)
    double nachlaufMs = 0;  // largest late shift of any hit (ratchets + jitter)
};

// The event order of a track: by t, equal t by id.
void ereignisseOrdnen(Track& spur);

} // namespace moffraseq
