#pragma once
#include <cstdint>

namespace juce
{
class AudioPlayHead;
}

namespace vyxvst
{

// One play-head snapshot as the sequencer devices take it, once per block.
struct TransportStand
{
    bool spielt = false;
    bool schleife = false;
    double ppq = 0.0;
    double bpm = 120.0;
    double schleifeAnfang = 0.0;
    double schleifeEnde = 0.0;
    int32_t taktZaehler = 4;
    int32_t taktNenner = 4;
};

// A host that reports no ppq position counts as stopped; a tempo outside (1, 2000)
// becomes 120.
TransportStand transportLesen(juce::AudioPlayHead* kopf);

} // namespace vyxvst
