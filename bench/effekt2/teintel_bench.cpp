#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>
#include "effekt2/teintel/Teintel.h"

// One second of 48 kHz stereo input (a saw chord with a pulsing level) in 1024-sample blocks
// through each engine mode with eight voices on a four-tone chord; "xEchtzeit" is how many
// times faster than real time the engine runs.
static void teintelSekunde(benchmark::State& state)
{
    teintel::TeintelEffekt e;
    e.setzeParam(teintel::pEngine, (float) state.range(0));
    e.setzeParam(teintel::pNotes, 8);
    e.setzeParam(teintel::pColor, 3);
    e.setzeParam(teintel::pPartials, 8);
    e.setzeParam(teintel::pDetune, 30);
    const uint8_t akkord[] = {60, 64, 67, 71};
    e.setzeAkkord(akkord, 4, 0);
    e.leeren();
    std::vector<float> l(1024), r(1024);
    int64_t pos = 0;
    for (auto _ : state)
    {
        for (int b = 0; b < 47; ++b)
        {
            for (int i = 0; i < 1024; ++i, ++pos)
            {
                const double t = (double) pos / 48000.0;
                double s = 0.0;
                for (double f : {110.0, 164.8, 220.0, 277.2}) s += std::fmod(f * t, 1.0) - 0.5;
                l[(size_t) i] = r[(size_t) i] = (float) (0.15 * s * (0.6 + 0.4 * std::sin(2 * 3.14159265 * 2 * t)));
            }
            e.verarbeite(l.data(), r.data(), 1024);
        }
        benchmark::DoNotOptimize(l.data());
    }
    state.counters["xEchtzeit"] = benchmark::Counter((double) state.iterations() * 47 * 1024 / 48000.0, benchmark::Counter::kIsRate);
}
BENCHMARK(teintelSekunde)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond);
