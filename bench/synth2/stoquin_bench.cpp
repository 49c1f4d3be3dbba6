#include <benchmark/benchmark.h>

#include <vector>

#include "synth2/stoquin/K_stoquin.h"

static void BM_StoquinVierStimmen(benchmark::State& state)
{
    auto k = vyxvst::stoquinKernErzeugen();
    k->vorbereiten(1024);
    k->setzeParam(18, 3);   // three layers per voice
    for (int t : {48, 55, 60, 64})
    {
        vyxquib::NotenEreignis e;
        e.typ = 1; e.a = (uint8_t) t; e.b = 100;
        k->ereignis(e);
    }
    std::vector<float> l(1024), r(1024);
    for (auto _ : state)
    {
        k->rechne(l.data(), r.data(), 1024);
        benchmark::DoNotOptimize(l.data());
    }
    state.SetItemsProcessed(state.iterations() * 1024);
}
BENCHMARK(BM_StoquinVierStimmen);
