// The script devices' start-up and running costs: reading a profile out of its script,
// making and starting a motor, and ten seconds of transport at 120 bpm (one position
// message per 1/192 tick, as the engine host sends them).
#include <benchmark/benchmark.h>

#include <string>

#include "motor/GeraeteProfile.h"
#include "motor/JsSeqMotor.h"

using namespace vyxvst;

// Argument 0 of every benchmark: the device, 0 clambor, 1 marvish, 2 somnil, 3 mervok, 6 dabbit.
static Geraet geraet(const benchmark::State& s) { return static_cast<Geraet>(s.range(0)); }

static void profilLesen(benchmark::State& s)
{
    for (auto _ : s)
        benchmark::DoNotOptimize(baueProfil(geraet(s), "geraet", "GERAET"));
}
BENCHMARK(profilLesen)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Arg(6)->Unit(benchmark::kMillisecond);

static void motorStart(benchmark::State& s)
{
    for (auto _ : s)
    {
        JsSeqMotor m(geraet(s));
        m.start();
        m.waehleProgramm(0);
        benchmark::DoNotOptimize(m.stand());
    }
}
BENCHMARK(motorStart)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Arg(6)->Unit(benchmark::kMillisecond);

static void zehnSekundenSpielen(benchmark::State& s)
{
    for (auto _ : s)
    {
        s.PauseTiming();
        JsSeqMotor m(geraet(s));
        m.start();
        m.waehleProgramm(static_cast<int>(s.range(1)));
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
// Argument 1: the program.
BENCHMARK(zehnSekundenSpielen)
    ->Args({0, 0})
    ->Args({0, 80})
    ->Args({1, 0})
    ->Args({1, 40})
    ->Args({2, 0})
    ->Args({2, 5})
    ->Args({3, 0})
    ->Args({3, 31})   // TAIL LIGHTS: the riff on six calls a bar, heat 75
    ->Args({6, 0})    // dabbit has no programs: its default row with slides, stutters and the copy
    ->Unit(benchmark::kMillisecond);
