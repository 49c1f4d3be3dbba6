// fronwy: 10 s at 48 kHz in 512-sample blocks with its densest preset, and the status reply.
#include <benchmark/benchmark.h>

#include <vector>
#include "fronwy/FronwyMotor.h"

using vyxmuster::FronwyMotor;

namespace
{
// "Dense Weave": all five levels at 1/16 triplets under a wide focus.
constexpr int dichtestes = 71;
} // namespace

static void BM_FronwyZehnSekunden(benchmark::State& st)
{
    std::vector<vyxvst::KernEreignis> aus(256);
    for (auto _ : st)
    {
        FronwyMotor m;
        m.presetAnwenden(dichtestes);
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
BENCHMARK(BM_FronwyZehnSekunden)->Unit(benchmark::kMillisecond);

static void BM_FronwyStatus(benchmark::State& st)
{
    FronwyMotor m;
    m.presetAnwenden(dichtestes);
    m.transport(true, 120, 37.25, 4);
    for (auto _ : st)
        benchmark::DoNotOptimize(m.anzeigeJson());
}
BENCHMARK(BM_FronwyStatus)->Unit(benchmark::kMicrosecond);
