#include <benchmark/benchmark.h>

#include <vector>

#include "../gemeinsam/VorgabeUnterAkkorden.h"
#include "pyrrel/K_pyrrel.h"

// Ten held voices of the poly program "Cathedral Shimmer" (three unison copies, halo,
// 64 partials each, focus and tame paths): 10 s at 48 kHz per iteration.
static void BM_PyrrelZehnStimmen(benchmark::State& state)
{
    vyxvst::K_pyrrel k;
    for (int i = 0; i < k.paramAnzahl(); ++i) k.setzeParam(i, k.presetWerte(61, nullptr)[i]);
    k.presetGewaehlt(61);
    k.vorbereiten(1024);
    k.allesAus();
    for (int t = 0; t < 10; ++t)
    {
        vyxquib::NotenEreignis e{};
        e.typ = 1;
        e.a = (uint8_t) (36 + 4 * t);
        e.b = 100;
        k.ereignis(e);
    }
    std::vector<float> l(1024), r(1024);
    for (auto _ : state)
    {
        for (int b = 0; b < 480000 / 1024; ++b) k.rechne(l.data(), r.data(), 1024);
        benchmark::DoNotOptimize(l.data());
    }
    state.counters["xEchtzeit"] = benchmark::Counter(10.0 * (double) state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PyrrelZehnStimmen)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

// The load pyrrel carries in the whole-plug-in chains: its default program (one mono voice)
// under a three-note chord every eighth note at 120 bpm, in 128-sample blocks: 10 s at 48 kHz
// per iteration.
static void BM_PyrrelVorgabe(benchmark::State& state) { vyxbench::vorgabeUnterAkkorden<vyxvst::K_pyrrel>(state); }
BENCHMARK(BM_PyrrelVorgabe)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
