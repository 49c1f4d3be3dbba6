// tollup: 10 s at 48 kHz in 512-sample blocks with its densest preset, and the status reply.
#include <benchmark/benchmark.h>

#include "MusterBench.h"
#include "tollup/TollupMotor.h"

using vyxmuster::TollupMotor;

// "Rain": sixteen 1/32 steps without rests, reordered one step at a time.
static void BM_TollupZehnSekunden(benchmark::State& st) { musterbench::zehnSekunden<TollupMotor>(st, 55); }
BENCHMARK(BM_TollupZehnSekunden)->Unit(benchmark::kMillisecond);

static void BM_TollupStatus(benchmark::State& st)
{
    TollupMotor m;
    for (auto _ : st)
        benchmark::DoNotOptimize(m.anzeigeJson(3));
}
BENCHMARK(BM_TollupStatus)->Unit(benchmark::kMicrosecond);
