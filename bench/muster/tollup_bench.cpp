// tollup: 10 s at 48 kHz in 512-sample blocks with its densest preset, and the status reply.
#include <benchmark/benchmark.h>

#include <vector>
#include "tollup/TollupMotor.h"

using vyxmuster::TollupMotor;

namespace
{
// "Rain": sixteen 1/32 steps without rests, reordered one step at a time.
void dichtesPreset(TollupMotor& m)
{
    const auto& p = TollupMotor::presets()[55];
    for (int i = 0; i < TollupMotor::paramZahl; ++i)
        m.setzeParam(i, p.werte[(size_t) i]);
    m.presetAnwenden(55);
}
} // namespace

static void BM_TollupZehnSekunden(benchmark::State& st)
{
    std::vector<vyxvst::KernEreignis> aus(2048);
    for (auto _ : st)
    {
        TollupMotor m;
        dichtesPreset(m);
        m.setzeRate(48000);
        int summe = 0;
        for (int64_t s = 0; s < 480000; s += 512)
        {
            m.transport(true, 120, s / 24000.0, 4);
            summe += m.renderEreignisse(aus.data(), 256, s, 512);
        }
        benchmark::DoNotOptimize(summe);
    }
    st.SetLabel("10 s of events");
}
BENCHMARK(BM_TollupZehnSekunden)->Unit(benchmark::kMillisecond);

static void BM_TollupStatus(benchmark::State& st)
{
    TollupMotor m;
    for (auto _ : st)
        benchmark::DoNotOptimize(m.anzeigeJson(3));
}
BENCHMARK(BM_TollupStatus)->Unit(benchmark::kMicrosecond);
