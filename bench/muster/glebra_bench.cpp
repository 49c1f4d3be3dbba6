// glebra: 10 s at 48 kHz in 512-sample blocks with its densest preset, and the status reply.
#include <benchmark/benchmark.h>

#include <vector>
#include "glebra/GlebraMotor.h"

using vyxmuster::GlebraMotor;

namespace
{
// "Wall Of Notes": 14 steps, a 1/32 ground at 80 %.
void dichtesPreset(GlebraMotor& m)
{
    const auto& p = GlebraMotor::presets()[50];
    for (int i = 0; i < GlebraMotor::paramZahl; ++i)
        m.setzeParam(i, p.werte[(size_t) i]);
    m.presetAnwenden(50);
}
} // namespace

static void BM_GlebraZehnSekunden(benchmark::State& st)
{
    std::vector<vyxvst::KernEreignis> aus(2048);
    for (auto _ : st)
    {
        GlebraMotor m;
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
BENCHMARK(BM_GlebraZehnSekunden)->Unit(benchmark::kMillisecond);

static void BM_GlebraStatus(benchmark::State& st)
{
    GlebraMotor m;
    for (auto _ : st)
        benchmark::DoNotOptimize(m.anzeigeJson());
}
BENCHMARK(BM_GlebraStatus)->Unit(benchmark::kMicrosecond);
