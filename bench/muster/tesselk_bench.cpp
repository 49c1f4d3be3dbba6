// tesselk: 10 s at 48 kHz in 512-sample blocks with its densest preset, and the status reply.
#include <benchmark/benchmark.h>

#include <vector>
#include "tesselk/TesselkMotor.h"

using vyxmuster::TesselkMotor;

static void BM_TesselkZehnSekunden(benchmark::State& st)
{
    std::vector<vyxvst::KernEreignis> aus(256);
    const uint8_t akkord[] = {60, 64, 67, 71};
    for (auto _ : st)
    {
        TesselkMotor m;
        m.presetAnwenden(75);   // "Slow Fifteen": five voices on 1/32 notes
        m.setzeRate(48000);
        int summe = 0;
        for (int64_t s = 0; s < 480000; s += 512)
        {
            // The host hands the leader's chord over in every block.
            m.setzeAkkord(akkord, 4, 0);
            m.transport(true, 120, s / 24000.0, 4);
            summe += m.renderEreignisse(aus.data(), 256, s, 512);
        }
        benchmark::DoNotOptimize(summe);
    }
    st.SetLabel("10 s of events");
}
BENCHMARK(BM_TesselkZehnSekunden)->Unit(benchmark::kMillisecond);

static void BM_TesselkStatus(benchmark::State& st)
{
    TesselkMotor m;
    m.presetAnwenden(52);   // a 72-pulse maze of six voices
    for (auto _ : st)
        benchmark::DoNotOptimize(m.anzeigeJson());
}
BENCHMARK(BM_TesselkStatus)->Unit(benchmark::kMicrosecond);
