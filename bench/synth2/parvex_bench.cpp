#include <benchmark/benchmark.h>

#include <vector>

#include "synth2/parvex/ParvexInstrument.h"

// Four held voices on the default lyrics for 10 s at 48 kHz; the argument is the era
// (0 "1980", 1 "NOW"). Real-time factor = 10 s / the reported time.
static void BM_ParvexVierStimmen(benchmark::State& state)
{
    std::vector<float> l(1024), r(1024);
    for (auto _ : state)
    {
        state.PauseTiming();
        auto e = vyxquib::parvexErzeugen();
        e->setzeParam(0, (float) state.range(0));
        e->setzeParam(7, 30);   // vibrato on
        e->setzeParam(13, 12);  // ensemble twins on
        for (int t : {48, 55, 60, 64})
        {
            vyxquib::NotenEreignis n;
            n.typ = 1; n.a = (uint8_t) t; n.b = 100;
            e->ereignis(n, 0);
        }
        state.ResumeTiming();
        for (int b = 0; b < 48000 * 10 / 1024; ++b)
        {
            e->rechne(l.data(), r.data(), 1024);
            benchmark::DoNotOptimize(l.data());
        }
    }
}
BENCHMARK(BM_ParvexVierStimmen)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
