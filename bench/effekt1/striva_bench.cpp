#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>
#include "effekt1/striva/Striva.h"

// One second of 48 kHz stereo speech-like input in 1024-sample blocks; the counter
// "xEchtzeit" is how many times faster than real time the engine runs.
static void strivaSekunde(benchmark::State& state)
{
    vyxquib::Striva s;
    s.presetLaden((int) state.range(0));
    std::vector<float> l(1024), r(1024);
    int64_t pos = 0;
    for (auto _ : state)
    {
        for (int b = 0; b < 47; ++b)
        {
            for (int i = 0; i < 1024; ++i, ++pos)
            {
                const double t = (double) pos / 48000.0;
                l[(size_t) i] = r[(size_t) i] = (float) (0.3 * std::sin(2 * 3.14159265 * 220 * t) * (0.5 + 0.5 * std::sin(2 * 3.14159265 * 3 * t)));
            }
            s.verarbeite(l.data(), r.data(), 1024);
        }
        benchmark::DoNotOptimize(l.data());
    }
    state.counters["xEchtzeit"] = benchmark::Counter((double) state.iterations() * 47 * 1024 / 48000.0, benchmark::Counter::kIsRate);
}
BENCHMARK(strivaSekunde)->Arg(0)->Arg(58)->Unit(benchmark::kMillisecond);
