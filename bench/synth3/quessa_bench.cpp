#include <benchmark/benchmark.h>

#include <vector>

#include "synth3/quessa/K_quessa.h"

namespace
{
// Eight held keys (the most the voice limit lets sound at once) on the default sound,
// or with every stage of the master chain busy. 10 s at 48 kHz per iteration.
void quessaAchtStimmen(benchmark::State& state, bool vollerWeg)
{
    vyxvst::K_quessa k;
    k.vorbereiten(1024);
    k.setzeParam(quessa::pVoices, 8);
    k.setzeParam(quessa::pASustain, 100);
    if (vollerWeg)
    {
        for (auto [p, w] : {std::pair{quessa::pSub, 40.0f}, {quessa::pNoise, 10.0f}, {quessa::pTine, 60.0f}, {quessa::pPmod, 30.0f},
                            {quessa::pSwell, 60.0f}, {quessa::pScrub, 100.0f}, {quessa::pScrubChance, 100.0f}, {quessa::pTone, 30.0f},
                            {quessa::pSpace, 40.0f}})
            k.setzeParam(p, w);
    }
    k.transport(true, 120, 0, 4);
    for (int t : {48, 52, 55, 59, 62, 64, 67, 71})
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
    state.counters["stimmen"] = k.dsp->gehalteneStimmen();
    state.counters["xEchtzeit"] = benchmark::Counter(10.0 * (double) state.iterations(), benchmark::Counter::kIsRate);
}
} // namespace

static void BM_QuessaAchtStimmen(benchmark::State& s) { quessaAchtStimmen(s, false); }
static void BM_QuessaAchtStimmenVollerWeg(benchmark::State& s) { quessaAchtStimmen(s, true); }
BENCHMARK(BM_QuessaAchtStimmen)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK(BM_QuessaAchtStimmenVollerWeg)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
