#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "probe/grebbin/GrebbinImpl.h"

// Four zones with their own stereo samples in grain mode at the densest cloud (100 grains
// per second of 500 ms, all sixteen grain voices busy), with pitch and position spray. 10 s
// at 48 kHz per iteration, transport running at 120 bpm.
static void BM_GrebbinVierWolken(benchmark::State& state)
{
    std::vector<std::vector<float>> kanaele(8, std::vector<float>(480000));
    for (size_t c = 0; c < kanaele.size(); ++c)
        for (size_t i = 0; i < kanaele[c].size(); ++i)
            kanaele[c][i] = float(0.5 * std::sin(double(i) * 0.01 * double(c + 1)));
    SampleDaten d[4];
    grebbin::GrebbinImpl g;
    for (int z = 0; z < 4; ++z)
    {
        d[z].links = kanaele[size_t(2 * z)].data();
        d[z].rechts = kanaele[size_t(2 * z + 1)].data();
        d[z].frames = 480000;
        d[z].kanaele = 2;
        g.setzeSample(z * 5, &d[z]);
        auto setze = [&](const char* feld, float v) { g.setzeParam(g.paramIndex(("a" + std::to_string(z) + feld).c_str()), v); };
        setze("_mode", 1);
        setze("_mute", 0);
        setze("_gdens", 100);
        setze("_gsize", 500);
        setze("_gsprO", 800);
        setze("_gsprT", 3);
        for (int s = 1; s <= 8; ++s)
            setze(("_s" + std::to_string(s) + "_gate").c_str(), 2);
    }
    g.setzeParam(g.paramIndex("g_decay"), 100);
    g.setzeTransport(120.0, true);
    std::vector<float> l(1024), r(1024);
    for (int b = 0; b < 100; ++b)
        g.rechne(l.data(), r.data(), 1024);   // fill the grain voices
    for (auto _ : state)
    {
        for (int b = 0; b < 480000 / 1024; ++b)
            g.rechne(l.data(), r.data(), 1024);
        benchmark::DoNotOptimize(l.data());
    }
    state.counters["xEchtzeit"] = benchmark::Counter(10.0 * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_GrebbinVierWolken)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
