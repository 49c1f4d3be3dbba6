#include <benchmark/benchmark.h>

#include <vector>

#include "synth3/glimmet/K_glimmet.h"

// Twelve voices (eight held, four releasing) of four stacked oscillators with the polygon
// pulled in and stereo reads: the heaviest load. 10 s at 48 kHz per iteration.
static void BM_GlimmetZwoelfStimmen(benchmark::State& state)
{
    vyxvst::K_glimmet k;
    k.vorbereiten(1024);
    k.setzeParam(7, 4);     // voices
    k.setzeParam(3, 50);    // pull
    k.setzeParam(21, 6000); // release
    auto note = [&](int typ, int t) {
        vyxquib::NotenEreignis e;
        e.typ = (uint8_t) typ; e.a = (uint8_t) t; e.b = 100;
        k.ereignis(e);
    };
    for (int t = 0; t < 12; ++t) note(1, 36 + 3 * t);
    for (int t = 0; t < 4; ++t) note(0, 36 + 3 * t);
    std::vector<float> l(1024), r(1024);
    for (auto _ : state)
    {
        for (int b = 0; b < 480000 / 1024; ++b) k.rechne(l.data(), r.data(), 1024);
        benchmark::DoNotOptimize(l.data());
    }
    state.counters["xEchtzeit"] = benchmark::Counter(10.0 * (double) state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_GlimmetZwoelfStimmen)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
