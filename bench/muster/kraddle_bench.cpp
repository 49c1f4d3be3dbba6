// kraddle: 10 s at 48 kHz in 512-sample blocks with its densest preset, and the status reply.
#include <benchmark/benchmark.h>

#include <vector>
#include "kraddle/KraddleMotor.h"

using vyxmuster::KraddleMotor;

namespace
{
// "Full Thirty Two": every 1/32 pulse of a 32-pulse metre in all three voices.
void dichtesPreset(KraddleMotor& m)
{
    const auto& p = KraddleMotor::presets()[81];
    for (int i = 0; i < KraddleMotor::paramZahl; ++i)
        m.setzeParam(i, p.werte[(size_t) i]);
}
} // namespace

static void BM_KraddleZehnSekunden(benchmark::State& st)
{
    std::vector<vyxvst::KernEreignis> aus(256);
    for (auto _ : st)
    {
        KraddleMotor m;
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
BENCHMARK(BM_KraddleZehnSekunden)->Unit(benchmark::kMillisecond);

static void BM_KraddleStatus(benchmark::State& st)
{
    KraddleMotor m;
    dichtesPreset(m);
    m.transport(true, 120, 37.25, 4);
    std::vector<vyxvst::KernEreignis> aus(256);
    m.renderEreignisse(aus.data(), 256, 0, 512);
    for (auto _ : st)
        benchmark::DoNotOptimize(m.anzeigeJson());
}
BENCHMARK(BM_KraddleStatus)->Unit(benchmark::kMicrosecond);
