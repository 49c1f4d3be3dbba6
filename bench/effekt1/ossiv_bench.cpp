#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>
#include "effekt1/ossiv/K_ossiv.h"

// Cost of the resonator bank in 1024-sample pieces at 48 kHz stereo; the counter
// "x_echtzeit" is how many times faster than real time one instance runs.
namespace
{
void rechne(benchmark::State& state, int preset)
{
    vyxvst::K_ossiv k;
    if (preset >= 0)
    {
        int n = 0;
        const float* w = k.presetWerte(preset, &n);
        for (int i = 0; i < n; ++i) k.setzeParam(i, w[i]);
    }
    k.setzeFolgeGrundton(true, 0);
    k.transport(true, 120, 0, 4);
    std::vector<float> l(1024), r(1024);
    unsigned zufall = 1;
    for (auto _ : state)
    {
        for (int i = 0; i < 1024; ++i)
        {
            zufall = zufall * 1664525u + 1013904223u;
            l[(size_t) i] = r[(size_t) i] = ((float) (zufall >> 9) / 8388608.0f - 1.0f) * 0.1f;
        }
        k.rechne(l.data(), r.data(), 1024);
        benchmark::DoNotOptimize(l.data());
    }
    state.SetItemsProcessed(state.iterations() * 1024);
    state.counters["x_echtzeit"] = benchmark::Counter(state.iterations() * 1024.0 / 48000.0, benchmark::Counter::kIsRate);
}
} // namespace

static void BM_OssivStandard(benchmark::State& s) { rechne(s, -1); }
static void BM_OssivCrossBells(benchmark::State& s) { rechne(s, 17); }       // cross-modulation on
static void BM_OssivStormPlates(benchmark::State& s) { rechne(s, 70); }      // xmod, bend, shimmer
BENCHMARK(BM_OssivStandard);
BENCHMARK(BM_OssivCrossBells);
BENCHMARK(BM_OssivStormPlates);
