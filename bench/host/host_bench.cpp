// Cost of the host's audio block and of the module rate conversion, with the fake test
// kernels so only the host's own work is measured.
#include <benchmark/benchmark.h>
#include "TestKerne.h"
#include "host/OmnarelProcessor.h"
#include "host/VyxProcessor.h"

using namespace vyxvst;

// Setup stays outside both timed loops, so the figures cover running calls alone. One benchmark
// pushes 512-sample blocks through a five-module chain at three rates, feeding each block's output
// back as the next one's input; the other calls the rate converter directly on a constant signal.
static void hostBlock(benchmark::State& state)
{
    vyxtest::testModuleRegistrieren();
    juce::ScopedJuceInitialiser_GUI init;
    OmnarelProcessor host;
    const double rate = (double) state.range(0);
    host.prepareToPlay(rate, 512);
    for (const char* k : {"fronwy", "tavrik", "tavrik", "lorrow", "ossiv"})
        host.fuegeEin(k, -1);
    juce::AudioBuffer<float> b(2, 512);
    juce::MidiBuffer m;
    // Reserved up front so that adding a note inside the timed loop need not allocate.
    m.ensureSize(65536);
    int blockNr = 0;
    for (auto _ : state)
    {
        m.clear();
        if (blockNr++ % 8 == 0)
            m.addEvent(juce::MidiMessage::noteOn(1, 57, (juce::uint8) 100), 3);
        host.processBlock(b, m);
        benchmark::DoNotOptimize(b.getReadPointer(0)[0]);
    }
    // Items are samples: 4.8 million items per second at 48000 means 100 times real time.
    state.SetItemsProcessed(state.iterations() * 512);
}
BENCHMARK(hostBlock)->Arg(48000)->Arg(44100)->Arg(96000);

static void umrechner(benchmark::State& state)
{
    Umrechner u;
    u.vorbereiten(48000.0, 44100.0, 544);
    // Between 48 and 44.1 kHz, 32 frames become about 29.4 or 34.8 depending on direction, so 64
    // output frames leave room either way.
    std::vector<float> ein(32, 0.25f), ausL(64), ausR(64);
    for (auto _ : state)
        benchmark::DoNotOptimize(u.verarbeite(ein.data(), ein.data(), 32, ausL.data(), ausR.data(), 64));
    state.SetItemsProcessed(state.iterations() * 32);
}
BENCHMARK(umrechner);
