// The bus copy (once per follower block) and the leader's block with a full song.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <unistd.h>

#include "host/LeiterBus.h"
#include "leader/TessickProcessor.h"

using namespace vyxvst;

namespace
{

// Times the slot copy in each direction between two heap slots, without shared memory, and then a
// whole processor block. That last benchmark sets a bus name holding the process id before it
// builds the processor, moves the play head by hand ahead of each block, and removes the bus
// section once its loop is done.
class Kopf : public juce::AudioPlayHead
{
public:
    double ppq = 0;
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo p;
        p.setPpqPosition(ppq);
        p.setBpm(120.0);
        p.setTimeSignature(TimeSignature{4, 4});
        p.setIsPlaying(true);
        return p;
    }
};

void BM_busLesen(benchmark::State& state)
{
    auto quelle = std::make_unique<BusPlatz>();
    auto ziel = std::make_unique<BusPlatz>();
    std::memset(quelle.get(), 0, sizeof(BusPlatz));
    uint32_t s = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(busLesen(quelle.get(), ziel.get(), &s));
        // Makes the compiler assume the copied memory is read and changed, so it can neither drop
        // the copy nor reuse an earlier one.
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_busLesen);

void BM_busSchreiben(benchmark::State& state)
{
    auto quelle = std::make_unique<BusPlatz>();
    auto ziel = std::make_unique<BusPlatz>();
    std::memset(quelle.get(), 0, sizeof(BusPlatz));
    std::memset(ziel.get(), 0, sizeof(BusPlatz));
    for (auto _ : state)
    {
        busSchreiben(ziel.get(), quelle.get());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_busSchreiben);

// 512 samples at 48 kHz with 64 sections; arg 1 changes the override every block, so every
// block rebuilds and writes the slot image.
void BM_TessickBlock(benchmark::State& state)
{
    const std::string name = "/vyxbench_" + std::to_string(getpid());
    setenv("VYX_LEITERBUS_NAME", name.c_str(), 1);
    TessickProcessor p;
    Kopf kopf;
    p.setPlayHead(&kopf);
    std::vector<Abschnitt> song(64);
    for (int i = 0; i < 64; ++i)
    {
        // One section per bar, at bars 1 to 64, with the degree cycling through 0 to 6.
        song[static_cast<size_t>(i)].takt = 1 + i;
        song[static_cast<size_t>(i)].stufe = i % 7;
    }
    p.abschnitteSetzen(song);
    p.prepareToPlay(48000.0, 512);
    juce::AudioBuffer<float> puffer(2, 512);
    juce::MidiBuffer midi;
    // Chosen by position, so a parameter inserted ahead of it would make this benchmark drive a
    // different one.
    auto* override_ = p.getParameters()[10];
    int n = 0;
    for (auto _ : state)
    {
        if (state.range(0) != 0)
            override_->setValue((n % 2) / 409.0f);
        // Each block moves 512 / 48000 * 2 = 0.0213 quarter notes. The wrap after 10000 blocks
        // comes at about 213 quarters, or 53 bars of 4/4, so the position stays within the 64-bar
        // song.
        kopf.ppq = (n++ % 10000) * 512.0 / 48000.0 * 2.0;
        p.processBlock(puffer, midi);
        // Events left in the buffer would otherwise come back as input to the next block.
        midi.clear();
    }
    p.releaseResources();
    busEntfernen(name);
}
BENCHMARK(BM_TessickBlock)->Arg(0)->Arg(1);

} // namespace
