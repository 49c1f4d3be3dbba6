#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "drums/moffra/K_moffra.h"
#include "drums/moffra/KlangTabelle.h"
#include "drums/moffra/MoffraStimmen.h"

// All 24 voices of the engine busy: eight tracks with long-ringing sounds of every model,
// each struck three times a second (so its three voices overlap), room at 0.6 and
// coupling on. 10 s at 48 kHz per iteration.
static void BM_MoffraStimmen(benchmark::State& state)
{
    auto m = moffra::MoffraStimmen::erzeugen();
    m->vorbereiten(48000, 1024);
    const char* ids[8] = { "kick_sub", "tom_tief", "snare_fett", "ride", "clap", "shaker_grob", "fremd_gummiglocke", "hat_offen" };
    for (int t = 0; t < 8; ++t)
        m->setzeKlang(t, moffra::klangTabelle()[moffra::klangIndex(ids[t])].satz);
    m->setzeGlobal({ 0.6f, 0.3f, 0.5f, 0 });
    std::vector<float> l(1024), r(1024);
    uint32_t saat = 1;
    int64_t zeit = 0;
    for (auto _ : state)
    {
        for (int b = 0; b < 480000 / 1024; ++b, zeit += 1024)
        {
            if ((zeit / 1024) % 16 == 0)
                for (int t = 0; t < 8; ++t)
                    m->schlag(t, t * 37, 0.9f, 0.5f, saat++, nullptr);
            m->rendern(l.data(), r.data(), 1024);
        }
        benchmark::DoNotOptimize(l.data());
    }
    state.counters["xEchtzeit"] = benchmark::Counter(10.0 * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MoffraStimmen)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

// The kernel with its five synth tracks busy and all 32 sample voices playing 10 s samples
// at blend 0.5 (auditions of every track each 1024 samples).
static void BM_MoffraKernMitSamples(benchmark::State& state)
{
    vyxvst::K_moffra k;
    k.vorbereiten(1024);
    auto smp = std::make_shared<moffra::Smp>();
    smp->daten.resize(480000);
    for (size_t i = 0; i < smp->daten.size(); ++i)
        smp->daten[i] = (float) (0.3 * std::sin((double) i * 0.013));
    smp->dauer = 10.0;
    for (int t = 0; t < 5; ++t)
    {
        k.spurSampleSetzen(t, smp);
        k.setzeParam(29 + 4 * t, 0.5f);
    }
    k.setzeParam(0, 0.6f);
    std::vector<float> l(1024), r(1024);
    for (auto _ : state)
    {
        for (int b = 0; b < 480000 / 1024; ++b)
        {
            if (b % 8 == 0)
                for (int t = 0; t < 5; ++t)
                    k.extra("preview", std::to_string(t) + ":0.9");
            k.transport(false, 120, 0, 4);
            k.rechne(l.data(), r.data(), 1024);
        }
        benchmark::DoNotOptimize(l.data());
    }
    state.counters["xEchtzeit"] = benchmark::Counter(10.0 * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MoffraKernMitSamples)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
