#include <benchmark/benchmark.h>
#include <cmath>
#include <vector>
#include "effekt1/nebbin/K_nebbin.h"

// One second of a dense chord at 48 kHz stereo through the kernel in 1024-sample pieces;
// the real-time factor is reported as the counter "xEchtzeit".
static void nebbinSekunde(benchmark::State& state)
{
    vyxvst::K_nebbin k;
    k.vorbereiten(1024);
    k.setzeParam(3, (float) state.range(0));   // spread: with it, three oscillators per partial
    std::vector<float> l(48000), r(48000), el(48000), er(48000);
    const double hz[] = {110, 164.8, 220, 277.2, 330, 440, 554.4, 660, 880, 1318.5};
    for (int i = 0; i < 48000; ++i)
    {
        double v = 0;
        for (double f : hz) v += 0.05 * std::sin(2 * 3.14159265358979 * f * i / 48000.0);
        el[i] = (float) v;
        er[i] = (float) (0.9 * v);
    }
    for (auto _ : state)
    {
        l = el;
        r = er;
        for (int p = 0; p < 48000; p += 1024)
            k.rechne(l.data() + p, r.data() + p, std::min(1024, 48000 - p));
        benchmark::DoNotOptimize(l.data());
    }
    state.counters["xEchtzeit"] = benchmark::Counter((double) state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(nebbinSekunde)->Arg(0)->Arg(60)->Unit(benchmark::kMillisecond);
