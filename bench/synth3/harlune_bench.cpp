#include <benchmark/benchmark.h>

#include <vector>

#include "synth3/harlune/HarluneParameter.h"
#include "synth3/harlune/K_harlune.h"

namespace
{
// Eight held voices (the engine's full count), each with every partial below the band limit
// sounding: a chord low enough that all 64 partials of each voice are in use. With the
// filter on and drift the control ticks are busiest. 10 s at 48 kHz per iteration.
void harluneAchtStimmen(benchmark::State& state, bool vollerWeg)
{
    vyxvst::K_harlune k;
    k.vorbereiten(1024);
    if (vollerWeg)
    {
        using namespace vyxquib;
        for (auto [p, w] : {std::pair{hpFtype, 1.0f}, {hpCutoff, 3000.0f}, {hpReso, 0.4f}, {hpDrift, 12.0f}, {hpStretch, 0.0002f},
                            {hpLoop, 1.0f}, {hpGlide, 50.0f}})
            k.setzeParam(p, w);
    }
    for (int t : {36, 40, 43, 47, 48, 50, 52, 55})
    {
        vyxquib::NotenEreignis e;
        e.typ = 1;
        e.a = (uint8_t) t;
        e.b = 100;
        k.ereignis(e);
    }
    std::vector<float> l(1024), r(1024);
    for (int b = 0; b < 20; ++b) k.rechne(l.data(), r.data(), 1024);
    for (auto _ : state)
    {
        for (int b = 0; b < 480000 / 1024; ++b) k.rechne(l.data(), r.data(), 1024);
        benchmark::DoNotOptimize(l.data());
    }
    state.counters["stimmen"] = k.dsp->gehalten();
    state.counters["xEchtzeit"] = benchmark::Counter(10.0 * (double) state.iterations(), benchmark::Counter::kIsRate);
}
} // namespace

static void BM_HarluneAchtStimmen(benchmark::State& s) { harluneAchtStimmen(s, false); }
static void BM_HarluneAchtStimmenFilterDrift(benchmark::State& s) { harluneAchtStimmen(s, true); }
BENCHMARK(BM_HarluneAchtStimmen)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK(BM_HarluneAchtStimmenFilterDrift)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
