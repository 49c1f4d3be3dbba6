// harpik: 10 s at 48 kHz in 512-sample blocks with its densest preset, and the status reply.
#include <benchmark/benchmark.h>

#include <vector>
#include "harpik/HarpikMotor.h"

using vyxmuster::HarpikMotor;

namespace
{
// "Four Chord": four pickups on 1/8 triplets, the string at 70 % tension.
void dichtesPreset(HarpikMotor& m)
{
    const auto& p = HarpikMotor::presets()[26];
    for (int i = 0; i < HarpikMotor::paramZahl; ++i)
        m.setzeParam(i, p.werte[(size_t) i]);
}
} // namespace

static void BM_HarpikZehnSekunden(benchmark::State& st)
{
    std::vector<vyxvst::KernEreignis> aus(2048);
    for (auto _ : st)
    {
        HarpikMotor m;
        dichtesPreset(m);
        m.setzeRate(48000);
        int summe = 0;
        for (int64_t s = 0; s < 480000; s += 512)
        {
            m.transport(true, 120, s / 24000.0, 4);
            if (s % 24000 < 512)
                m.midiEin(s, 0x90, 60 + (int) (s / 24000) % 12, 100);   // a struck note every beat
            summe += m.renderEreignisse(aus.data(), 256, s, 512);
        }
        benchmark::DoNotOptimize(summe);
    }
    st.SetLabel("10 s of events");
}
BENCHMARK(BM_HarpikZehnSekunden)->Unit(benchmark::kMillisecond);

static void BM_HarpikStatus(benchmark::State& st)
{
    HarpikMotor m;
    dichtesPreset(m);
    m.setzeParam(HarpikMotor::pCells, 32);
    std::vector<vyxvst::KernEreignis> aus(2048);
    m.transport(true, 120, 0, 4);
    for (int64_t s = 0; s < 48000; s += 512)
        m.renderEreignisse(aus.data(), 256, s, 512);
    for (auto _ : st)
        benchmark::DoNotOptimize(m.anzeigeJson());
}
BENCHMARK(BM_HarpikStatus)->Unit(benchmark::kMicrosecond);
