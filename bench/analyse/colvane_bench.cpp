#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "../gemeinsam/VorgabeUnterAkkorden.h"
#include "colvane/ColvaneFit.h"
#include "colvane/K_colvane.h"

// Eight held voices of the poly program "Crystal Cascade Pad": 10 s at 48 kHz per iteration.
static void BM_ColvaneAchtStimmen(benchmark::State& state)
{
    vyxvst::K_colvane k;
    int n = 0;
    const float* w = k.presetWerte(36, &n);
    for (int i = 0; i < n; ++i) k.setzeParam(i, w[i]);
    k.presetGewaehlt(36);
    k.vorbereiten(1024);
    k.allesAus();
    for (int t = 0; t < 8; ++t)
    {
        vyxquib::NotenEreignis e {};
        e.typ = 1;
        e.a = (uint8_t) (40 + 3 * t);
        e.b = 100;
        k.ereignis(e);
    }
    std::vector<float> l(1024), r(1024);
    for (auto _ : state)
    {
        for (int b = 0; b < 480000 / 1024; ++b) k.rechne(l.data(), r.data(), 1024);
        benchmark::DoNotOptimize(l.data());
    }
    state.counters["xEchtzeit"] = benchmark::Counter(10.0 * (double) state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ColvaneAchtStimmen)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

// The default program, whose mono voice sounds alone, as the host chain plays it: under a
// three-note chord every eighth note at 120 bpm, in 128-sample blocks: 10 s at 48 kHz per
// iteration.
static void BM_ColvaneVorgabe(benchmark::State& state) { vyxbench::vorgabeUnterAkkorden<vyxvst::K_colvane>(state); }
BENCHMARK(BM_ColvaneVorgabe)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

// One fit with the kernel's options (48 generations of 18, 1 s analysed) of a plucked 196 Hz
// tone, on 1 and on 8 scoring threads: wall time.
static void BM_ColvaneFit(benchmark::State& state)
{
    std::vector<float> x(60000);
    for (size_t i = 0; i < x.size(); ++i)
    {
        const float t = (float) i / 48000.0f;
        float s = 0;
        for (int h = 1; h <= 8; ++h) s += std::sin(6.2831853f * 196.0f * (float) h * t) / (float) h;
        x[i] = 0.4f * s * std::exp(-t / 0.5f);
    }
    colvane::FitOptionen o;
    o.faeden = (int) state.range(0);
    for (auto _ : state)
    {
        auto e = colvane::fitSuche(x.data(), (int) x.size(), o);
        benchmark::DoNotOptimize(e.endVerlust);
    }
}
BENCHMARK(BM_ColvaneFit)->Arg(1)->Arg(8)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
