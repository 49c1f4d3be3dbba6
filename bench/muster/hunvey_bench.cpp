// hunvey: 10 s at 48 kHz in 512-sample blocks with its densest preset, and the status reply.
#include <benchmark/benchmark.h>

#include <vector>
#include "hunvey/HunveyMotor.h"

using vyxmuster::HunveyMotor;

namespace
{
// "Hyper Hunvey": four voices on 1/16 triplets at the pi ratios spread twice, fully curved.
void dichtesPreset(HunveyMotor& m)
{
    const auto& p = HunveyMotor::presets()[64];
    for (int i = 0; i < HunveyMotor::paramZahl; ++i)
        m.setzeParam(i, p.werte[(size_t) i]);
    m.presetAnwenden(64);
}
} // namespace

static void BM_HunveyZehnSekunden(benchmark::State& st)
{
    std::vector<vyxvst::KernEreignis> aus(2048);
    for (auto _ : st)
    {
        HunveyMotor m;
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
BENCHMARK(BM_HunveyZehnSekunden)->Unit(benchmark::kMillisecond);

static void BM_HunveyStatus(benchmark::State& st)
{
    HunveyMotor m;
    for (auto _ : st)
        benchmark::DoNotOptimize(m.anzeigeJson());
}
BENCHMARK(BM_HunveyStatus)->Unit(benchmark::kMicrosecond);
