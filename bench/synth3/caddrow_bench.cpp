#include <benchmark/benchmark.h>

#include <vector>

#include "synth3/caddrow/K_caddrow.h"

// All 32 voices of seven unison saws with the second oscillator on, effects on. 10 s at
// 48 kHz per iteration; the transport stands so the voices are started by hand.
static void BM_CaddrowZweiunddreissigStimmen(benchmark::State& state)
{
    vyxvst::K_caddrow k;
    k.vorbereiten(1024);
    k.setzeParam(caddrow::pUnison, 7);
    k.setzeParam(caddrow::pRate, 6);
    k.setzeParam(caddrow::pRel, 6000);
    k.setzeParam(caddrow::pGate, 100);
    k.setzeParam(caddrow::pLOct, 1);
    for (int t : {48, 52, 55, 59, 62, 64, 67, 71})
    {
        vyxquib::NotenEreignis e;
        e.typ = 1; e.a = (uint8_t) t; e.b = 100;
        k.ereignis(e);
    }
    std::vector<float> l(1024), r(1024);
    k.transport(true, 120, 0, 4);
    for (int b = 0; b < 20; ++b) k.rechne(l.data(), r.data(), 1024);   // fill the pool
    for (auto _ : state)
    {
        for (int b = 0; b < 480000 / 1024; ++b) k.rechne(l.data(), r.data(), 1024);
        benchmark::DoNotOptimize(l.data());
    }
    state.counters["stimmen"] = k.dsp->aktiveStimmen();
    state.counters["xEchtzeit"] = benchmark::Counter(10.0 * (double) state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_CaddrowZweiunddreissigStimmen)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
