// glebra: 10 s at 48 kHz in 512-sample blocks with its densest preset, and the status reply.
#include <benchmark/benchmark.h>

#include "MusterBench.h"
#include "glebra/GlebraMotor.h"

using vyxmuster::GlebraMotor;

// "Wall Of Notes": 14 steps, a 1/32 ground at 80 %.
static void BM_GlebraZehnSekunden(benchmark::State& st) { musterbench::zehnSekunden<GlebraMotor>(st, 50); }
BENCHMARK(BM_GlebraZehnSekunden)->Unit(benchmark::kMillisecond);

static void BM_GlebraStatus(benchmark::State& st)
{
    GlebraMotor m;
    for (auto _ : st)
        benchmark::DoNotOptimize(m.anzeigeJson());
}
BENCHMARK(BM_GlebraStatus)->Unit(benchmark::kMicrosecond);
