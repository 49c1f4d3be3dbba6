#pragma once
// The chains' load for one kernel's own benchmark: its default program under the dense chords
// the whole-plug-in chain benchmark plays.
#include <benchmark/benchmark.h>
#include <vector>
#include "DichteAkkorde.h"

namespace vyxbench
{

// A benchmark body: a fresh kernel on its default program under the dense chords, 10 s at
// 48 kHz in 128-sample blocks per iteration, counted as times real time.
template <class Kern>
void vorgabeUnterAkkorden(benchmark::State& state)
{
    constexpr int block = 128;
    std::vector<float> l(block), r(block);
    for (auto _ : state)
    {
        Kern k;
        k.vorbereiten(block);
        dichtSpielenKern(k, 48000, 10, block, l.data(), r.data());
        benchmark::DoNotOptimize(l.data());
    }
    state.counters["xEchtzeit"] = benchmark::Counter(10.0 * (double) state.iterations(), benchmark::Counter::kIsRate);
}

} // namespace vyxbench
