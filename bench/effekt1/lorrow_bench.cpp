#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>
#include "effekt1/lorrow/K_lorrow.h"

namespace
{
// One second of 48 kHz stereo through the kernel in 1024-sample pieces; the counter
// "xEchtzeit" is how many times faster than real time that runs.
void lorrowPreset(benchmark::State& state)
{
    vyxvst::K_lorrow k;
    int n = 0;
    const float* w = k.presetWerte((int) state.range(0), &n);
    for (int i = 0; i < n; ++i)
        if (std::isfinite(w[i])) k.setzeParam(i, w[i]);
    k.vorbereiten(1024);
    std::vector<float> l(1024), r(1024);
    uint32_t s = 7;
    for (auto _ : state)
    {
        for (int block = 0; block < 47; ++block)   // 47 x 1024 ~ 1 s
        {
            for (int i = 0; i < 1024; ++i)
            {
                s = s * 1664525u + 1013904223u;
                l[(size_t) i] = ((float) (s >> 8) / 16777216.0f - 0.5f) * 0.3f;
                r[(size_t) i] = l[(size_t) i];
            }
            k.rechne(l.data(), r.data(), 1024);
            benchmark::DoNotOptimize(l.data());
        }
    }
    state.counters["xEchtzeit"] = benchmark::Counter((double) state.iterations() * 47 * 1024 / 48000.0,
                                                     benchmark::Counter::kIsRate);
}
} // namespace

// -1 the parameter defaults (as a chain plays it: 8 lines, clean), 0 "Small Room" (8 lines, clean),
// 13 "Angel Choir" (16 lines, shimmer, diffusion), 72 "Broken Radio" (two nonlinear stages), 58 "Wobble Shimmer" (16 lines, shift stage),
// 61 "Machine Choir" and 71 "Glass Choir" (16 lines, shift and ring stages, shimmer: the heaviest).
BENCHMARK(lorrowPreset)->Arg(-1)->Arg(0)->Arg(13)->Arg(58)->Arg(61)->Arg(71)->Arg(72)->Unit(benchmark::kMillisecond);
