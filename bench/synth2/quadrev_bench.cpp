#include <benchmark/benchmark.h>

#include "../gemeinsam/DichteAkkorde.h"

#include <algorithm>
#include <random>
#include <vector>
#include "synth2/quadrev/K_quadrev.h"
#include "synth2/quadrev/QuadrevInstrument.h"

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

// The load quadrev carries in the whole-plug-in chains: its default program, a three-note
// chord every eighth note at 120 bpm, each held for a second, 10 s in 128-sample blocks, so
// all eight voices sound. One iteration is 10 s of audio.
static void BM_QuadrevKette(benchmark::State& state)
{
    constexpr int rate = 48000, block = 128, sekunden = 10;
    std::vector<float> l(block), r(block);
    for (auto _ : state)
    {
        auto q = vyxquib::quadrevErzeugen();
        q->vorbereiten(block);
        vyxbench::DichteAkkorde noten(rate);
        for (long t = 0; t < (long) rate * sekunden; t += block)
        {
            noten.block(t, block, *q);
            q->rechne(l.data(), r.data(), block);
        }
        benchmark::DoNotOptimize(l.data());
    }
    state.SetItemsProcessed(state.iterations() * rate * sekunden);
}
BENCHMARK(BM_QuadrevKette)->Iterations(1)->Unit(benchmark::kMillisecond);
