// amdrel's script worker: ten seconds of transport at 120 bpm through the engine in blocks
// of 512 samples at 48 kHz, as its kernel's worker runs it. Real time per iteration is
// ten seconds, so the time shown divided by 10 s is the worker's share of one core.
#include <benchmark/benchmark.h>

#include "amdrel/Amdrel.h"

static void amdrelZehnSekunden(benchmark::State& s)
{
    for (auto _ : s)
    {
        s.PauseTiming();
        vyxquib::Amdrel m(0);
        int noten = 0;
        m.notiz = [&](const vyxquib::AmdrelNotesNote&) { ++noten; };
        m.anzeige = [](const std::string& t) { benchmark::DoNotOptimize(t.size()); };
        m.waehlePreset(0, static_cast<int>(s.range(0)));
        m.transport(0, true, 120.0);
        s.ResumeTiming();
        for (int64_t t = 512; t <= 480000; t += 512)
            m.zeit(t);
        s.counters["noten"] = noten;
    }
}
// Argument: the program. 0 "Init" (held chords), 74 "Ratchet Rolls" (sixteenths with up to
// four ratchets), 84 "Poly Mixed Chords" (every tone repeating in its ratio), 143 "Total
// Chaos" (chance order, random accumulators).
BENCHMARK(amdrelZehnSekunden)->Arg(0)->Arg(74)->Arg(84)->Arg(143)->Unit(benchmark::kMillisecond);
