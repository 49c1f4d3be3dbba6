// hunvey: 10 s at 48 kHz in 512-sample blocks with its densest preset, and the status reply.
#include <benchmark/benchmark.h>

#include "MusterBench.h"
#include "hunvey/HunveyMotor.h"

using vyxmuster::HunveyMotor;

// "Hyper Hunvey": four voices on 1/16 triplets at the pi ratios spread twice, fully curved.
static void BM_HunveyZehnSekunden(benchmark::State& st) { musterbench::zehnSekunden<HunveyMotor>(st, 64); }
BENCHMARK(BM_HunveyZehnSekunden)->Unit(benchmark::kMillisecond);

static void BM_HunveyStatus(benchmark::State& st)
{
    HunveyMotor m;
    for (auto _ : st)
        benchmark::DoNotOptimize(m.anzeigeJson());
}
BENCHMARK(BM_HunveyStatus)->Unit(benchmark::kMicrosecond);
