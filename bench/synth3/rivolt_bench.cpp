#include <benchmark/benchmark.h>

#include <vector>

#include "synth3/rivolt/K_rivolt.h"

// All eight voices held on the string path at high speed with tilt, drive, keep and the
// pendulum on speed (each voice recomputes its springs every tick, six substeps), a
// playing gesture and the leader's scale fading harmonics: the heaviest load.
// 10 s at 48 kHz per iteration.
static void BM_RivoltAchtStimmen(benchmark::State& state)
{
    using namespace vyxquib::rivolt;
    vyxvst::K_rivolt k;
    k.vorbereiten(1024);
    k.setzeParam(pSpeed, 60);
    k.setzeParam(pPath, 1);
    k.setzeParam(pTilt, 0.8f);
    k.setzeParam(pDrive, 0.4f);
    k.setzeParam(pKeep, 0.8f);
    k.setzeParam(pPmenge, 60);
    k.setzeParam(pSnap, 1);
    k.setzeParam(pRel, 8000);
    std::string geste;
    for (int s = 0; s < 256; ++s) geste += std::to_string(3 * s) + ":1;" + std::to_string(3 * s + 1) + ":0.7;";
    k.ladeZustand(geste);
    const float stufen[] = {0, 200, 300, 500, 700, 800, 1000};
    k.setzeSkala(62, stufen, 7, 1200.0f, 440.0);
    k.transport(true, 120, 0, 4);
    for (int t = 0; t < 8; ++t)
    {
        vyxquib::NotenEreignis e;
        e.typ = 1; e.a = (uint8_t) (36 + 5 * t); e.b = 100;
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
BENCHMARK(BM_RivoltAchtStimmen)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

// The default sound, eight held notes.
static void BM_RivoltVorgabe(benchmark::State& state)
{
    vyxvst::K_rivolt k;
    k.vorbereiten(1024);
    for (int t = 0; t < 8; ++t)
    {
        vyxquib::NotenEreignis e;
        e.typ = 1; e.a = (uint8_t) (48 + 3 * t); e.b = 100;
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
BENCHMARK(BM_RivoltVorgabe)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
