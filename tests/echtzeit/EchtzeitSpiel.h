#pragma once
// What the real-time tests play, in process or through the bundles: the chain a module
// sounds in, a playing transport, the block sizes a workstation hands over, and notes,
// pitch wheel and controllers at random places in each block.
#include <cstdint>
#include <juce_audio_processors/juce_audio_processors.h>
#include <random>
#include <string>
#include <vector>
#include "host/ModulKatalog.h"

namespace vyxtest::echtzeit
{

// A transport playing at 120 bpm in 4/4 from the start.
struct Kopf : juce::AudioPlayHead
{
    Kopf();
    juce::Optional<PositionInfo> getPosition() const override { return info; }
    void weiter(int n, double rate);

    juce::AudioPlayHead::PositionInfo info;
};

// The module alone when it sounds by itself; an effect after an instrument, a note
// device before one.
std::vector<std::string> ketteFuer(const vyxvst::ModulDef& d);

// Block sizes a workstation may hand over, the full size first.
inline constexpr int groessen[] = {512, 1, 64, 333, 128, 512, 7, 256, 480, 32};
inline constexpr int groesstesStueck = 512;

// Played notes, pitch wheel and mod wheel on channel 1, drawn from one seeded source.
class Anregung
{
public:
    // Replaces midi's content with this block's events for n samples.
    void noten(juce::MidiBuffer& midi, int n);

    std::mt19937_64 zufall{7};

private:
    std::vector<int> gehalten;
};

} // namespace vyxtest::echtzeit
