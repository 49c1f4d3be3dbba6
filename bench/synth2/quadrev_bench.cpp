#include <benchmark/benchmark.h>
#include <vector>
#include "synth2/quadrev/K_quadrev.h"

// Eight sounding voices through the kernel, one 1024-sample block per iteration.
static void BM_QuadrevAchtStimmen(benchmark::State& state)
{
    auto kern = vyxvst::quadrevKernErzeugen();
    kern->vorbereiten(1024);
    kern->setzeParam(23, (float) state.range(0));   // 0 clean, 1 raw
    kern->setzeParam(22, 4);                        // stereo spread
    for (int t : {36, 43, 48, 55, 60, 64, 67, 72})
    {
        vyxquib::NotenEreignis e;
        e.typ = 1; e.a = (uint8_t) t; e.b = 100;
        kern->ereignis(e);
    }
    std::vector<float> l(1024), r(1024);
    for (auto _ : state)
    {
        kern->rechne(l.data(), r.data(), 1024);
        benchmark::DoNotOptimize(l.data());
    }
    state.SetItemsProcessed(state.iterations() * 1024);
}
BENCHMARK(BM_QuadrevAchtStimmen)->Arg(0)->Arg(1);
