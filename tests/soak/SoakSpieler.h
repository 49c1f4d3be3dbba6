#pragma once
// Drives one Zandrup host the way a workstation does: builds the chain around the
// module under test, renders blocks with notes and checks every sample.
#include <memory>
#include <random>
#include <string>
#include <vector>
#include <juce_audio_processors/juce_audio_processors.h>
#include "Soak.h"
#include "host/OmnarelProcessor.h"

namespace vyxsoak
{

// Largest |sample| a module's kernel may produce: +24 dBFS, far above any sound a module
// makes on purpose (resonances and feedback overshoot full scale by a few dB), yet low
// enough to catch a blow-up long before it reaches infinity. The host's own output is
// soft-limited and cleaned of non-finite samples, so the kernels are probed directly.
constexpr float spitzenGrenze = 16.0f;

// A play head whose answer the case sets block by block.
struct SoakKopf : juce::AudioPlayHead
{
    juce::AudioPlayHead::PositionInfo info;
    bool hatPosition = true;
    juce::Optional<PositionInfo> getPosition() const override
    {
        return hatPosition ? juce::Optional<PositionInfo>(info) : juce::nullopt;
    }
    // Moves the transport on by n samples when it plays.
    void weiter(int n, double rate);
};

class SoakSpieler
{
public:
    // Builds the chain for modul: a MIDI device before an instrument, an effect after one.
    SoakSpieler(Umgebung& u, const std::string& modul, uint64_t seed);
    // Wraps a host that already holds its chain (a state reload).
    SoakSpieler(Umgebung& u, std::unique_ptr<vyxvst::OmnarelProcessor> h, uint64_t seed);

    void vorbereiten(double rate, int maxBlock);
    // One block of n samples (n <= maxBlock) with random notes; checks the output.
    void block(int n);
    // Blocks of random size up to maxBlock for s seconds of host time.
    void sekunden(double s);
    // Renders 64 samples straight from every sound kernel in the chain (noise in) and
    // checks them: the host's limiter would hide a kernel gone non-finite.
    void kerneProben();
    // Sets `anzahl` of the module's slot parameters to random or extreme values.
    void parameterStoeren(int anzahl);
    std::vector<uint8_t> zustand();
    // Loads a host chunk (recorded as the case's input).
    void laden(const std::vector<uint8_t>& chunk);
    // getState, setState on a fresh host: same modules, and it renders.
    void ladbarPruefen();
    std::vector<std::string> kennungen();
    // Position of the module under test in the chain, or -1 once a chunk dropped it.
    int modulIndex();

    std::unique_ptr<vyxvst::OmnarelProcessor> host;
    std::string modul;
    SoakKopf kopf;
    std::mt19937_64 zufall;
    double rate = 48000.0;
    int maxBlock = 512;

private:
    Umgebung& u;
    juce::AudioBuffer<float> puffer;
    juce::MidiBuffer midi;
    std::vector<int> gehalten;
    long bloecke = 0;
};

// A random or extreme normalised value, non-finite ones included.
float feindlicherWert(std::mt19937_64& z);

} // namespace vyxsoak
