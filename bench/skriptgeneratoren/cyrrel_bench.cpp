// cyrrel's script worker: ten seconds of transport as its engine's worker runs it (a tick
// every 4 ms: parameters, queued calls, the position, the script's timers, the page fetch).
// The audio thread's sound engine is CyrrelKlang's row. The time shown divided by 10 s is
// the worker's share of one core.
#include <benchmark/benchmark.h>

#include <memory>

#include "cyrrel/Cyrrel.h"

static void cyrrelZehnSekunden(benchmark::State& s)
{
    for (auto _ : s)
    {
        s.PauseTiming();
        auto e = std::make_unique<vyxquib::Cyrrel>(0, false);
        double ms = 0.0;
        while (ms < 420.0)
            e->takt(ms += 4.0);
        e->waehlePreset(static_cast<int>(s.range(0)));
        e->setzeParam(10, static_cast<float>(s.range(1)));   // scale snap
        e->takt(ms += 4.0);
        s.ResumeTiming();
        const double ende = ms + 10000.0;
        while (ms < ende)
        {
            e->takt(ms += 4.0);
            // The page polls its messages as the open editor does.
            benchmark::DoNotOptimize(e->anzeigeHolen());
        }
        s.counters["noten"] = e->notenAnzahl();
    }
}
// Arguments: the pattern and scale snap. 0 "Base kit" (five points, one moving); 14 "Samba
// drive" (three points with 16-step patterns, dense hats) snapped to the scale.
BENCHMARK(cyrrelZehnSekunden)->Args({0, 0})->Args({14, 1})->Unit(benchmark::kMillisecond)->Iterations(3);
