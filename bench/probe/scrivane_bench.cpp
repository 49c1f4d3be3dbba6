#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "probe/scrivane/ScrivaneInstrument.h"
#include "probe/scrivane/ScrivaneParameter.h"
#include "probe/scrivane/ZellAnalyse.h"

namespace
{
// Eight held voices of a factory sound with all 32 cells sounding low enough to stay under
// the band limit; optionally with the per-voice filter, vibrato, beating and glide on, so
// every control tick reads both tables. 10 s at 48 kHz per iteration.
void scrivaneAchtStimmen(benchmark::State& state, int werk, bool vollerWeg)
{
    auto e = vyxquib::scrivaneErzeugen();
    e->presetLaden(werk);
    using namespace vyxquib;
    e->setzeParam(spLmode, 2);
    e->setzeParam(spAsus, 1);
    if (vollerWeg)
        for (auto [p, w] : {std::pair{spCutoff, 3000.0f}, {spReso, 0.4f}, {spVdepth, 8.0f}, {spBeat, 12.0f}, {spBlend, 0.4f},
                            {spGlide, 50.0f}, {spSdepth, 0.05f}})
            e->setzeParam(p, w);
    for (int t : {36, 40, 43, 47, 48, 50, 52, 55})
    {
        NotenEreignis n;
        n.typ = 1;
        n.a = (uint8_t) t;
        n.b = 100;
        e->ereignis(n, 0);
    }
    std::vector<float> l(1024), r(1024);
    for (int b = 0; b < 20; ++b) e->rechne(l.data(), r.data(), 1024);
    for (auto _ : state)
    {
        for (int b = 0; b < 480000 / 1024; ++b) e->rechne(l.data(), r.data(), 1024);
        benchmark::DoNotOptimize(l.data());
    }
    state.counters["xEchtzeit"] = benchmark::Counter(10.0 * (double) state.iterations(), benchmark::Counter::kIsRate);
}

// The sample analysis of a 5 s harmonic tone at 48 kHz with 10 ms frames (500 frames).
void scrivaneAnalyse(benchmark::State& state, int modus)
{
    std::vector<float> x(240000);
    for (size_t i = 0; i < x.size(); ++i)
    {
        double s = 0;
        for (int h = 1; h <= 12; ++h) s += std::sin(6.283185307179586 * 196.0 * h * (double) i / 48000) / h;
        x[i] = (float) (0.2 * s * std::exp(-(double) i / 96000));
    }
    for (auto _ : state)
    {
        vyxquib::ZellAnalyse e;
        vyxquib::zellenAnalysieren(e, x.data(), (int32_t) x.size(), 48000, modus, 10);
        benchmark::DoNotOptimize(e.pegel.data());
    }
}
} // namespace

static void BM_ScrivaneAchtStimmenChor(benchmark::State& s) { scrivaneAchtStimmen(s, 36, false); }
static void BM_ScrivaneAchtStimmenVollerWeg(benchmark::State& s) { scrivaneAchtStimmen(s, 38, true); }
static void BM_ScrivaneAnalyseHarmonisch(benchmark::State& s) { scrivaneAnalyse(s, 0); }
static void BM_ScrivaneAnalyseFrei(benchmark::State& s) { scrivaneAnalyse(s, 1); }
BENCHMARK(BM_ScrivaneAchtStimmenChor)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK(BM_ScrivaneAchtStimmenVollerWeg)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK(BM_ScrivaneAnalyseHarmonisch)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK(BM_ScrivaneAnalyseFrei)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
