// vintrel: 10 s at 48 kHz in 512-sample blocks with its densest preset, and the status reply.
#include <benchmark/benchmark.h>

#include "MusterBench.h"
#include "vintrel/VintrelMotor.h"

using vyxmuster::VintrelMotor;

namespace
{
// "Thirtysecond Lace": every 1/32 pulse sounds, an arpeggio under one tone a group.
constexpr int dichtestes = 68;
} // namespace

static void BM_VintrelZehnSekunden(benchmark::State& st) { musterbench::zehnSekunden<VintrelMotor>(st, dichtestes); }
BENCHMARK(BM_VintrelZehnSekunden)->Unit(benchmark::kMillisecond);

static void BM_VintrelStatus(benchmark::State& st)
{
    VintrelMotor m;
    m.presetAnwenden(dichtestes);
    m.transport(true, 120, 37.25, 4);
    for (auto _ : st)
        benchmark::DoNotOptimize(m.anzeigeJson());
}
BENCHMARK(BM_VintrelStatus)->Unit(benchmark::kMicrosecond);
