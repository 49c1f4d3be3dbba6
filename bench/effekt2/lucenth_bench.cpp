#include <benchmark/benchmark.h>
#include <cmath>
#include <vector>
#include "effekt2/lucenth/K_lucenth.h"

namespace
{
// One second of a dense chord with a little noise at 48 kHz stereo, built once at start so
// that a count of the benchmark's instructions holds only the effect's work.
struct Eingang
{
    std::vector<float> l = std::vector<float>(48000), r = std::vector<float>(48000);
    Eingang()
    {
        const double hz[] = {110, 164.8, 220, 277.2, 330, 440, 554.4, 660, 880, 1318.5};
        uint32_t s = 5;
        for (int i = 0; i < 48000; ++i)
        {
            double v = 0;
            for (double f : hz) v += 0.05 * std::sin(2 * 3.14159265358979 * f * i / 48000.0);
            s = s * 1664525u + 1013904223u;
            v += 0.02 * ((double) (s >> 8) / 16777216.0 - 0.5);
            l[(size_t) i] = (float) v;
            r[(size_t) i] = (float) (0.9 * v);
        }
    }
};
const Eingang eingang;

// Ten seconds of that input through the kernel in 128-sample blocks, as a chain plays it;
// the real-time factor is the counter "xEchtzeit". Argument: the preset, -1 the defaults.
void lucenthSekunden(benchmark::State& state)
{
    vyxvst::K_lucenth k;
    if (state.range(0) >= 0)
    {
        int n = 0;
        const float* w = k.presetWerte((int) state.range(0), &n);
        for (int i = 0; i < n; ++i)
            if (std::isfinite(w[i])) k.setzeParam(i, w[i]);
        k.presetGewaehlt((int) state.range(0));
    }
    k.vorbereiten(128);
    std::vector<float> l(48000), r(48000);
    for (auto _ : state)
        for (int sekunde = 0; sekunde < 10; ++sekunde)
        {
            l = eingang.l;
            r = eingang.r;
            for (int p = 0; p < 48000; p += 128)
                k.rechne(l.data() + p, r.data() + p, std::min(128, 48000 - p));
            benchmark::DoNotOptimize(l.data());
        }
    state.counters["xEchtzeit"] = benchmark::Counter(10.0 * (double) state.iterations(), benchmark::Counter::kIsRate);
}
} // namespace
// The defaults (one smear stone) and "Frozen Pad" (smear into decay, largest transform).
BENCHMARK(lucenthSekunden)->Arg(-1)->Arg(1)->Unit(benchmark::kMillisecond);
