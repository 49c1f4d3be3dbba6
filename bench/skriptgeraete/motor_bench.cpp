// The script devices' start-up and running costs: reading a profile out of its script,
// making and starting a motor, and ten seconds of transport at 120 bpm (one position
// message per 1/192 tick, as the engine host sends them).
#include <benchmark/benchmark.h>

#include <string>

#include "motor/GeraeteProfile.h"
#include "motor/JsSeqMotor.h"

using namespace vyxvst;

static void profilLesen(benchmark::State& s)
{
    for (auto _ : s)
        benchmark::DoNotOptimize(baueProfil(Geraet::clambor, "clambor", "CLAMBOR"));
}
BENCHMARK(profilLesen)->Unit(benchmark::kMillisecond);

static void motorStart(benchmark::State& s)
{
    for (auto _ : s)
    {
        JsSeqMotor m(Geraet::clambor);
        m.start();
        m.waehleProgramm(0);
        benchmark::DoNotOptimize(m.stand());
    }
}
BENCHMARK(motorStart)->Unit(benchmark::kMillisecond);

static void zehnSekundenSpielen(benchmark::State& s)
{
    for (auto _ : s)
    {
        s.PauseTiming();
        JsSeqMotor m(Geraet::clambor);
        m.start();
        m.waehleProgramm(static_cast<int>(s.range(0)));
        m.nachricht("__run", {"1"});
        const int64_t basis = m.stand();
        s.ResumeTiming();
        for (int64_t t = 0; t < 3840; ++t)
        {
            m.laufeBis(basis + t * 125);
            m.nachricht("__pos", {std::to_string(t)});
            benchmark::DoNotOptimize(m.nimmEreignisse());
        }
    }
}
BENCHMARK(zehnSekundenSpielen)->Arg(0)->Arg(80)->Unit(benchmark::kMillisecond);
