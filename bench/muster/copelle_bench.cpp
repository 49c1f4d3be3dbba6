// copelle: 10 s at 48 kHz in 512-sample blocks with its densest preset, and the status
// reply over a full memory.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>
#include "copelle/CopelleMotor.h"

using vyxmuster::CopelleMotor;

namespace
{
// "Spark Chain": phrase "Quarry" in sixteenths at double speed, jumping on 40 % of notes.
void dichtesPreset(CopelleMotor& m)
{
    const auto& p = CopelleMotor::presets()[42];
    for (int i = 0; i < CopelleMotor::paramZahl; ++i)
        m.setzeParam(i, p.werte[(size_t) i]);
    m.presetAnwenden(42);
}
} // namespace

static void BM_CopelleZehnSekunden(benchmark::State& st)
{
    std::vector<vyxvst::KernEreignis> aus(256);
    for (auto _ : st)
    {
        CopelleMotor m;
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
BENCHMARK(BM_CopelleZehnSekunden)->Unit(benchmark::kMillisecond);

static void BM_CopelleStatus(benchmark::State& st)
{
    CopelleMotor m;
    std::string text = "copelle1;200;";
    for (int i = 0; i < 512; ++i)
        text += "8" + std::to_string(i % 10) + "00180014" + "60";
    m.zustandLaden(text);
    std::vector<vyxvst::KernEreignis> aus(256);
    m.renderEreignisse(aus.data(), 256, 0, 512);
    for (auto _ : st)
        benchmark::DoNotOptimize(m.anzeigeJson());
    st.SetLabel("512 notes");
}
BENCHMARK(BM_CopelleStatus)->Unit(benchmark::kMicrosecond);
